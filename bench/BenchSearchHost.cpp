/*
 * Runs one directory search inside a local event loop and records when its result was bound, when
 * it finished and, on request, when its first rows had been read. The host passed to startSearch
 * notes the binding, and a lambda on searchFinished notes the end and quits the loop. The times
 * share one start point and stay -1 for stages not reached.
 */
#include "BenchSearchHost.h"

#include "Selection.h"

#include <QEventLoop>
#include <QTimer>

namespace {

constexpr int SearchTimeoutMs = 600000;

// What a view's first paint does: every cell of the first rows as text.
bool rowsReadable(const Selection& selection, int rows) {
    qsizetype characters = 0;
    for (int r = 0; r < rows && r < selection.recordCount(); ++r)
        for (int c = 0; c < selection.columnCount(); ++c)
            characters += selection.value(r, c).size();
    // An empty result counts as readable; rows whose cells are all empty do not.
    return characters > 0 || selection.recordCount() == 0;
}

double secondsBetween(std::chrono::steady_clock::time_point from,
                      std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

void BenchSearchHost::bindResult(SelectionPtr selection) {
    // A null selection leaves the earlier binding and its time in place.
    if (!selection)
        return;
    m_boundAt = std::chrono::steady_clock::now();
    m_bound = std::move(selection);
}

TimedSearch runTimedSearch(DirectoryDatabase& database, const ConditionSlots& conditions,
                           int sizeLimitKb, int firstRows) {
    BenchSearchHost host(sizeLimitKb);
    TimedSearch timed;
    QEventLoop loop;
    bool finished = false;
    std::chrono::steady_clock::time_point finishedAt;
    // Connected before the search starts, so its end can't be missed.
    QObject::connect(&database, &DirectoryDatabase::searchFinished, &loop,
                     [&](const SearchOutcome& outcome) {
                         // Taken first, so that copying the outcome doesn't add to the time.
                         finishedAt = std::chrono::steady_clock::now();
                         timed.outcome = outcome;
                         finished = true;
                         loop.quit();
                     });
    QTimer::singleShot(SearchTimeoutMs, &loop, &QEventLoop::quit);

    const auto startedAt = std::chrono::steady_clock::now();
    if (!database.startSearch(conditions, true, &host))
        return timed;
    loop.exec(); // the connections above end with the loop
    // The timer and the search both quit the loop; only this flag tells them apart.
    if (!finished) {
        // Timed out: stop the job before the host it calls goes away.
        if (database.requestAbort()) {
            QEventLoop stopping;
            QObject::connect(&database, &DirectoryDatabase::searchAborted, &stopping,
                             &QEventLoop::quit);
            stopping.exec();
        }
        return timed;
    }
    // The outcome is still returned, but without times or a selection.
    if (timed.outcome.kind != SearchOutcome::Kind::Completed)
        return timed;
    timed.selection = host.boundSelection();
    timed.secondsToBound = secondsBetween(startedAt, host.boundAt());
    timed.secondsToFinished = secondsBetween(startedAt, finishedAt);
    // A result copy is left out, so secondsToFirstRows stays -1 for it.
    if (firstRows > 0 && timed.selection && !timed.selection->isResultCopy() &&
        rowsReadable(*timed.selection, firstRows))
        timed.secondsToFirstRows = secondsBetween(startedAt, std::chrono::steady_clock::now());
    return timed;
}
