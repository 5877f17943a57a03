#include "BenchSearchHost.h"

#include "LiveResult.h"

#include <QEventLoop>
#include <QTimer>

namespace {

constexpr int SearchTimeoutMs = 600000;

bool rowsReadable(const Selection& selection, int rows) {
    for (int r = 0; r < rows; ++r)
        if (!selection.data(selection.index(r, 0), Qt::DisplayRole).isValid())
            return false;
    return true;
}

double secondsBetween(std::chrono::steady_clock::time_point from,
                      std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

void BenchSearchHost::bindResult(Selection* selection) {
    if (!selection)
        return;
    m_boundAt = std::chrono::steady_clock::now();
    m_bound = selection;
    emit resultBound(selection);
}

TimedSearch runTimedSearch(DirectoryDatabase& database, const ConditionSlots& conditions,
                           int sizeLimitKb, int firstRows) {
    BenchSearchHost host(sizeLimitKb);
    TimedSearch timed;
    QEventLoop loop;
    bool finished = false;
    bool firstRowsDone = firstRows <= 0;
    std::chrono::steady_clock::time_point firstRowsAt;

    QObject::connect(
        &database, &DirectoryDatabase::searchFinished, &loop, [&](const SearchOutcome& outcome) {
            timed.outcome = outcome;
            finished = true;
            if (firstRowsDone || !host.boundSelection() || host.boundSelection()->isResultCopy())
                loop.quit();
        });
    QObject::connect(&host, &BenchSearchHost::resultBound, &loop, [&](Selection* selection) {
        auto* live = qobject_cast<LiveResult*>(selection);
        if (firstRowsDone || !live)
            return;
        // What a view does when it paints: ask for the rows it shows.
        QObject::connect(live, &LiveResult::chunkArrived, &loop, [&, live] {
            if (!firstRowsDone && rowsReadable(*live, firstRows)) {
                firstRowsAt = std::chrono::steady_clock::now();
                firstRowsDone = true;
                if (finished)
                    loop.quit();
            }
        });
        rowsReadable(*live, firstRows);
    });
    QTimer::singleShot(SearchTimeoutMs, &loop, &QEventLoop::quit);

    const auto startedAt = std::chrono::steady_clock::now();
    if (!database.startSearch(conditions, true, &host))
        return timed;
    loop.exec(); // the connections above end with the loop
    if (!finished) {
        // Timed out: stop the job before the host it calls goes away.
        QString error;
        database.abortCopy(&error);
        return timed;
    }
    if (timed.outcome.kind != SearchOutcome::Kind::Completed)
        return timed;
    timed.secondsToBound = secondsBetween(startedAt, host.boundAt());
    if (firstRows > 0 && firstRowsDone)
        timed.secondsToFirstRows = secondsBetween(startedAt, firstRowsAt);
    return timed;
}
