#include "ImportWarnings.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <tuple>

namespace {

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
            kinds |= (1u << ImportWarningKinds) - 1;
        } else {
            std::size_t index = 0;
            while (index < Names.size() && Names[index] != word)
                ++index;
            if (index == Names.size())
                return std::nullopt;
            kinds |= 1u << index;
        }
        if (comma == std::string_view::npos)
            return kinds;
        text.remove_prefix(comma + 1);
    }
}

std::string placeText(const SourcePlace& place) {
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
        flushBefore(place);
        throw SourceRefused(line);
    }
    ++m_counts[index];
    m_held.push_back({place.table, place.line, place.field, std::move(line)});
}

void ImportWarnings::flushBefore(const SourcePlace& place) {
    const auto key = [](std::uint32_t table, std::size_t line, std::size_t field) {
        return std::make_tuple(table, line, field);
    };
    // Stable: the cases of one field stay in the order in which they were found.
    std::stable_sort(m_held.begin(), m_held.end(), [&key](const HeldLine& a, const HeldLine& b) {
        return key(a.table, a.line, a.field) < key(b.table, b.line, b.field);
    });
    const auto limit = key(place.table, place.line, place.field);
    for (const HeldLine& held : m_held)
        if (key(held.table, held.line, held.field) <= limit)
            m_listing(held.text);
    m_held.clear();
}

void ImportWarnings::flush() {
    flushBefore({{}, SIZE_MAX, SIZE_MAX, {}, UINT32_MAX});
}

std::string escapedText(std::string_view utf8) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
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
