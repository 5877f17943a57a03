#include "SearchJob.h"

#include "DatabaseWorker.h"
#include "LiveResult.h"
#include "ResultCopy.h"
#include "ResultRows.h"
#include "SearchSize.h"

#include <QThread>

namespace {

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
    void copyBuffered();
    bool copyByRerun(QString* error);

    const SearchJob& m_job;
    DatabaseWorker& m_worker;
    const int m_columnCount;
    const int m_recordSize;
    Statement m_statement;
    qint64 m_foundCount = 0;
    std::unique_ptr<ResultRows> m_rows; // rows kept while counting; null once over the limit
    SearchJobResult m_result;
};

bool JobRun::onHost(const std::function<void()>& step) {
    if (aborted())
        return false;
    QObject* target = m_job.hostObject.data();
    if (!target)
        return false;
    if (target->thread() == QThread::currentThread())
        step();
    else
        QMetaObject::invokeMethod(target, step, Qt::BlockingQueuedConnection);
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

bool JobRun::count(ResultCursor& cursor, QString* error) {
    const bool buffer = m_job.copyWanted;
    if (buffer)
        m_rows = std::make_unique<ResultRows>(m_columnCount);
    const qint64 bufferBytes = qint64(m_job.bufferLimitKb) * 1024;
    while (true) {
        const ResultCursor::Step step = cursor.next();
        if (step == ResultCursor::Step::End)
            return true;
        if (step == ResultCursor::Step::Failed) {
            *error = cursor.errorText();
            return false;
        }
        ++m_foundCount;
        if (m_rows) {
            if (qint64(m_recordSize) * m_foundCount < bufferBytes)
                cursor.appendRowTo(*m_rows);
            else
                m_rows.reset(); // too big to copy under any limit the host gave: count only
        }
        if ((m_foundCount & 0x3fff) == 0 && aborted())
            return true;
    }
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

// Returns false when the statement fails; an abort just ends the copy early.
bool JobRun::copyByRerun(QString* error) {
    m_rows = std::make_unique<ResultRows>(m_columnCount);
    m_rows->reserveRows(m_foundCount);
    auto cursor = m_worker.run(m_statement.executableSql, m_statement.parameters, error);
    if (!cursor)
        return false;
    for (qint64 r = 0;; ++r) {
        if (m_job.beforeCopyRecord)
            m_job.beforeCopyRecord(r);
        if (aborted())
            return true;
        const ResultCursor::Step step = cursor->next();
        if (step == ResultCursor::Step::End)
            return true;
        if (step == ResultCursor::Step::Failed) {
            *error = cursor->errorText();
            return false;
        }
        cursor->appendRowTo(*m_rows);
    }
}

SearchJobResult JobRun::run() {
    SearchJobHost* host = m_job.host;
    m_result.outcome.resultInMemory = m_job.previousResultInMemory;
    m_worker.setLiveStatement(m_job.generation, {}); // the earlier live result is gone
    if (!onHost([host] { host->bindResult(nullptr); }))
        return abortedResult();

    m_statement = buildStatement(*m_job.directory, m_job.conditions, m_worker.dialect());
    bool shownOnly = false;
    const QStringList lines = m_statement.lines;
    if (!onHost([host, lines, &shownOnly] { shownOnly = host->showStatement(lines); }))
        return abortedResult();
    if (shownOnly) {
        m_result.outcome.kind = SearchOutcome::Kind::ShownOnly;
        return m_result;
    }

    // The shown text is the same on every server; what runs uses the connection's indexes.
    QString error;
    const std::optional<StatementTarget> target =
        m_worker.statementTarget(*m_job.directory, &error);
    if (!target)
        return failed(error);
    m_statement = buildStatement(*m_job.directory, m_job.conditions, *target);
    auto cursor = m_worker.run(m_statement.executableSql, m_statement.parameters, &error);
    if (!cursor)
        return failed(error);
    const bool counted = count(*cursor, &error);
    cursor.reset(); // its statement must be finished before the connection may close
    if (!counted) {
        m_worker.dropConnection();
        return failed(error);
    }
    if (aborted())
        return abortedResult();

    const float sizeKb = estimatedSizeKb(m_recordSize, m_foundCount);
    m_result.outcome.foundCount = m_foundCount;
    m_result.outcome.sizeKb = sizeKb;
    const QString caption = counterCaption(m_foundCount, sizeKb);
    int limitKb = 0;
    if (!onHost([host, caption, &limitKb] { limitKb = host->showCounter(caption); }))
        return abortedResult();
    m_result.sizeLimitKb = limitKb;

    if (shouldCopyResult(m_job.copyWanted, limitKb, sizeKb)) {
        m_result.outcome.resultInMemory = true;
        if (!onHost([host] { host->beginCopy(); }))
            return abortedResult();
        if (m_rows && m_rows->rowCount() == m_foundCount) {
            copyBuffered();
        } else if (!copyByRerun(&error)) {
            if (aborted())
                return abortedResult();
            m_worker.dropConnection();
            return failed(error);
        }
        if (aborted())
            return abortedResult();
        m_rows->squeeze();
        ResultCopy* copy = m_job.resultCopy;
        auto rows = std::shared_ptr<ResultRows>(m_rows.release());
        if (!onHost([host, copy, rows]() mutable {
                copy->adoptRows(std::make_unique<ResultRows>(std::move(*rows)));
                host->bindResult(copy);
            }))
            return abortedResult();
    } else {
        m_rows.reset();
        m_result.outcome.resultInMemory = false;
        m_worker.setLiveStatement(m_job.generation, m_statement);
        LiveResult* live = m_job.liveResult;
        const quint64 generation = m_job.generation;
        const qint64 found = m_foundCount;
        if (!onHost([host, live, generation, found] {
                live->present(generation, found);
                host->bindResult(live);
            }))
            return abortedResult();
    }
    m_result.outcome.kind = SearchOutcome::Kind::Completed;
    return m_result;
}

} // namespace

SearchJobResult runSearchJob(const SearchJob& job, DatabaseWorker& worker) {
    return JobRun(job, worker).run();
}
