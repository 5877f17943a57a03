/*
 * Turns UTF-16 text into single bytes of one of two code pages through a table indexed by the
 * 16-bit unit. The tables are filled by passing the units, surrogates aside, as UTF-8 through
 * CodePage::fromUtf8, so append needs one lookup per character. What has no single byte comes out
 * as a question mark.
 */
#include "ReportEncoding.h"

#include "CodePage.h"

namespace {

// UTF-8 of a code point of the Basic Multilingual Plane.
std::string utf8Of(char32_t codePoint) {
    std::string bytes;
    if (codePoint < 0x80) {
        bytes += char(codePoint);
    } else if (codePoint < 0x800) {
        // U+0416 gives 0xC0 | 0x10 = 0xD0, then 0x80 | 0x16 = 0x96.
        bytes += char(0xC0 | (codePoint >> 6));
        bytes += char(0x80 | (codePoint & 0x3F));
    } else {
        bytes += char(0xE0 | (codePoint >> 12));
        bytes += char(0x80 | ((codePoint >> 6) & 0x3F));
        bytes += char(0x80 | (codePoint & 0x3F));
    }
    return bytes;
}

} // namespace

ReportEncoder::ReportEncoder(TextCodePage codePage)
    : m_table(tableFor(codePage)) {}

const ReportEncoder::Table& ReportEncoder::tableFor(TextCodePage codePage) {
    auto build = [](CodePage::Page page) {
        Table table;
        for (char32_t unit = 0; unit < 0x10000; ++unit) {
            // Surrogates are no characters alone; pairs are handled by append.
            if (unit >= 0xD800 && unit <= 0xDFFF) {
                table[unit] = '?';
                continue;
            }
            const std::string converted = CodePage::fromUtf8(utf8Of(unit), page);
            table[unit] = converted.size() == 1 ? converted[0] : '?';
        }
        return table;
    };
    // Both tables are built on the first call, whichever page it asks for, and kept for later
    // calls.
    static const Table ansi = build(CodePage::Ansi);
    static const Table oem = build(CodePage::Oem);
    return codePage == TextCodePage::Ansi ? ansi : oem;
}

qsizetype ReportEncoder::append(std::string& out, QStringView text) const {
    const std::size_t start = out.size();
    // One byte per unit is the upper bound; a surrogate pair takes two units but gives one byte,
    // so the surplus is cut off at the end.
    out.resize(start + static_cast<std::size_t>(text.size()));
    char* target = out.data() + start;
    const char16_t* unit = text.utf16();
    const char16_t* end = unit + text.size();
    while (unit < end) {
        const char16_t code = *unit++;
        // A character beyond the plane (a surrogate pair) has no byte in either page.
        if (code >= 0xD800 && code < 0xDC00 && unit < end && *unit >= 0xDC00 && *unit <= 0xDFFF)
            ++unit;
        *target++ = m_table[code];
    }
    const std::size_t written = static_cast<std::size_t>(target - (out.data() + start));
    out.resize(start + written);
    return static_cast<qsizetype>(written);
}
