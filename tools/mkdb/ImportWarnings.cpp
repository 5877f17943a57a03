/*
 * Turns cases found in a source into listed lines and counts, or into an exception when their kind
 * is set to fail. The position of a kind in the enum serves as index into the names and the
 * counters and as bit number in the set of failing kinds, so these must stay in step.
 */
#include "ImportWarnings.h"

namespace {

// In the order of the enum; a name out of place would label and select another kind.
constexpr std::array<std::string_view, ImportWarningKinds> Names = {
    "fields", "quote",         "encoding",  "length",
    "number", "duplicate-key", "reference", "duplicate-phone"};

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
            // Sets the lowest eight bits, 255.
            kinds |= (1u << ImportWarningKinds) - 1;
        } else {
            std::size_t index = 0;
            while (index < Names.size() && Names[index] != word)
                ++index;
            if (index == Names.size())
                return std::nullopt;
            // "quote,length" sets bits 1 and 3, which gives 10. An empty word, as in "quote,",
            // matches no name and is refused.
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
    // Throws before the counter and the listing are touched, so a failing case appears only in the
    // exception.
    if (fails)
        throw SourceRefused(line);
    ++m_counts[index];
    m_listing(line);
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
