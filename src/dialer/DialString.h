#pragma once

#include <optional>
#include <string>
#include <string_view>

// What may reach a modem's dial command or a dial command's argument list: a phone number.
namespace DialString {

// Longest dial string, blanks left out: far beyond any number with its prefixes and pauses,
// and short enough for a modem's command line ("ATDT" and the ';' included).
constexpr std::size_t MaxLength = 32;

struct Checked {
    std::string digits;  // the dial string, blanks left out; empty when refused
    std::string refusal; // why it was refused; empty when it was not
};

// Digits and "+ * # ," with blanks between them; anything else is refused, and so is a number
// without a digit or longer than MaxLength.
Checked check(std::string_view number);

// The number of a request line "/Dial <number>" (its '\n' already gone; a trailing '\r' is
// ignored); nothing for any other line.
std::optional<std::string_view> requestedNumber(std::string_view line);

} // namespace DialString
