#pragma once

#include "BenchHarness.h"

#include <QObject>
#include <QTimer>
#include <functional>

// The longest time between two turns of the event loop that it runs in: a timer of no
// interval fires once a turn. eachTurn, when given, runs at every turn too (a check or a
// reading that the benchmark takes as often as the loop turns).
class EventLoopGaps {
public:
    explicit EventLoopGaps(std::function<void()> eachTurn = {});
    // Starts counting from now.
    void start();
    void stop();
    double longestSeconds() const { return m_longest; }

private:
    QTimer m_turns;
    Stopwatch m_sinceLastTurn;
    double m_longest = 0;
    std::function<void()> m_eachTurn;
};
