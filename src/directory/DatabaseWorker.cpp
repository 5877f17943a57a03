#include "DatabaseWorker.h"

#include <QFile>
#include <QSqlDatabase>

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
}

void DatabaseWorker::dropIfFileChanged(Connection& connection) {
    if (!connection.open || m_setting.kind != ConnectionSetting::Kind::SQLite)
        return;
    if (fileIdentity(m_setting.databaseName) == connection.fileIdentity)
        return;
    drop(connection);
}

void DatabaseWorker::dropConnection() {
    drop(m_main);
}

std::unique_ptr<ResultCursor> DatabaseWorker::runOn(Connection& connection, const QString& sql,
                                                    const QVariantList& parameters,
                                                    QString* error) {
    dropIfFileChanged(connection);
    if (!connection.open) {
        connection.open = openConnection(m_setting, connection.name, error);
        if (connection.open && m_setting.kind == ConnectionSetting::Kind::SQLite)
            connection.fileIdentity = fileIdentity(m_setting.databaseName);
    }
    if (!connection.open)
        return nullptr;
    auto cursor = openResultCursor(QSqlDatabase::database(connection.name, false), sql, parameters,
                                   m_columnCount, error);
    if (!cursor)
        drop(connection);
    return cursor;
}

std::unique_ptr<ResultCursor> DatabaseWorker::run(const QString& sql,
                                                  const QVariantList& parameters, QString* error) {
    return runOn(m_main, sql, parameters, error);
}
