#include "ProgressSchedule.h"

#include <algorithm>
#include <cmath>

ProgressSchedule::ProgressSchedule(qint64 recordCount)
    : m_recordCount(recordCount)
    , m_interval(std::max<qint64>(1, recordCount / 25)) {}

int ProgressSchedule::position(qint64 recordsDone) const {
    // An empty selection has no steps; guard the division rather than report nonsense.
    if (m_recordCount <= 0)
        return 100;
    const double step = 100.0 / static_cast<double>(m_recordCount);
    // nearbyint rounds in the default mode, to nearest with ties to even.
    const double value = std::nearbyint(static_cast<double>(recordsDone) * step);
    return static_cast<int>(std::clamp(value, 0.0, 100.0));
}
