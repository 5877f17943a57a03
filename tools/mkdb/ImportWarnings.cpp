/*
 * Counts the cases that an import reports and lists them in file order, or ends the import with an
 * exception at a kind chosen to fail. Cases found row by row wait in a temporary file, or in
 * memory where that fails, and duplicate phones in a list of their own; flushBefore merges the two
 * by table, line and field. The owner has to call flush() to get the held lines listed, as the
 * destructor only closes the file. The free functions turn kind names into bit masks, and places
 * and source text into message text.
 */
#include "ImportWarnings.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <tuple>

namespace {

// In the order of the enumerators of ImportWarning, whose values index this array and the counts
// and number the bits of a kind mask. A new kind needs its name at the same position.
constexpr std::array<std::string_view, ImportWarningKinds> Names = {
    "fields",    "quote",           "encoding", "length", "number",     "duplicate-key",
    "reference", "duplicate-phone", "phone",    "empty",  "unreadable", "line-break"};

} // namespace

std::string_view warningName(ImportWarning kind) {
    return Names[static_cast<std::size_t>(kind)];
}

std::optional<std::uint32_t> parseWarningKinds(std::string_view text) {
    std::uint32_t kinds = 0;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view word = text.substr(0, comma);
        if (word == "all") {
            // With 12 kinds this is 4095, the lowest twelve bits set.
            kinds |= (1u << ImportWarningKinds) - 1;
        } else {
            std::size_t index = 0;
            while (index < Names.size() && Names[index] != word)
                ++index;
            if (index == Names.size())
                return std::nullopt;
            // Bit 0 is the first name, so "quote,length" gives 2 | 8 = 10. An empty word, as after
            // the comma of "quote,", matches no name and refuses the whole text.
            kinds |= 1u << index;
        }
        if (comma == std::string_view::npos)
            return kinds;
        text.remove_prefix(comma + 1);
    }
}

std::string placeText(const SourcePlace& place) {
    // Field 0 is left out: "a.csv:12: " for a row, "a.csv:12:3: " for its third field.
    std::string text = std::string(place.file) + ":" + std::to_string(place.line) + ":";
    if (place.field > 0)
        text += std::to_string(place.field) + ":";
    return text + " ";
}

ImportWarnings::ImportWarnings(std::uint32_t failingKinds, Listing listing)
    : m_failingKinds(failingKinds)
    , m_listing(std::move(listing)) {}

void ImportWarnings::report(ImportWarning kind, const SourcePlace& place, const std::string& text) {
    const std::size_t index = static_cast<std::size_t>(kind);
    const bool fails = (m_failingKinds >> index) & 1u;
    std::string line = placeText(place) + (fails ? "error: " : "warning: ");
    if (!place.column.empty())
        line += std::string(place.column) + ": ";
    line += text + " [" + std::string(Names[index]) + "]";
    if (fails) {
        // Must come before the throw, or the warnings held so far would not be listed ahead of the
        // error. The failing case itself is neither held nor counted.
        flushBefore(place);
        throw SourceRefused(line);
    }
    ++m_counts[index];
    HeldLine held{place.table, place.line, place.field, std::move(line)};
    // Only this list is sorted later, so cases of the other kinds have to be reported in file
    // order already.
    if (kind == ImportWarning::DuplicatePhone)
        m_late.push_back(std::move(held));
    else
        hold(held);
}

ImportWarnings::~ImportWarnings() {
    if (m_spill)
        std::fclose(m_spill);
}

// The cases found while the rows are read come in file order already: they wait in a
// temporary file, so that a source with a case on every row costs no memory.
void ImportWarnings::hold(const HeldLine& held) {
    // After a flush the next case opens a new file. Once tmpfile has failed it is not tried again,
    // and the lines stay in memory.
    if (!m_spill && !m_spillFailed) {
        m_spill = std::tmpfile();
        m_spillFailed = m_spill == nullptr;
    }
    if (!m_spill) {
        m_inOrder.push_back(held);
        return;
    }
    // The length goes ahead of the text, so the text can be read back without a terminator,
    // whatever bytes it holds.
    const SpilledHeader header{held.table, held.line, held.field, held.text.size()};
    if (std::fwrite(&header, sizeof header, 1, m_spill) != 1 ||
        std::fwrite(held.text.data(), 1, held.text.size(), m_spill) != held.text.size())
        m_inOrder.push_back(held); // listed all the same, if out of order
}

// Reads on from the file's current position, so the file must have been rewound first; when it
// gives no more whole lines, those kept in memory follow. False means that both are used up.
bool ImportWarnings::nextHeld(std::size_t& inOrderIndex, HeldLine& held) {
    if (m_spill) {
        SpilledHeader header{};
        if (std::fread(&header, sizeof header, 1, m_spill) == 1) {
            held = {header.table, header.line, header.field, std::string(header.length, ' ')};
            if (std::fread(held.text.data(), 1, header.length, m_spill) == header.length)
                return true;
        }
    }
    if (inOrderIndex < m_inOrder.size()) {
        held = std::move(m_inOrder[inOrderIndex++]);
        return true;
    }
    return false;
}

// Lists the held lines up to and including this place and discards those after it: both lists and
// the file are emptied at the end.
void ImportWarnings::flushBefore(const SourcePlace& place) {
    const auto key = [](const HeldLine& held) {
        return std::make_tuple(held.table, held.line, held.field);
    };
    // Stable: the cases of one field stay in the order in which they were found.
    std::stable_sort(m_late.begin(), m_late.end(),
                     [&key](const HeldLine& a, const HeldLine& b) { return key(a) < key(b); });
    const auto limit = std::make_tuple(place.table, place.line, place.field);
    if (m_spill) {
        // A stream that was just written must be flushed or repositioned before it is read.
        std::fflush(m_spill);
        std::rewind(m_spill);
    }
    // The two lists merged, each in file order.
    std::size_t late = 0, inOrderIndex = 0;
    HeldLine next;
    bool haveNext = nextHeld(inOrderIndex, next);
    while (haveNext || late < m_late.size()) {
        // On equal keys the line found while reading goes first, since a late one is taken only
        // when strictly smaller.
        const bool takeLate = late < m_late.size() && (!haveNext || key(m_late[late]) < key(next));
        const HeldLine& held = takeLate ? m_late[late] : next;
        if (key(held) <= limit)
            m_listing(held.text);
        if (takeLate)
            ++late;
        else
            haveNext = nextHeld(inOrderIndex, next);
    }
    m_late.clear();
    m_inOrder.clear();
    if (m_spill) {
        std::fclose(m_spill);
        m_spill = nullptr;
    }
}

void ImportWarnings::flush() {
    // The greatest table, line and field, so that no held line lies beyond the limit.
    flushBefore({{}, SIZE_MAX, SIZE_MAX, {}, UINT32_MAX});
}

std::string escapedText(std::string_view utf8) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        // 0 after the last byte, which fails the C1 test below, so a lone C2 at the end is copied
        // as it is.
        const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
        if (byte == '\n')
            text += "\\n";
        else if (byte == '\t')
            text += "\\t";
        else if (byte == '\r')
            text += "\\r";
        else if (byte < 0x20 || byte == 0x7F) {
            text += "\\x";
            text += Hex[byte >> 4];
            text += Hex[byte & 15];
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            // U+0080 to U+009F: the C1 controls, which some terminals obey.
            text += "\\u00";
            text += Hex[next >> 4];
            text += Hex[next & 15];
            ++i;
        } else
            text += static_cast<char>(byte);
    }
    return text;
}

std::uint64_t ImportWarnings::total() const {
    std::uint64_t sum = 0;
    for (const std::uint64_t count : m_counts)
        sum += count;
    return sum;
}

std::string ImportWarnings::summary() const {
    std::string text;
    for (std::size_t i = 0; i < ImportWarningKinds; ++i)
        if (m_counts[i] > 0)
            text += (text.empty() ? "" : ", ") + std::to_string(m_counts[i]) + " " +
                    std::string(Names[i]);
    return text.empty() ? "none" : text;
}
