#include "CallJournal.h"

#include "CallJournalFile.h"
#include "CallJournalOutbox.h"
#include "CallJournalServer.h"
#include "ProgramPaths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSemaphore>
#include <QUuid>

namespace {

constexpr qint64 PruneIntervalSeconds = 3600;
// Old calls go this many a transaction, so that a write waits for one batch at most.
constexpr int PruneBatch = 2000;
// How long the end of the program waits for the journal to write what is queued.
constexpr int DrainMs = 5000;

} // namespace

// The part of the journal that lives on its thread. Keys of this session map to row ids;
// a call whose row could not be written has no id, and its searches are not recorded.
class CallJournalWorker : public QObject {
public:
    CallJournalWorker(CallJournal* journal, const QString& path)
        : m_journal(journal)
        , m_file(std::make_unique<CallJournalFile>(
              path, QStringLiteral("call-journal-%1").arg(quintptr(this)))) {
        m_file->stopRetryingWhen(&m_givingUp);
    }

    // From any thread: the write under way tries no more (the end of the program).
    void giveUp() { m_givingUp = true; }

    // The connection belongs to this thread and is closed on it.
    void closeFile() {
        m_file.reset();
        m_outbox.reset();
    }

    // What is written from now on also waits in the outbox for the server.
    void startOutbox(const QString& desk, std::function<void()> wakeServer) {
        m_outbox = std::make_unique<CallJournalOutbox>(
            m_file->path(), QStringLiteral("call-journal-outbox-%1").arg(quintptr(this)), desk);
        m_wakeServer = std::move(wakeServer);
    }

    void addCall(int key, const CallRecord& call) {
        QString error;
        if (!ensureOpen(&error)) {
            reportFailure(error);
            return;
        }
        if (const std::optional<qint64> id = m_file->addCall(call, &error)) {
            m_ids.insert(key, *id);
            CallRecord written = call;
            written.id = *id;
            const quint64 sequence = ++m_sequence;
            tell([journal = m_journal, written, sequence] {
                emit journal->callAdded(written, sequence);
            });
            if (m_outbox) {
                const QString uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
                if (m_outbox->addCall(*id, uid, call, &error)) {
                    m_uids.insert(key, uid);
                    m_wakeServer();
                } else {
                    reportFailure(error);
                }
            }
            // A shell that runs for weeks still lets its old calls go.
            if (m_prunedAt.secsTo(QDateTime::currentDateTimeUtc()) > PruneIntervalSeconds)
                startPruning();
        } else {
            reportFailure(error);
        }
    }

    void recordSearch(int key, const DirectorySearchRecord& search) {
        const auto id = m_ids.constFind(key);
        if (id == m_ids.constEnd())
            return; // the call itself was not written
        QString error;
        if (!m_file->recordSearch(*id, search, &error)) {
            reportFailure(error);
            return;
        }
        tell([journal = m_journal, callId = *id, search] {
            emit journal->searchRecorded(callId, search);
        });
        const auto uid = m_uids.constFind(key);
        if (m_outbox && uid != m_uids.constEnd()) {
            if (m_outbox->addSearch(*uid, search, &error))
                m_wakeServer();
            else
                reportFailure(error);
        }
    }

    void setKeepDays(int days) {
        m_keepDays = days;
        QString error;
        if (!m_file->isOpen()) {
            if (!ensureOpen(&error)) // opening prunes by itself
                reportFailure(error);
            return;
        }
        startPruning();
    }

    void readCalls(quint64 request, const CallFilter& filter) {
        QString error;
        QList<CallRecord> calls;
        if (ensureOpen(&error)) {
            if (auto read = m_file->calls(filter, &error))
                calls = std::move(*read);
        }
        tell([journal = m_journal, request, calls = std::move(calls), error] {
            emit journal->callsRead(request, calls, error);
        });
    }

    void readPage(quint64 request, const CallPageRequest& page) {
        QString error;
        CallPage answer;
        answer.offset = page.offset;
        answer.sequence = m_sequence;
        if (ensureOpen(&error)) {
            std::optional<qint64> total =
                page.withCount ? m_file->callCount(page.filter, &error) : std::optional<qint64>(-1);
            std::optional<QList<CallRecord>> calls =
                total ? m_file->calls(page.filter, page.offset, page.limit, &error) : std::nullopt;
            if (calls) {
                answer.total = *total;
                answer.calls = std::move(*calls);
            }
        }
        tell([journal = m_journal, request, answer = std::move(answer), error] {
            emit journal->pageRead(request, answer, error);
        });
    }

private:
    bool ensureOpen(QString* error) {
        if (m_file->isOpen())
            return true;
        if (!m_file->open(error))
            return false;
        startPruning();
        return true;
    }

    // Removes the calls older than the days to keep, one batch now and each further batch
    // after the requests queued meanwhile, so that no call waits for a long removal.
    void startPruning() {
        m_prunedAt = QDateTime::currentDateTimeUtc();
        m_pruneCutoff = m_prunedAt.addDays(-m_keepDays);
        if (!m_pruning) {
            m_pruning = true;
            pruneBatch();
        }
    }

    void pruneBatch() {
        if (!m_file) // the journal is closing
            return;
        QString error;
        const std::optional<qint64> removed =
            m_file->removeCallsBefore(m_pruneCutoff, PruneBatch, &error);
        if (!removed) {
            m_pruning = false;
            reportFailure(error);
            return;
        }
        if (*removed > 0)
            tell([journal = m_journal] { emit journal->callsRemoved(); });
        if (*removed < PruneBatch) {
            m_pruning = false;
            return;
        }
        QMetaObject::invokeMethod(
            this, [this] { pruneBatch(); }, Qt::QueuedConnection);
    }

    void reportFailure(const QString& error) {
        tell([journal = m_journal, error] { emit journal->writeFailed(error); });
    }

    // The journal's signals are emitted on the thread the journal lives on, so that whoever
    // listens, a spy of a test included, is called there and never from this thread.
    template <typename Emission> void tell(Emission emission) {
        QMetaObject::invokeMethod(m_journal, std::move(emission), Qt::QueuedConnection);
    }

    CallJournal* m_journal;
    std::unique_ptr<CallJournalFile> m_file;
    QHash<int, qint64> m_ids;
    // The server journal's side, when there is one: each call's identity by its key.
    std::unique_ptr<CallJournalOutbox> m_outbox;
    std::function<void()> m_wakeServer;
    QHash<int, QString> m_uids;
    int m_keepDays = CallJournal::DefaultKeepDays;
    QDateTime m_prunedAt;
    QDateTime m_pruneCutoff;
    bool m_pruning = false;
    quint64 m_sequence = 0; // calls this journal has written
    std::atomic<bool> m_givingUp{false};
};

QString CallJournal::defaultPath() {
    return QString::fromStdString(ProgramPaths::dataDirectory()) + QStringLiteral("calls.db");
}

CallJournal::CallJournal(const QString& path, QObject* parent)
    : QObject(parent)
    , m_path(path)
    , m_worker(new CallJournalWorker(this, path)) {
    qRegisterMetaType<CallRecord>();
    qRegisterMetaType<QList<CallRecord>>();
    qRegisterMetaType<CallPage>();
    qRegisterMetaType<DirectorySearchRecord>();
    m_thread.setObjectName(QStringLiteral("call journal"));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

CallJournal::~CallJournal() {
    // Queued behind every request, so each of them is carried out first.
    QThread* thread = &m_thread;
    CallJournalWorker* worker = m_worker;
    const auto closeAndQuit = [worker, thread] {
        worker->closeFile();
        thread->quit();
    };
    QMetaObject::invokeMethod(worker, closeAndQuit, Qt::QueuedConnection);
    // A locked file costs each request a busy wait: the drain is bounded, so that a shell on
    // its way out ends. Past the bound the requests still queued are let go unwritten; the
    // one being written finishes.
    if (!m_thread.wait(QDeadlineTimer(DrainMs))) {
        worker->giveUp(); // a write waiting for another shell's lock ends with its wait
        QCoreApplication::removePostedEvents(worker, QEvent::MetaCall);
        QMetaObject::invokeMethod(worker, closeAndQuit, Qt::QueuedConnection);
        m_thread.wait();
        qWarning("quorvex: the call journal %s could not be written within %d s at the end; "
                 "the calls not yet written are left out of it",
                 qPrintable(m_path), DrainMs / 1000);
    }
    delete m_worker; // its thread has ended: nothing of it runs any more
    if (m_server) {
        // What is not sent yet waits in the file for the next run.
        CallJournalServer* server = m_server;
        QThread* serverThread = &m_serverThread;
        QMetaObject::invokeMethod(
            server,
            [server, serverThread] {
                server->close();
                serverThread->quit();
            },
            Qt::QueuedConnection);
        m_serverThread.wait();
        delete m_server;
    }
}

void CallJournal::setServer(const QString& connection, const QString& desk) {
    if (connection.trimmed().isEmpty() || m_server)
        return;
    QString error;
    const std::optional<ConnectionSetting> setting = parseConnectionSetting(connection, &error);
    if (!setting || setting->kind != ConnectionSetting::Kind::PostgreSQL) {
        const QString reason =
            setting
                ? QStringLiteral("%1 is not a PostgreSQL connection").arg(setting->displayName())
                : error;
        // After the caller has connected to the signal.
        QMetaObject::invokeMethod(
            this, [this, reason] { emit serverProblem(reason); }, Qt::QueuedConnection);
        return;
    }
    m_server = new CallJournalServer(m_path, *setting);
    m_server->moveToThread(&m_serverThread);
    connect(m_server, &CallJournalServer::problem, this, &CallJournal::serverProblem);
    connect(m_server, &CallJournalServer::roomCallsRead, this, &CallJournal::callsRead);
    m_serverThread.setObjectName(QStringLiteral("call journal server"));
    m_serverThread.start();
    CallJournalServer* server = m_server;
    const auto wake = [server] {
        QMetaObject::invokeMethod(server, &CallJournalServer::wake, Qt::QueuedConnection);
    };
    CallJournalWorker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, desk, wake] { worker->startOutbox(desk, wake); }, Qt::QueuedConnection);
    wake(); // what waits from an earlier run
}

// The key is handed out before the row exists. A search recorded with it afterwards is queued
// behind the call, so the worker has the row id by then, unless the write failed.
int CallJournal::recordCall(const CallRecord& call) {
    const int key = ++m_nextKey;
    CallJournalWorker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, key, call] { worker->addCall(key, call); }, Qt::QueuedConnection);
    return key;
}

void CallJournal::recordSearch(int callKey, const DirectorySearchRecord& search) {
    CallJournalWorker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, callKey, search] { worker->recordSearch(callKey, search); },
        Qt::QueuedConnection);
}

void CallJournal::setKeepDays(int days) {
    days = std::clamp(days, MinKeepDays, MaxKeepDays);
    CallJournalWorker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, days] { worker->setKeepDays(days); }, Qt::QueuedConnection);
}

quint64 CallJournal::requestCalls(const CallFilter& filter) {
    const quint64 request = ++m_nextRequest;
    CallJournalWorker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, request, filter] { worker->readCalls(request, filter); },
        Qt::QueuedConnection);
    return request;
}

quint64 CallJournal::requestRoomCalls(const CallFilter& filter) {
    const quint64 request = ++m_nextRequest;
    if (!m_server) {
        QMetaObject::invokeMethod(
            this,
            [this, request] {
                emit callsRead(request, {},
                               QStringLiteral("no server journal ([Call Journal] Connection)"));
            },
            Qt::QueuedConnection);
        return request;
    }
    CallJournalServer* server = m_server;
    QMetaObject::invokeMethod(
        server, [server, request, filter] { server->readRoomCalls(request, filter); },
        Qt::QueuedConnection);
    return request;
}

quint64 CallJournal::requestPage(const CallPageRequest& page) {
    const quint64 request = ++m_nextRequest;
    CallJournalWorker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, request, page] { worker->readPage(request, page); }, Qt::QueuedConnection);
    return request;
}

// Blocks until everything posted earlier has run, reads included. Called on the worker's own
// thread it would wait for ever. The semaphore may live on the stack because this function cannot
// return before the release.
void CallJournal::waitForPendingWrites() {
    QSemaphore done;
    QMetaObject::invokeMethod(
        m_worker, [&done] { done.release(); }, Qt::QueuedConnection);
    done.acquire();
}
