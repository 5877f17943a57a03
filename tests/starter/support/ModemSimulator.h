#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A modem on the master side of a pseudo-terminal; the starter gets the slave as its port.
// It answers AT commands with "OK" and, after the modem string, sends a scripted caller-ID
// text, piece by piece with pauses between, as modems print it; again for every such command.
class ModemSimulator {
public:
    struct Piece {
        int delayMilliseconds; // after the previous piece (the first: after the modem string)
        std::string text;
    };

    ModemSimulator();
    ~ModemSimulator();
    ModemSimulator(const ModemSimulator&) = delete;
    ModemSimulator& operator=(const ModemSimulator&) = delete;

    // Settings; call before Start.
    void SetEcho(bool echo) { m_echo = echo; }
    void SetAnswerOk(bool answerOk) { m_answerOk = answerOk; }
    void SetCallerIdScript(std::vector<Piece> script) { m_script = std::move(script); }
    void Start();

    const std::string& SlavePath() const { return m_slavePath; }
    int SlaveHandle() const { return m_slave; }
    int MasterHandle() const { return m_master; }

    // Commands received so far, each without its carriage return.
    std::vector<std::string> Commands() const;

private:
    void Run();
    void Send(const std::string& text);
    void HandleCommand(const std::string& command);

    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
    bool m_echo = true;
    bool m_answerOk = true;
    std::vector<Piece> m_script;

    mutable std::mutex m_mutex;
    std::vector<std::string> m_commands;
    std::string m_pendingCommand;
    bool m_scriptStarted = false;
    std::size_t m_nextPiece = 0;
    std::chrono::steady_clock::time_point m_nextPieceTime;

    bool m_stop = false;
    std::thread m_thread;
};
