#pragma once

#include <string>
#include <string_view>

// The caller's number in what the modem sends, e.g. "NMBR = 5551234".
struct CallerIdFormat {
    std::string prefix;   // CIDSTRING; an empty prefix is never found
    int numberOffset = 0; // from the prefix's first character to the number's
    int numberLength = 0;
};

// 1-based position of the prefix in the received text, 0 while it has not arrived.
std::size_t findCallerIdPrefix(std::string_view received, std::string_view prefix);

// Whether the number after a found prefix has fully arrived: all of its characters are there,
// or the modem ended the line after the prefix, so no more of it will come.
bool isCallerIdComplete(std::string_view received, std::size_t prefixPosition,
                        const CallerIdFormat& format);

// The numberLength characters at prefixPosition + numberOffset; fewer, or none, where the
// received text ends earlier.
std::string cutCallerNumber(std::string_view received, std::size_t prefixPosition,
                            const CallerIdFormat& format);

// Valid: only digits and notDetermChar, and at least one character that is not notDetermChar.
bool isValidCallerNumber(std::string_view number, char notDetermChar);
