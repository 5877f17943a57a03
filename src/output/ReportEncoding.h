#pragma once

#include <QStringEncoder>
#include <QStringView>
#include <string>

// The two code pages a text report file can be written in.
enum class TextCodePage {
    Ansi, // Windows-1251
    Oem   // CP866
};

// Converts text into the code page's bytes, one byte per character; a character without
// a mapping becomes "?", so line lengths in characters stay. Appends to out; the buffers
// are reused, so a writer converting chunk after chunk allocates nothing once warmed up.
class ReportEncoder {
public:
    explicit ReportEncoder(TextCodePage codePage) : m_codePage(codePage) {}
    void append(std::string& out, QStringView text);

private:
    TextCodePage m_codePage;
    QStringEncoder m_toUtf8{QStringEncoder::Utf8};
    std::string m_utf8;
};

// Characters of text as the code pages count them: a surrogate pair is one character.
qsizetype characterCount(QStringView text);
