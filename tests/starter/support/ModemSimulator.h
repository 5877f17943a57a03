#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A modem on the master side of a pseudo-terminal; the starter (or mgetty) gets the slave as
// its port. It answers AT commands with "OK" and, after each command that begins a call,
// sends a scripted caller-ID text, piece by piece with pauses between, as modems print it.
//
// One thread reads and one writes, so that output the line cannot take yet (a full
// pseudo-terminal, endless noise) never keeps a command such as "ATH0" from being read.
class ModemSimulator {
public:
    struct Piece {
        int delayMilliseconds; // after the previous piece (the first: after the command)
        std::string text;
    };

    ModemSimulator();
    ~ModemSimulator();
    ModemSimulator(const ModemSimulator&) = delete;
    ModemSimulator& operator=(const ModemSimulator&) = delete;

    // Settings; call before Start.
    void setEcho(bool echo) { m_echo = echo; }
    void setAnswerOk(bool answerOk) { m_answerOk = answerOk; }
    // The modem's word after a dial command ("ATD..."): "OK" as after any command unless
    // set; "BUSY", "NO DIALTONE", "NO CARRIER", "ERROR", or empty for no word at all.
    void setDialResult(std::string result) {
        m_dialResult = std::move(result);
        m_dialResultSet = true;
    }
    void setCallerIdScript(std::vector<Piece> script) { m_script = std::move(script); }
    // Which commands begin a call (and so the script); by default every one but "ATH0".
    void setCallBegins(std::function<bool(const std::string&)> begins) {
        m_callBegins = std::move(begins);
    }
    // After the script, noise made by the function (never empty) until the hang-up.
    void setEndlessNoise(std::function<std::string(unsigned pass)> noise) {
        m_noise = std::move(noise);
    }
    // Once the script is out the cable goes: the master side closes (an unplugged modem).
    void setVanishAfterScript(bool vanish) { m_vanishAfterScript = vanish; }
    // Closes our slave descriptor, so that only the program under test holds the line.
    void releaseSlave();
    void start();

    // Sends the pieces now, after what is already queued (a call that rings on its own).
    void queue(std::vector<Piece> pieces);

    const std::string& slavePath() const { return m_slavePath; }
    int slaveHandle() const { return m_slave; }
    // For tests that play the modem themselves; leave it alone once Start has run.
    int masterHandle() const { return m_master; }

    // Commands received so far, each without its carriage return.
    std::vector<std::string> commands() const;
    bool hungUp() const { return m_hungUp; }
    bool vanished() const { return m_vanished; }

private:
    using Clock = std::chrono::steady_clock;
    struct Outgoing {
        Clock::time_point due;
        std::string text;
        bool lastOfScript = false;
    };

    void readCommands();
    void writeOutput();
    void handleCommand(const std::string& command);
    void queueLocked(const std::vector<Piece>& pieces, bool script);
    bool writeAll(const std::string& text, bool queuedBeforeHangUp);

    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
    bool m_echo = true;
    bool m_answerOk = true;
    bool m_dialResultSet = false;
    std::string m_dialResult;
    bool m_vanishAfterScript = false;
    std::vector<Piece> m_script;
    std::function<bool(const std::string&)> m_callBegins;
    std::function<std::string(unsigned)> m_noise;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::string> m_commands;
    std::deque<Outgoing> m_outgoing;
    bool m_noiseRunning = false;
    bool m_stop = false;
    bool m_vanishRequested = false;
    std::atomic<bool> m_hungUp{false};
    std::atomic<bool> m_vanished{false};

    std::thread m_reader;
    std::thread m_writer;
};
