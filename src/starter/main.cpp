#include "CallSession.h"
#include "RingbridgeUsage.h"
#include "RunLog.h"
#include "StarterCommand.h"
#include "StopSignals.h"

#include <clocale>
#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
    // Asking for help must touch no port and no control file.
    if (argc > 1) {
        if (std::optional<std::string> information = ringbridgeInformationFor(argv[1])) {
            std::fputs(information->c_str(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }
    StarterCommand command =
        parseStarterCommand(std::vector<std::string_view>(argv + 1, argv + argc));
    if (!command.usageError.empty()) {
        std::fprintf(stderr, "ringbridge: %s\nTry 'ringbridge --help' for more information.\n",
                     command.usageError.c_str());
        return 1;
    }
    // The console, the log header and the wait times follow the user's locale.
    std::setlocale(LC_ALL, "");
    // A shell that goes away while we write to its socket must not end the session.
    std::signal(SIGPIPE, SIG_IGN);
    StopSignals::install();
    RunLog log;
    try {
        CallSession session(command, log);
        try {
            session.runSession();
            session.finishSession();
        } catch (const SessionStopped& stopped) {
            session.endOnSignal(stopped.signal());
            return StopSignals::ExitCode;
        }
        return session.exitCode();
    } catch (const StarterExit& exit) {
        return exit.exitCode();
    }
}
