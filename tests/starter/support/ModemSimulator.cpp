#include "ModemSimulator.h"

#include <cctype>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <unistd.h>

namespace {

bool IsAtCommand(const std::string& command) {
    return command.size() >= 2 && std::toupper(static_cast<unsigned char>(command[0])) == 'A' &&
           std::toupper(static_cast<unsigned char>(command[1])) == 'T';
}

} // namespace

ModemSimulator::ModemSimulator() {
    char name[256] = {};
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    m_slavePath = name;
    // Neither end may leak into the starter: it opens the slave by its path.
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
}

ModemSimulator::~ModemSimulator() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_slave);
    ::close(m_master);
}

void ModemSimulator::Start() {
    m_thread = std::thread(&ModemSimulator::Run, this);
}

std::vector<std::string> ModemSimulator::Commands() const {
    std::lock_guard lock(m_mutex);
    return m_commands;
}

void ModemSimulator::Send(const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        ssize_t count = ::write(m_master, text.data() + sent, text.size() - sent);
        if (count <= 0)
            return;
        sent += static_cast<std::size_t>(count);
    }
}

void ModemSimulator::HandleCommand(const std::string& command) {
    if (m_echo)
        Send(command + "\r");
    if (IsAtCommand(command) && m_answerOk)
        Send("\r\nOK\r\n");
    // Every call begins with the starter's modem string; the hang-up ends it.
    if (command != "ATH0") {
        m_scriptStarted = true;
        m_nextPiece = 0;
        if (!m_script.empty())
            m_nextPieceTime = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(m_script[0].delayMilliseconds);
    }
}

void ModemSimulator::Run() {
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                return;
        }
        pollfd master{m_master, POLLIN, 0};
        if (::poll(&master, 1, 5) > 0 && (master.revents & POLLIN)) {
            char bytes[1024];
            ssize_t count = ::read(m_master, bytes, sizeof bytes);
            for (ssize_t i = 0; i < count; ++i) {
                if (bytes[i] != '\r') {
                    m_pendingCommand += bytes[i];
                    continue;
                }
                std::string command = m_pendingCommand;
                m_pendingCommand.clear();
                {
                    std::lock_guard lock(m_mutex);
                    m_commands.push_back(command);
                }
                HandleCommand(command);
            }
        }
        if (m_scriptStarted && m_nextPiece < m_script.size() &&
            std::chrono::steady_clock::now() >= m_nextPieceTime) {
            Send(m_script[m_nextPiece].text);
            ++m_nextPiece;
            if (m_nextPiece < m_script.size())
                m_nextPieceTime =
                    std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(m_script[m_nextPiece].delayMilliseconds);
        }
    }
}
