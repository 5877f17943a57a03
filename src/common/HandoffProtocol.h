#pragma once

#include <optional>
#include <string>
#include <string_view>

// What crosses the shell's local socket: one line per request, ended by '\n'.
//   HANDOFF <number>   the starter hands over a caller's number; nobody waits for the search
//   ACTIVATE           a second shell asks the running one to come to the front
// And the dialer's socket: the line "/Dial <phone>".
namespace HandoffProtocol {

// Longest line either side accepts, the '\n' included; a longer line is refused.
constexpr std::size_t MaxLineLength = 256;

struct ShellRequest {
    enum class Kind { Handoff, Activate };
    Kind kind = Kind::Activate;
    std::string number; // Handoff only; may be empty (a number that could not be read)
};

// The request lines, '\n' included. A control character in the argument is sent as a blank,
// so that the request stays one line.
std::string handoffLine(std::string_view number);
std::string activateLine();
std::string dialLine(std::string_view phone);

// Parses one line without its '\n' (a trailing '\r' is ignored). Refuses unknown commands,
// over-long lines and numbers holding control characters.
std::optional<ShellRequest> parseShellRequest(std::string_view line);

} // namespace HandoffProtocol
