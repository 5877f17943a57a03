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

// What the modem has sent during one caller-ID wait, fed chunk by chunk. Each chunk is looked
// at once: the search for the prefix goes on where the last one stopped, so a line that never
// stops sending costs time in proportion to what it sent. While the prefix has not come, only
// the tail that a prefix (and a number placed before it) could still begin in is kept.
class CallerIdScanner {
public:
    explicit CallerIdScanner(CallerIdFormat format);

    void append(std::string_view chunk);
    // The prefix has come, and the number after it is complete (isCallerIdComplete).
    bool isComplete() const;
    bool prefixFound() const { return m_prefixPosition > 0; }
    // cutCallerNumber of what was received.
    std::string number() const;
    // All bytes fed so far, kept or not.
    unsigned long long receivedBytes() const { return m_receivedBytes; }

private:
    CallerIdFormat m_format;
    std::string m_kept;               // the received text from m_keptFrom on
    std::size_t m_searchFrom = 0;     // index into m_kept where the next search starts
    std::size_t m_prefixPosition = 0; // 1-based in m_kept, 0 while not found
    unsigned long long m_receivedBytes = 0;
};

// Valid: only digits and notDetermChar, and at least one character that is not notDetermChar.
bool isValidCallerNumber(std::string_view number, char notDetermChar);
