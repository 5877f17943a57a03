#pragma once

#include <chrono>

// Time since a start on the steady clock, so that a change of the wall clock (a time
// server, a summer-time switch) never lengthens or cuts short a wait of the starter.
class Stopwatch {
public:
    Stopwatch();

    double elapsedSeconds() const;
    long long elapsedMilliseconds() const;
    // What is left of a limit counted from the start; never below zero.
    long long millisecondsLeft(long long limitMilliseconds) const;

private:
    std::chrono::steady_clock::time_point m_start;
};
