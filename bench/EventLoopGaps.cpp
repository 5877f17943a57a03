/*
 * A zero-interval timer restarts a stopwatch at each timeout and keeps the longest reading, which
 * stays available after stop.
 */
#include "EventLoopGaps.h"

#include <algorithm>

EventLoopGaps::EventLoopGaps(std::function<void()> eachTurn)
    : m_eachTurn(std::move(eachTurn)) {
    m_turns.setInterval(0);
    QObject::connect(&m_turns, &QTimer::timeout, [this] {
        m_longest = std::max(m_longest, m_sinceLastTurn.seconds());
        m_sinceLastTurn.restart();
        // Runs after the restart, so its own time counts towards the next gap.
        if (m_eachTurn)
            m_eachTurn();
    });
}

void EventLoopGaps::start() {
    m_longest = 0;
    m_sinceLastTurn.restart();
    m_turns.start();
}

void EventLoopGaps::stop() {
    m_turns.stop();
}
