/*
 * Runs statements over one libpq connection and turns results and failures alike into text that a
 * test can compare. rows() does the work; value() and run() reduce its list to one string. A
 * failure travels as a row beginning with "<failed", which is how run() tells it from success.
 */
#include "PostgresSession.h"

#include <libpq-fe.h>

namespace {

// The tests look at results, not at the server's notices on stderr.
void ignoreNotice(void*, const char*) {}

} // namespace

PostgresSession::PostgresSession(const QString& uri)
    : m_connection(PQconnectdb(uri.toUtf8().constData())) {
    if (isOpen()) {
        PQsetClientEncoding(m_connection, "UTF8");
        PQsetNoticeProcessor(m_connection, ignoreNotice, nullptr);
    }
}

PostgresSession::~PostgresSession() {
    // A failed connect still leaves an object that must be freed, so this does not depend on
    // isOpen().
    PQfinish(m_connection);
}

bool PostgresSession::isOpen() const {
    return m_connection && PQstatus(m_connection) == CONNECTION_OK;
}

QStringList PostgresSession::rows(const QString& statement) {
    if (!isOpen())
        return {
            QStringLiteral("<failed: %1>").arg(QString::fromUtf8(PQerrorMessage(m_connection)))};
    PGresult* result = PQexec(m_connection, statement.toUtf8().constData());
    QStringList rows;
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        rows << QStringLiteral("<failed: %1>")
                    .arg(QString::fromUtf8(PQresultErrorMessage(result)).trimmed());
    // A failed result has no tuples, so the loop then adds nothing after the failure text. A NULL
    // field reads as an empty string.
    for (int row = 0; row < PQntuples(result); ++row) {
        QStringList fields;
        for (int column = 0; column < PQnfields(result); ++column)
            fields << QString::fromUtf8(PQgetvalue(result, row, column));
        rows << fields.join(QLatin1Char('|'));
    }
    PQclear(result);
    return rows;
}

QString PostgresSession::value(const QString& statement) {
    const QStringList found = rows(statement);
    return found.isEmpty() ? QString() : found.front();
}

QString PostgresSession::run(const QString& statement) {
    const QStringList found = rows(statement);
    return !found.isEmpty() && found.front().startsWith(QStringLiteral("<failed")) ? found.front()
                                                                                   : QString();
}

QString clusterUri(const QString& socketFolder, const QString& database, const QString& user) {
    // The host part before the slash is empty, so libpq takes the socket folder from the host
    // parameter.
    return QStringLiteral("postgresql:///%1?host=%2&user=%3").arg(database, socketFolder, user);
}
