#pragma once

#include <string>
#include <string_view>

// The one line with which quorvex-dial answers a "/Dial <phone>" request: a word, and for
// some words a blank and a detail.
//   OK                    the number was dialled (the modem said OK, or the command exited 0)
//   BUSY                  another number is being dialled; this one was not
//   REFUSED <reason>      not a phone number: nothing reached a modem or a command
//   MODEM <result>        the modem answered BUSY, NO DIALTONE, NO CARRIER, NO ANSWER, ERROR,
//                         or nothing at all (SILENT)
//   PORT <reason>         the modem's port could not be taken (locked, missing, no terminal)
//   COMMAND <reason>      the dial command failed: its exit status, its signal, or why it
//                         could not be started or was stopped
//   ERROR <reason>        a request the dialer does not understand
// A line of any other form (another dialer's) counts as the request taken.
namespace DialAnswer {

enum class Kind { Dialled, Busy, Refused, Modem, Port, Command, Error, Other };

struct Answer {
    Kind kind = Kind::Other;
    std::string detail;
};

// The modem results of a MODEM answer.
constexpr std::string_view ModemBusy = "BUSY";
constexpr std::string_view ModemNoDialTone = "NO DIALTONE";
constexpr std::string_view ModemNoCarrier = "NO CARRIER";
constexpr std::string_view ModemNoAnswer = "NO ANSWER";
constexpr std::string_view ModemError = "ERROR";
constexpr std::string_view ModemSilent = "SILENT";

// The answer line, '\n' included; control characters in the detail go out as blanks.
std::string line(Kind kind, std::string_view detail = {});
// One line without its '\n' (a trailing '\r' is ignored).
Answer parse(std::string_view line);

} // namespace DialAnswer
