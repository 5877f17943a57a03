/*
 * Runs the call after start-up: picks data or voice mode by the local time, sends the modem its
 * string, gathers its output until a number is complete and passes that number to the shell.
 * RunSession comes before FinishSession, which acts on the mode and the port object left by it. A
 * number given on the command line uses no port, so m_comm stays null and only the closing step
 * remains.
 */
#include "TMyApp.h"

#include "CallerId.h"
#include "Console.h"
#include "ProgramPaths.h"
#include "ShellHandoff.h"
#include "StopSignals.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// How often the caller-ID wait looks at the clock while the modem is silent.
constexpr int PortPollMilliseconds = 50;
constexpr int HangUpOkPassMilliseconds = 10;
// With a pause of 10 ms before each read, 5.0 s allow at most about 500 looks for the modem's OK.
constexpr double HangUpOkSeconds = 5.0;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Empty when nothing executable of that name lies beside the program. The directory has to end in
// a slash, since the name is appended directly.
std::string InstalledShell() {
    std::string beside = ProgramPaths::executableDirectory() + "quorvex";
    return ::access(beside.c_str(), X_OK) == 0 ? beside : std::string();
}

// lstat looks at a link itself, so a dangling link counts as present too.
bool PathExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace

void TMyApp::RunSession() {
    Console::SetTitle("Ringbridge - Working");
    if (m_command.mode != StarterCommand::Mode::ModemSession) {
        RunGivenNumber();
        return;
    }
    m_comm = std::make_unique<TCommIO>(m_portHandle, m_log);
    ChooseMode();
    SendModemString();
    if (!WaitForCallerId()) {
        NoCallerId();
        return;
    }
    CutNumber();
    if (m_settings.checkNumberValidity != 0 && !CheckNumber())
        return;
    HandOffNumber();
}

// A number given by whoever owns the line (mgetty, a PBX): the same checks and hand-off as a
// number read from the modem. mgetty waits for our answer before it picks up, so the mode is
// only told, through the exit status; there is no port, key wait or answer flag here.
void TMyApp::RunGivenNumber() {
    // The mode is chosen before the test for an unknown number, because ExitCode needs m_dataTime
    // even when there is nothing to hand off.
    if (m_command.mode == StarterCommand::Mode::Mgetty)
        ChooseMode();
    if (m_command.mode == StarterCommand::Mode::Mgetty && m_command.number == MgettyUnknownNumber) {
        NoCallerId();
        return;
    }
    m_number = m_command.number;
    m_log.LogLine("Number is \"" + m_number + "\", ", LogLevel::Normal);
    if (!m_command.name.empty())
        m_log.LogLine("Name is \"" + m_command.name + "\"", LogLevel::Normal);
    if (m_settings.checkNumberValidity != 0 && !CheckNumber())
        return;
    HandOffNumber();
}

// m_dataTime starts as false, so an mgetty run that has not reached ChooseMode yields 1.
int TMyApp::ExitCode() const {
    if (m_command.mode == StarterCommand::Mode::Mgetty)
        return m_dataTime ? 0 : 1;
    return 0;
}

// Goes straight to Close without the data or voice ending, so it creates no answer flag and sends
// no hang-up command. The warning comes first because Close shuts the log.
void TMyApp::EndOnSignal(int signalNumber) {
    m_log.LogLine(std::string("Warning: session ended by ") + StopSignalName(signalNumber),
                  LogLevel::Normal);
    Close();
}

void TMyApp::FinishSession() {
    if (m_comm) {
        if (m_dataTime)
            FinishData();
        else
            FinishVoice();
    }
    Close();
}

void TMyApp::ChooseMode() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_wday counts from 0 for Sunday: a call on Monday at 08:30 local time is looked up as 1, 8,
    // 30.
    m_dataTime = m_answerSchedule.IsDataTime(local.tm_wday, local.tm_hour, local.tm_min);
    m_log.LogLine(m_dataTime ? "Data Mode." : "Voice Mode.", LogLevel::Debug);
}

void TMyApp::SendModemString() {
    const std::string& configured =
        m_dataTime ? m_settings.dataWriteString : m_settings.voiceWriteString;
    m_log.LogLine("Sending \"" + configured + "\"...", LogLevel::Debug);
    if (configured.empty())
        return;
    // The bars are replaced in a copy, so the setting stays as configured: "ATZ|ATE0|" goes out as
    // two commands, each ended by a carriage return.
    std::string modemString = configured;
    std::replace(modemString.begin(), modemString.end(), '|', '\r');
    m_comm->WriteString(modemString);
}

bool TMyApp::WaitForCallerId() {
    m_log.LogLine("Waiting for \"" + m_settings.cidString + "\"...", LogLevel::Debug);
    Console::SetTitle("Ringbridge - Waiting for modem answer");
    CallerIdFormat format{m_settings.cidString, m_settings.numberOffset, m_settings.numberLength};
    auto start = Clock::now();
    m_received.clear();
    m_prefixPosition = 0;
    bool timedOut = false;
    for (;;) {
        if (m_comm->WaitForInput(PortPollMilliseconds)) {
            while (std::size_t count = m_comm->ReadAvailable(m_receiveBuffer)) {
                std::string_view chunk(m_receiveBuffer.data(), count);
                m_log.LogRaw(chunk, LogLevel::Debug);
                m_received += chunk;
                // Searches all the text so far, not just the new chunk, so a prefix split over two
                // reads is found: for "NMBR", the pieces "NM" and "BR" match only once joined.
                m_prefixPosition = FindCallerIdPrefix(m_received, format.prefix);
            }
        }
        // The limit counts from the start of the wait, and input does not extend it. A number
        // completed in the very pass that reaches the limit still counts as timed out.
        if (SecondsSince(start) >= m_settings.waitTime)
            timedOut = true;
        // The number itself may still be on its way when the prefix has come.
        bool found =
            m_prefixPosition > 0 && IsCallerIdComplete(m_received, m_prefixPosition, format);
        if (timedOut || found)
            break;
    }
    m_log.ConsoleText("\n");
    return !timedOut;
}

void TMyApp::NoCallerId() {
    m_log.LogLine("Warning: no Caller ID string received", LogLevel::Normal);
    Console::SetTitle("Ringbridge - Working");
    m_log.LogLine("Warning: phone number is invalid", LogLevel::Debug);
}

// Needs a wait that returned true: only then is m_prefixPosition above 0 and the number complete.
// The format is built from the same settings as in the wait, so both must change together.
void TMyApp::CutNumber() {
    CallerIdFormat format{m_settings.cidString, m_settings.numberOffset, m_settings.numberLength};
    m_number = CutCallerNumber(m_received, m_prefixPosition, format);
    m_log.LogLine("Number is \"" + m_number + "\", ", LogLevel::Normal);
    Console::SetTitle("Ringbridge - Working");
}

bool TMyApp::CheckNumber() {
    bool valid = IsValidCallerNumber(m_number, m_settings.notDetermChar);
    if (!valid)
        m_log.LogLine("Warning: phone number is invalid", LogLevel::Debug);
    return valid;
}

void TMyApp::HandOffNumber() {
    ShellHandoffSettings shell{InstalledShell(), m_settings.shellExe, m_settings.activateShell};
    HandOff(m_number, m_source, shell, m_log);
}

void TMyApp::FinishData() {
    if (m_settings.dataWaitTime > 0) {
        m_log.LogLine("Data time. I'm waiting. Press any key to answer a call...", LogLevel::Debug);
        Console::SetTitle("Ringbridge - Waiting for keypress");
        Console::WaitForKey(m_settings.dataWaitTime);
    }
    m_log.LogLine("Creating answer flag...", LogLevel::Debug);
    const std::string& flag = m_settings.answerFlag;
    if (flag.empty()) {
        m_log.LogLine("Warning: answer flag is not specified in Ringbridge.ctl", LogLevel::Normal);
        return;
    }
    if (PathExists(flag)) {
        m_log.LogLine("Warning: answer flag already exists.", LogLevel::Normal);
        return;
    }
    // Exclusive creation: a file or link that appeared meanwhile is left alone.
    int handle = ::open(flag.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // EEXIST means that the file appeared between the look above and this open, so it gets the
    // same warning as one found earlier.
    if (handle < 0 && errno == EEXIST) {
        m_log.LogLine("Warning: answer flag already exists.", LogLevel::Normal);
        return;
    }
    if (handle < 0) {
        m_log.LogLine("Warning: cannot create answer flag:\n" + flag, LogLevel::Normal);
        return;
    }
    ::close(handle);
    m_log.LogLine("Flag create OK.", LogLevel::Debug);
}

void TMyApp::FinishVoice() {
    if (m_settings.voiceWaitTime > 0) {
        m_log.LogLine("Voice time. I'm waiting. Press any key to hang up...", LogLevel::Debug);
        Console::SetTitle("Ringbridge - Waiting for keypress");
        Console::WaitForKey(m_settings.voiceWaitTime);
        m_comm->WriteString("ATH0\r");
    }
    WaitForHangUpOk();
}

// Each pass looks only at its own chunk, as the modem answers "OK" in one piece.
void TMyApp::WaitForHangUpOk() {
    auto start = Clock::now();
    bool answered = false;
    while (!answered && SecondsSince(start) < HangUpOkSeconds) {
        StopSignals::Sleep(HangUpOkPassMilliseconds);
        std::size_t count = m_comm->ReadAvailable(m_receiveBuffer);
        if (count == 0)
            continue;
        std::string_view chunk(m_receiveBuffer.data(), count);
        m_log.LogRaw(chunk, LogLevel::Debug);
        answered = chunk.find("OK") != std::string_view::npos;
    }
    if (!answered)
        m_log.LogLine("Warning: modem didn't answer OK to ATH0", LogLevel::Normal);
}

// Messages have to be logged before this call, as the log goes first. The port object is destroyed
// before the lock is released, so that no other program is invited onto a line still in use here.
// Without a port object the reset does nothing.
void TMyApp::Close() {
    m_log.Close();
    m_comm.reset();
    m_portLock.Release();
}
