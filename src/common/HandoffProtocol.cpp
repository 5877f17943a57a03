#include "HandoffProtocol.h"

namespace HandoffProtocol {
namespace {

constexpr std::string_view HandoffWord = "HANDOFF";
constexpr std::string_view ActivateWord = "ACTIVATE";
constexpr std::string_view SourceWord = "SOURCE";
constexpr std::string_view CallWord = "CALL";
constexpr std::string_view AcceptedWord = "OK";
constexpr std::string_view NoSearchWord = "NOSEARCH";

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

// The value of a "<word> <value>" line; nothing for another line, an empty value or one with
// control characters.
std::optional<std::string> taggedLineValue(std::string_view word, std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (line.size() + 1 > MaxLineLength || line.size() <= word.size() + 1 ||
        line.substr(0, word.size()) != word || line[word.size()] != ' ')
        return std::nullopt;
    std::string_view value = line.substr(word.size() + 1);
    if (hasControlCharacter(value))
        return std::nullopt;
    return std::string(value);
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

std::string printable(std::string_view text) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // U+0080 to U+009F: a terminal may take U+009B as the start of a sequence.
        const bool c1 = c == 0xc2 && i + 1 < text.size() &&
                        (static_cast<unsigned char>(text[i + 1]) & 0xe0) == 0x80;
        if (!isControlCharacter(c) && !c1) {
            shown += static_cast<char>(c);
            continue;
        }
        const unsigned char code = c1 ? static_cast<unsigned char>(text[++i]) : c;
        switch (code) {
        case '\n':
            shown += "\\n";
            break;
        case '\r':
            shown += "\\r";
            break;
        case '\t':
            shown += "\\t";
            break;
        case 0x1b:
            shown += "\\e";
            break;
        default:
            shown += "\\x";
            shown += Hex[code >> 4];
            shown += Hex[code & 0xf];
        }
    }
    return shown;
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

std::string callLine(std::string_view identity) {
    const std::size_t room = MaxLineLength - CallWord.size() - 2;
    return requestLine(CallWord, identity.substr(0, room));
}

std::optional<std::string> parseSourceLine(std::string_view line) {
    return taggedLineValue(SourceWord, line);
}

std::optional<std::string> parseCallLine(std::string_view line) {
    return taggedLineValue(CallWord, line);
}

std::string answerLine(bool searchesNumber) {
    return searchesNumber ? std::string(AcceptedWord) + '\n'
                          : std::string(AcceptedWord) + ' ' + std::string(NoSearchWord) + '\n';
}

std::optional<Answer> parseAnswer(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (line == AcceptedWord)
        return Answer{true};
    if (line.size() == AcceptedWord.size() + 1 + NoSearchWord.size() &&
        line.substr(0, AcceptedWord.size()) == AcceptedWord && line[AcceptedWord.size()] == ' ' &&
        line.substr(AcceptedWord.size() + 1) == NoSearchWord)
        return Answer{false};
    return std::nullopt;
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
