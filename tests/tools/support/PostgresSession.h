#pragma once

#include <QString>
#include <QStringList>

struct pg_conn;

// One libpq session to a test cluster, kept open across statements (a transaction, a lock
// held while something else runs).
class PostgresSession {
public:
    explicit PostgresSession(const QString& uri);
    ~PostgresSession();
    PostgresSession(const PostgresSession&) = delete;
    PostgresSession& operator=(const PostgresSession&) = delete;

    bool isOpen() const;
    // The rows of a statement, fields joined by "|"; "<failed: ...>" when it fails.
    QStringList rows(const QString& statement);
    // The first field of the first row, or the failure text.
    QString value(const QString& statement);
    // Runs a statement; the error text when it fails, empty when it succeeds.
    QString run(const QString& statement);

private:
    pg_conn* m_connection = nullptr;
};

// The URI of a database on the throwaway cluster whose socket is in socketFolder.
QString clusterUri(const QString& socketFolder, const QString& database,
                   const QString& user = QStringLiteral("postgres"));
