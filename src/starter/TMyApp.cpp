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
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string DirectoryOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool IsTerminalDevice(int handle) {
    struct stat info {};
    return ::fstat(handle, &info) == 0 && S_ISCHR(info.st_mode) && ::isatty(handle);
}

// Something other than a character device is there (a missing one fails to open later).
bool IsOtherThanTerminalDevice(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISCHR(info.st_mode);
}

// The line as mgetty names it: the device below /dev ("ttyS0", "pts/3").
std::string TerminalName(int handle) {
    char name[256] = {};
    if (::ttyname_r(handle, name, sizeof name) != 0)
        return {};
    std::string_view path = name;
    if (path.substr(0, 5) == "/dev/")
        path.remove_prefix(5);
    return std::string(path);
}

char LocaleDecimalSeparator() {
    const char* point = std::localeconv()->decimal_point;
    return point && point[0] ? point[0] : '.';
}

} // namespace

TMyApp::TMyApp(const StarterCommand& command, TRunLog& log)
    : m_log(log)
    , m_command(command) {
    Console::SetTitle("Ringbridge - Initializing...");
    WriteBanner();
    m_log.ConsoleLine("Reading Ringbridge.ctl ...");
    m_settings = TStarterSettings();
    m_log.SetLogLevel(LogLevel::Normal);
    ReadControlFile();
    m_log.LogLine("Reading T-Mail.ctl...", LogLevel::Debug);
    ReadMailerControlFile();
    m_answerSchedule = AnswerSchedule(m_mailerAnswerList);
    // A number given on the command line comes without a port.
    if (m_command.mode == StarterCommand::Mode::ModemSession)
        ChooseAndOpenPort(m_command.portArgument);
    else
        m_source = m_command.source;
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
    if (std::string error = ReadRegularFile(path, bytes); !error.empty())
        m_log.Fatal("Cannot read (from) Ringbridge.ctl:\n" + error + "\nExiting with errorlevel 5",
                    5);

    ControlFileEvents events;
    events.invalidLine = [this](int lineNumber) {
        m_log.LogLine("Error in Ringbridge.ctl in line " + std::to_string(lineNumber),
                      LogLevel::Normal);
    };
    events.openLog = [this] {
        OpenLog();
        return m_log.IsOpen();
    };
    events.lineApplied = [this] { m_log.SetLogLevel(m_settings.logLevel); };
    ApplyControlText(m_settings, bytes, LocaleDecimalSeparator(), events);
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
    if (std::string error = ReadRegularFile(path, bytes); !error.empty()) {
        m_log.LogLine("Warning: cannot read (from) T-Mail.ctl:\n" + path + "\n" + error,
                      LogLevel::Normal);
        return;
    }
    MailerControlValues values = ReadMailerControl(CodePage::controlFileText(bytes));
    m_mailerPort = values.port;
    m_mailerAnswerList = values.answerList;
}

void TMyApp::ChooseAndOpenPort(const std::optional<std::string>& firstArgument) {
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
        int handle = OpenPortByName(PortDevicePath(m_portName));
        if (handle < 0)
            m_log.Fatal("Error opening port " + m_portName + ", exiting with errorlevel 2", 2);
        m_portHandle = handle;
    } else {
        TakeInheritedPort(m_portHandle);
    }
    m_source = TerminalName(m_portHandle);
    m_log.LogLine("COM Handle=" + std::to_string(m_portHandle), LogLevel::Debug);
}

// Only a terminal device is a modem line: a file, a FIFO or a socket named or passed in its
// place is never written to.
int TMyApp::OpenPortByName(const std::string& device) {
    if (device.empty())
        return -1;
    if (IsOtherThanTerminalDevice(device)) {
        m_log.LogLine("Error: " + device + " is not a terminal device", LogLevel::Normal);
        return -1;
    }
    if (!LockPort(device))
        return -1;
    int handle = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (handle >= 0 && !IsTerminalDevice(handle)) {
        // Replaced between the look and the open.
        m_log.LogLine("Error: " + device + " is not a terminal device", LogLevel::Normal);
        ::close(handle);
        return -1;
    }
    return handle;
}

void TMyApp::TakeInheritedPort(int handle) {
    if (IsTerminalDevice(handle))
        return;
    m_log.Fatal("Error: descriptor " + std::to_string(handle) +
                    " is not an open terminal device, exiting with errorlevel 2",
                2);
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
