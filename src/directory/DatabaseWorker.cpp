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
}

void DatabaseWorker::fetchChunk(quint64 generation, qint64 first, int count) {
    QList<QStringList> rows;
    if (generation != m_liveGeneration) {
        emit chunkFetched(generation, first, rows, QStringLiteral("stale"));
        return;
    }
    // The statement's own text with a window on its rows: every server here (SQLite,
    // PostgreSQL, SQLite through ODBC) understands limit and offset.
    const QString sql = m_liveStatement.executableSql +
                        QStringLiteral("\nlimit %1 offset %2").arg(count).arg(first);
    QString error;
    auto cursor = run(sql, m_liveStatement.parameters, &error);
    if (cursor) {
        rows.reserve(count);
        ResultCursor::Step step;
        while ((step = cursor->next()) == ResultCursor::Step::Row)
            rows << cursor->rowTexts();
        if (step == ResultCursor::Step::Failed)
            error = cursor->errorText();
    }
    emit chunkFetched(generation, first, rows, error);
}
