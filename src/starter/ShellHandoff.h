#pragma once

#include "RunLog.h"

#include <string>
#include <vector>

struct ShellHandoffSettings {
    std::string installedShell; // the shell installed beside the starter; empty when none
    std::string shellExe;       // SHELLEXE
    int activateShell = 1;      // ACTIVATESHELL, passed on to a shell that we start
};

// The shell to start: the installed one, else SHELLEXE with its double quotes removed; empty
// when neither is known.
std::string shellProgramPath(const ShellHandoffSettings& settings);

// The arguments for a shell started with a caller's number.
std::vector<std::string> shellArguments(const std::string& program, const std::string& number,
                                        int activateShell);

// Delivers the number: one HANDOFF line (and the SOURCE line when a source is given) to the
// running shell's socket, or, when no shell listens, starts the shell with the number in a
// session of its own, with /dev/null for its standard streams and no other descriptor of
// ours. The number is prepared once for both ways; one too long for either is refused with a
// warning. Never waits for the shell; the outcome is known only from the messages.
void handOff(const std::string& number, const std::string& source,
             const ShellHandoffSettings& settings, RunLog& log);
