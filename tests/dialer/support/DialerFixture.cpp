#include "DialerFixture.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

DialerFixture::DialerFixture() {
    // create_directory makes a single level, so "run" must precede "run/quorvex".
    for (const char* folder : {"run", "run/quorvex", "lock", "home", "config", "data"})
        std::filesystem::create_directory(m_folder.file(folder));
    ::chmod(m_folder.file("run").c_str(), 0700);
    ::chmod(m_folder.file("run/quorvex").c_str(), 0700);
}

DialerFixture::~DialerFixture() {
    // Runs before the members are destroyed, so the folder still exists while the dialer shuts
    // down.
    if (m_dialer && m_dialer->running())
        stopDialer(SIGTERM);
}

// A file that cannot be opened reads as an empty string.
std::string readWhole(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    std::stringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

void writeWhole(const std::string& path, const std::string& bytes) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream << bytes;
}

RingbridgeProcess::Options
DialerFixture::dialerOptions(const std::vector<std::string>& arguments) const {
    RingbridgeProcess::Options options;
    options.program = QUORVEX_DIAL_PATH;
    options.arguments = arguments;
    options.environment = {{"XDG_RUNTIME_DIR", m_folder.file("run")},
                           {"RINGBRIDGE_LOCK_DIR", lockFolder()},
                           {"HOME", m_folder.file("home")},
                           {"XDG_CONFIG_HOME", m_folder.file("config")},
                           {"XDG_DATA_HOME", m_folder.file("data")},
                           {"STANDIN_SHELL_RECORD", m_folder.file("arguments")}};
    return options;
}

::testing::AssertionResult DialerFixture::startDialer(const std::vector<std::string>& arguments) {
    m_dialer = std::make_unique<RingbridgeProcess>(dialerOptions(arguments));
    if (m_dialer->waitForConsole("quorvex-dial: serving "))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the dialer did not serve:\n" << m_dialer->console();
}

int DialerFixture::stopDialer(int signalNumber) {
    ::kill(m_dialer->pid(), signalNumber);
    return m_dialer->wait();
}

int connectTo(const std::string& path) {
    int handle = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed address keeps its last byte, so the copied path stays terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(handle);
        return -1;
    }
    // Limits each recv to 20 seconds, so a silent dialer cannot block readLine forever.
    timeval guard{20, 0};
    ::setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    return handle;
}

void sendLine(int handle, const std::string& line) {
    std::string bytes = line + "\n";
    ::send(handle, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

std::string readLine(int handle) {
    std::string text;
    char c;
    // Reading single bytes leaves whatever follows the '\n' in the socket for the next call.
    while (::recv(handle, &c, 1, 0) == 1) {
        if (c == '\n')
            return text;
        text += c;
    }
    // A close, a timeout and an error all end here; text already received is returned without its
    // line end.
    return text.empty() ? "<closed>" : text;
}

std::string DialerFixture::request(const std::string& line) const {
    int handle = connectTo(dialerSocket());
    if (handle < 0)
        return "<no dialer>";
    sendLine(handle, line);
    std::string answer = readLine(handle);
    ::close(handle);
    return answer;
}

std::vector<std::string> recordedArguments(const std::string& recordFile) {
    std::vector<std::string> arguments;
    if (!waitUntil([&] { return std::filesystem::exists(recordFile); }))
        return arguments;
    std::string text = readWhole(recordFile);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // In "arg=dial\narg=5" the second search finds no '\n'; substr clamps the huge length and
        // yields "arg=5", then start becomes 14, the size, which ends the loop.
        std::string line = text.substr(start, end - start);
        if (line.rfind("arg=", 0) == 0)
            arguments.push_back(line.substr(4));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return arguments;
}
