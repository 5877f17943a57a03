/*
 * Settles whether imported text is UTF-8 or Windows-1251 and hands its values on as UTF-8. The
 * constructor scans the whole content, and scans it again when detection rules out plain UTF-8,
 * leaving flags that the other methods read. In a file of both code pages beginRecord must come
 * before the decode calls of its record, since it sets the code page that decode uses. What decode
 * returns points into either the input or the caller's storage, so it lives no longer than they
 * do.
 */
#include "ImportText.h"

#include "CodePage.h"

#include <algorithm>
#include <cstring>

namespace {

// The length of the well-formed UTF-8 sequence at the start of bytes, 0 when there is none.
std::size_t sequenceLength(std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // Read without a bounds check: the caller must pass at least one byte, as the loop in decode
    // does.
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    // The range of the second byte, narrowed below for four leads: E0 and F0 start higher to
    // refuse overlong forms, ED ends at 9F to refuse surrogates, F4 at 8F to refuse values over
    // U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else
        return 0;
    if (bytes.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

// An empty view may have no data at all, which memchr must not be given.
bool holdsByte(std::string_view bytes, char byte) {
    return !bytes.empty() && std::memchr(bytes.data(), byte, bytes.size()) != nullptr;
}

bool holdsNul(std::string_view bytes) {
    return holdsByte(bytes, '\0');
}

bool isAscii(std::string_view bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The lines of the text that are UTF-8 beyond ASCII, and those that are not UTF-8.
struct LineCounts {
    std::size_t utf8 = 0, other = 0;
};

LineCounts countLines(std::string_view content) {
    LineCounts counts;
    // ASCII lines go into neither count, as they read the same in both code pages. A last line
    // without a line end is counted too.
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        const std::string_view line = content.substr(0, end);
        if (!isAscii(line))
            ++(CodePage::isValidUtf8(line) ? counts.utf8 : counts.other);
        if (end == std::string_view::npos)
            break;
        content.remove_prefix(end + 1);
    }
    return counts;
}

// Calls look with pieces of the text of about ChunkBytes that end after a line end, then
// done with each: a look at a large file need never have all of it in memory.
constexpr std::size_t ChunkBytes = 1 << 20;

void inChunks(std::string_view content, const std::function<void(std::string_view)>& look,
              const FileText::DoneWith& done) {
    while (!content.empty()) {
        // The search starts at the last byte when less than a chunk is left, so a line end there
        // is still found. Cutting after a line end splits no UTF-8 sequence, which is why results
        // per chunk can be combined.
        std::size_t end = content.find('\n', std::min(ChunkBytes, content.size() - 1));
        end = end == std::string_view::npos ? content.size() : end + 1;
        const std::string_view chunk = content.substr(0, end);
        look(chunk);
        if (done)
            done(chunk);
        content.remove_prefix(end);
    }
}

} // namespace

FileText::FileText(std::string_view content, bool byteOrderMark, SourceEncoding option,
                   const DoneWith& doneWith) {
    bool valid = true, nul = false, undefined1251 = false;
    inChunks(
        content,
        [&](std::string_view chunk) {
            valid = valid && CodePage::isValidUtf8(chunk);
            nul = nul || holdsNul(chunk);
            // 0x98 is the one byte that Windows-1251 leaves undefined.
            undefined1251 = undefined1251 || holdsByte(chunk, '\x98');
        },
        doneWith);
    if (option == SourceEncoding::Detect) {
        m_windows1251 = !byteOrderMark && !valid;
        if (m_windows1251) {
            LineCounts lines;
            inChunks(
                content,
                [&lines](std::string_view chunk) {
                    const LineCounts counts = countLines(chunk);
                    lines.utf8 += counts.utf8;
                    lines.other += counts.other;
                },
                doneWith);
            // One line of UTF-8 beyond ASCII is enough to judge line by line. On a tie, say 3
            // lines of each, the file counts as mostly UTF-8.
            m_perLine = lines.utf8 > 0;
            m_mostlyUtf8 = lines.utf8 >= lines.other;
        }
    } else {
        m_windows1251 = option == SourceEncoding::Windows1251;
    }
    m_mayNeedRepair = m_perLine || nul || (m_windows1251 ? undefined1251 : !valid);
}

const char* FileText::beginRecord(std::string_view recordBytes) {
    if (!m_perLine)
        return nullptr;
    m_windows1251 = !CodePage::isValidUtf8(recordBytes);
    // Equal flags mean a record unlike the majority: true and true is a Windows-1251 record in a
    // mostly UTF-8 file.
    if (m_windows1251 == m_mostlyUtf8)
        return m_windows1251 ? "this line is not UTF-8 as the rest of the file is; read as "
                               "Windows-1251"
                             : "this line is UTF-8, the rest of the file Windows-1251; read as "
                               "UTF-8";
    return nullptr;
}

std::string_view FileText::decode(std::string_view value, std::string& storage,
                                  bool& repaired) const {
    repaired = false;
    if (!m_windows1251) {
        // The flag speaks for the whole file, so a value in a file with bad bytes elsewhere is
        // checked itself and still returned uncopied when it is good.
        if (!m_mayNeedRepair || (CodePage::isValidUtf8(value) && !holdsNul(value)))
            return value;
        storage.clear();
        while (!value.empty()) {
            // NUL would pass as ASCII, so it is given length 0 by hand. A bad sequence costs one
            // byte at a time: D0 41 becomes "?A".
            const std::size_t length = value[0] == '\0' ? 0 : sequenceLength(value);
            storage.append(length ? value.substr(0, length) : std::string_view("?"));
            value.remove_prefix(length ? length : 1);
            repaired = repaired || length == 0;
        }
        return storage;
    }
    // Cleared before value is read, so value must not point into storage.
    storage.clear();
    CodePage::appendToUtf8(storage, value, CodePage::Page::Windows1251);
    // Tested on the source bytes, because in the converted text 0x98 can be an ordinary
    // continuation byte, as in D0 98 (U+0418).
    if (m_mayNeedRepair && (holdsByte(value, '\x98') || holdsNul(value))) {
        for (char& c : storage)
            if (c == '\0')
                c = '?';
        repaired = true;
    }
    return storage;
}
