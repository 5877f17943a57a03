#include "DatabaseWorker.h"

#include <QSqlDatabase>

DatabaseWorker::DatabaseWorker(ConnectionSetting setting, QString connectionName, int columnCount)
    : m_setting(std::move(setting))
    , m_connectionName(std::move(connectionName))
    , m_columnCount(columnCount) {}

DatabaseWorker::~DatabaseWorker() {
    dropConnection();
}

bool DatabaseWorker::ensureOpen(QString* error) {
    if (m_open)
        return true;
    m_open = openConnection(m_setting, m_connectionName, error);
    return m_open;
}

void DatabaseWorker::dropConnection() {
    m_walk.reset(); // its statement must be finished before the connection closes
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    QSqlDatabase::database(m_connectionName, false).close();
    QSqlDatabase::removeDatabase(m_connectionName);
    m_open = false;
}

std::unique_ptr<ResultCursor> DatabaseWorker::run(const QString& sql,
                                                  const QVariantList& parameters, QString* error) {
    if (!ensureOpen(error))
        return nullptr;
    auto cursor = openResultCursor(QSqlDatabase::database(m_connectionName, false), sql, parameters,
                                   m_columnCount, error);
    if (!cursor)
        dropConnection();
    return cursor;
}

void DatabaseWorker::setLiveStatement(quint64 generation, const Statement& statement) {
    m_liveGeneration = generation;
    m_liveStatement = statement;
    m_walk.reset();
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
    if (m_setting.kind == ConnectionSetting::Kind::SQLite) {
        if (!m_walk || m_walkPosition != first) {
            m_walk.reset();
            const QString sql =
                m_liveStatement.executableSql + QStringLiteral("\nlimit -1 offset %1").arg(first);
            m_walk = run(sql, m_liveStatement.parameters, &error);
            m_walkPosition = first;
        }
        if (m_walk) {
            rows = readRows(*m_walk, count, &error, &ended);
            m_walkPosition += rows.size();
            if (ended)
                m_walk.reset();
        }
    } else {
        // Other servers get a window of the statement per chunk (PostgreSQL and SQLite
        // through ODBC both understand limit and offset): a query of theirs cannot stay
        // open while the connection runs another.
        const QString sql = m_liveStatement.executableSql +
                            QStringLiteral("\nlimit %1 offset %2").arg(count).arg(first);
        if (auto cursor = run(sql, m_liveStatement.parameters, &error))
            rows = readRows(*cursor, count, &error, &ended);
    }
    emit chunkFetched(generation, first, rows, error);
}
