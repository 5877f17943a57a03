// What the modem sends is outside input. Whatever arrives, in however many reads, the prefix
// is found where it first is, a number that has fully arrived does not change when more text
// follows, the cut number is that part of the text and no more, the check accepts exactly the
// digit strings, and any number (also unchecked) reaches the shell as one request line.
#include "CallerId.h"
#include "FuzzCheck.h"
#include "HandoffProtocol.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

int consumeSetting(FuzzedDataProvider& input) {
    // Mostly the small values a control file holds, sometimes the extremes of an int.
    switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return input.ConsumeIntegral<int>();
    case 1:
        return input.ConsumeBool() ? INT_MAX : INT_MIN;
    default:
        return input.ConsumeIntegralInRange(-4, 40);
    }
}

bool expectedValid(const std::string& number, char notDetermChar) {
    bool anyDetermined = false;
    for (char c : number) {
        if (c != notDetermChar && !(c >= '0' && c <= '9'))
            return false;
        anyDetermined = anyDetermined || c != notDetermChar;
    }
    return anyDetermined;
}

void checkCut(const std::string& received, std::size_t position, const CallerIdFormat& format) {
    const std::string number = cutCallerNumber(received, position, format);
    FUZZ_CHECK(number.size() <= static_cast<std::size_t>(std::max(format.numberLength, 0)));
    if (position == 0) {
        FUZZ_CHECK(number.empty());
        return;
    }
    const long long start = static_cast<long long>(position) - 1 + format.numberOffset;
    if (!number.empty()) {
        const std::size_t from = static_cast<std::size_t>(std::max(start, 0LL));
        FUZZ_CHECK(received.compare(from, number.size(), number) == 0);
    }
}

// The starter prepares every number before it hands it over, then sends it as one line.
void checkHandoff(const std::string& number) {
    const auto prepared = HandoffProtocol::prepareNumber(number);
    if (!prepared)
        return;
    const std::string line = HandoffProtocol::handoffLine(*prepared);
    FUZZ_CHECK(line.find('\n') == line.size() - 1);
    const auto request = HandoffProtocol::parseShellRequest(line.substr(0, line.size() - 1));
    FUZZ_CHECK(request && request->number == *prepared);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    CallerIdFormat format;
    format.numberOffset = consumeSetting(input);
    format.numberLength = consumeSetting(input);
    const char notDetermChar = input.ConsumeIntegral<char>();
    format.prefix = input.ConsumeRandomLengthString(12);
    const std::string firstRead = input.ConsumeRandomLengthString();
    const std::string received = firstRead + input.ConsumeRemainingBytesAsString();

    const std::size_t position = findCallerIdPrefix(received, format.prefix);
    if (format.prefix.empty() || received.find(format.prefix) == std::string::npos) {
        FUZZ_CHECK(position == 0);
    } else {
        FUZZ_CHECK(position == received.find(format.prefix) + 1);
    }

    // The session searches the whole text after every read: a prefix seen in the first read
    // stays where it was, and so does a complete number.
    const std::size_t earlyPosition = findCallerIdPrefix(firstRead, format.prefix);
    if (earlyPosition > 0) {
        FUZZ_CHECK(earlyPosition == position);
        if (isCallerIdComplete(firstRead, earlyPosition, format)) {
            FUZZ_CHECK(isCallerIdComplete(received, position, format));
            const std::string early = cutCallerNumber(firstRead, earlyPosition, format);
            if (early.size() == static_cast<std::size_t>(format.numberLength))
                FUZZ_CHECK(cutCallerNumber(received, position, format) == early);
        }
    }
    FUZZ_CHECK(position == 0 || !isCallerIdComplete(received, 0, format));

    checkCut(received, position, format);
    const std::string number = cutCallerNumber(received, position, format);
    FUZZ_CHECK(isValidCallerNumber(number, notDetermChar) == expectedValid(number, notDetermChar));
    FUZZ_CHECK(isValidCallerNumber(received, notDetermChar) ==
               expectedValid(received, notDetermChar));
    checkHandoff(number);
    return 0;
}
