#pragma once

#include "DatabaseConnection.h"
#include "ResultCursor.h"
#include "Statement.h"

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

// Lives on a directory's database thread and owns its connection: Qt SQL connections
// belong to the thread that opened them. The connection opens on first use and is dropped
// after a failure, so that a server that comes back serves the next search.
class DatabaseWorker : public QObject {
    Q_OBJECT
public:
    DatabaseWorker(ConnectionSetting setting, QString connectionName, int columnCount);
    ~DatabaseWorker() override;

    SqlDialect dialect() const { return m_setting.dialect(); }

    // Opens the connection if need be and tells what a statement may use on it (the
    // search indexes found when it opened). On failure sets *error and returns nothing.
    std::optional<StatementTarget> statementTarget(const DirectoryDescription& directory,
                                                   QString* error);

    // Runs a statement on the (opened if need be) connection. On failure sets *error and
    // drops the connection.
    std::unique_ptr<ResultCursor> run(const QString& sql, const QVariantList& parameters,
                                      QString* error);
    void dropConnection();

    // The statement whose rows the live result of the given search reads.
    void setLiveStatement(quint64 generation, const Statement& statement);

    // Fetches rows [first, first + count) of the live statement of the given search and
    // answers with chunkFetched. Runs on the database thread.
    //
    // Reading the rows in order (a walk over all records, a view scrolling down) goes on
    // with one open statement instead of skipping all earlier rows for every chunk; other
    // chunks are a window of the statement (limit and offset). On PostgreSQL the open
    // statement has a connection of its own, as a query there cannot stay open while its
    // connection runs another. Through ODBC every chunk is a window.
    void fetchChunk(quint64 generation, qint64 first, int count);

signals:
    void chunkFetched(quint64 generation, qint64 first, const QList<QStringList>& rows,
                      const QString& error);

private:
    struct Connection {
        QString name;
        bool open = false;
        QByteArray fileIdentity; // SQLite: device and inode of the file it opened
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
    bool startWalk(qint64 first, QString* error);
    void endWalk();
    QList<QStringList> readRows(ResultCursor& cursor, int count, QString* error, bool* ended);

    ConnectionSetting m_setting;
    int m_columnCount;
    Connection m_main;
    Connection m_walkConnection; // PostgreSQL only

    quint64 m_liveGeneration = 0;
    Statement m_liveStatement;
    // The open statement of the live result and the row it gives next.
    std::unique_ptr<ResultCursor> m_walk;
    qint64 m_walkPosition = -1;
};
