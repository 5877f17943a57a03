#include "SearchJob.h"

#include "DatabaseWorker.h"
#include "LiveResult.h"
#include "ResultCopy.h"
#include "ResultRows.h"
#include "SearchSize.h"
#include "SpooledRows.h"

#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// A result of up to this many rows (one screen) is counted in memory and handed over with
// the completion: its copy takes no time worth an abort.
constexpr qint64 HandedOverRows = 50;

// The rows held in memory, written to a spool file of their own for a live result.
std::shared_ptr<const SpooledRows> spooledCopyOf(const ResultRows& rows, QString* error) {
    SpooledRows::Writer spool(rows.columnCount());
    if (!spool.open()) {
        *error = spool.errorText();
        return nullptr;
    }
    rows.appendTo(spool);
    auto spooled = spool.finish();
    if (!spooled)
        *error = spool.errorText();
    return spooled;
}

class JobRun {
public:
    JobRun(const SearchJob& job, DatabaseWorker& worker)
        : m_job(job)
        , m_worker(worker)
        , m_columnCount(int(job.directory->resultColumns.size()))
        , m_recordSize(job.directory->recordSize()) {}

    SearchJobResult run();

private:
    bool aborted() const { return m_job.abortRequested && m_job.abortRequested->load(); }
    // Runs a step on the host's thread and waits for it. Once an abort is requested the
    // remaining steps are skipped: the abort waits for this job on that same thread.
    bool onHost(const std::function<void()>& step);
    SearchJobResult failed(const QString& message);
    SearchJobResult abortedResult();
    bool count(ResultCursor& cursor, QString* error);
    bool startSpool(QString* error);
    void copyBuffered();
    void copySpooled(const SpooledRows& spooled);

    const SearchJob& m_job;
    DatabaseWorker& m_worker;
    const int m_columnCount;
    const int m_recordSize;
    Statement m_statement;
    qint64 m_foundCount = 0;
    std::unique_ptr<ResultRows> m_rows;           // rows kept in memory while counting
    std::unique_ptr<SpooledRows::Writer> m_spool; // the rows beyond, once over the limit
    SearchJobResult m_result;
};

// A step handed to the host's thread. Until that thread starts it, the job may withdraw it
// (an abort, the shutdown): the host thread then never runs it, and nobody on it has to run
// the event loop to let the job go on.
struct HostStep {
    enum class State { Queued, Running, Done, Withdrawn };
    std::mutex mutex;
    std::condition_variable changed;
    State state = State::Queued;
};

bool JobRun::onHost(const std::function<void()>& step) {
    if (aborted())
        return false;
    QObject* target = m_job.hostObject.data();
    if (!target)
        return false;
    if (target->thread() == QThread::currentThread()) {
        step();
        return !aborted();
    }
    auto handed = std::make_shared<HostStep>();
    QMetaObject::invokeMethod(
        target,
        [handed, step] {
            {
                std::lock_guard lock(handed->mutex);
                if (handed->state == HostStep::State::Withdrawn)
                    return;
                handed->state = HostStep::State::Running;
            }
            step();
            std::lock_guard lock(handed->mutex);
            handed->state = HostStep::State::Done;
            handed->changed.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(handed->mutex);
    while (handed->state != HostStep::State::Done) {
        if (handed->state == HostStep::State::Queued && aborted()) {
            handed->state = HostStep::State::Withdrawn;
            return false;
        }
        handed->changed.wait_for(lock, std::chrono::milliseconds(10));
    }
    return !aborted();
}

SearchJobResult JobRun::failed(const QString& message) {
    m_result.outcome.kind = SearchOutcome::Kind::Failed;
    m_result.outcome.errorText = message;
    return m_result;
}

SearchJobResult JobRun::abortedResult() {
    m_result.outcome.kind = SearchOutcome::Kind::Aborted;
    return m_result;
}

bool JobRun::startSpool(QString* error) {
    m_spool = std::make_unique<SpooledRows::Writer>(m_columnCount);
    if (m_spool->open())
        return true;
    *error = m_spool->errorText();
    return false;
}

// Reads every row once: the count, and the rows themselves, in memory while they fit under
// the last limit the host gave, else in the spool. The result is then the one edition that
// this pass read, whatever happens to the database afterwards.
bool JobRun::count(ResultCursor& cursor, QString* error) {
    if (m_job.copyWanted)
        m_rows = std::make_unique<ResultRows>(m_columnCount);
    else if (!startSpool(error))
        return false;
    const qint64 bufferBytes = qint64(m_job.bufferLimitKb) * 1024;
    while (true) {
        if (m_job.beforeCountRow)
            m_job.beforeCountRow(m_foundCount);
        const ResultCursor::Step step = cursor.next();
        if (step == ResultCursor::Step::End)
            break;
        if (step == ResultCursor::Step::Failed) {
            *error = cursor.errorText();
            return false;
        }
        ++m_foundCount;
        if (m_rows && qint64(m_recordSize) * m_foundCount >= bufferBytes) {
            // The rows read so far move from memory to the spool, which then takes every
            // further row.
            if (!startSpool(error))
                return false;
            m_rows->appendTo(*m_spool);
            m_rows.reset();
        }
        if (m_rows) {
            cursor.appendRowTo(*m_rows);
        } else {
            cursor.appendRowTo(*m_spool);
            if (m_spool->failed()) {
                *error = m_spool->errorText();
                return false;
            }
        }
        if ((m_foundCount & 0xff) == 0 && aborted())
            return true;
    }
    return true;
}

void JobRun::copyBuffered() {
    // The rows were read while counting; the copy hands them over record by record so that
    // an abort still stops it between records.
    const qint64 rows = m_rows->rowCount();
    for (qint64 r = 0; r < rows && !aborted(); ++r) {
        if (m_job.beforeCopyRecord)
            m_job.beforeCopyRecord(r);
    }
}

// A limit raised since the rows were counted: the copy is read back from the spool.
void JobRun::copySpooled(const SpooledRows& spooled) {
    m_rows = std::make_unique<ResultRows>(m_columnCount);
    m_rows->reserveRows(spooled.rowCount());
    for (qint64 r = 0; r < spooled.rowCount(); ++r) {
        if (m_job.beforeCopyRecord)
            m_job.beforeCopyRecord(r);
        if (aborted())
            return;
        for (int c = 0; c < m_columnCount; ++c)
            m_rows->appendCell(spooled.cell(r, c));
        m_rows->endRow();
    }
}

SearchJobResult JobRun::run() {
    SearchJobHost* host = m_job.host;
    m_result.outcome.resultInMemory = m_job.previousResultInMemory;
    if (!m_job.hostOnCompletionThread) {
        const QStringList lines =
            buildStatement(*m_job.directory, m_job.conditions, m_worker.dialect()).lines;
        bool shownOnly = false;
        if (!onHost([host, lines, &shownOnly] {
                host->bindResult(nullptr);
                shownOnly = host->showStatement(lines);
            }))
            return abortedResult();
        if (shownOnly) {
            m_result.outcome.kind = SearchOutcome::Kind::ShownOnly;
            return m_result;
        }
    }

    // The shown text is the same on every server; what runs uses the connection's indexes.
    QString error;
    const std::optional<StatementTarget> target =
        m_worker.statementTarget(*m_job.directory, &error);
    if (!target)
        return failed(error);
    m_result.outcome.staleSearchTables = target->staleSearchTables;
    m_statement = buildStatement(*m_job.directory, m_job.conditions, *target);
    auto cursor = m_worker.run(m_statement.executableSql, m_statement.parameters, &error);
    if (!cursor)
        return aborted() ? abortedResult() : failed(error);
    const bool counted = count(*cursor, &error);
    cursor.reset(); // its statement must be finished before the connection may close
    if (!counted) {
        // An abort interrupts SQLite's statement in the middle of a step.
        if (aborted())
            return abortedResult();
        m_worker.dropConnection();
        return failed(error);
    }
    if (aborted())
        return abortedResult();
    std::shared_ptr<const SpooledRows> spooled;
    if (m_spool) {
        spooled = m_spool->finish();
        if (!spooled)
            return failed(m_spool->errorText());
        m_spool.reset();
    }

    const float sizeKb = estimatedSizeKb(m_recordSize, m_foundCount);
    m_result.outcome.foundCount = m_foundCount;
    m_result.outcome.sizeKb = sizeKb;
    const QString caption = counterCaption(m_foundCount, sizeKb);
    if (m_job.hostOnCompletionThread && m_rows && m_foundCount <= HandedOverRows &&
        !m_job.beforeCopyRecord) {
        m_result.caption = caption;
        m_result.handedOverRows = std::move(m_rows);
        m_result.outcome.kind = SearchOutcome::Kind::Completed;
        return m_result;
    }
    int limitKb = 0;
    if (!onHost([host, caption, &limitKb] { limitKb = host->showCounter(caption); }))
        return abortedResult();
    m_result.sizeLimitKb = limitKb;

    SelectionPtr result;
    if (shouldCopyResult(m_job.copyWanted, limitKb, sizeKb)) {
        m_result.outcome.resultInMemory = true;
        if (!onHost([host] { host->beginCopy(); }))
            return abortedResult();
        if (spooled)
            copySpooled(*spooled);
        else
            copyBuffered();
        if (aborted())
            return abortedResult();
        spooled.reset();
        m_rows->squeeze();
        result = std::make_shared<ResultCopy>(*m_job.directory,
                                              std::shared_ptr<const ResultRows>(std::move(m_rows)));
    } else {
        m_result.outcome.resultInMemory = false;
        if (!spooled) {
            // Counted in memory under an older, larger limit: the live result goes to disk
            // like any other, so that it never holds more memory than a copy may.
            spooled = spooledCopyOf(*m_rows, &error);
            if (!spooled)
                return failed(error);
            m_rows.reset();
        }
        result = std::make_shared<LiveResult>(*m_job.directory, std::move(spooled));
    }
    if (!onHost([host, result] { host->bindResult(result); }))
        return abortedResult();
    m_result.outcome.kind = SearchOutcome::Kind::Completed;
    return m_result;
}

} // namespace

SearchJobResult runSearchJob(const SearchJob& job, DatabaseWorker& worker) {
    return JobRun(job, worker).run();
}

void completeOnHost(SearchJobResult& result, const SearchJob& job) {
    SearchJobHost* host = job.host;
    std::shared_ptr<ResultRows> rows = std::move(result.handedOverRows);
    const int limitKb = host->showCounter(result.caption);
    result.sizeLimitKb = limitKb;
    SelectionPtr selection;
    if (shouldCopyResult(job.copyWanted, limitKb, float(result.outcome.sizeKb))) {
        result.outcome.resultInMemory = true;
        host->beginCopy();
        rows->squeeze();
        selection = std::make_shared<ResultCopy>(
            *job.directory, std::shared_ptr<const ResultRows>(std::move(rows)));
    } else {
        result.outcome.resultInMemory = false;
        QString error;
        auto spooled = spooledCopyOf(*rows, &error);
        if (!spooled) {
            result.outcome.kind = SearchOutcome::Kind::Failed;
            result.outcome.errorText = error;
            return;
        }
        selection = std::make_shared<LiveResult>(*job.directory, std::move(spooled));
    }
    host->bindResult(selection);
}
