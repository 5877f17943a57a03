// The shell's socket reads lines from anyone who can reach it: a line either parses into
// one well-formed request or is refused, and every number the starter sends comes back as
// it was sent.
#include "FuzzCheck.h"
#include "HandoffProtocol.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using HandoffProtocol::hasControlCharacter;
using HandoffProtocol::isControlCharacter;

// What the number looks like after the trip: its control characters are dropped, the rest
// arrives in order.
std::string asSent(std::string_view number) {
    std::string sent;
    for (unsigned char c : number)
        if (!isControlCharacter(c))
            sent += static_cast<char>(c);
    return sent;
}

void checkParsedLine(std::string_view line) {
    const auto request = HandoffProtocol::parseShellRequest(line);
    if (!request)
        return;
    std::string_view withoutReturn = line;
    if (!withoutReturn.empty() && withoutReturn.back() == '\r')
        withoutReturn.remove_suffix(1);
    FUZZ_CHECK(withoutReturn.size() < HandoffProtocol::MaxLineLength);
    if (request->kind == HandoffProtocol::ShellRequest::Kind::Activate) {
        FUZZ_CHECK(withoutReturn == "ACTIVATE");
        FUZZ_CHECK(request->number.empty());
        return;
    }
    FUZZ_CHECK(!hasControlCharacter(request->number));
    FUZZ_CHECK(withoutReturn.substr(0, 7) == "HANDOFF");
    // Nothing of the line is lost or made up: the number is the rest after "HANDOFF ".
    FUZZ_CHECK(withoutReturn.size() <= 8 || withoutReturn.substr(8) == request->number);
    // Parsing is stable: the line the shell would send for this number reads back the same.
    std::string again = HandoffProtocol::handoffLine(request->number);
    again.pop_back();
    const auto reparsed = HandoffProtocol::parseShellRequest(again);
    FUZZ_CHECK(reparsed && reparsed->number == request->number);
}

void checkRoundTrip(std::string_view number) {
    const std::string line = HandoffProtocol::handoffLine(number);
    FUZZ_CHECK(!line.empty() && line.back() == '\n');
    // One request is one line, whatever the modem sent.
    FUZZ_CHECK(line.find('\n') == line.size() - 1);
    const auto request =
        HandoffProtocol::parseShellRequest(std::string_view(line).substr(0, line.size() - 1));
    if (line.size() > HandoffProtocol::MaxLineLength) {
        FUZZ_CHECK(!request);
        return;
    }
    FUZZ_CHECK(request && request->kind == HandoffProtocol::ShellRequest::Kind::Handoff);
    FUZZ_CHECK(request->number == asSent(number));

    const std::string dial = HandoffProtocol::dialLine(number);
    FUZZ_CHECK(dial.find('\n') == dial.size() - 1);
}

// The source line and the number's preparation, for any text.
void checkSourceAndNumber(std::string_view text) {
    const std::string line = HandoffProtocol::sourceLine(text);
    FUZZ_CHECK(line.size() <= HandoffProtocol::MaxLineLength);
    FUZZ_CHECK(line.find('\n') == line.size() - 1);
    const auto source =
        HandoffProtocol::parseSourceLine(std::string_view(line).substr(0, line.size() - 1));
    FUZZ_CHECK(!text.empty() ? source.has_value() : !source.has_value());
    FUZZ_CHECK(!HandoffProtocol::parseShellRequest(line.substr(0, line.size() - 1)));
    if (const auto prepared = HandoffProtocol::prepareNumber(text)) {
        FUZZ_CHECK(prepared->size() <= HandoffProtocol::MaxNumberLength);
        FUZZ_CHECK(!hasControlCharacter(*prepared));
        // Either way of handing it over carries it whole.
        const std::string handoff = HandoffProtocol::handoffLine(*prepared);
        const auto request = HandoffProtocol::parseShellRequest(
            std::string_view(handoff).substr(0, handoff.size() - 1));
        FUZZ_CHECK(request && request->number == *prepared);
        // The socket filters a number as its preparation does.
        const std::string unprepared = HandoffProtocol::handoffLine(text);
        FUZZ_CHECK(unprepared == handoff);
    }
}

// Text from outside as the console and the run log show it: one line, no control character
// and no C1 control of UTF-8 left, and text without them unchanged.
void checkPrintable(std::string_view text) {
    const std::string shown = HandoffProtocol::printable(text);
    FUZZ_CHECK(!hasControlCharacter(shown));
    for (std::size_t i = 0; i + 1 < shown.size(); ++i)
        FUZZ_CHECK(!(static_cast<unsigned char>(shown[i]) == 0xc2 &&
                     (static_cast<unsigned char>(shown[i + 1]) & 0xe0) == 0x80));
    bool plain = !hasControlCharacter(text);
    for (std::size_t i = 0; plain && i + 1 < text.size(); ++i)
        plain = !(static_cast<unsigned char>(text[i]) == 0xc2 &&
                  (static_cast<unsigned char>(text[i + 1]) & 0xe0) == 0x80);
    if (plain)
        FUZZ_CHECK(shown == text);
    // The answer and the identity lines parse back or are refused, never crash.
    HandoffProtocol::parseAnswer(text);
    HandoffProtocol::parseCallLine(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    checkParsedLine(input);
    checkRoundTrip(input);
    checkSourceAndNumber(input);
    checkPrintable(input);
    return 0;
}
