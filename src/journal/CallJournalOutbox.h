#pragma once

#include "CallRecord.h"

#include <QString>

// What waits in calls.db for the room's server journal: every call and every outcome of
// its searches, in the order they were written, each under the call's own identity (a
// UUID made when the call is first written), so that sending one again after a lost reply
// never makes a second call on the server. The rows carry everything the server needs, so
// a call pruned from the local journal still reaches the server. Tables of its own
// (server_outbox, call_identity), created when missing; the journal's tables are not
// touched. Used on the journal's thread, through a connection of its own to the file.
class CallJournalOutbox {
public:
    CallJournalOutbox(QString path, QString connectionName, QString desk);
    ~CallJournalOutbox();
    CallJournalOutbox(const CallJournalOutbox&) = delete;
    CallJournalOutbox& operator=(const CallJournalOutbox&) = delete;

    // The outbox's rows, in the order they were written.
    static constexpr const char* TableSql =
        "create table if not exists server_outbox ("
        " seq integer primary key autoincrement,"
        " call_uid text not null,"
        " desk text not null,"
        " received_at integer," // the call's row: milliseconds since the epoch, UTC
        " number text,"
        " source text,"
        " line text,"
        " directory text," // an outcome's row: the directory, else null
        " state integer,"
        " rows integer,"
        " first_found text)";

    bool open(QString* error);
    // Queues the call and the outcomes it already carries; callId is its row in calls.
    bool addCall(qint64 callId, const QString& callUid, const CallRecord& call, QString* error);
    bool addSearch(const QString& callUid, const DirectorySearchRecord& search, QString* error);

private:
    QString m_path;
    QString m_connectionName;
    QString m_desk;
    bool m_open = false;
};

// Opens the named SQLite connection to calls.db on the calling thread and creates the
// outbox's tables when missing; the reason in *error when it cannot.
bool openOutboxConnection(const QString& path, const QString& connectionName, QString* error);
// Closes and removes the named connection, if there is one.
void closeConnection(const QString& connectionName);
