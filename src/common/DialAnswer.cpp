#include "DialAnswer.h"

#include "HandoffProtocol.h"

#include <array>
#include <utility>

namespace DialAnswer {
namespace {

constexpr std::array<std::pair<Kind, std::string_view>, 7> Words{{
    {Kind::Dialled, "OK"},
    {Kind::Busy, "BUSY"},
    {Kind::Refused, "REFUSED"},
    {Kind::Modem, "MODEM"},
    {Kind::Port, "PORT"},
    {Kind::Command, "COMMAND"},
    {Kind::Error, "ERROR"},
}};

} // namespace

std::string line(Kind kind, std::string_view detail) {
    std::string text;
    for (const auto& [wordKind, word] : Words)
        if (wordKind == kind)
            text = word;
    if (!detail.empty()) {
        text += ' ';
        for (unsigned char c : detail)
            text += HandoffProtocol::isControlCharacter(c) ? ' ' : static_cast<char>(c);
    }
    // The shell reads no more than one line of the hand-off's length.
    if (text.size() >= HandoffProtocol::MaxLineLength)
        text.resize(HandoffProtocol::MaxLineLength - 1);
    return text + '\n';
}

Answer parse(std::string_view text) {
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    const std::size_t blank = text.find(' ');
    const std::string_view word = text.substr(0, blank);
    for (const auto& [kind, known] : Words)
        if (word == known)
            return {kind, blank == std::string_view::npos ? std::string()
                                                          : std::string(text.substr(blank + 1))};
    return {Kind::Other, std::string(text)};
}

} // namespace DialAnswer
