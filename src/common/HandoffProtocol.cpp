/*
 * Builds the request lines and takes received ones apart. The builders pass arguments through
 * requestLine, which guarantees that the only newline is the final one; the parsers expect that
 * newline already removed and answer with nothing for a line they don't accept. Control characters
 * are removed or blanked on sending but cause refusal on receiving. The functions keep no state.
 */
#include "HandoffProtocol.h"

namespace HandoffProtocol {
namespace {

constexpr std::string_view HandoffWord = "HANDOFF";
constexpr std::string_view ActivateWord = "ACTIVATE";
constexpr std::string_view SourceWord = "SOURCE";

// The one filter of a number, on the socket and on the shell's command line alike.
std::string withoutControlCharacters(std::string_view text) {
    std::string kept;
    for (unsigned char c : text)
        if (!isControlCharacter(c))
            kept += static_cast<char>(c);
    return kept;
}

// A request is one line: a control character in the argument goes out as a blank, keeping
// the length.
std::string requestLine(std::string_view word, std::string_view argument) {
    std::string line(word);
    line += ' ';
    for (unsigned char c : argument)
        line += isControlCharacter(c) ? ' ' : static_cast<char>(c);
    line += '\n';
    return line;
}

} // namespace

// The unsigned parameter matters: as a negative char, a UTF-8 byte such as 0xD0 would compare
// below 0x20.
bool isControlCharacter(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

bool hasControlCharacter(std::string_view text) {
    for (unsigned char c : text)
        if (isControlCharacter(c))
            return true;
    return false;
}

// The characters are removed before requestLine could turn them into blanks. The length isn't
// checked here; prepareNumber does that. An empty number gives "HANDOFF ", which parses back as an
// empty number.
std::string handoffLine(std::string_view number) {
    return requestLine(HandoffWord, withoutControlCharacters(number));
}

std::string activateLine() {
    return std::string(ActivateWord) + '\n';
}

std::string dialLine(std::string_view phone) {
    return requestLine("/Dial", phone);
}

std::optional<std::string> prepareNumber(std::string_view number) {
    std::string prepared = withoutControlCharacters(number);
    // Measured after the removal, so 64 digits followed by a carriage return are still accepted.
    if (prepared.size() > MaxNumberLength)
        return std::nullopt;
    return prepared;
}

std::string sourceLine(std::string_view source) {
    // The 2 stands for the blank and the newline: 256 - 6 - 2 leaves 248 bytes for the source.
    const std::size_t room = MaxLineLength - SourceWord.size() - 2;
    return requestLine(SourceWord, source.substr(0, room));
}

std::optional<std::string> parseSourceLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // The added 1 accounts for the newline already taken off. The second test refuses an empty
    // source and also ensures that the character after the word exists before it is read.
    if (line.size() + 1 > MaxLineLength || line.size() <= SourceWord.size() + 1 ||
        line.substr(0, SourceWord.size()) != SourceWord || line[SourceWord.size()] != ' ')
        return std::nullopt;
    std::string_view source = line.substr(SourceWord.size() + 1);
    if (hasControlCharacter(source))
        return std::nullopt;
    return std::string(source);
}

std::optional<ShellRequest> parseShellRequest(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (line.size() + 1 > MaxLineLength)
        return std::nullopt;
    if (line == ActivateWord)
        return ShellRequest{ShellRequest::Kind::Activate, {}};
    // The word must end the line or be followed by a blank, so "HANDOFFX" is not taken for a
    // handoff.
    if (line.substr(0, HandoffWord.size()) == HandoffWord &&
        (line.size() == HandoffWord.size() || line[HandoffWord.size()] == ' ')) {
        // A bare "HANDOFF" has no blank to skip; substr past its end would throw.
        std::string_view number = line.size() > HandoffWord.size()
                                      ? line.substr(HandoffWord.size() + 1)
                                      : std::string_view();
        if (hasControlCharacter(number))
            return std::nullopt;
        return ShellRequest{ShellRequest::Kind::Handoff, std::string(number)};
    }
    return std::nullopt;
}

} // namespace HandoffProtocol
