#include "ShellHandoff.h"

#include "HandoffProtocol.h"
#include "ProgramPaths.h"
#include "StopSignals.h"
#include "Stopwatch.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

extern char** environ;

namespace {

// A busy shell gets this long to accept the connection and take the line.
constexpr int SocketTimeoutSeconds = 2;
// And this long to answer it; the call goes on without the answer.
constexpr double AnswerWaitSeconds = 2.0;

// NoShell alone leads to starting a shell. Failed means that one may well be there but could not
// be reached or written to, and a second is not started beside it.
enum class Delivery { Delivered, NoShell, Failed };

std::string withoutDoubleQuotes(std::string text) {
    std::erase(text, '"');
    return text;
}

// A stream socket may take only part of the line, hence the loop. MSG_NOSIGNAL turns a connection
// closed by the shell into an error return; without it SIGPIPE could end the starter.
bool sendAll(int socketHandle, const std::string& line) {
    std::size_t sent = 0;
    while (sent < line.size()) {
        ssize_t count = ::send(socketHandle, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        sent += static_cast<std::size_t>(count);
    }
    return true;
}

// The shell's answer line without its '\n'; empty when none came within the time.
std::string readAnswer(int socketHandle) {
    std::string answer;
    Stopwatch waiting;
    while (answer.find('\n') == std::string::npos && answer.size() < 64) {
        const double left = AnswerWaitSeconds - waiting.elapsedSeconds();
        pollfd entry{socketHandle, POLLIN, 0};
        if (left <= 0 || StopSignals::poll(&entry, 1, static_cast<int>(left * 1000) + 1) <= 0)
            break;
        char bytes[64];
        ssize_t count = ::recv(socketHandle, bytes, sizeof bytes, 0);
        if (count <= 0)
            break;
        answer.append(bytes, static_cast<std::size_t>(count));
    }
    std::size_t end = answer.find('\n');
    return end == std::string::npos ? std::string() : answer.substr(0, end);
}

// The number is the shell's once it is sent; what the shell answers is only told. A shell
// that searches caller numbers nowhere would leave a set-up looking dead.
void reportAnswer(const std::string& answer, RunLog& log) {
    std::optional<HandoffProtocol::Answer> parsed = HandoffProtocol::parseAnswer(answer);
    if (!parsed)
        log.logLine("The Shell has not answered yet", LogLevel::Debug);
    else if (!parsed->searchesNumber)
        log.logLine("The Shell took the number but searches it in no directory: check "
                    "\"Определившийся номер искать в таблице\" on its settings page",
                    LogLevel::Normal);
}

Delivery sendToRunningShell(const std::string& number, const std::string& source, RunLog& log) {
    std::string socketPath = ProgramPaths::shellSocketPath();
    sockaddr_un address{};
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path)
        return Delivery::NoShell;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);

    int socketHandle = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socketHandle < 0)
        return Delivery::NoShell;
    timeval timeout{SocketTimeoutSeconds, 0};
    ::setsockopt(socketHandle, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (::connect(socketHandle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        int error = errno;
        ::close(socketHandle);
        if (error == ENOENT || error == ECONNREFUSED)
            return Delivery::NoShell;
        log.logLine(std::string("Warning: cannot reach the Shell: ") + std::strerror(error),
                    LogLevel::Normal);
        return Delivery::Failed;
    }
    log.logLine("Posting a message with phone number to the Shell...", LogLevel::Normal);
    std::string lines = HandoffProtocol::handoffLine(number);
    if (!source.empty())
        lines += HandoffProtocol::sourceLine(source);
    bool sent = sendAll(socketHandle, lines);
    int error = errno;
    if (!sent) {
        ::close(socketHandle);
        log.logLine(std::string("Warning: cannot send the number to the Shell: ") +
                        std::strerror(error),
                    LogLevel::Normal);
        return Delivery::Failed;
    }
    reportAnswer(readAnswer(socketHandle), log);
    ::close(socketHandle);
    return Delivery::Delivered;
}

void startShell(const std::string& number, const ShellHandoffSettings& settings, RunLog& log) {
    std::string program = shellProgramPath(settings);
    if (program.empty()) {
        log.logLine("Warning: cannot find path to shell (Quorvex.exe)", LogLevel::Normal);
        return;
    }
    std::vector<std::string> arguments = shellArguments(program, number, settings.activateShell);
    // The pointers lead into the strings of arguments, which must stay alive and unchanged until
    // the spawn call returns. The null pointer added at the end closes the list.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own session, so that the shell outlives the starter and its terminal.
    short flags = POSIX_SPAWN_SETSID;
    // Adds its own bits to flags, so it has to run before posix_spawnattr_setflags hands them
    // over.
    StopSignals::resetForChild(attributes, flags);
    posix_spawnattr_setflags(&attributes, flags);
    // Nothing of ours goes along: whoever reads our output or holds a pipe we inherited must
    // not wait for the operator to close the shell.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The child carries out these actions in the order added: descriptor 1 must already be
    // /dev/null when it is copied to 2, and everything from 3 up is closed last.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t child = 0;
    // Returns the error number itself instead of setting errno. A program name without a slash is
    // looked up in PATH.
    int error =
        ::posix_spawnp(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error == 0)
        log.logLine("Start is successful.", LogLevel::Normal);
    else
        log.logLine("Warning: cannot execute " +
                        (settings.installedShell.empty() ? settings.shellExe : program) +
                        ",\nError code=" + std::to_string(error),
                    LogLevel::Normal);
}

} // namespace

std::string shellProgramPath(const ShellHandoffSettings& settings) {
    // The installed path is used exactly as given; quotes are removed only from shellExe, and
    // wherever they stand in it, not just at the ends.
    if (!settings.installedShell.empty())
        return settings.installedShell;
    return withoutDoubleQuotes(settings.shellExe);
}

std::vector<std::string> shellArguments(const std::string& program, const std::string& number,
                                        int activateShell) {
    // "--" ends the options: whatever the modem sent reaches the shell as text, never as an
    // option of the shell or of its toolkit.
    return {program, "--show-mode=" + std::to_string(activateShell), "--", number};
}

void handOff(const std::string& number, const std::string& source,
             const ShellHandoffSettings& settings, RunLog& log) {
    // One preparation for both ways, so that the shell gets the same text by either.
    std::optional<std::string> prepared = HandoffProtocol::prepareNumber(number);
    if (!prepared) {
        log.logLine("Warning: phone number is longer than " +
                        std::to_string(HandoffProtocol::MaxNumberLength) +
                        " characters, not handed to the Shell",
                    LogLevel::Normal);
        return;
    }
    // Delivered and Failed both end here; a failure has already been logged.
    if (sendToRunningShell(*prepared, source, log) != Delivery::NoShell)
        return;
    log.logLine("Shell is not in memory, trying to start...", LogLevel::Normal);
    startShell(*prepared, settings, log);
}
