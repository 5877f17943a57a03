/*
 * Keeps one named connection usable for a series of statements, opening it on demand and
 * discarding it once it can no longer be relied on. Both statementTarget and run go through
 * ensureOpen, which first drops an SQLite connection whose file was replaced and then opens a new
 * one if needed. The findings about search tables are cached beside the connection and go when it
 * is dropped.
 */
#include "DatabaseWorker.h"

#include "CaseFoldingLike.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// SQLite calls it every this many of its virtual machine's steps: a few microseconds.
constexpr int InterruptCheckSteps = 10000;

// A non-zero result makes SQLite end the running statement with an interrupt error. Relaxed order
// is enough, as the flag publishes no other data.
int interruptRequested(void* flag) {
    return static_cast<const std::atomic<bool>*>(flag)->load(std::memory_order_relaxed) ? 1 : 0;
}

// Empty when the file is not there.
QByteArray fileIdentity(const QString& path) {
    struct stat info {};
    // The result looks like "2049:131". Writing into the file keeps it, while a new file moved to
    // the same path changes it.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return QByteArray::number(quint64(info.st_dev)) + ':' +
           QByteArray::number(quint64(info.st_ino));
}

} // namespace

// Only stores the name: the object is created in its owner's thread and moved afterwards, and the
// connection must be opened in the thread that uses it.
DatabaseWorker::DatabaseWorker(ConnectionSetting setting, QString connectionName, int columnCount)
    : m_setting(std::move(setting))
    , m_columnCount(columnCount) {
    m_main.name = connectionName;
}

DatabaseWorker::~DatabaseWorker() {
    dropConnection();
}

// Harmless on a connection that was never opened. The temporary handle that closes it is gone
// before the name is removed.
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
    drop(connection);
}

void DatabaseWorker::dropConnection() {
    drop(m_main);
}

bool DatabaseWorker::ensureOpen(Connection& connection, QString* error) {
    dropIfFileChanged(connection);
    if (!connection.open) {
        connection.open = openConnection(m_setting, connection.name, error);
        if (connection.open && m_setting.kind == ConnectionSetting::Kind::SQLite) {
            connection.fileIdentity = fileIdentity(m_setting.databaseName);
            // Installed once per opening, so a flag set later has no effect until the next one.
            // The flag must outlive the connection.
            if (m_interrupt)
                sqlite3_progress_handler(
                    sqliteHandleOf(QSqlDatabase::database(connection.name, false)),
                    InterruptCheckSteps, interruptRequested,
                    const_cast<std::atomic<bool>*>(m_interrupt));
        }
    }
    return connection.open;
}

std::optional<StatementTarget>
DatabaseWorker::statementTarget(const DirectoryDescription& directory, QString* error) {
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
            // Not cached, so the next search probes again.
            StatementTarget plain;
            plain.dialect = m_setting.dialect();
            return plain;
        }
        schemaVersion = version.value(0);
    }
    // On other databases both versions are invalid and equal, so the target lasts until the
    // connection is dropped. It is cached without regard to the directory: pass the same
    // description each time.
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
                                   m_columnCount, error, m_interrupt);
    // Without a cursor the connection is given up, and the next call opens a fresh one.
    if (!cursor)
        drop(connection);
    return cursor;
}

std::unique_ptr<ResultCursor> DatabaseWorker::run(const QString& sql,
                                                  const QVariantList& parameters, QString* error) {
    return runOn(m_main, sql, parameters, error);
}
