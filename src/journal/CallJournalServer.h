#pragma once

#include "CallRecord.h"
#include "DatabaseConnection.h"

#include <QObject>
#include <QString>

class QTimer;

// Sends what waits in calls.db's server_outbox to the room's server journal (PostgreSQL),
// in order, on a thread of its own, so a slow or absent server never holds up the local
// journal. Each batch is one server transaction of idempotent inserts (ON CONFLICT on the
// call's identity, and on identity and directory for an outcome); the local rows go only
// after its commit, so a crash or a lost reply sends them again and changes nothing. While
// the server is down, slow or refusing, the sender tries again after a pause that grows to
// a quarter of a minute; nothing is dropped. The server's tables are created when missing
// and the role may; the first problem of a run (unreachable, another shape, no rights) is
// reported once by `problem`.
class CallJournalServer : public QObject {
    Q_OBJECT
public:
    static constexpr int FirstRetryMs = 500;
    static constexpr int LongestRetryMs = 15000;

    CallJournalServer(QString journalPath, ConnectionSetting server, QObject* parent = nullptr);
    ~CallJournalServer() override;

    // New rows wait: sends them now unless a retry is already due.
    void wake();
    // Closes both connections, on the thread that opened them.
    void close();
    // Reads the room's calls, every desk's, newest first (at most MostRoomCalls); the answer
    // comes with roomCallsRead.
    void readRoomCalls(quint64 request, const CallFilter& filter);

    static constexpr int MostRoomCalls = 5000;

signals:
    void problem(const QString& text);
    void delivered(int rows);
    void roomCallsRead(quint64 request, const QList<CallRecord>& calls, const QString& errorText);

private:
    bool ensureLocal(QString* error);
    bool ensureServer(QString* error, bool* refused);
    // Sends one batch; returns the rows sent, 0 when none waited, -1 on failure.
    int sendBatch(QString* error, bool* refused);
    void send();
    void retryLater(const QString& error);

    QString m_journalPath;
    ConnectionSetting m_server;
    QString m_localName, m_serverName;
    bool m_localOpen = false, m_serverReady = false;
    QTimer* m_retry = nullptr;
    int m_retryMs = FirstRetryMs;
    bool m_told = false;
};

// The server journal's tables, for the shell that creates them and for an administrator
// (docs/deployment.md gives the same statements).
extern const char* const ServerJournalTables[];
