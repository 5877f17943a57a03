#include "ModemSimulator.h"

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace {

// How often each thread looks up from its wait to see whether it is to stop.
constexpr int WakeMilliseconds = 20;
// Between the last text and the unplugging: time for the program to read the text.
constexpr auto VanishDelay = std::chrono::milliseconds(200);

bool isAtCommand(const std::string& command) {
    return command.size() >= 2 && std::toupper(static_cast<unsigned char>(command[0])) == 'A' &&
           std::toupper(static_cast<unsigned char>(command[1])) == 'T';
}

} // namespace

ModemSimulator::ModemSimulator() {
    char name[256] = {};
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    m_slavePath = name;
    // Neither end may leak into the program under test: it opens the slave by its path.
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    // Set up as a modem line is (`stty -ixon -ixoff -echo`): the starter keeps the line's flow
    // control, and with XON/XOFF on, an XOFF byte in a modem's noise would stop the line's
    // output, the starter's "ATH0" with it. Without echo, what the modem still sends after
    // the starter has given the line its settings back (a late "OK") is not sent back to the
    // modem as a command of its own.
    termios line{};
    ::tcgetattr(m_slave, &line);
    line.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    line.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    ::tcsetattr(m_slave, TCSANOW, &line);
    // The writer waits for room by poll; the reader never blocks in read.
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_callBegins = [](const std::string& command) { return command != "ATH0"; };
}

ModemSimulator::~ModemSimulator() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_writer.joinable())
        m_writer.join();
    if (m_reader.joinable())
        m_reader.join();
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
}

void ModemSimulator::releaseSlave() {
    if (m_slave >= 0)
        ::close(m_slave);
    m_slave = -1;
}

void ModemSimulator::start() {
    m_reader = std::thread(&ModemSimulator::readCommands, this);
    m_writer = std::thread(&ModemSimulator::writeOutput, this);
}

std::vector<std::string> ModemSimulator::commands() const {
    std::lock_guard lock(m_mutex);
    return m_commands;
}

void ModemSimulator::queue(std::vector<Piece> pieces) {
    {
        std::lock_guard lock(m_mutex);
        queueLocked(pieces, false);
    }
    m_wake.notify_all();
}

// Each piece is due its delay after the previous one; the queue goes out in order.
void ModemSimulator::queueLocked(const std::vector<Piece>& pieces, bool script) {
    Clock::time_point due = m_outgoing.empty() ? Clock::now() : m_outgoing.back().due;
    if (due < Clock::now())
        due = Clock::now();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        due += std::chrono::milliseconds(pieces[i].delayMilliseconds);
        m_outgoing.push_back({due, pieces[i].text, script && i + 1 == pieces.size()});
    }
}

void ModemSimulator::handleCommand(const std::string& command) {
    std::lock_guard lock(m_mutex);
    m_commands.push_back(command);
    if (command == "ATH0") {
        // The call is over: whatever was still to go is dropped.
        m_hungUp = true;
        m_noiseRunning = false;
        m_outgoing.clear();
    }
    if (m_echo)
        queueLocked({{0, command + "\r"}}, false);
    const bool dialCommand = isAtCommand(command) && command.size() > 2 &&
                             std::toupper(static_cast<unsigned char>(command[2])) == 'D';
    if (dialCommand && m_dialResultSet) {
        if (!m_dialResult.empty())
            queueLocked({{0, "\r\n" + m_dialResult + "\r\n"}}, false);
    } else if (isAtCommand(command) && m_answerOk) {
        queueLocked({{0, "\r\nOK\r\n"}}, false);
    }
    if (m_callBegins(command)) {
        if (!m_script.empty())
            queueLocked(m_script, true);
        else if (m_noise)
            m_noiseRunning = true;
    }
}

void ModemSimulator::readCommands() {
    std::string pending;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                return;
            if (m_vanishRequested) {
                // Only this thread polls the master, so only it may close it.
                ::close(m_master);
                m_master = -1;
                m_vanished = true;
                return;
            }
        }
        pollfd master{m_master, POLLIN, 0};
        int ready = ::poll(&master, 1, WakeMilliseconds);
        if (ready <= 0)
            continue;
        if (!(master.revents & POLLIN)) {
            // No slave open yet, or none any more: nothing to read until one is.
            ::poll(nullptr, 0, WakeMilliseconds);
            continue;
        }
        char bytes[4096];
        ssize_t count = ::read(m_master, bytes, sizeof bytes);
        for (ssize_t i = 0; i < count; ++i) {
            if (bytes[i] == '\n')
                continue;
            if (bytes[i] != '\r') {
                pending += bytes[i];
                continue;
            }
            std::string command = std::move(pending);
            pending.clear();
            handleCommand(command);
        }
        m_wake.notify_all();
    }
}

// Writes as the line takes it; false when the writer is to stop. A hang-up that comes
// meanwhile drops the rest of a text queued before it, as the call's output ends there.
bool ModemSimulator::writeAll(const std::string& text, bool queuedBeforeHangUp) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                return false;
            if (queuedBeforeHangUp && m_hungUp)
                return true;
        }
        ssize_t count = ::write(m_master, text.data() + sent, text.size() - sent);
        if (count > 0) {
            sent += static_cast<std::size_t>(count);
            continue;
        }
        if (count < 0 && errno != EAGAIN && errno != EINTR && errno != EIO)
            return false;
        pollfd master{m_master, POLLOUT, 0};
        ::poll(&master, 1, WakeMilliseconds);
    }
    return true;
}

void ModemSimulator::writeOutput() {
    unsigned noisePass = 0;
    for (;;) {
        std::string text;
        bool lastOfScript = false;
        bool hungUpBefore = false;
        {
            std::unique_lock lock(m_mutex);
            for (;;) {
                if (m_stop)
                    return;
                if (!m_outgoing.empty() && m_outgoing.front().due <= Clock::now())
                    break;
                if (m_outgoing.empty() && m_noiseRunning)
                    break;
                if (m_outgoing.empty())
                    m_wake.wait_for(lock, std::chrono::milliseconds(WakeMilliseconds));
                else
                    m_wake.wait_until(
                        lock, std::min(m_outgoing.front().due,
                                       Clock::now() + std::chrono::milliseconds(WakeMilliseconds)));
            }
            if (!m_outgoing.empty()) {
                text = std::move(m_outgoing.front().text);
                lastOfScript = m_outgoing.front().lastOfScript;
                m_outgoing.pop_front();
            } else {
                text = m_noise(noisePass++);
            }
            hungUpBefore = m_hungUp;
        }
        if (!writeAll(text, !hungUpBefore))
            return;
        if (!lastOfScript)
            continue;
        std::unique_lock lock(m_mutex);
        if (m_noise && !hungUpBefore && !m_hungUp)
            m_noiseRunning = true;
        if (m_vanishAfterScript) {
            m_wake.wait_for(lock, VanishDelay, [this] { return m_stop; });
            m_vanishRequested = true;
            return;
        }
    }
}
