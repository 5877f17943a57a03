#pragma once

#include "CallRecord.h"

#include <QHash>
#include <QObject>
#include <QThread>
#include <memory>

class CallJournalFile;
class CallJournalServer;
class CallJournalWorker;

// The call journal as the shell uses it: every request is queued to a thread of its own that
// owns the file, so the window never waits for the disk. Requests are carried out in the
// order they were made. A write that fails is reported by writeFailed and the journal goes
// on with the next request (the folder may become writable again). Its signals are emitted
// on the thread the journal lives on, after the request they answer has been carried out.
class CallJournal : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultKeepDays = 90;
    static constexpr int MinKeepDays = 1;
    static constexpr int MaxKeepDays = 3650;

    // $XDG_DATA_HOME/quorvex/calls.db.
    static QString defaultPath();

    explicit CallJournal(const QString& path, QObject* parent = nullptr);
    // Finishes every request made so far, then ends the thread; what a locked file keeps
    // waiting past a few seconds is left out, with a warning.
    ~CallJournal() override;

    const QString& path() const { return m_path; }

    // Records a received call; returns the key by which its searches are recorded later.
    int recordCall(const CallRecord& call);
    // The outcome of one directory's search of the call with this key.
    void recordSearch(int callKey, const DirectorySearchRecord& search);
    // Keeps calls of the last days; older ones are removed now and at every start.
    void setKeepDays(int days);
    // Reads calls; the answer comes with callsRead and the same request number.
    quint64 requestCalls(const CallFilter& filter);
    // Whether a server journal is set (setServer with a PostgreSQL setting).
    bool hasServer() const { return m_server != nullptr; }
    // Reads every desk's calls from the server journal, each with its desk; the answer comes
    // with callsRead too. Without a server journal, an empty answer with the reason.
    quint64 requestRoomCalls(const CallFilter& filter);
    // Reads one screen of calls; the answer comes with pageRead and the same request number.
    quint64 requestPage(const CallPageRequest& page);
    // Waits until every request made so far is carried out (for the end of the program).
    void waitForPendingWrites();
    // From now on every call and outcome also goes to the room's server journal
    // ([Call Journal] Connection, a PostgreSQL setting) with this desk's name, after the
    // local file; calls that waited in the file from an earlier run go first. Empty: none.
    void setServer(const QString& connection, const QString& desk);

signals:
    // A call was written; sequence counts the calls this journal has written, so that a
    // page read before it (a smaller CallPage::sequence) is known not to hold it.
    void callAdded(const CallRecord& call, quint64 sequence);
    // One directory's outcome of a written call reached the file.
    void searchRecorded(qint64 callId, const DirectorySearchRecord& search);
    // Old calls were removed.
    void callsRemoved();
    void writeFailed(const QString& errorText);
    void callsRead(quint64 request, const QList<CallRecord>& calls, const QString& errorText);
    // The first problem of this run with the server journal (the calls wait locally).
    void serverProblem(const QString& errorText);
    void pageRead(quint64 request, const CallPage& page, const QString& errorText);

private:
    QString m_path;
    QThread m_thread;
    CallJournalWorker* m_worker; // lives on m_thread
    QThread m_serverThread;
    CallJournalServer* m_server = nullptr; // lives on m_serverThread
    int m_nextKey = 0;
    quint64 m_nextRequest = 0;
};
