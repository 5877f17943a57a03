// The mailer's answer list decides whether a call is answered as data. Whatever the list,
// the week table holds only its own cells, a list marks exactly what its items mark one by
// one, an item without days marks the same minutes on every day, and a well-formed clock
// time reads as its minutes.
#include "AnswerSchedule.h"
#include "FuzzCheck.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr std::size_t UnionCheckItemLimit = 16; // keeps each input fast

// The words between runs of the separator, as the list's rules split items and times.
std::vector<std::string> wordsBetween(const std::string& text, char separator) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text + separator) {
        if (c != separator) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

// Both ends of an item without days are minutes of one day.
bool withinOneDay(const std::string& item) {
    const std::vector<std::string> ends = wordsBetween(item.substr(0, 30), '-');
    if (ends.size() < 2)
        return true; // no end: nothing is marked
    const auto inDay = [](int m) { return m >= 0 && m < AnswerSchedule::MinutesPerDay; };
    return inDay(parseClockTime(ends[0])) && inDay(parseClockTime(ends[1]));
}

void checkTable(const AnswerSchedule& schedule) {
    FUZZ_CHECK(!schedule.isMarked(-1) && !schedule.isMarked(AnswerSchedule::MinutesPerWeek));
    FUZZ_CHECK(!schedule.isMarked(7, 0, 0) && !schedule.isMarked(-1, 23, 59));
    const int marked = schedule.markedCount();
    FUZZ_CHECK(marked >= 0 && marked <= AnswerSchedule::MinutesPerWeek);
    FUZZ_CHECK(schedule.itemCount() > 0 || !schedule.isDataTime(0, 0, 0));
}

void checkUnion(const std::string& list, const AnswerSchedule& whole,
                const std::vector<std::string>& items) {
    if (items.size() > UnionCheckItemLimit)
        return;
    std::vector<AnswerSchedule> parts;
    for (const std::string& item : items)
        parts.emplace_back(item);
    for (int cell = 0; cell < AnswerSchedule::MinutesPerWeek; ++cell) {
        bool anyPart = false;
        for (const AnswerSchedule& part : parts)
            anyPart = anyPart || part.isMarked(cell);
        FUZZ_CHECK(whole.isMarked(cell) == anyPart);
    }
    if (items.size() == 1 && list.find('.') == std::string::npos && withinOneDay(items[0])) {
        for (int day = 1; day < 7; ++day)
            for (int minute = 0; minute < AnswerSchedule::MinutesPerDay; ++minute)
                FUZZ_CHECK(whole.isMarked(day, 0, minute) == whole.isMarked(0, 0, minute));
    }
}

void checkClockTime(const std::string& text, int hour, int minute) {
    const int minutes = parseClockTime(text);
    FUZZ_CHECK(minutes >= -(99 * 60 + 99) && minutes <= 99 * 60 + 99);
    char clock[8];
    std::snprintf(clock, sizeof clock, "%02d:%02d", hour, minute);
    FUZZ_CHECK(parseClockTime(clock) == hour * 60 + minute);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const int hour = input.ConsumeIntegralInRange(0, 23);
    const int minute = input.ConsumeIntegralInRange(0, 59);
    const std::string clockText = input.ConsumeRandomLengthString(16);
    const std::string list = input.ConsumeRemainingBytesAsString();

    checkClockTime(clockText, hour, minute);

    const AnswerSchedule schedule(list);
    const std::vector<std::string> items = wordsBetween(list, ',');
    FUZZ_CHECK(schedule.itemCount() == static_cast<int>(items.size()));
    checkTable(schedule);
    checkUnion(list, schedule, items);
    return 0;
}
