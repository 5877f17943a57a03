#include "AnswerSchedule.h"

#include <gtest/gtest.h>

namespace {

constexpr int Sunday = 0, Monday = 1, Tuesday = 2, Friday = 5, Saturday = 6;

struct ClockCase {
    std::string text;
    int minutes;
};

class ParseClockTimeTest : public testing::TestWithParam<ClockCase> {};

TEST_P(ParseClockTimeTest, GivesMinutesOfTheDay) {
    EXPECT_EQ(parseClockTime(GetParam().text), GetParam().minutes) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Times, ParseClockTimeTest,
                         testing::Values(ClockCase{"0:00", 0}, ClockCase{"09:30", 570},
                                         ClockCase{"9:05", 545}, ClockCase{"23:59", 1439},
                                         ClockCase{"12::30", 750},           // a run of ":" is one
                                         ClockCase{"123:456", 12 * 60 + 45}, // two characters each
                                         ClockCase{"12", 0},                 // no minutes
                                         ClockCase{"ab:10", 0}, ClockCase{"10:xy", 0},
                                         ClockCase{"", 0}, ClockCase{":30", 0}));

struct ScheduleCase {
    std::string list;
    int itemCount;
    int markedCount;
    std::vector<std::tuple<int, int, int, bool>> probes; // day, hour, minute, marked
};

class AnswerScheduleTest : public testing::TestWithParam<ScheduleCase> {};

TEST_P(AnswerScheduleTest, MarksTheAnswerTimes) {
    const ScheduleCase& c = GetParam();
    AnswerSchedule schedule(c.list);
    EXPECT_EQ(schedule.itemCount(), c.itemCount) << c.list;
    EXPECT_EQ(schedule.markedCount(), c.markedCount) << c.list;
    for (auto [day, hour, minute, marked] : c.probes)
        EXPECT_EQ(schedule.isMarked(day, hour, minute), marked)
            << c.list << " at day " << day << " " << hour << ":" << minute;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, AnswerScheduleTest,
    testing::Values(
        ScheduleCase{"", 0, 0, {}},
        ScheduleCase{"0:00-23:59", 1, 7 * 1440, {{Sunday, 0, 0, true}, {Saturday, 23, 59, true}}},
        // An end before the start marks nothing: no run across midnight.
        ScheduleCase{"22:00-06:00", 1, 0, {{Monday, 23, 0, false}, {Monday, 3, 0, false}}},
        ScheduleCase{"09:00-09:00", 1, 7, {{Tuesday, 9, 0, true}, {Tuesday, 9, 1, false}}},
        // One stretch from Monday morning to Friday evening, nights included.
        ScheduleCase{"1.09:00-5.18:00",
                     1,
                     4 * 1440 + 9 * 60 + 1,
                     {{Monday, 8, 59, false},
                      {Monday, 9, 0, true},
                      {Tuesday, 3, 0, true},
                      {Friday, 18, 0, true},
                      {Friday, 18, 1, false}}},
        ScheduleCase{"1.09:00-18:00", 1, 0, {}}, // an end without a day: skipped
        ScheduleCase{"09:00", 1, 0, {}},         // no end: skipped
        // Items with Sunday as their start day mark from Sunday on, not every day.
        ScheduleCase{"0.10:00-0.11:00", 1, 61, {{Sunday, 10, 30, true}, {Monday, 10, 30, false}}},
        ScheduleCase{"7.10:00-1.10:00", 1, 1441, {{Sunday, 23, 0, true}, {Monday, 10, 0, true}}},
        // Saturday night into Sunday cannot be written as one range.
        ScheduleCase{"6.22:00-0.06:00", 1, 0, {}},
        // A day that is not a digit skips its item; the rest of the list is still read.
        ScheduleCase{"x.09:00-5.18:00,,2.10:00-2.10:01",
                     2,
                     2,
                     {{Tuesday, 10, 0, true}, {Monday, 9, 0, false}}},
        ScheduleCase{"1.09:00-y.18:00", 1, 0, {}},
        // Items that all fail still count.
        ScheduleCase{"bad,worse", 2, 0, {}},
        // Times past midnight run on into the next day, but never past the week's end.
        ScheduleCase{
            "23:00-25:00", 1, 6 * 121 + 60, {{Sunday, 23, 30, true}, {Monday, 0, 30, true}}},
        ScheduleCase{"-,--,0:00-0:01", 3, 14, {{Friday, 0, 1, true}}},
        // Only the first 30 characters of an item count.
        ScheduleCase{"1.09:00" + std::string(22, ' ') + "-1.10:00", 1, 0, {}}));

TEST(AnswerScheduleTest, DataTimeNeedsItems) {
    EXPECT_FALSE(AnswerSchedule("").isDataTime(Monday, 10, 0));
    EXPECT_TRUE(AnswerSchedule("0:00-23:59").isDataTime(Monday, 10, 0));
    EXPECT_FALSE(AnswerSchedule("bad").isDataTime(Monday, 10, 0));
    AnswerSchedule schedule("0:00-23:59");
    EXPECT_FALSE(schedule.isMarked(-1));
    EXPECT_FALSE(schedule.isMarked(AnswerSchedule::MinutesPerWeek));
}

} // namespace
