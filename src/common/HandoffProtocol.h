#pragma once

#include <optional>
#include <string>
#include <string_view>

// What crosses the shell's local socket: one line per request, ended by '\n'.
//   HANDOFF <number>   the starter hands over a caller's number; nobody waits for the search
//   ACTIVATE           a second shell asks the running one to come to the front
//   SOURCE <source>    optional, right after a HANDOFF line on the same connection: the line
//                      or source of that number ("ttyS0", "pts/3" from mgetty, "pbx").
//                      A shell that does not know it has already taken the number when it
//                      meets this line, and only drops the connection.
//   CALL <identity>    optional, as SOURCE: the hand-off's own identity. A hand-off sent again
//                      with the same identity (a retry after an answer that came too late) is
//                      answered but not counted a second time.
// The shell answers each request it takes with one line: "OK", or, for a HANDOFF whose number
// it will search in no directory (both boxes «Определившийся номер искать в таблице» off),
// "OK NOSEARCH". Older shells answer "OK" alone; older starters read no answer.
// And the dialer's socket: the line "/Dial <phone>".
namespace HandoffProtocol {

// Longest line either side accepts, the '\n' included; a longer line is refused.
constexpr std::size_t MaxLineLength = 256;

// Longest caller number handed to the shell, on the socket and on the shell's command line
// alike; a longer one is refused, never cut.
constexpr std::size_t MaxNumberLength = 64;

// The characters that never travel inside a request: below a blank, and DEL. One of them
// (the carriage return of a modem line, say) could end a line early or smuggle in a second
// request.
bool isControlCharacter(unsigned char c);
bool hasControlCharacter(std::string_view text);

// The number as the shell is to get it, whichever way it goes: control characters (a modem's
// line end, a NUL) removed. Nothing when what remains is longer than MaxNumberLength.
std::optional<std::string> prepareNumber(std::string_view number);

// Text from outside (a caller's name, a line's source, a number) as it may be printed on a
// console or in a log: control characters, and the C1 controls of UTF-8, shown as \n, \r,
// \t, \e or \xHH, so that no line can be forged and no terminal sequence reaches the screen.
std::string printable(std::string_view text);

struct ShellRequest {
    enum class Kind { Handoff, Activate };
    Kind kind = Kind::Activate;
    std::string number; // Handoff only; may be empty (a number that could not be read)
};

// The request lines, '\n' included, each one line whatever its argument holds. The number
// loses its control characters as prepareNumber removes them; in the other lines a control
// character is sent as a blank.
std::string handoffLine(std::string_view number);
std::string activateLine();
std::string dialLine(std::string_view phone);
// Control characters go out as blanks; a source too long for the line is cut to fit.
std::string sourceLine(std::string_view source);

std::string callLine(std::string_view identity);
// The identity of a "CALL <identity>" line without its newline; nothing for any other line.
std::optional<std::string> parseCallLine(std::string_view line);

// The shell's answer to a request it took, '\n' included.
std::string answerLine(bool searchesNumber = true);
struct Answer {
    bool searchesNumber = true; // false: "OK NOSEARCH"
};
// Parses an answer line without its '\n'; nothing when it is not an acceptance.
std::optional<Answer> parseAnswer(std::string_view line);

// The source of a "SOURCE <source>" line without its newline; nothing for any other line
// or an empty source.
std::optional<std::string> parseSourceLine(std::string_view line);

// Parses one line without its '\n' (a trailing '\r' is ignored). Refuses unknown commands,
// over-long lines and numbers holding control characters.
std::optional<ShellRequest> parseShellRequest(std::string_view line);

} // namespace HandoffProtocol
