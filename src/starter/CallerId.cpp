#include "CallerId.h"

#include <algorithm>
#include <utility>

namespace {

// 0-based index of the number's first character, which may lie before the text when the
// offset is negative.
long long numberStart(std::size_t prefixPosition, const CallerIdFormat& format) {
    // In "NMBR = 5551234" the prefix "NMBR" is at position 1, so an offset of 7 gives index 1 - 1
    // + 7 = 7, the first 5.
    return static_cast<long long>(prefixPosition) - 1 + format.numberOffset;
}

} // namespace

std::size_t findCallerIdPrefix(std::string_view received, std::string_view prefix) {
    if (prefix.empty())
        return 0;
    std::size_t index = received.find(prefix);
    return index == std::string_view::npos ? 0 : index + 1;
}

bool isCallerIdComplete(std::string_view received, std::size_t prefixPosition,
                        const CallerIdFormat& format) {
    if (prefixPosition == 0)
        return false;
    long long numberEnd = numberStart(prefixPosition, format) + std::max(format.numberLength, 0);
    if (numberEnd <= static_cast<long long>(received.size()))
        return true;
    // The search begins behind the prefix, so line ends received before it do not count.
    std::size_t afterPrefix = prefixPosition - 1 + format.prefix.size();
    return received.find_first_of("\r\n", afterPrefix) != std::string_view::npos;
}

std::string cutCallerNumber(std::string_view received, std::size_t prefixPosition,
                            const CallerIdFormat& format) {
    if (prefixPosition == 0 || format.numberLength <= 0)
        return {};
    long long start = numberStart(prefixPosition, format);
    long long end = start + format.numberLength;
    // Only the start moves, so characters before the text are lost: start -2 with length 5 leaves
    // the first 3 characters.
    if (start < 0)
        start = 0;
    if (end > static_cast<long long>(received.size()))
        end = static_cast<long long>(received.size());
    if (start >= end)
        return {};
    return std::string(
        received.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

CallerIdScanner::CallerIdScanner(CallerIdFormat format)
    : m_format(std::move(format)) {}

void CallerIdScanner::append(std::string_view chunk) {
    m_receivedBytes += chunk.size();
    if (m_prefixPosition > 0) {
        m_kept += chunk; // the number and its line end may still be coming
        return;
    }
    if (m_format.prefix.empty())
        return; // never found, as the design says; nothing to keep
    m_kept += chunk;
    std::size_t index = std::string_view(m_kept).find(m_format.prefix, m_searchFrom);
    if (index != std::string_view::npos) {
        m_prefixPosition = index + 1;
        return;
    }
    // Keep what a prefix that is still arriving could begin in, and the bytes that a negative
    // offset puts the number in before it.
    const std::size_t keep =
        m_format.prefix.size() - 1 + static_cast<std::size_t>(std::max(0, -m_format.numberOffset));
    if (m_kept.size() > keep)
        m_kept.erase(0, m_kept.size() - keep);
    m_searchFrom = m_kept.size() >= m_format.prefix.size() - 1
                       ? m_kept.size() - (m_format.prefix.size() - 1)
                       : 0;
}

bool CallerIdScanner::isComplete() const {
    return isCallerIdComplete(m_kept, m_prefixPosition, m_format);
}

std::string CallerIdScanner::number() const {
    return cutCallerNumber(m_kept, m_prefixPosition, m_format);
}

bool isValidCallerNumber(std::string_view number, char notDetermChar) {
    bool determined = false;
    for (char c : number) {
        if (c == notDetermChar)
            continue;
        if (c < '0' || c > '9')
            return false;
        determined = true;
    }
    return determined;
}
