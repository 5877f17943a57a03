#pragma once

#include "HandoffProtocol.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Stands in for a running shell: listens on the shell's socket in runtimeFolder
// (XDG_RUNTIME_DIR) and records every line it receives: the requests, and apart from them the
// SOURCE lines that may follow a hand-off.
class ShellListener {
public:
    explicit ShellListener(const std::string& runtimeFolder);
    ~ShellListener();
    ShellListener(const ShellListener&) = delete;
    ShellListener& operator=(const ShellListener&) = delete;

    std::vector<std::string> lines() const;
    std::vector<std::string> sources() const;
    int connections() const;
    // What each request is answered with; HandoffProtocol::answerLine() unless set.
    void setAnswer(std::string line);

private:
    void run();
    std::string answer() const;

    int m_listener = -1;
    int m_wakeUp[2] = {-1, -1};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    std::vector<std::string> m_sources;
    int m_connections = 0;
    std::string m_answer = HandoffProtocol::answerLine();
    std::thread m_thread;
};

// The socket path the starter connects to for a given XDG_RUNTIME_DIR.
std::string shellSocketPathIn(const std::string& runtimeFolder);
