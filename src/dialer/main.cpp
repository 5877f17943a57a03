/*
 * Starts the dialer: reads the options, picks the socket path, chooses between a modem and a
 * command for placing calls, and serves until a stop signal. The choice is wrapped in a factory,
 * so the server does not know which kind of call it runs. The exit status tells the outcomes
 * apart.
 */
#include "CommandCall.h"
#include "DialerOptions.h"
#include "DialerServer.h"
#include "ModemCall.h"
#include "ProgramPaths.h"
#include "RunLog.h"
#include "StopSignals.h"

#include <clocale>
#include <csignal>
#include <cstdio>

namespace {

constexpr int ExitCannotServe = 1;
constexpr int ExitUsage = 2;
// Kept apart from a failure, so that whoever starts the dialer can tell that the socket is already
// served.
constexpr int ExitAnotherDialer = 3;

} // namespace

int main(int argc, char** argv) {
    DialerOptions options =
        parseDialerOptions(std::vector<std::string_view>(argv + 1, argv + argc));
    // Comes before the usage error, so help is shown even when another option is wrong.
    if (options.help || options.version) {
        std::fputs((options.help ? dialerHelpText() : dialerVersionText()).c_str(), stdout);
        // Output is buffered, so a failed write, to a full disk for example, may show only at the
        // flush.
        return std::fflush(stdout) == 0 ? 0 : ExitCannotServe;
    }
    if (!options.usageError.empty()) {
        std::fprintf(stderr, "quorvex-dial: %s\nTry 'quorvex-dial --help' for more information.\n",
                     options.usageError.c_str());
        return ExitUsage;
    }
    std::setlocale(LC_ALL, "");
    // A shell that goes away before its answer must not end the dialer.
    std::signal(SIGPIPE, SIG_IGN);
    StopSignals::install();
    RunLog log;

    std::string socketPath = options.socketPath;
    if (socketPath.empty())
        socketPath = ProgramPaths::dialerSocketPath();
    if (socketPath.empty()) {
        log.logLine("quorvex-dial: no safe folder for the socket: $XDG_RUNTIME_DIR/quorvex or "
                    "/tmp/quorvex-<uid> belongs to another user or is open to others",
                    LogLevel::Normal);
        return ExitCannotServe;
    }
    DialerServer::CallFactory startCall;
    if (!options.device.empty()) {
        ModemTimes times;
        times.resultMs = options.waitMs;
        times.holdMs = options.holdMs;
        // options and log are declared before the server and so outlive it and its calls; times is
        // local to this block and must be copied.
        startCall = [&options, &log, times](const std::string& dialString) {
            return std::make_unique<ModemCall>(options.device, dialString, times, log);
        };
    } else {
        startCall = [&options, &log](const std::string& dialString) {
            return std::make_unique<CommandCall>(options.command, dialString, options.waitMs, log);
        };
    }
    // Declared after log and outside the try block: its destructor, which ends the call, runs as
    // main returns, while the log still exists.
    DialerServer server(socketPath, startCall, log);
    std::string error;
    switch (server.listen(error)) {
    case DialerServer::Start::Listening:
        break;
    // Returning here leaves the other dialer's socket alone, because the server's destructor
    // removes nothing unless listen() succeeded.
    case DialerServer::Start::AnotherDialer:
        log.logLine("quorvex-dial: another dialer already serves " + socketPath, LogLevel::Normal);
        return ExitAnotherDialer;
    case DialerServer::Start::Failed:
        log.logLine("quorvex-dial: cannot serve " + socketPath + ": " + error, LogLevel::Normal);
        return ExitCannotServe;
    }
    log.logLine("quorvex-dial: serving " + socketPath +
                    (options.device.empty() ? ", dialling with " + options.command.front()
                                            : ", dialling on " + options.device),
                LogLevel::Normal);
    try {
        // Never returns: the way to the final return 0 is the SessionStopped it throws.
        server.serve();
    } catch (const SessionStopped& stopped) {
        // The server's and the call's destructors put the line back and remove the socket.
        log.logLine(std::string("quorvex-dial: ended by ") + stopSignalName(stopped.signal()),
                    LogLevel::Normal);
    }
    return 0;
}
