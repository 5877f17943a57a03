#include "RingbridgeUsage.h"
#include "RunLog.h"
#include "TMyApp.h"

#include <clocale>
#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
    // Asking for help must touch no port and no control file.
    if (argc > 1) {
        if (std::optional<std::string> information = RingbridgeInformationFor(argv[1])) {
            std::fputs(information->c_str(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }
    // The console, the log header and the wait times follow the user's locale.
    std::setlocale(LC_ALL, "");
    // A shell that goes away while we write to its socket must not end the session.
    std::signal(SIGPIPE, SIG_IGN);
    TRunLog log;
    try {
        std::optional<std::string_view> firstArgument;
        if (argc > 1)
            firstArgument = argv[1];
        TMyApp app(firstArgument, log);
        app.RunSession();
        app.FinishSession();
    } catch (const TStarterExit& exit) {
        return exit.ExitCode();
    }
    return 0;
}
