#include "TMyApp.h"

#include "CodePage.h"
#include "Console.h"
#include "ControlFile.h"
#include "ControlText.h"
#include "FileBytes.h"
#include "MailerControl.h"
#include "PortArgument.h"
#include "ProgramPaths.h"

#include <clocale>
#include <cstring>
#include <fcntl.h>
#include <string>

namespace {

std::string DirectoryOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

char LocaleDecimalSeparator() {
    const char* point = std::localeconv()->decimal_point;
    return point && point[0] ? point[0] : '.';
}

} // namespace

TMyApp::TMyApp(std::optional<std::string_view> firstArgument, TRunLog& log)
    : m_log(log) {
    Console::SetTitle("Ringbridge - Initializing...");
    WriteBanner();
    m_log.ConsoleLine("Reading Ringbridge.ctl ...");
    m_settings = TStarterSettings();
    m_log.SetLogLevel(LogLevel::Normal);
    ReadControlFile();
    m_log.LogLine("Reading T-Mail.ctl...", LogLevel::Debug);
    ReadMailerControlFile();
    m_answerSchedule = AnswerSchedule(m_mailerAnswerList);
    ChooseAndOpenPort(firstArgument);
}

TMyApp::~TMyApp() = default;

void TMyApp::WriteBanner() {
    m_log.ConsoleLine("  Ringbridge v0.2, a utility that reads phone number from ");
    m_log.ConsoleLine("                   modem and starts Quorvex shell");
    m_log.ConsoleLine("                   which then searches the base for number read");
    m_log.ConsoleLine("");
    m_log.ConsoleLine(
        "  Written by the Quorvex developers; questions go to your desk's administrator");
    m_log.ConsoleLine("");
}

void TMyApp::ReadControlFile() {
    std::string path = ProgramPaths::locateProgramFile("Ringbridge.ctl", "RINGBRIDGE_CTL");
    // The log and other bare file names live beside the control file.
    m_programDirectory = DirectoryOf(path);
    if (m_programDirectory.empty())
        m_programDirectory = ProgramPaths::executableDirectory();
    m_settings.logFile = m_programDirectory + "Ringbridge.log";

    std::string bytes;
    if (int error = ReadFileBytes(path, bytes))
        m_log.Fatal(std::string("Cannot read (from) Ringbridge.ctl:\n") + std::strerror(error) +
                        "\nExiting with errorlevel 5",
                    5);

    ControlFileContext context;
    context.fileIsUtf8 = IsValidUtf8Text(bytes);
    context.decimalSeparator = LocaleDecimalSeparator();
    int lineNumber = 0;
    for (std::string_view line : SplitTextLines(bytes)) {
        ++lineNumber;
        std::optional<ControlLine> split = SplitControlLine(line);
        if (!split)
            continue;
        context.logOpen = m_log.IsOpen();
        switch (ApplyControlLine(m_settings, *split, context)) {
        case ControlLineResult::Invalid:
            m_log.LogLine("Error in Ringbridge.ctl in line " + std::to_string(lineNumber),
                          LogLevel::Normal);
            break;
        case ControlLineResult::LogFile:
            OpenLog();
            break;
        case ControlLineResult::Applied:
        case ControlLineResult::Ignored:
            break;
        }
        m_log.SetLogLevel(m_settings.logLevel);
    }
}

void TMyApp::OpenLog() {
    std::string path = m_settings.logFile;
    if (path.find('/') == std::string::npos)
        path = m_programDirectory + path;
    m_log.Open(path);
}

void TMyApp::ReadMailerControlFile() {
    m_mailerPort.clear();
    m_mailerAnswerList.clear();
    std::string path = m_settings.tMailCtl;
    std::erase(path, '"');
    // "T-MAILCTL=" alone names no mailer file: no port and no answer times from it.
    if (path.empty())
        return;
    std::string bytes;
    if (int error = ReadFileBytes(path, bytes)) {
        m_log.LogLine("Warning: cannot read (from) T-Mail.ctl:\n" + path + "\n" +
                          std::strerror(error),
                      LogLevel::Normal);
        return;
    }
    MailerControlValues values = ReadMailerControl(CodePage::controlFileText(bytes));
    m_mailerPort = values.port;
    m_mailerAnswerList = values.answerList;
}

void TMyApp::ChooseAndOpenPort(std::optional<std::string_view> firstArgument) {
    PortArgument port = ParsePortArgument(firstArgument);
    if (port.invalid)
        m_log.LogLine("Warning: invalid COM handle or port number specified", LogLevel::Normal);
    m_portHandle = port.handle;
    m_portName = port.portName;

    if (m_portHandle == 0 && m_portName.empty()) {
        m_log.LogLine("Getting port number from T-Mail.ctl...", LogLevel::Debug);
        if (m_mailerPort.empty())
            m_log.Fatal("Error: no COM port handle or number specified \n"
                        "       and no PORT variable found in T-Mail.ctl",
                        1);
        m_portName = m_mailerPort;
    }
    if (m_portHandle == 0) {
        m_log.LogLine("Port is " + m_portName, LogLevel::Debug);
        std::string device = PortDevicePath(m_portName);
        int handle = device.empty() || !LockPort(device)
                         ? -1
                         : ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (handle < 0)
            m_log.Fatal("Error opening port " + m_portName + ", exiting with errorlevel 2", 2);
        m_portHandle = handle;
    }
    m_log.LogLine("COM Handle=" + std::to_string(m_portHandle), LogLevel::Debug);
}

// A port opened by name is locked as other modem programs lock it. Returns false when another
// live process holds it. Where no lock can be made at all the port is used unlocked, as
// before locks were known: a missing lock folder must not cost the call.
bool TMyApp::LockPort(const std::string& device) {
    std::string folder = UucpLock::Folder();
    switch (m_portLock.Take(folder, device)) {
    case UucpLock::Outcome::Taken:
        if (m_portLock.StaleHolder() > 0)
            m_log.LogLine("Stale lock of process " + std::to_string(m_portLock.StaleHolder()) +
                              " taken over: " + m_portLock.Path(),
                          LogLevel::Debug);
        return true;
    case UucpLock::Outcome::HeldByLiveProcess:
        m_log.LogLine("Port " + m_portName + " is locked" +
                          (m_portLock.Holder() > 0
                               ? " by process " + std::to_string(m_portLock.Holder())
                               : std::string()) +
                          ": " + m_portLock.Path(),
                      LogLevel::Normal);
        return false;
    case UucpLock::Outcome::Unavailable:
        m_log.LogLine("Warning: cannot lock port " + m_portName + " in " + folder + ": " +
                          std::strerror(m_portLock.Error()),
                      LogLevel::Normal);
        return true;
    }
    return true;
}
