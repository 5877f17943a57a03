#include "ShellHandoff.h"

#include "HandoffProtocol.h"
#include "ProgramPaths.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

extern char** environ;

namespace {

// A busy shell gets this long to accept the connection and take the line.
constexpr int SocketTimeoutSeconds = 2;

enum class Delivery { Delivered, NoShell, Failed };

std::string WithoutDoubleQuotes(std::string text) {
    std::erase(text, '"');
    return text;
}

// The protocol is one line per request: a character that could end or split it never goes
// out, and a number too long for the line is cut to fit, as the shell refuses longer lines.
std::string HandoffLineFor(std::string number) {
    std::erase_if(number, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    std::size_t room = HandoffProtocol::MaxLineLength - HandoffProtocol::handoffLine("").size();
    if (number.size() > room)
        number.resize(room);
    return HandoffProtocol::handoffLine(number);
}

bool SendAll(int socketHandle, const std::string& line) {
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

Delivery SendToRunningShell(const std::string& number, TRunLog& log) {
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
        log.LogLine(std::string("Warning: cannot reach the Shell: ") + std::strerror(error),
                    LogLevel::Normal);
        return Delivery::Failed;
    }
    log.LogLine("Posting a message with phone number to the Shell...", LogLevel::Normal);
    bool sent = SendAll(socketHandle, HandoffLineFor(number));
    int error = errno;
    ::close(socketHandle);
    if (!sent)
        log.LogLine(std::string("Warning: cannot send the number to the Shell: ") +
                        std::strerror(error),
                    LogLevel::Normal);
    return sent ? Delivery::Delivered : Delivery::Failed;
}

void StartShell(const std::string& number, const ShellHandoffSettings& settings, TRunLog& log) {
    std::string program = ShellProgramPath(settings);
    if (program.empty()) {
        log.LogLine("Warning: cannot find path to shell (Quorvex.exe)", LogLevel::Normal);
        return;
    }
    std::vector<std::string> arguments = ShellArguments(program, number, settings.activateShell);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own session, so that the shell outlives the starter and its terminal.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t child = 0;
    int error = ::posix_spawnp(&child, program.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error == 0)
        log.LogLine("Start is successful.", LogLevel::Normal);
    else
        log.LogLine("Warning: cannot execute " +
                        (settings.installedShell.empty() ? settings.shellExe : program) +
                        ",\nError code=" + std::to_string(error),
                    LogLevel::Normal);
}

} // namespace

std::string ShellProgramPath(const ShellHandoffSettings& settings) {
    if (!settings.installedShell.empty())
        return settings.installedShell;
    return WithoutDoubleQuotes(settings.shellExe);
}

std::vector<std::string> ShellArguments(const std::string& program, const std::string& number,
                                        int activateShell) {
    // "--" ends the options: whatever the modem sent reaches the shell as text, never as an
    // option of the shell or of its toolkit.
    return {program, "--show-mode=" + std::to_string(activateShell), "--", number};
}

void HandOff(const std::string& number, const ShellHandoffSettings& settings, TRunLog& log) {
    if (SendToRunningShell(number, log) != Delivery::NoShell)
        return;
    log.LogLine("Shell is not in memory, trying to start...", LogLevel::Normal);
    StartShell(number, settings, log);
}
