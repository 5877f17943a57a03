#pragma once

#include "DatabaseConnection.h"
#include "ResultCursor.h"
#include "Statement.h"

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <memory>
#include <optional>

// Lives on a directory's database thread and owns its connection: Qt SQL connections
// belong to the thread that opened them. The connection opens on first use and is dropped
// after a failure, so that a server that comes back serves the next search. It serves one
// statement at a time: a result is read once, by the search's counting pass.
class DatabaseWorker : public QObject {
    Q_OBJECT
public:
    DatabaseWorker(ConnectionSetting setting, QString connectionName, int columnCount);
    ~DatabaseWorker() override;

    SqlDialect dialect() const { return m_setting.dialect(); }

    // Set before the first search: while it reads true, SQLite stops the running statement
    // within a few thousand of its steps (a search that reads every row and finds few
    // would otherwise not look at it until its next row).
    void setInterruptFlag(const std::atomic<bool>* flag) { m_interrupt = flag; }

    // Opens the connection if need be and tells what a statement may use on it (the
    // search indexes found when it opened). On failure sets *error and returns nothing.
    std::optional<StatementTarget> statementTarget(const DirectoryDescription& directory,
                                                   QString* error);

    // Runs a statement on the (opened if need be) connection. On failure sets *error and
    // drops the connection.
    std::unique_ptr<ResultCursor> run(const QString& sql, const QVariantList& parameters,
                                      QString* error);
    void dropConnection();

private:
    struct Connection {
        QString name;
        bool open = false;
        QByteArray fileIdentity;               // SQLite: device and inode of the file it opened
        std::optional<StatementTarget> target; // found after it opened
        QVariant schemaVersion;                // SQLite: the file's schema when it was found
    };
    bool ensureOpen(Connection& connection, QString* error);
    // An SQLite connection keeps reading a file that was deleted or replaced under it: drop
    // it then, so that the search reports the missing file or reads the new one.
    void dropIfFileChanged(Connection& connection);
    std::unique_ptr<ResultCursor> runOn(Connection& connection, const QString& sql,
                                        const QVariantList& parameters, QString* error);
    void drop(Connection& connection);

    ConnectionSetting m_setting;
    int m_columnCount;
    const std::atomic<bool>* m_interrupt = nullptr;
    Connection m_main;
};
