/*
 * Appends calls and their search outcomes to a queue table in the journal's SQLite file, to be
 * drained into the server. The writers open the connection themselves on first use; opening
 * demands a file that already carries the journal's application id, then creates the two tables
 * and drops identities of calls no longer in the journal. A call goes in as one transaction, its
 * own row before its outcomes, and a later outcome is a single insert under the same identity. The
 * two connection functions also serve the sending side.
 */
#include "CallJournalOutbox.h"

#include "CallJournalFile.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

const char* const IdentitySql = "create table if not exists call_identity ("
                                " call_id integer primary key,"
                                " call_uid text not null unique)";

QString queryError(const QSqlQuery& query) {
    const QString text = query.lastError().text().trimmed();
    return text.isEmpty() ? QStringLiteral("unknown SQLite error") : text;
}

bool failed(const QString& reason, QString* error) {
    if (error)
        *error = reason;
    return false;
}

// Fills only the outcome's columns and leaves the call's null. The sender tells the two kinds of
// row apart by directory alone, so search.directory must not be a null string.
bool insertSearch(QSqlQuery& query, const QString& callUid, const QString& desk,
                  const DirectorySearchRecord& search) {
    query.prepare(QStringLiteral("insert into server_outbox (call_uid, desk, directory, state, "
                                 "rows, first_found) values (?, ?, ?, ?, ?, ?)"));
    query.addBindValue(callUid);
    query.addBindValue(desk);
    query.addBindValue(search.directory);
    // Stored as the enum's number and cast back when the room's calls are read, so the numbers of
    // existing states must not change.
    query.addBindValue(int(search.state));
    query.addBindValue(search.rows);
    query.addBindValue(search.firstFound);
    return query.exec();
}

} // namespace

CallJournalOutbox::CallJournalOutbox(QString path, QString connectionName, QString desk)
    : m_path(std::move(path))
    , m_connectionName(std::move(connectionName))
    , m_desk(std::move(desk)) {}

bool openOutboxConnection(const QString& path, const QString& connectionName, QString* error) {
    // A name already registered is reused: adding it again would replace the connection under that
    // name and break queries still using it.
    QSqlDatabase db = QSqlDatabase::contains(connectionName)
                          ? QSqlDatabase::database(connectionName, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        return failed(path + QStringLiteral(": ") + db.lastError().text(), error);
    QSqlQuery query(db);
    // Only a file that the journal has made its own gets the outbox's tables: not one it is
    // creating at this moment (it would then take it for another program's and refuse it),
    // nor one that is not a journal at all.
    if (!query.exec(QStringLiteral("pragma application_id")) || !query.next() ||
        query.value(0).toInt() != CallJournalFile::ApplicationId) {
        query.finish();
        db.close();
        return failed(path + QStringLiteral(": not a call journal (yet)"), error);
    }
    query.finish();
    for (const char* statement : {CallJournalOutbox::TableSql, IdentitySql})
        if (!query.exec(QString::fromLatin1(statement)))
            return failed(path + QStringLiteral(": ") + queryError(query), error);
    return true;
}

void closeConnection(const QString& connectionName) {
    if (QSqlDatabase::contains(connectionName)) {
        // The temporary handle is gone at the end of this statement; Qt wants no handle or query
        // left on a connection when it is removed.
        QSqlDatabase::database(connectionName, false).close();
        QSqlDatabase::removeDatabase(connectionName);
    }
}

CallJournalOutbox::~CallJournalOutbox() {
    closeConnection(m_connectionName);
}

bool CallJournalOutbox::open(QString* error) {
    if (m_open)
        return true;
    m_open = openOutboxConnection(m_path, m_connectionName, error);
    if (m_open) {
        // The identities of calls that the journal has let go since.
        QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
        // The result is not looked at: a failed clean-up only leaves surplus rows.
        query.exec(QStringLiteral(
            "delete from call_identity where call_id not in (select id from calls)"));
    }
    return m_open;
}

bool CallJournalOutbox::addCall(qint64 callId, const QString& callUid, const CallRecord& call,
                                QString* error) {
    if (!open(error))
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.transaction())
        return failed(db.lastError().text(), error);
    QSqlQuery query(db);
    // Replace, so an identity left under this id by an earlier call gives way instead of failing
    // the insert.
    query.prepare(
        QStringLiteral("insert or replace into call_identity (call_id, call_uid) values (?, ?)"));
    query.addBindValue(callId);
    query.addBindValue(callUid);
    bool done = query.exec();
    if (done) {
        // Written before the outcomes so that its seq is lower: the server's outcome rows refer to
        // the call and need it there first.
        query.prepare(QStringLiteral("insert into server_outbox (call_uid, desk, received_at, "
                                     "number, source, line) values (?, ?, ?, ?, ?, ?)"));
        query.addBindValue(callUid);
        query.addBindValue(m_desk);
        query.addBindValue(call.receivedAt.toMSecsSinceEpoch());
        query.addBindValue(call.number);
        query.addBindValue(call.source.storedKind());
        query.addBindValue(call.source.line.isEmpty() ? QVariant() : QVariant(call.source.line));
        done = query.exec();
    }
    // Stops at the first failure, so the query still holds that statement's error below.
    for (qsizetype i = 0; done && i < call.searches.size(); ++i)
        done = insertSearch(query, callUid, m_desk, call.searches[i]);
    if (!done) {
        const QString reason = queryError(query);
        db.rollback();
        return failed(reason, error);
    }
    if (!db.commit()) {
        // Copied before the rollback, which can put its own error in the connection.
        const QString reason = db.lastError().text();
        db.rollback();
        return failed(reason, error);
    }
    return true;
}

bool CallJournalOutbox::addSearch(const QString& callUid, const DirectorySearchRecord& search,
                                  QString* error) {
    if (!open(error))
        return false;
    // One statement is its own transaction.
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    return insertSearch(query, callUid, m_desk, search) || failed(queryError(query), error);
}
