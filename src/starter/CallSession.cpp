#include "CallSession.h"

#include "CallerId.h"
#include "Console.h"
#include "HandoffProtocol.h"
#include "ProgramPaths.h"
#include "ShellHandoff.h"
#include "StopSignals.h"
#include "Stopwatch.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How often the caller-ID wait looks at the clock while the modem is silent.
constexpr int PortPollMilliseconds = 50;
constexpr int HangUpOkPassMilliseconds = 10;
constexpr double HangUpOkSeconds = 5.0;
// The echo of what the modem sends, per session: a caller-ID dialogue is a few hundred bytes.
constexpr std::size_t MaxEchoedBytes = 64 * 1024;

// Gives the path of a shell beside this program only if it can be executed, else an empty string.
std::string installedShell() {
    std::string beside = ProgramPaths::executableDirectory() + "quorvex";
    return ::access(beside.c_str(), X_OK) == 0 ? beside : std::string();
}

// lstat looks at a link itself, so a link whose target is gone still counts as existing.
bool pathExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace

void CallSession::runSession() {
    Console::setTitle("Ringbridge - Working");
    if (m_command.mode != StarterCommand::Mode::ModemSession) {
        runGivenNumber();
        return;
    }
    // Only a modem session creates the port object, and finishSession takes its presence as the
    // sign that there is a call to answer or hang up.
    m_serialPort = std::make_unique<SerialPort>(m_portHandle, m_log);
    // The mode has to be known before the modem string is sent, as it selects which of the two
    // strings that is.
    chooseMode();
    sendModemString();
    if (!waitForCallerId()) {
        noCallerId();
        return;
    }
    cutNumber();
    if (m_settings.checkNumberValidity != 0 && !checkNumber())
        return;
    handOffNumber();
}

// A number given by whoever owns the line (mgetty, a PBX): the same checks and hand-off as a
// number read from the modem. mgetty waits for our answer before it picks up, so the mode is
// only told, through the exit status; there is no port, key wait or answer flag here.
void CallSession::runGivenNumber() {
    if (m_command.mode == StarterCommand::Mode::Mgetty)
        chooseMode();
    // mgetty's "none" is no number at all, not an invalid one: one warning says so.
    if (m_command.mode == StarterCommand::Mode::Mgetty && m_command.number == MgettyUnknownNumber) {
        m_log.logLine("Warning: no Caller ID string received", LogLevel::Normal);
        return;
    }
    m_number = m_command.number;
    logNumber();
    // The caller chose the name (SIP) or the network did (mgetty): shown, never obeyed.
    if (!m_command.name.empty())
        m_log.logLine("Name is \"" + HandoffProtocol::printable(m_command.name) + "\"",
                      LogLevel::Normal);
    if (!m_source.empty())
        m_log.logLine("Source is \"" + HandoffProtocol::printable(m_source) + "\"",
                      LogLevel::Debug);
    if (m_settings.checkNumberValidity != 0 && !checkNumber())
        return;
    handOffNumber();
}

int CallSession::exitCode() const {
    if (m_command.mode == StarterCommand::Mode::Mgetty)
        return m_dataTime ? 0 : 1;
    return 0;
}

void CallSession::endOnSignal(int signalNumber) {
    // Logged before close(), which closes the log as well.
    m_log.logLine(std::string("Warning: session ended by ") + stopSignalName(signalNumber),
                  LogLevel::Normal);
    close();
}

void CallSession::finishSession() {
    if (m_serialPort) {
        if (m_dataTime)
            finishData();
        else
            finishVoice();
    }
    close();
}

void CallSession::chooseMode() {
    std::time_t now = std::time(nullptr);
    // localtime_r fills tm_wday with 0 for Sunday, the same numbering the schedule's cells use, so
    // the value goes in unchanged.
    std::tm local{};
    localtime_r(&now, &local);
    m_dataTime = m_answerSchedule.isDataTime(local.tm_wday, local.tm_hour, local.tm_min);
    m_log.logLine(m_dataTime ? "Data Mode." : "Voice Mode.", LogLevel::Debug);
}

void CallSession::sendModemString() {
    const std::string& configured =
        m_dataTime ? m_settings.dataWriteString : m_settings.voiceWriteString;
    m_log.logLine("Sending \"" + configured + "\"...", LogLevel::Debug);
    if (configured.empty())
        return;
    // The replacement works on a copy, so the settings and the log line keep the written form:
    // "ATZ|ATE0|" is sent as two commands, each ended by a carriage return.
    std::string modemString = configured;
    std::replace(modemString.begin(), modemString.end(), '|', '\r');
    m_serialPort->writeString(modemString);
}

bool CallSession::waitForCallerId() {
    m_log.logLine("Waiting for \"" + m_settings.cidString + "\"...", LogLevel::Debug);
    Console::setTitle("Ringbridge - Waiting for modem answer");
    m_callerIdText.emplace(
        CallerIdFormat{m_settings.cidString, m_settings.numberOffset, m_settings.numberLength});
    Stopwatch waiting;
    const auto waitIsOver = [&] { return waiting.elapsedSeconds() >= m_settings.waitTime; };
    bool timedOut = false;
    for (;;) {
        // The clock is read after every chunk: a line that never stops sending would keep
        // this loop reading for ever otherwise.
        if (m_serialPort->waitForInput(PortPollMilliseconds)) {
            while (std::size_t count = m_serialPort->readAvailable(m_receiveBuffer)) {
                std::string_view chunk(m_receiveBuffer.data(), count);
                echoModemOutput(chunk);
                m_callerIdText->append(chunk);
                if (m_callerIdText->isComplete() || waitIsOver())
                    break;
            }
        }
        if (waitIsOver())
            timedOut = true;
        // The number itself may still be on its way when the prefix has come.
        if (timedOut || m_callerIdText->isComplete())
            break;
    }
    m_log.consoleText("\n");
    reportUnechoedOutput();
    return !timedOut;
}

// What the modem sends is echoed as it comes, up to a bound: noise without end must not fill
// the console and the disk.
void CallSession::echoModemOutput(std::string_view chunk) {
    const std::size_t room = m_echoed < MaxEchoedBytes ? MaxEchoedBytes - m_echoed : 0;
    const std::string_view shown = chunk.substr(0, room);
    if (!shown.empty())
        m_log.logRaw(shown, LogLevel::Debug);
    m_echoed += shown.size();
    m_unechoed += chunk.size() - shown.size();
}

void CallSession::reportUnechoedOutput() {
    if (m_unechoed == 0)
        return;
    m_log.logLine("(" + std::to_string(m_unechoed) + " more bytes from the modem not shown)",
                  LogLevel::Debug);
    m_unechoed = 0;
}

void CallSession::noCallerId() {
    m_log.logLine("Warning: no Caller ID string received", LogLevel::Normal);
    Console::setTitle("Ringbridge - Working");
    m_log.logLine("Warning: phone number is invalid", LogLevel::Debug);
}

void CallSession::cutNumber() {
    m_number = m_callerIdText->number();
    logNumber();
    Console::setTitle("Ringbridge - Working");
}

void CallSession::logNumber() {
    m_log.logLine("Number is \"" + HandoffProtocol::printable(m_number) + "\", ", LogLevel::Normal);
}

// A false result makes the callers return before the hand-off, so the shell is not told of such a
// number.
bool CallSession::checkNumber() {
    bool valid = isValidCallerNumber(m_number, m_settings.notDetermChar);
    if (!valid)
        m_log.logLine("Warning: phone number is invalid", LogLevel::Debug);
    return valid;
}

void CallSession::handOffNumber() {
    ShellHandoffSettings shell{installedShell(), m_settings.shellExe, m_settings.activateShell};
    handOff(m_number, m_source, shell, m_log);
}

void CallSession::finishData() {
    if (m_settings.dataWaitTime > 0) {
        m_log.logLine("Data time. I'm waiting. Press any key to answer a call...", LogLevel::Debug);
        Console::setTitle("Ringbridge - Waiting for keypress");
        Console::waitForKey(m_settings.dataWaitTime);
    }
    m_log.logLine("Creating answer flag...", LogLevel::Debug);
    // The flag is an empty file whose existence is the whole message; failing to create it is only
    // logged and the session goes on to close.
    const std::string& flag = m_settings.answerFlag;
    if (flag.empty()) {
        m_log.logLine("Warning: answer flag is not specified in Ringbridge.ctl", LogLevel::Normal);
        return;
    }
    if (pathExists(flag)) {
        m_log.logLine("Warning: answer flag already exists.", LogLevel::Normal);
        return;
    }
    // Exclusive creation: a file or link that appeared meanwhile is left alone.
    int handle = ::open(flag.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (handle < 0 && errno == EEXIST) {
        m_log.logLine("Warning: answer flag already exists.", LogLevel::Normal);
        return;
    }
    if (handle < 0) {
        m_log.logLine("Warning: cannot create answer flag:\n" + flag, LogLevel::Normal);
        return;
    }
    ::close(handle);
    m_log.logLine("Flag create OK.", LogLevel::Debug);
}

void CallSession::finishVoice() {
    if (m_settings.voiceWaitTime > 0) {
        m_log.logLine("Voice time. I'm waiting. Press any key to hang up...", LogLevel::Debug);
        Console::setTitle("Ringbridge - Waiting for keypress");
        Console::waitForKey(m_settings.voiceWaitTime);
        m_serialPort->writeString("ATH0\r");
    }
    waitForHangUpOk();
}

// Each pass looks only at its own chunk, as the modem answers "OK" in one piece.
void CallSession::waitForHangUpOk() {
    Stopwatch waiting;
    bool answered = false;
    while (!answered && waiting.elapsedSeconds() < HangUpOkSeconds) {
        StopSignals::sleep(HangUpOkPassMilliseconds);
        std::size_t count = m_serialPort->readAvailable(m_receiveBuffer);
        if (count == 0)
            continue;
        std::string_view chunk(m_receiveBuffer.data(), count);
        echoModemOutput(chunk);
        answered = chunk.find("OK") != std::string_view::npos;
    }
    reportUnechoedOutput();
    if (!answered)
        m_log.logLine("Warning: modem didn't answer OK to ATH0", LogLevel::Normal);
}

// The lock is released last, so that no other modem program is told the line is free while this
// one still has it open. Inside this class a plain close() means this method; descriptors need
// ::close.
void CallSession::close() {
    m_log.close();
    m_serialPort.reset();
    m_portLock.release();
}
