/*
 * Prepares a session before any call is handled: it reads the program's own control file, then the
 * mailer's, builds the answer schedule and, for a modem session, gets hold of the port. The order
 * matters, as the first file names the second, and the second supplies the answer times and the
 * port to fall back on. The port is either opened by name, under a lock, or taken over as an open
 * descriptor, and in both cases it must be a terminal. Problems that leave nothing to work with go
 * to m_log.fatal with an exit code; the others are logged and start-up goes on.
 */
#include "CallSession.h"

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

// The slash is kept so that a file name can be appended directly: "/etc/rb/a.ctl" gives
// "/etc/rb/", and a bare "a.ctl" gives an empty string.
std::string directoryOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Being a character device is not enough, as /dev/null is one too; isatty rules it out. A
// descriptor that is not open fails at fstat.
bool isTerminalDevice(int handle) {
    struct stat info {};
    return ::fstat(handle, &info) == 0 && S_ISCHR(info.st_mode) && ::isatty(handle);
}

// Something other than a character device is there (a missing one fails to open later).
bool isOtherThanTerminalDevice(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISCHR(info.st_mode);
}

// The line as mgetty names it: the device below /dev ("ttyS0", "pts/3").
std::string terminalName(int handle) {
    char name[256] = {};
    // ttyname_r returns an error number instead of setting errno; on failure the line simply has
    // no name.
    if (::ttyname_r(handle, name, sizeof name) != 0)
        return {};
    std::string_view path = name;
    if (path.substr(0, 5) == "/dev/")
        path.remove_prefix(5);
    return std::string(path);
}

// Only the first byte of the locale's separator is used, with "." when the locale gives none.
char localeDecimalSeparator() {
    const char* point = std::localeconv()->decimal_point;
    return point && point[0] ? point[0] : '.';
}

} // namespace

// Throws through m_log.fatal, so a session that exists has read its control file and, in modem
// mode, holds a usable port.
CallSession::CallSession(const StarterCommand& command, RunLog& log)
    : m_log(log)
    , m_command(command) {
    Console::setTitle("Ringbridge - Initializing...");
    writeBanner();
    m_log.consoleLine("Reading Ringbridge.ctl ...");
    m_settings = StarterSettings();
    // This level holds until the control file sets another, so errors found in its first lines are
    // already judged by it.
    m_log.setLogLevel(LogLevel::Normal);
    readControlFile();
    m_log.logLine("Reading T-Mail.ctl...", LogLevel::Debug);
    readMailerControlFile();
    // Without a mailer file the list is empty, no minute is marked and chooseMode settles on voice
    // mode.
    m_answerSchedule = AnswerSchedule(m_mailerAnswerList);
    // A number given on the command line comes without a port.
    if (m_command.mode == StarterCommand::Mode::ModemSession)
        chooseAndOpenPort(m_command.portArgument);
    else
        m_source = m_command.source;
}

CallSession::~CallSession() = default;

void CallSession::writeBanner() {
    m_log.consoleLine("  Ringbridge v0.2, a utility that reads phone number from ");
    m_log.consoleLine("                   modem and starts Quorvex shell");
    m_log.consoleLine("                   which then searches the base for number read");
    m_log.consoleLine("");
    m_log.consoleLine(
        "  Written by the Quorvex developers; questions go to your desk's administrator");
    m_log.consoleLine("");
}

void CallSession::readControlFile() {
    std::string path = ProgramPaths::locateProgramFile("Ringbridge.ctl", "RINGBRIDGE_CTL");
    // The log and other bare file names live beside the control file.
    m_programDirectory = directoryOf(path);
    // A path without a slash names no folder, so the program's own folder is used instead.
    if (m_programDirectory.empty())
        m_programDirectory = ProgramPaths::executableDirectory();
    // The default is set before the file is applied, so that a log name given there replaces it.
    m_settings.logFile = m_programDirectory + "Ringbridge.log";

    std::string bytes;
    if (std::string error = readRegularFile(path, bytes); !error.empty())
        m_log.fatal("Cannot read (from) Ringbridge.ctl:\n" + error + "\nExiting with errorlevel 5",
                    5);

    ControlFileEvents events;
    // The callbacks capture this and are handed over for the applyControlText call below, while
    // the session is still being constructed, so they may use only members that are already set.
    events.invalidLine = [this](int lineNumber) {
        m_log.logLine("Error in Ringbridge.ctl in line " + std::to_string(lineNumber),
                      LogLevel::Normal);
    };
    // The log is opened from within the reading because its name comes from the same file; the
    // result tells the reader whether that worked.
    events.openLog = [this] {
        openLog();
        return m_log.isOpen();
    };
    // Passes the level on while the file is being read, so that a changed level can count for
    // messages about later lines.
    events.lineApplied = [this] { m_log.setLogLevel(m_settings.logLevel); };
    applyControlText(m_settings, bytes, localeDecimalSeparator(), events);
}

void CallSession::openLog() {
    std::string path = m_settings.logFile;
    // A bare name goes beside the control file, while one with a slash, such as "logs/a.log", is
    // used as written and so is relative to the working directory.
    if (path.find('/') == std::string::npos)
        path = m_programDirectory + path;
    m_log.open(path);
}

void CallSession::readMailerControlFile() {
    m_mailerPort.clear();
    m_mailerAnswerList.clear();
    std::string path = m_settings.tMailCtl;
    // Quotes are removed wherever they stand, as the path is opened directly and no shell would
    // strip them.
    std::erase(path, '"');
    // "T-MAILCTL=" alone names no mailer file: no port and no answer times from it.
    if (path.empty())
        return;
    std::string bytes;
    // Not fatal, because the port may still come from the command line; chooseAndOpenPort ends the
    // run if it does not.
    if (std::string error = readRegularFile(path, bytes); !error.empty()) {
        m_log.logLine("Warning: cannot read (from) T-Mail.ctl:\n" + path + "\n" + error,
                      LogLevel::Normal);
        return;
    }
    MailerControlValues values = readMailerControl(CodePage::controlFileText(bytes));
    m_mailerPort = values.port;
    m_mailerAnswerList = values.answerList;
}

void CallSession::chooseAndOpenPort(const std::optional<std::string>& firstArgument) {
    // The sources are tried in a fixed order: a descriptor from the argument, a port name from the
    // argument, then the mailer's port. An invalid argument only earns a warning, and the mailer's
    // port is used if the argument yielded neither.
    PortArgument port = parsePortArgument(firstArgument);
    if (port.invalid)
        m_log.logLine("Warning: invalid COM handle or port number specified", LogLevel::Normal);
    m_portHandle = port.handle;
    m_portName = port.portName;

    // Handle 0 stands for no descriptor given, so standard input cannot be passed as the port.
    if (m_portHandle == 0 && m_portName.empty()) {
        m_log.logLine("Getting port number from T-Mail.ctl...", LogLevel::Debug);
        if (m_mailerPort.empty())
            m_log.fatal("Error: no COM port handle or number specified \n"
                        "       and no PORT variable found in T-Mail.ctl",
                        1);
        m_portName = m_mailerPort;
    }
    // Only the branch by name takes a lock; an inherited descriptor is checked but not locked
    // here.
    if (m_portHandle == 0) {
        m_log.logLine("Port is " + m_portName, LogLevel::Debug);
        int handle = openPortByName(portDevicePath(m_portName));
        if (handle < 0)
            m_log.fatal("Error opening port " + m_portName + ", exiting with errorlevel 2", 2);
        m_portHandle = handle;
    } else {
        takeInheritedPort(m_portHandle);
    }
    // Asked of the open descriptor rather than built from the argument, so the shell gets the same
    // name for a line whichever way the port was chosen.
    m_source = terminalName(m_portHandle);
    m_log.logLine("COM Handle=" + std::to_string(m_portHandle), LogLevel::Debug);
}

// Only a terminal device is a modem line: a file, a FIFO or a socket named or passed in its
// place is never written to.
int CallSession::openPortByName(const std::string& device) {
    if (device.empty())
        return -1;
    // Looked at before opening, because opening a FIFO or some other file can already have an
    // effect on it.
    if (isOtherThanTerminalDevice(device)) {
        m_log.logLine("Error: " + device + " is not a terminal device", LogLevel::Normal);
        return -1;
    }
    // The lock comes before the open, so a line in use by another program is not touched at all.
    if (!lockPort(device))
        return -1;
    // O_NOCTTY keeps the line from becoming this process's controlling terminal, O_NONBLOCK keeps
    // the open from waiting for a carrier, and O_CLOEXEC keeps the descriptor out of programs
    // started later.
    int handle = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (handle >= 0 && !isTerminalDevice(handle)) {
        // Replaced between the look and the open.
        m_log.logLine("Error: " + device + " is not a terminal device", LogLevel::Normal);
        ::close(handle);
        return -1;
    }
    return handle;
}

// The descriptor stays as the parent opened it; a wrong one ends the run with the same code 2 as a
// port that cannot be opened.
void CallSession::takeInheritedPort(int handle) {
    if (isTerminalDevice(handle))
        return;
    m_log.fatal("Error: descriptor " + std::to_string(handle) +
                    " is not an open terminal device, exiting with errorlevel 2",
                2);
}

// A port opened by name is locked as other modem programs lock it. Returns false when another
// live process holds it. Where no lock can be made at all the port is used unlocked, as
// before locks were known: a missing lock folder must not cost the call.
bool CallSession::lockPort(const std::string& device) {
    std::string folder = UucpLock::folder();
    switch (m_portLock.take(folder, device)) {
    case UucpLock::Outcome::Taken:
        // A holder above 0 means that a lock left behind by a process that is gone was replaced;
        // the port is then used as usual.
        if (m_portLock.staleHolder() > 0)
            m_log.logLine("Stale lock of process " + std::to_string(m_portLock.staleHolder()) +
                              " taken over: " + m_portLock.path(),
                          LogLevel::Debug);
        return true;
    case UucpLock::Outcome::HeldByLiveProcess:
        // The process number is added only when it is known, so the message may name just the lock
        // file.
        m_log.logLine("Port " + m_portName + " is locked" +
                          (m_portLock.holder() > 0
                               ? " by process " + std::to_string(m_portLock.holder())
                               : std::string()) +
                          ": " + m_portLock.path(),
                      LogLevel::Normal);
        return false;
    case UucpLock::Outcome::Unavailable:
        m_log.logLine("Warning: cannot lock port " + m_portName + " in " + folder + ": " +
                          std::strerror(m_portLock.error()),
                      LogLevel::Normal);
        return true;
    }
    return true;
}
