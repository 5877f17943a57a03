#include "RingbridgeProcess.h"

#include "Stopwatch.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Far beyond any run of the tests; only a hung starter ever reaches it.
constexpr double GuardSeconds = 40.0;

std::vector<std::string> environmentWith(const std::map<std::string, std::string>& overrides) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        // Only the first equals sign separates, so "A=b=c" gives the name A and the value b=c.
        std::size_t equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    // Set after the inherited variables but before the overrides, so a test can still choose
    // another locale.
    variables["LC_ALL"] = "C.UTF-8";
    for (const auto& [name, value] : overrides)
        variables[name] = value;
    std::vector<std::string> list;
    for (const auto& [name, value] : variables)
        list.push_back(name + "=" + value);
    return list;
}

// The pointers lead into the strings of texts, so that vector must stay alive and unchanged until
// the spawn call is done; the closing null ends the list for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

bool waitUntil(const std::function<bool()>& condition, double guardSeconds) {
    Stopwatch waiting;
    while (!condition()) {
        if (waiting.elapsedSeconds() > guardSeconds)
            return false;
        ::poll(nullptr, 0, 5);
    }
    return true;
}

RingbridgeProcess::RingbridgeProcess(const Options& options) {
    // [0] is read by the test, [1] is the starter's standard output and error.
    int consolePipe[2];
    if (options.terminalConsole) {
        if (::openpty(&consolePipe[0], &consolePipe[1], nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        ::fcntl(consolePipe[0], F_SETFD, FD_CLOEXEC);
        ::fcntl(consolePipe[1], F_SETFD, FD_CLOEXEC);
    } else if (::pipe2(consolePipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.standardInput >= 0)
        posix_spawn_file_actions_adddup2(&actions, options.standardInput, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, consolePipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, consolePipe[1], 2);
    if (options.inheritedHandle >= 0)
        posix_spawn_file_actions_adddup2(&actions, options.inheritedHandle, InheritedNumber);

    const std::string program = options.program.empty() ? RINGBRIDGE_PATH : options.program;
    std::vector<std::string> arguments{program};
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> environment = environmentWith(options.environment);
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(environment);
    int error = ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(consolePipe[1]);
    m_consoleRead = consolePipe[0];
    if (error != 0)
        throw std::runtime_error("cannot start " + program);
    m_reader = std::thread(&RingbridgeProcess::readConsole, this);
}

RingbridgeProcess::~RingbridgeProcess() {
    wait();
    if (m_reader.joinable())
        m_reader.join();
    ::close(m_consoleRead);
}

void RingbridgeProcess::readConsole() {
    char bytes[4096];
    for (;;) {
        ssize_t count = ::read(m_consoleRead, bytes, sizeof bytes);
        if (count < 0 && errno == EINTR)
            continue;
        // A pipe reports its end with 0, a pseudo-terminal whose slave side is closed with an EIO
        // error; both finish the thread.
        if (count <= 0)
            return;
        std::lock_guard lock(m_mutex);
        m_console.append(bytes, static_cast<std::size_t>(count));
    }
}

bool RingbridgeProcess::running() {
    if (m_ended)
        return false;
    int status = 0;
    // A successful waitpid gives up the process number, so m_ended keeps later calls from asking
    // for it again.
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_ended = true;
        // Death by a signal becomes 128 plus its number, as in shells: SIGKILL (9) gives 137.
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

int RingbridgeProcess::wait() {
    if (!waitUntil([this] { return !running(); }, GuardSeconds)) {
        ::kill(m_pid, SIGKILL);
        waitUntil([this] { return !running(); });
    }
    // The console is complete once every writer, a started stand-in shell too, has closed it.
    if (m_reader.joinable())
        m_reader.join();
    return m_exitCode;
}

std::string RingbridgeProcess::console() const {
    std::lock_guard lock(m_mutex);
    return m_console;
}

bool RingbridgeProcess::waitForConsole(const std::string& text) {
    waitUntil([&] { return console().find(text) != std::string::npos || !running(); },
              GuardSeconds);
    // Once the process has ended, wait() joins the reader, so output still in the pipe counts in
    // the final search.
    if (!running())
        wait();
    return console().find(text) != std::string::npos;
}

int runRingbridge(const RingbridgeProcess::Options& options, std::string* console) {
    RingbridgeProcess process(options);
    int code = process.wait();
    if (console)
        *console = process.console();
    return code;
}
