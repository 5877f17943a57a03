#include "DirectoryDatabase.h"

#include "DatabaseWorker.h"
#include "SearchJob.h"
#include "ShellSettings.h"

#include <QDeadlineTimer>
#include <QList>
#include <QMutex>
#include <QThread>
#include <QUuid>

#include <atomic>

namespace {
// How long the shutdown waits for a job to reach its next record and the thread to end.
constexpr int StopWaitMs = 60000;
} // namespace

class DirectoryDatabase::Private {
public:
    explicit Private(const DirectoryDescription& directory)
        : directory(directory) {}

    const DirectoryDescription& directory;
    QThread thread;
    DatabaseWorker* worker = nullptr; // lives on thread, deleted when it finishes

    std::atomic<bool> running{false};
    std::atomic<bool> abortRequested{false};
    std::atomic<int> bufferLimitKb{ShellSettings::MaxMaxQuerySize}; // until a search learns it
    quint64 jobCount = 0;
    quint64 abortedJob = 0;   // its completion is the abort's, not searchFinished's
    quint64 completedJob = 0; // the last job whose completion reached this thread
    bool resultInMemory = false;
    std::function<void(qint64)> beforeCopyRecord;
    // Held by the job while it clears `running` and posts its completion, so that the
    // completion sees the flag cleared and the destructor never runs in between.
    QMutex finishMutex;
    bool ownerGone = false; // under finishMutex
    int stopWaitMs = StopWaitMs;
};

DirectoryDatabase::DirectoryDatabase(const DirectoryDescription& directory,
                                     ConnectionSetting setting, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>(directory)) {
    qRegisterMetaType<SearchOutcome>();
    const QString connectionName =
        QStringLiteral("quorvex-%1-%2")
            .arg(directory.name, QUuid::createUuid().toString(QUuid::WithoutBraces));
    d->worker =
        new DatabaseWorker(std::move(setting), connectionName, int(directory.resultColumns.size()));
    d->worker->moveToThread(&d->thread);
    connect(&d->thread, &QThread::finished, d->worker, &QObject::deleteLater);
    d->thread.setObjectName(QStringLiteral("Database %1").arg(directory.name));
    d->thread.start();
}

DirectoryDatabase::~DirectoryDatabase() {
    // No event loop here: the owner is being destroyed, and a queued call run now would reach
    // it half gone. The job withdraws the step it waits for and stops at its next record.
    const QDeadlineTimer deadline(d->stopWaitMs);
    if (d->running) {
        d->abortedJob = d->jobCount;
        d->abortRequested = true;
        while (d->running && !deadline.hasExpired())
            QThread::msleep(2);
    }
    {
        // Held only while a job posts its completion: from now on none is posted to us.
        QMutexLocker lock(&d->finishMutex);
        d->ownerGone = true;
    }
    d->thread.quit();
    if (d->thread.wait(deadline))
        return;
    // A statement that does not come back (a server that stopped answering): the window must
    // still go. The thread and its state are left to the end of the process; the job stops
    // at its next record if the statement ever returns.
    qWarning("quorvex: the %s directory's search did not stop within %d s; leaving it behind",
             qPrintable(d->directory.name), d->stopWaitMs / 1000);
    // Kept where the end of the process still reaches it, never freed: not a leak.
    static auto* const leftBehind = new QList<Private*>;
    leftBehind->append(d.release());
}

void DirectoryDatabase::setStopWait(int milliseconds) {
    d->stopWaitMs = milliseconds;
}

const DirectoryDescription& DirectoryDatabase::description() const {
    return d->directory;
}

bool DirectoryDatabase::isSearchRunning() const {
    return d->running;
}

bool DirectoryDatabase::isAbortRequested() const {
    return d->abortRequested;
}

void DirectoryDatabase::setBeforeCopyRecordHook(std::function<void(qint64)> hook) {
    d->beforeCopyRecord = std::move(hook);
}

bool DirectoryDatabase::startSearch(const ConditionSlots& conditionSlots, bool copyWanted,
                                    SearchJobHost* host) {
    if (d->running || !host)
        return false;
    d->running = true;
    d->abortRequested = false;
    const quint64 jobId = ++d->jobCount;

    auto job = std::make_shared<SearchJob>();
    job->directory = &d->directory;
    job->conditions = conditionSlots;
    job->copyWanted = copyWanted;
    job->host = host;
    job->hostObject = host->hostObject();
    job->previousResultInMemory = d->resultInMemory;
    job->bufferLimitKb = d->bufferLimitKb;
    job->abortRequested = &d->abortRequested;
    job->beforeCopyRecord = d->beforeCopyRecord;

    Private* state = d.get();
    DirectoryDatabase* owner = this;
    QMetaObject::invokeMethod(
        d->worker,
        [state, job, jobId, owner] {
            const SearchJobResult result = runSearchJob(*job, *state->worker);
            if (result.sizeLimitKb >= 0)
                state->bufferLimitKb = std::max(result.sizeLimitKb, 0);
            const SearchOutcome outcome = result.outcome;
            // SearchRunning is cleared however the body ended; then the completion is
            // delivered on the GUI thread.
            QMutexLocker lock(&state->finishMutex);
            state->running = false;
            if (state->ownerGone)
                return;
            QMetaObject::invokeMethod(
                owner, [owner, jobId, outcome] { owner->finishJob(jobId, outcome); },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return true;
}

void DirectoryDatabase::finishJob(quint64 jobId, const SearchOutcome& outcome) {
    d->completedJob = jobId;
    if (jobId == d->abortedJob) {
        d->resultInMemory = true; // the emptied table is the selection now
        emit searchAborted();
        return;
    }
    if (outcome.kind == SearchOutcome::Kind::Completed)
        d->resultInMemory = outcome.resultInMemory;
    emit searchFinished(outcome);
}

bool DirectoryDatabase::requestAbort() {
    // A job whose body has just ended but whose completion has not arrived yet can still be
    // taken over by the abort: its completion is then the abort's, so exactly one runs.
    if (!d->running && d->completedJob == d->jobCount)
        return false;
    d->abortedJob = d->jobCount;
    d->abortRequested = true;
    return true;
}
