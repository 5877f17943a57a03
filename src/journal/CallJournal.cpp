#include "CallJournal.h"

#include "CallJournalFile.h"
#include "ProgramPaths.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSemaphore>

namespace {

constexpr qint64 PruneIntervalSeconds = 3600;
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
              path, QStringLiteral("call-journal-%1").arg(quintptr(this)))) {}

    // The connection belongs to this thread and is closed on it.
    void closeFile() { m_file.reset(); }

    void addCall(int key, const CallRecord& call) {
        QString error;
        if (!ensureOpen(&error)) {
            reportFailure(error);
            return;
        }
        if (const std::optional<qint64> id = m_file->addCall(call, &error)) {
            m_ids.insert(key, *id);
            // A shell that runs for weeks still lets its old calls go.
            if (m_prunedAt.secsTo(QDateTime::currentDateTimeUtc()) > PruneIntervalSeconds &&
                !prune(&error))
                reportFailure(error);
            emit m_journal->changed();
        } else {
            reportFailure(error);
        }
    }

    void recordSearch(int key, const DirectorySearchRecord& search) {
        const auto id = m_ids.constFind(key);
        if (id == m_ids.constEnd())
            return; // the call itself was not written
        QString error;
        if (m_file->recordSearch(*id, search, &error))
            emit m_journal->changed();
        else
            reportFailure(error);
    }

    void setKeepDays(int days) {
        m_keepDays = days;
        QString error;
        if (!m_file->isOpen()) {
            if (!ensureOpen(&error)) // opening prunes by itself
                reportFailure(error);
            return;
        }
        if (prune(&error))
            emit m_journal->changed();
        else
            reportFailure(error);
    }

    void readCalls(quint64 request, const CallFilter& filter) {
        QString error;
        QList<CallRecord> calls;
        if (ensureOpen(&error)) {
            if (auto read = m_file->calls(filter, &error))
                calls = std::move(*read);
        }
        emit m_journal->callsRead(request, calls, error);
    }

private:
    bool ensureOpen(QString* error) {
        if (m_file->isOpen())
            return true;
        if (!m_file->open(error))
            return false;
        return prune(error);
    }

    bool prune(QString* error) {
        m_prunedAt = QDateTime::currentDateTimeUtc();
        return m_file->removeCallsBefore(m_prunedAt.addDays(-m_keepDays), error);
    }

    void reportFailure(const QString& error) { emit m_journal->writeFailed(error); }

    CallJournal* m_journal;
    std::unique_ptr<CallJournalFile> m_file;
    QHash<int, qint64> m_ids;
    int m_keepDays = CallJournal::DefaultKeepDays;
    QDateTime m_prunedAt;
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
        QCoreApplication::removePostedEvents(worker, QEvent::MetaCall);
        QMetaObject::invokeMethod(worker, closeAndQuit, Qt::QueuedConnection);
        m_thread.wait();
        qWarning("quorvex: the call journal %s could not be written within %d s at the end; "
                 "the calls not yet written are left out of it",
                 qPrintable(m_path), DrainMs / 1000);
    }
    delete m_worker; // its thread has ended: nothing of it runs any more
}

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

void CallJournal::waitForPendingWrites() {
    QSemaphore done;
    QMetaObject::invokeMethod(
        m_worker, [&done] { done.release(); }, Qt::QueuedConnection);
    done.acquire();
}
