#include "DatabaseWorker.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <sys/stat.h>

namespace {

// Empty when the file is not there.
QByteArray fileIdentity(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return QByteArray::number(quint64(info.st_dev)) + ':' +
           QByteArray::number(quint64(info.st_ino));
}

} // namespace

DatabaseWorker::DatabaseWorker(ConnectionSetting setting, QString connectionName, int columnCount)
    : m_setting(std::move(setting))
    , m_columnCount(columnCount) {
    m_main.name = connectionName;
    m_walkConnection.name = connectionName + QStringLiteral("-walk");
}

DatabaseWorker::~DatabaseWorker() {
    dropConnection();
}

void DatabaseWorker::drop(Connection& connection) {
    if (QSqlDatabase::contains(connection.name)) {
        QSqlDatabase::database(connection.name, false).close();
        QSqlDatabase::removeDatabase(connection.name);
    }
    connection.open = false;
    connection.target.reset();
}

void DatabaseWorker::dropIfFileChanged(Connection& connection) {
    if (!connection.open || m_setting.kind != ConnectionSetting::Kind::SQLite)
        return;
    if (fileIdentity(m_setting.databaseName) == connection.fileIdentity)
        return;
    if (&connection == &m_main)
        dropConnection();
    else
        drop(connection);
}

void DatabaseWorker::dropConnection() {
    endWalk(); // its statement must be finished before a connection closes
    drop(m_walkConnection);
    drop(m_main);
}

bool DatabaseWorker::ensureOpen(Connection& connection, QString* error) {
    dropIfFileChanged(connection);
    if (!connection.open) {
        connection.open = openConnection(m_setting, connection.name, error);
        if (connection.open && m_setting.kind == ConnectionSetting::Kind::SQLite)
            connection.fileIdentity = fileIdentity(m_setting.databaseName);
    }
    return connection.open;
}

std::optional<StatementTarget> DatabaseWorker::statementTarget(const DirectoryDescription& directory,
                                                               QString* error) {
    if (!ensureOpen(m_main, error))
        return std::nullopt;
    // Indexes added to (or dropped from) the file while it is open change its schema
    // version: look again then, so that the next search uses what is there.
    QVariant schemaVersion;
    if (m_setting.kind == ConnectionSetting::Kind::SQLite) {
        QSqlQuery version(QSqlDatabase::database(m_main.name, false));
        if (!version.exec(QStringLiteral("pragma schema_version")) || !version.next()) {
            // Locked by another program, say: the statement itself will tell what is wrong,
            // without a wait for every probe first.
            if (m_main.target)
                return m_main.target;
            StatementTarget plain;
            plain.dialect = m_setting.dialect();
            return plain;
        }
        schemaVersion = version.value(0);
    }
    if (!m_main.target || schemaVersion != m_main.schemaVersion) {
        m_main.target = statementTargetOf(m_setting, m_main.name, directory);
        m_main.schemaVersion = schemaVersion;
    }
    return m_main.target;
}

std::unique_ptr<ResultCursor> DatabaseWorker::runOn(Connection& connection, const QString& sql,
                                                    const QVariantList& parameters,
                                                    QString* error) {
    if (!ensureOpen(connection, error))
        return nullptr;
    auto cursor = openResultCursor(QSqlDatabase::database(connection.name, false), sql, parameters,
                                   m_columnCount, error);
    if (!cursor) {
        if (&connection == &m_main)
            dropConnection();
        else
            drop(connection);
    }
    return cursor;
}

std::unique_ptr<ResultCursor> DatabaseWorker::run(const QString& sql,
                                                  const QVariantList& parameters, QString* error) {
    return runOn(m_main, sql, parameters, error);
}

void DatabaseWorker::setLiveStatement(quint64 generation, const Statement& statement) {
    m_liveGeneration = generation;
    m_liveStatement = statement;
    endWalk();
}

void DatabaseWorker::endWalk() {
    m_walk.reset();
    m_walkPosition = -1;
}

bool DatabaseWorker::startWalk(qint64 first, QString* error) {
    endWalk();
    const bool postgres = m_setting.kind == ConnectionSetting::Kind::PostgreSQL;
    const QString sql =
        m_liveStatement.executableSql + (postgres ? QStringLiteral("\nlimit all offset %1")
                                                  : QStringLiteral("\nlimit -1 offset %1"))
                                            .arg(first);
    m_walk = runOn(postgres ? m_walkConnection : m_main, sql, m_liveStatement.parameters, error);
    m_walkPosition = m_walk ? first : -1;
    return bool(m_walk);
}

QList<QStringList> DatabaseWorker::readRows(ResultCursor& cursor, int count, QString* error,
                                            bool* ended) {
    QList<QStringList> rows;
    rows.reserve(count);
    *ended = false;
    while (rows.size() < count) {
        const ResultCursor::Step step = cursor.next();
        if (step == ResultCursor::Step::Row) {
            rows << cursor.rowTexts();
            continue;
        }
        if (step == ResultCursor::Step::Failed)
            *error = cursor.errorText();
        *ended = true;
        break;
    }
    return rows;
}

void DatabaseWorker::fetchChunk(quint64 generation, qint64 first, int count) {
    QList<QStringList> rows;
    if (generation != m_liveGeneration) {
        emit chunkFetched(generation, first, rows, QStringLiteral("stale"));
        return;
    }
    QString error;
    bool ended = false;
    const bool walks = m_setting.kind != ConnectionSetting::Kind::Odbc;
    // SQLite starts a new walk anywhere (it costs one skip); PostgreSQL only at the top, so
    // that a view's jump elsewhere does not break a walk over all records.
    const bool continues = m_walk && m_walkPosition == first;
    const bool newWalk =
        walks && !continues && (first == 0 || m_setting.kind == ConnectionSetting::Kind::SQLite);
    if (continues || (newWalk && startWalk(first, &error))) {
        rows = readRows(*m_walk, count, &error, &ended);
        m_walkPosition += rows.size();
        if (ended)
            endWalk();
    } else if (error.isEmpty()) {
        const QString sql = m_liveStatement.executableSql +
                            QStringLiteral("\nlimit %1 offset %2").arg(count).arg(first);
        if (auto cursor = run(sql, m_liveStatement.parameters, &error))
            rows = readRows(*cursor, count, &error, &ended);
    }
    emit chunkFetched(generation, first, rows, error);
}
