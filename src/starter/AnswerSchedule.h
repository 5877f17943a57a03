#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The mailer's answer times as a week of minutes. Cell = day * 1440 + hour * 60 + minute,
// day 0 being Sunday as the system clock numbers it.
class AnswerSchedule {
public:
    static constexpr int MinutesPerDay = 1440;
    static constexpr int MinutesPerWeek = 7 * MinutesPerDay;

    // Builds the table from the answer list, e.g. "0:00-06:00,1.09:00-5.18:00".
    explicit AnswerSchedule(std::string_view answerList = {});

    int itemCount() const { return m_itemCount; }
    bool isMarked(int cell) const;
    bool isMarked(int day, int hour, int minute) const;
    // Data time: the list has items and the minute is marked.
    bool isDataTime(int day, int hour, int minute) const;
    int markedCount() const;

private:
    void addItem(std::string_view item);
    void markCells(int firstCell, int lastCell);

    std::array<std::uint8_t, MinutesPerWeek> m_cells{};
    int m_itemCount = 0;
};

// "hh:mm" as minutes of the day: the first two characters of each ":"-separated part; 0 when
// either part is not an integer.
int parseClockTime(std::string_view text);
