/*
 * Starts a program to dial one number and follows it to its end without blocking. The constructor
 * spawns it; after that each step() either collects the exit status or, once the time is up,
 * signals the program's group. A positive m_pid means a child that is still to be reaped, and
 * done() rests on that alone. After a time-out the answer goes out at once while the call lives on
 * until the child is reaped, with m_stopping keeping a second answer from being given.
 */
#include "CommandCall.h"

#include "DialAnswer.h"
#include "RunLog.h"
#include "StopSignals.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Without a pidfd (an old kernel) the program's end is looked for this often.
constexpr long long PollMilliseconds = 50;
constexpr long long KillAfterMilliseconds = 2000;

std::string commandAnswer(const std::string& reason) {
    return DialAnswer::line(DialAnswer::Kind::Command, reason);
}

} // namespace

CommandCall::CommandCall(const std::vector<std::string>& command, const std::string& dialString,
                         long long waitMs, RunLog& log)
    : m_log(log)
    , m_program(command.empty() ? std::string() : command.front())
    , m_dialString(dialString)
    , m_waitMs(waitMs) {
    // The number is added before any pointer is taken, since growing the vector afterwards could
    // move the strings that argv points into.
    std::vector<std::string> arguments = command;
    arguments.push_back(dialString);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Nothing to read: a program that asks for input gets none rather than our socket.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Group 0 makes the child leader of a new group whose id is its own pid, so kill(-m_pid) also
    // reaches processes it starts, but not the dialer.
    short flags = POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attributes, 0);
    StopSignals::resetForChild(attributes, flags);
    posix_spawnattr_setflags(&attributes, flags);
    m_log.logLine("Dialling " + dialString + " with " + m_program, LogLevel::Normal);
    // posix_spawnp searches PATH and returns its error instead of setting errno. An empty command
    // takes the same failure path as a program that is not found.
    int error = m_program.empty() ? ENOENT
                                  : ::posix_spawnp(&m_pid, m_program.c_str(), &actions, &attributes,
                                                   argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        // The call is then done before its first step, with the answer waiting to be taken.
        m_pid = -1;
        std::string reason = "cannot start " + m_program + ": " + std::strerror(error);
        m_log.logLine(reason, LogLevel::Normal);
        answer(commandAnswer(reason));
        return;
    }
    // By the system call: Debian 12's <sys/pidfd.h> declares pidfd_open without C linkage.
    m_processHandle = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
    if (m_processHandle >= 0)
        ::fcntl(m_processHandle, F_SETFD, FD_CLOEXEC);
}

CommandCall::~CommandCall() {
    // A program still running when we end is asked to end too: nobody would hear of it.
    if (m_pid > 0)
        ::kill(-m_pid, SIGTERM);
    if (m_processHandle >= 0)
        ::close(m_processHandle);
}

// With 8000 ms left this gives 8000 when there is a pidfd, whose readiness ends the wait early,
// and 50 when there is none.
long long CommandCall::millisecondsToNextStep() const {
    long long left = m_stopping ? m_stopSent.millisecondsLeft(KillAfterMilliseconds)
                                : m_started.millisecondsLeft(m_waitMs);
    return m_processHandle >= 0 ? left : std::min(left, PollMilliseconds);
}

void CommandCall::step() {
    if (m_pid <= 0)
        return;
    int status = 0;
    pid_t waited;
    // WNOHANG yields 0 while the program runs, which falls through to the time checks below.
    do {
        waited = ::waitpid(m_pid, &status, WNOHANG);
    } while (waited < 0 && errno == EINTR);
    if (waited == m_pid) {
        ended(status);
        return;
    }
    if (waited < 0) {
        // Reaped by someone else: how it ended is not known, so it is not reported as dialled.
        m_pid = -1;
        if (!m_stopping)
            answer(commandAnswer(m_program + ": its exit status was lost"));
        return;
    }
    // The end is looked for first, so a program that finished right at the limit is judged by its
    // exit status and not as timed out.
    if (!m_stopping && m_started.millisecondsLeft(m_waitMs) == 0) {
        std::string reason = m_program + " still ran after " + std::to_string(m_waitMs / 1000) +
                             " s and was stopped";
        m_log.logLine(reason, LogLevel::Normal);
        answer(commandAnswer(reason));
        ::kill(-m_pid, SIGTERM);
        m_stopping = true;
        m_stopSent = Stopwatch();
    } else if (m_stopping && m_stopSent.millisecondsLeft(KillAfterMilliseconds) == 0) {
        ::kill(-m_pid, SIGKILL);
        // Without a restart the time left would stay at zero and the loop would spin until the
        // child is reaped. SIGKILL is repeated every two seconds instead.
        m_stopSent = Stopwatch();
    }
}

void CommandCall::ended(int status) {
    // Once reaped, the pid may be given to another process, so the destructor must no longer
    // signal it.
    m_pid = -1;
    if (m_processHandle >= 0)
        ::close(m_processHandle);
    m_processHandle = -1;
    if (m_stopping)
        return; // answered when it was stopped
    std::string reason;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        m_log.logLine(m_dialString + ": dialled", LogLevel::Normal);
        answer(DialAnswer::line(DialAnswer::Kind::Dialled));
        return;
    }
    if (WIFEXITED(status))
        reason = m_program + " ended with exit status " + std::to_string(WEXITSTATUS(status));
    else
        reason = m_program + " was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
                 strsignal(WTERMSIG(status)) + ")";
    m_log.logLine(m_dialString + ": " + reason, LogLevel::Normal);
    answer(commandAnswer(reason));
}
