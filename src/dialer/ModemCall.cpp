#include "ModemCall.h"

#include "DialAnswer.h"
#include "RunLog.h"
#include "StopSignals.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The modem's final words after a dial command, and the answer each one gives.
struct ResultWord {
    std::string_view word;
    std::string_view modemResult; // empty: the number was dialled
};
constexpr std::array<ResultWord, 7> ResultWords{{
    {"OK", {}},
    {"BUSY", DialAnswer::ModemBusy},
    {"NO DIALTONE", DialAnswer::ModemNoDialTone},
    {"NO DIAL TONE", DialAnswer::ModemNoDialTone},
    {"NO CARRIER", DialAnswer::ModemNoCarrier},
    {"NO ANSWER", DialAnswer::ModemNoAnswer},
    {"ERROR", DialAnswer::ModemError},
}};

// For the modem's OK to a hang-up sent as we end.
constexpr long long EndingHangUpOkMs = 1000;

bool isTerminalDevice(int handle) {
    struct stat info {};
    return ::fstat(handle, &info) == 0 && S_ISCHR(info.st_mode) && ::isatty(handle);
}

std::string portAnswer(const std::string& reason) {
    return DialAnswer::line(DialAnswer::Kind::Port, reason);
}

} // namespace

ModemCall::ModemCall(const std::string& device, const std::string& dialString,
                     const ModemTimes& times, RunLog& log)
    : m_log(log)
    , m_times(times)
    , m_dialString(dialString) {
    if (!takeLine(device)) {
        m_lock.release();
        return;
    }
    m_log.logLine("Dialling " + dialString + " on " + device, LogLevel::Normal);
    m_port->writeString("ATDT" + dialString + ";\r");
    enter(State::AwaitingResult);
}

ModemCall::~ModemCall() {
    // Ended early: the modem is not left off-hook.
    if (!m_port)
        return;
    if (m_state != State::AwaitingHangUpOk) {
        m_received.clear();
        try {
            m_port->writeString("ATH0\r");
        } catch (const SessionStopped&) {
            // The stop signal that ends us came while the line was full: DTR drops anyway.
        }
    }
    // Closing the port discards what it has not sent yet: the modem is given a moment to
    // take the hang-up and say OK. The stop signal has come, so the plain wait serves.
    Stopwatch waiting;
    std::string line;
    while (long long left = waiting.millisecondsLeft(EndingHangUpOkMs)) {
        pollfd port{m_port->handle(), POLLIN, 0};
        ::poll(&port, 1, static_cast<int>(left));
        readModem();
        while (nextLine(line))
            if (line == "OK")
                return;
    }
}

// As ringbridge takes a port by name: the UUCP lock first, then only a terminal device is
// opened; where no lock can be made at all the line is used unlocked.
bool ModemCall::takeLine(const std::string& device) {
    std::string folder = UucpLock::folder();
    switch (m_lock.take(folder, device)) {
    case UucpLock::Outcome::Taken:
        break;
    case UucpLock::Outcome::HeldByLiveProcess:
        m_log.logLine("Port " + device + " is locked: " + m_lock.path(), LogLevel::Normal);
        answer(portAnswer(device + " is in use" +
                          (m_lock.holder() > 0 ? " by process " + std::to_string(m_lock.holder())
                                               : std::string())));
        return false;
    case UucpLock::Outcome::Unavailable:
        m_log.logLine("Cannot lock port " + device + " in " + folder + ": " +
                          std::strerror(m_lock.error()),
                      LogLevel::Normal);
        break;
    }
    int handle = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0) {
        std::string reason = device + ": " + std::strerror(errno);
        m_log.logLine("Cannot open " + reason, LogLevel::Normal);
        answer(portAnswer(reason));
        return false;
    }
    if (!isTerminalDevice(handle)) {
        ::close(handle);
        m_log.logLine(device + " is not a terminal device", LogLevel::Normal);
        answer(portAnswer(device + " is not a terminal device"));
        return false;
    }
    m_port = std::make_unique<SerialPort>(handle, m_log);
    return true;
}

int ModemCall::descriptor() const {
    return m_port ? m_port->handle() : -1;
}

long long ModemCall::millisecondsToNextStep() const {
    return m_stateStart.millisecondsLeft(m_stateLimitMs);
}

void ModemCall::enter(State state) {
    m_state = state;
    m_stateStart = Stopwatch();
    switch (state) {
    case State::AwaitingResult:
        m_stateLimitMs = m_times.resultMs;
        break;
    case State::Holding:
        m_stateLimitMs = m_times.holdMs;
        break;
    case State::AwaitingHangUpOk:
        m_stateLimitMs = m_times.hangUpOkMs;
        break;
    case State::Done:
        m_stateLimitMs = 0;
        break;
    }
}

void ModemCall::readModem() {
    SerialPort::ReceiveBuffer buffer;
    while (std::size_t count = m_port->readAvailable(buffer))
        m_received.append(buffer.data(), count);
}

bool ModemCall::nextLine(std::string& line) {
    for (;;) {
        std::size_t end = m_received.find_first_of("\r\n");
        if (end == std::string::npos)
            return false;
        line = m_received.substr(0, end);
        m_received.erase(0, end + 1);
        if (!line.empty())
            return true;
    }
}

void ModemCall::step() {
    if (!m_port)
        return;
    readModem();
    std::string line;
    switch (m_state) {
    case State::AwaitingResult:
        while (nextLine(line)) {
            // The modem's echo of our command is no result.
            if (line.size() >= 2 && (line[0] == 'A' || line[0] == 'a') &&
                (line[1] == 'T' || line[1] == 't'))
                continue;
            for (const ResultWord& result : ResultWords) {
                if (line != result.word)
                    continue;
                m_log.logLine(m_dialString + ": " + line, LogLevel::Normal);
                if (result.modemResult.empty()) {
                    answer(DialAnswer::line(DialAnswer::Kind::Dialled));
                    enter(State::Holding);
                } else {
                    answer(DialAnswer::line(DialAnswer::Kind::Modem, result.modemResult));
                    hangUp();
                }
                return;
            }
        }
        if (millisecondsToNextStep() == 0) {
            m_log.logLine(m_dialString + ": the modem did not answer the dial command",
                          LogLevel::Normal);
            answer(DialAnswer::line(DialAnswer::Kind::Modem, DialAnswer::ModemSilent));
            hangUp();
        }
        return;
    case State::Holding:
        m_received.clear(); // what the line says now is no longer ours to judge
        if (millisecondsToNextStep() == 0)
            hangUp();
        return;
    case State::AwaitingHangUpOk:
        while (nextLine(line))
            if (line == "OK") {
                finish();
                return;
            }
        if (millisecondsToNextStep() == 0) {
            m_log.logLine("Warning: modem didn't answer OK to ATH0", LogLevel::Normal);
            finish();
        }
        return;
    case State::Done:
        return;
    }
}

void ModemCall::hangUp() {
    m_received.clear();
    m_port->writeString("ATH0\r");
    enter(State::AwaitingHangUpOk);
}

void ModemCall::finish() {
    m_port.reset();
    m_lock.release();
    enter(State::Done);
}
