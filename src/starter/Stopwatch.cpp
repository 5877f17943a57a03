#include "Stopwatch.h"

#include <algorithm>

using Clock = std::chrono::steady_clock;

Stopwatch::Stopwatch()
    : m_start(Clock::now()) {}

double Stopwatch::elapsedSeconds() const {
    return std::chrono::duration<double>(Clock::now() - m_start).count();
}

long long Stopwatch::elapsedMilliseconds() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_start).count();
}

// The limit is compared with the time elapsed, never added to the start: a limit of
// centuries (an operator's "wait for ever") cannot overflow the clock's range.
long long Stopwatch::millisecondsLeft(long long limitMilliseconds) const {
    return std::max(limitMilliseconds - elapsedMilliseconds(), 0LL);
}
