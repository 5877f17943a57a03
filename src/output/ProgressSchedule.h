#pragma once

#include <QtGlobal>
#include <functional>

// When a walk over n records reports its progress: after every k-th record, k = n div 25
// but at least 1, so the bar moves about 25 times whatever the size.
class ProgressSchedule {
public:
    explicit ProgressSchedule(qint64 recordCount);

    qint64 interval() const { return m_interval; }
    bool isReportPoint(qint64 recordsDone) const { return recordsDone % m_interval == 0; }
    // Bar position 0..100 after the given number of records, ties rounded to even.
    int position(qint64 recordsDone) const;

private:
    qint64 m_recordCount;
    qint64 m_interval;
};

// Called at every report point with the bar position; returns false when the operator has
// asked to stop. An empty function never stops.
using ProgressCallback = std::function<bool(int percent)>;
