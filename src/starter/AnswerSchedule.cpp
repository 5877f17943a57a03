#include "AnswerSchedule.h"

#include "ControlFile.h"
#include "ControlText.h"

#include <algorithm>
#include <optional>

namespace {

constexpr std::size_t ItemCharacters = 30;

// A day written 0..7, 7 standing for Sunday as well; nothing for any other character.
std::optional<int> WeekDay(char c) {
    if (c < '0' || c > '7')
        return std::nullopt;
    return (c - '0') % 7;
}

// The time after the day and its ".".
std::string_view WithoutDay(std::string_view text) {
    return text.substr(std::min<std::size_t>(2, text.size()));
}

} // namespace

int ParseClockTime(std::string_view text) {
    std::vector<std::string_view> parts = SplitWords(text, ":");
    std::string_view hoursPart = parts.size() > 0 ? parts[0].substr(0, 2) : std::string_view();
    std::string_view minutesPart = parts.size() > 1 ? parts[1].substr(0, 2) : std::string_view();
    std::optional<int> hours = ParseDecimalInteger(hoursPart);
    std::optional<int> minutes = ParseDecimalInteger(minutesPart);
    if (!hours || !minutes)
        return 0;
    return *hours * 60 + *minutes;
}

AnswerSchedule::AnswerSchedule(std::string_view answerList) {
    std::vector<std::string_view> items = SplitWords(answerList, ",");
    m_itemCount = static_cast<int>(items.size());
    for (std::string_view item : items)
        AddItem(item.substr(0, ItemCharacters));
}

void AnswerSchedule::AddItem(std::string_view item) {
    std::vector<std::string_view> ends = SplitWords(item, "-");
    if (ends.size() < 2)
        return;
    std::string_view start = ends[0];
    std::string_view end = ends[1];
    if (start.find('.') != std::string_view::npos) {
        if (end.find('.') == std::string_view::npos)
            return;
        std::optional<int> startDay = WeekDay(start.front());
        std::optional<int> endDay = WeekDay(end.front());
        if (!startDay || !endDay)
            return;
        int firstCell = *startDay * MinutesPerDay + ParseClockTime(WithoutDay(start));
        int lastCell = *endDay * MinutesPerDay + ParseClockTime(WithoutDay(end));
        MarkCells(firstCell, lastCell);
        return;
    }
    int firstMinute = ParseClockTime(start);
    int lastMinute = ParseClockTime(end);
    for (int day = 0; day < 7; ++day)
        MarkCells(day * MinutesPerDay + firstMinute, day * MinutesPerDay + lastMinute);
}

// Both ends included; a range whose end lies before its start marks nothing, and nothing
// beyond Saturday 23:59 is ever marked.
void AnswerSchedule::MarkCells(int firstCell, int lastCell) {
    if (firstCell < 0)
        firstCell = 0;
    for (int cell = firstCell; cell <= lastCell && cell < MinutesPerWeek; ++cell)
        m_cells[static_cast<std::size_t>(cell)] = 1;
}

bool AnswerSchedule::IsMarked(int cell) const {
    return cell >= 0 && cell < MinutesPerWeek && m_cells[static_cast<std::size_t>(cell)] != 0;
}

bool AnswerSchedule::IsMarked(int day, int hour, int minute) const {
    return IsMarked(day * MinutesPerDay + hour * 60 + minute);
}

bool AnswerSchedule::IsDataTime(int day, int hour, int minute) const {
    return m_itemCount > 0 && IsMarked(day, hour, minute);
}

int AnswerSchedule::MarkedCount() const {
    int count = 0;
    for (std::uint8_t cell : m_cells)
        count += cell;
    return count;
}
