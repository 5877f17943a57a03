/*
 * Turns a comma-separated list of answer times into one flag for each minute of the week, which is
 * then asked whether a given moment is data time. The constructor cuts the list into items,
 * addItem turns each into one range of cells or seven, and markCells sets them. Marks are only
 * ever added, so items may overlap and stand in any order.
 */
#include "AnswerSchedule.h"

#include "ControlFile.h"
#include "ControlText.h"

#include <algorithm>
#include <optional>

namespace {

constexpr std::size_t ItemCharacters = 30;

// A day written 0..7, 7 standing for Sunday as well; nothing for any other character.
std::optional<int> weekDay(char c) {
    if (c < '0' || c > '7')
        return std::nullopt;
    // The remainder turns 7 into 0, so "7." and "0." both give Sunday's cells.
    return (c - '0') % 7;
}

// The time after the day and its ".".
std::string_view withoutDay(std::string_view text) {
    // The min keeps substr from throwing on a text shorter than the two characters dropped.
    return text.substr(std::min<std::size_t>(2, text.size()));
}

} // namespace

int parseClockTime(std::string_view text) {
    std::vector<std::string_view> parts = splitWords(text, ":");
    std::string_view hoursPart = parts.size() > 0 ? parts[0].substr(0, 2) : std::string_view();
    std::string_view minutesPart = parts.size() > 1 ? parts[1].substr(0, 2) : std::string_view();
    std::optional<int> hours = parseDecimalInteger(hoursPart);
    std::optional<int> minutes = parseDecimalInteger(minutesPart);
    if (!hours || !minutes)
        return 0;
    // "09:30" gives 9 * 60 + 30 = 570; hours are not limited to 23 here.
    return *hours * 60 + *minutes;
}

AnswerSchedule::AnswerSchedule(std::string_view answerList) {
    std::vector<std::string_view> items = splitWords(answerList, ",");
    m_itemCount = static_cast<int>(items.size());
    for (std::string_view item : items)
        addItem(item.substr(0, ItemCharacters));
}

void AnswerSchedule::addItem(std::string_view item) {
    std::vector<std::string_view> ends = splitWords(item, "-");
    if (ends.size() < 2)
        return;
    std::string_view start = ends[0];
    std::string_view end = ends[1];
    if (start.find('.') != std::string_view::npos) {
        if (end.find('.') == std::string_view::npos)
            return;
        // Both ends hold a ".", so neither is empty and front() has a character to read.
        std::optional<int> startDay = weekDay(start.front());
        std::optional<int> endDay = weekDay(end.front());
        if (!startDay || !endDay)
            return;
        // "1.09:00-5.18:00" runs without a break from 1440 + 540 = 1980 to 5 * 1440 + 1080 = 8280,
        // nights included.
        int firstCell = *startDay * MinutesPerDay + parseClockTime(withoutDay(start));
        int lastCell = *endDay * MinutesPerDay + parseClockTime(withoutDay(end));
        markCells(firstCell, lastCell);
        return;
    }
    int firstMinute = parseClockTime(start);
    int lastMinute = parseClockTime(end);
    // Without days the range is repeated daily: "0:00-06:00" marks minutes 0 to 360 of each day,
    // 06:00 itself included.
    for (int day = 0; day < 7; ++day)
        markCells(day * MinutesPerDay + firstMinute, day * MinutesPerDay + lastMinute);
}

// Both ends included; a range whose end lies before its start marks nothing, and nothing
// beyond Saturday 23:59 is ever marked.
void AnswerSchedule::markCells(int firstCell, int lastCell) {
    if (firstCell < 0)
        firstCell = 0;
    for (int cell = firstCell; cell <= lastCell && cell < MinutesPerWeek; ++cell)
        m_cells[static_cast<std::size_t>(cell)] = 1;
}

bool AnswerSchedule::isMarked(int cell) const {
    return cell >= 0 && cell < MinutesPerWeek && m_cells[static_cast<std::size_t>(cell)] != 0;
}

bool AnswerSchedule::isMarked(int day, int hour, int minute) const {
    return isMarked(day * MinutesPerDay + hour * 60 + minute);
}

bool AnswerSchedule::isDataTime(int day, int hour, int minute) const {
    return m_itemCount > 0 && isMarked(day, hour, minute);
}

int AnswerSchedule::markedCount() const {
    int count = 0;
    // Cells hold 0 or 1, so their sum is the number of marked minutes.
    for (std::uint8_t cell : m_cells)
        count += cell;
    return count;
}
