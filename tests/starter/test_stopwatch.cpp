#include "Stopwatch.h"

#include <climits>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The steady clock never runs backwards, and a sleep lasts at least as long as asked: these
// bounds hold however busy the machine is.
TEST(StopwatchTest, ElapsedTimeGrowsFromTheStart) {
    Stopwatch watch;
    long long before = watch.elapsedMilliseconds();
    EXPECT_GE(before, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_GE(watch.elapsedMilliseconds(), before + 30);
    EXPECT_GE(watch.elapsedSeconds(), 0.030);
}

TEST(StopwatchTest, WhatIsLeftNeverFallsBelowZero) {
    Stopwatch watch;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(watch.millisecondsLeft(0), 0);
    EXPECT_EQ(watch.millisecondsLeft(-5000), 0);
    EXPECT_EQ(watch.millisecondsLeft(10), 0);
    long long left = watch.millisecondsLeft(60'000);
    EXPECT_GT(left, 0);
    EXPECT_LE(left, 60'000 - 20);
}

// An operator may configure a wait of centuries; counting it must not overflow.
TEST(StopwatchTest, AVeryLongLimitStaysPositive) {
    Stopwatch watch;
    long long limit = LLONG_MAX / 2;
    long long left = watch.millisecondsLeft(limit);
    EXPECT_GT(left, limit - 60'000);
    EXPECT_LE(left, limit);
}

} // namespace
