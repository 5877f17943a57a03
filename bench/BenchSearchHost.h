#pragma once

#include "DirectoryDatabase.h"

#include <QObject>
#include <chrono>

// The window's side of a search, for benchmarks: no SQL window, a fixed size limit, and the
// moment the result was bound.
class BenchSearchHost : public QObject, public SearchJobHost {
    Q_OBJECT
public:
    explicit BenchSearchHost(int sizeLimitKb)
        : m_sizeLimitKb(sizeLimitKb) {}

    QObject* hostObject() override { return this; }
    void bindResult(SelectionPtr selection) override;
    bool showStatement(const QStringList&) override { return false; }
    int showCounter(const QString&) override { return m_sizeLimitKb; }
    void beginCopy() override {}

    const SelectionPtr& boundSelection() const { return m_bound; }
    std::chrono::steady_clock::time_point boundAt() const { return m_boundAt; }

private:
    int m_sizeLimitKb;
    SelectionPtr m_bound;
    std::chrono::steady_clock::time_point m_boundAt;
};

struct TimedSearch {
    double secondsToBound = -1;     // from startSearch to the result bound
    double secondsToFinished = -1;  // to searchFinished, the completion's start
    double secondsToFirstRows = -1; // to the first rows readable (live results only)
    SearchOutcome outcome;
    SelectionPtr selection; // what the search bound
};

// Runs one search to its end on the calling (GUI) thread's event loop. With firstRows > 0
// and a live result, also reads that many rows from the Selection, as a view's first paint.
TimedSearch runTimedSearch(DirectoryDatabase& database, const ConditionSlots& conditions,
                           int sizeLimitKb, int firstRows = 0);
