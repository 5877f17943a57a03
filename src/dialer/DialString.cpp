/*
 * Takes the number out of a request line and reduces it to the characters that may be dialled. A
 * refusal returns empty digits with a reason, so a partly read number never gets out.
 */
#include "DialString.h"

#include <cstdio>

namespace DialString {
namespace {

constexpr std::string_view RequestWord = "/Dial ";

bool isDialCharacter(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '*' || c == '#' || c == ',';
}

// The refused character as the reason names it: printable ones quoted, others by code.
std::string describe(unsigned char c) {
    char text[32];
    if (c > 0x20 && c < 0x7f)
        std::snprintf(text, sizeof text, "'%c'", c);
    else
        std::snprintf(text, sizeof text, "byte 0x%02X", c);
    return text;
}

} // namespace

// "+7 495,12" becomes "+7495,12". Only the space is skipped: a tab is refused as byte 0x09. The
// length is checked after blanks are dropped, so 32 characters pass and 33 do not.
Checked check(std::string_view number) {
    Checked checked;
    bool digit = false;
    for (char c : number) {
        if (c == ' ')
            continue;
        if (!isDialCharacter(c))
            return {{}, "not a phone number: " + describe(static_cast<unsigned char>(c))};
        digit = digit || (c >= '0' && c <= '9');
        checked.digits += c;
    }
    if (!digit)
        return {{}, "no digits to dial"};
    if (checked.digits.size() > MaxLength)
        return {{}, "longer than " + std::to_string(MaxLength) + " characters"};
    return checked;
}

std::optional<std::string_view> requestedNumber(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // The match is case-sensitive and includes the blank. "/Dial " alone gives an empty number,
    // which check() then refuses for want of digits.
    if (line.substr(0, RequestWord.size()) != RequestWord)
        return std::nullopt;
    return line.substr(RequestWord.size());
}

} // namespace DialString
