#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a start of ringbridge is asked to do, from its arguments.
//   ringbridge [FD | /N]                      a modem session on a port
//   ringbridge --number NUMBER [--name NAME] [--source SOURCE]
//                                             a number from anywhere: no port
//   ringbridge --mgetty TTY NUMBER NAME [RING [CALLED]]
//                                             mgetty's cnd-program: the arguments mgetty passes;
//                                             the exit status tells mgetty whether to answer
struct StarterCommand {
    enum class Mode { ModemSession, Number, Mgetty };
    Mode mode = Mode::ModemSession;
    std::optional<std::string> portArgument; // ModemSession: the first argument, if any
    std::string number;
    std::string name;
    std::string source;     // the line or source of the number, as the shell is told it
    std::string usageError; // not empty: the arguments do not make a command
};

StarterCommand parseStarterCommand(const std::vector<std::string_view>& arguments);

// mgetty passes this for a caller whose number the modem did not report.
constexpr std::string_view MgettyUnknownNumber = "none";
