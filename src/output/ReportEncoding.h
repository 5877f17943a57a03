#pragma once

#include <QStringView>
#include <array>
#include <string>

// The two code pages a text report file can be written in.
enum class TextCodePage {
    Ansi, // Windows-1251
    Oem   // CP866
};

// Converts text into the code page's bytes, one byte per character; a character without
// a mapping becomes "?", so line lengths in characters stay. The byte of every character
// is taken once from the program's code-page conversion and kept in a table, so that a
// report converts its values straight from the strings, without an intermediate text.
class ReportEncoder {
public:
    explicit ReportEncoder(TextCodePage codePage);

    // Appends the bytes of text to out; returns the characters written.
    qsizetype append(std::string& out, QStringView text) const;

private:
    using Table = std::array<char, 0x10000>; // byte of every UTF-16 code unit
    static const Table& tableFor(TextCodePage codePage);

    const Table& m_table;
};
