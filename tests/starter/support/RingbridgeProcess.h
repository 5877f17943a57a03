#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The real ringbridge executable, run with a given environment; its console (stdout and
// stderr) is collected as it comes.
class RingbridgeProcess {
public:
    struct Options {
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment; // added to (or replacing) ours
        int standardInput = -1;                         // -1: /dev/null
        int inheritedHandle = -1;     // passed on as descriptor number InheritedNumber
        bool terminalConsole = false; // the console is a pseudo-terminal, not a pipe
        std::string program;          // another program of ours to run; empty: ringbridge
    };
    static constexpr int InheritedNumber = 9;

    explicit RingbridgeProcess(const Options& options);
    ~RingbridgeProcess();
    RingbridgeProcess(const RingbridgeProcess&) = delete;
    RingbridgeProcess& operator=(const RingbridgeProcess&) = delete;

    // Waits for the end (killing the process after a generous guard time) and returns the code.
    int wait();
    std::string console() const;
    // Waits until the console shows the text; false if the process ended first.
    bool waitForConsole(const std::string& text);
    bool running();
    int pid() const { return m_pid; }

private:
    void readConsole();

    int m_pid = -1;
    int m_consoleRead = -1;
    int m_exitCode = -1;
    bool m_ended = false;
    mutable std::mutex m_mutex;
    std::string m_console;
    std::thread m_reader;
};

// Runs ringbridge to its end and returns its exit code; console receives what it printed.
int runRingbridge(const RingbridgeProcess::Options& options, std::string* console = nullptr);

// Polls the condition every few milliseconds, giving up after a guard time of seconds.
bool waitUntil(const std::function<bool()>& condition, double guardSeconds = 20.0);
