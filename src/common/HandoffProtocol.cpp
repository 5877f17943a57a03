#include "HandoffProtocol.h"

namespace HandoffProtocol {
namespace {

constexpr std::string_view HandoffWord = "HANDOFF";
constexpr std::string_view ActivateWord = "ACTIVATE";

bool hasControlCharacter(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

} // namespace

std::string handoffLine(std::string_view number) {
    std::string line(HandoffWord);
    line += ' ';
    line += number;
    line += '\n';
    return line;
}

std::string activateLine() { return std::string(ActivateWord) + '\n'; }

std::string dialLine(std::string_view phone) { return "/Dial " + std::string(phone) + '\n'; }

std::optional<ShellRequest> parseShellRequest(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (line.size() + 1 > MaxLineLength)
        return std::nullopt;
    if (line == ActivateWord)
        return ShellRequest{ShellRequest::Kind::Activate, {}};
    if (line.substr(0, HandoffWord.size()) == HandoffWord &&
        (line.size() == HandoffWord.size() || line[HandoffWord.size()] == ' ')) {
        std::string_view number =
            line.size() > HandoffWord.size() ? line.substr(HandoffWord.size() + 1) : std::string_view();
        if (hasControlCharacter(number))
            return std::nullopt;
        return ShellRequest{ShellRequest::Kind::Handoff, std::string(number)};
    }
    return std::nullopt;
}

} // namespace HandoffProtocol
