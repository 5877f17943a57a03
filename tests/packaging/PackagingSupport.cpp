/*
 * Runs the installed programs as separate processes and plays one complete phone call through
 * them. InstalledCallCheck::run() builds a private world in a temporary folder, lets ringbridge
 * read a caller's number from a simulated modem, then connects to the socket of the shell that
 * ringbridge started. The process id learned from that socket is kept in m_shellPid, which the
 * later checks and the destructor use. Failures come back as text rather than as assertions, so a
 * test shows them with its own macros.
 */
#include "PackagingSupport.h"

#include "ModemSimulator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The descriptor on which the installed ringbridge gets the modem line.
constexpr int InheritedLine = 9;
constexpr int RingbridgeTimeoutMs = 30000;
constexpr int ShellStartTimeoutMs = 20000;
constexpr int ShellAnswerTimeoutMs = 5000;
constexpr int ShellEndTimeoutMs = 10000;

// The modem script sends this number, and both ringbridge's output and the shell's command line
// are searched for it. Its length must agree with NUMBERLENGTH in the control file.
const char* const CallerNumber = "5551234";

// The control file of a voice-time call on a modem of the "NMBR = " kind.
QString controlFileText(const QString& log, const QString& standInShell) {
    // "NMBR = " is seven characters with its blanks and CallerNumber has seven digits, hence
    // NUMBEROFFSET=7 and NUMBERLENGTH=7. A change to the modem's report or to the number must be
    // made here too.
    return QStringLiteral("LOGLEVEL=DEBUG\n"
                          "LOGFILE=%1\n"
                          "T-MAILCTL=\n"
                          "WAITTIME=10\n"
                          "CIDSTRING=NMBR\n"
                          "NUMBEROFFSET=7\n"
                          "NUMBERLENGTH=7\n"
                          "VOICEWRITESTRING=AT+VCID=1|\n"
                          "VOICEWAITTIME=0.01\n"
                          "SHELLEXE=%2\n")
        .arg(log, standInShell);
}

QString readAll(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads the same as an empty one.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A process's command line, its arguments joined by blanks.
QString commandLineOf(pid_t pid) {
    QByteArray bytes = readAll(QStringLiteral("/proc/%1/cmdline").arg(pid)).toUtf8();
    // The kernel ends each argument with a zero byte, so "a\0b\0" becomes "a b " and, trimmed, "a
    // b". Without the trim, run() could not test how the line ends.
    bytes.replace('\0', ' ');
    return QString::fromUtf8(bytes).trimmed();
}

bool waitForExit(pid_t pid, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        pid_t ended = ::waitpid(pid, nullptr, WNOHANG);
        // waitpid gives 0 while a child still runs. ECHILD means the process is no child of ours
        // to collect, so signal 0 then asks whether it exists at all.
        if (ended == pid || (ended < 0 && errno == ECHILD && ::kill(pid, 0) != 0))
            return true;
        QThread::msleep(20);
    }
    return false;
}

// Connects to the socket at path; -1 while nothing listens there.
int connectTo(const QString& path) {
    sockaddr_un address{};
    const QByteArray bytes = QFile::encodeName(path);
    // The path must leave room for its closing zero, which the copy below takes along with size +
    // 1 bytes.
    if (bytes.size() >= static_cast<int>(sizeof address.sun_path))
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, bytes.constData(), static_cast<std::size_t>(bytes.size()) + 1);
    int handle = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle >= 0 &&
        ::connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return handle;
    // run() calls this repeatedly until the shell listens, so each failed attempt has to give its
    // descriptor back.
    if (handle >= 0)
        ::close(handle);
    return -1;
}

// The reply to one request line, or an empty string when none comes in time.
QByteArray exchangeLine(int handle, const QByteArray& line) {
    // MSG_NOSIGNAL turns a vanished peer into a failed send; a SIGPIPE would end the whole test
    // program.
    if (::send(handle, line.constData(), static_cast<std::size_t>(line.size()), MSG_NOSIGNAL) !=
        line.size())
        return {};
    QByteArray reply;
    QElapsedTimer timer;
    timer.start();
    // A reply may come in pieces, so they are joined until a newline arrives. If the peer closes
    // or time runs out first, the part received so far is returned, which is why the caller
    // compares the newline as well.
    while (!reply.endsWith('\n') && timer.elapsed() < ShellAnswerTimeoutMs) {
        // Waiting in slices of 100 ms lets the loop look at its deadline even when the peer stays
        // silent.
        pollfd ready{handle, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        char bytes[256];
        ssize_t count = ::read(handle, bytes, sizeof bytes);
        if (count <= 0)
            break;
        reply.append(bytes, count);
    }
    return reply;
}

} // namespace

QString ProgramRun::describe() const {
    // The two texts go in with one arg() call, so a "%3" inside the program's output is not taken
    // for a placeholder.
    return QStringLiteral("exit code %1\n--- output:\n%2\n--- errors:\n%3")
        .arg(exitCode)
        .arg(output, errors);
}

ProgramRun runProgram(const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& environment, int timeoutMs) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ProgramRun run;
    if (!process.waitForStarted()) {
        run.errors = process.errorString();
        return run;
    }
    if (!process.waitForFinished(timeoutMs)) {
        // After the kill, the second wait collects the process, and what it printed until then can
        // still be read below.
        process.kill();
        process.waitForFinished();
        run.errors = QStringLiteral("ran past %1 ms; ").arg(timeoutMs);
    } else if (process.exitStatus() == QProcess::NormalExit) {
        // A crash does not get here, so exitCode keeps its -1 and no caller can mistake it for
        // success.
        run.exitCode = process.exitCode();
    }
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    // Appended, so the note about the time limit stays in front of the program's own messages.
    run.errors += QString::fromUtf8(process.readAllStandardError());
    return run;
}

QString sourceDirectory() {
    return qEnvironmentVariable("QUORVEX_SOURCE_DIR");
}

QString buildDirectory() {
    return qEnvironmentVariable("QUORVEX_BINARY_DIR");
}

QStringList longOptionsIn(const QString& text) {
    // The lookbehind refuses dashes inside a word or a longer row of dashes, as in "a--b" or
    // "---x". The match stops at "=", so "--plants=3" gives "--plants".
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])--[a-z][a-z0-9-]*"));
    QStringList options;
    for (const QRegularExpressionMatch& match : option.globalMatch(text))
        if (!options.contains(match.captured()))
            options.append(match.captured());
    return options;
}

InstalledCallCheck::InstalledCallCheck(const QString& root)
    : m_root(root) {}

InstalledCallCheck::~InstalledCallCheck() {
    // No shell was identified. The test also protects other processes: kill() with 0 or a negative
    // id signals whole groups, and -1 means every process it may reach.
    if (m_shellPid <= 0)
        return;
    ::kill(m_shellPid, SIGTERM);
    // The shell gets time to end by itself before SIGKILL. This body runs before m_work is
    // destroyed, so the wait comes before the shell's folder is deleted.
    if (!waitForExit(m_shellPid, ShellEndTimeoutMs)) {
        ::kill(m_shellPid, SIGKILL);
        waitForExit(m_shellPid, ShellEndTimeoutMs);
    }
}

QString InstalledCallCheck::installed(const QString& program) const {
    return QDir(m_root).filePath(QStringLiteral("usr/bin/") + program);
}

QString InstalledCallCheck::folder(const QString& name) const {
    return m_work.filePath(name);
}

QString InstalledCallCheck::run() {
    if (!m_work.isValid())
        return QStringLiteral("no temporary folder");
    // The shell outlives ringbridge, which starts it in a session of its own; as the
    // subreaper this process gets it as a child and can end and collect it.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);

    const QString database = folder(QStringLiteral("qvrx7.db"));
    ProgramRun mkdb = runProgram(installed(QStringLiteral("quorvex-mkdb")),
                                 {QStringLiteral("--private"), QStringLiteral("50"),
                                  QStringLiteral("--plants"), QStringLiteral("5"), database});
    if (mkdb.exitCode != 0)
        return QStringLiteral("the installed quorvex-mkdb failed: ") + mkdb.describe();

    for (const char* name : {"run", "config", "data"})
        QDir().mkpath(folder(QString::fromLatin1(name)));
    // The XDG rules demand that the runtime directory be open to its owner alone.
    QFile::setPermissions(folder(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString controlFile = folder(QStringLiteral("Ringbridge.ctl"));
    const QString log = folder(QStringLiteral("Ringbridge.log"));
    const QString standInRecord = folder(QStringLiteral("stand-in-started"));
    QFile control(controlFile);
    if (!control.open(QIODevice::WriteOnly) ||
        control.write(controlFileText(log, QStringLiteral(STANDIN_SHELL_PATH)).toUtf8()) < 0)
        return QStringLiteral("cannot write ") + controlFile;
    // Closing writes out the buffered text, which ringbridge must find on disk when it starts.
    control.close();

    ModemSimulator modem;
    modem.setCallerIdScript(
        {{100, "\r\nRING\r\n\r\nDATE = 1220\r\nTIME = 2330\r\n"},
         {50, std::string("NMBR = ") + CallerNumber + "\r\nNAME = IVANOV\r\n"}});
    modem.start();

    // The system's environment is kept, but each path set below leads into the temporary folder,
    // away from the user's own settings and data.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("RINGBRIDGE_CTL"), controlFile);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder(QStringLiteral("run")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder(QStringLiteral("data")));
    environment.insert(QStringLiteral("HOME"), m_work.path());
    environment.insert(QStringLiteral("QUORVEX_DATABASE"), database);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("STANDIN_SHELL_RECORD"), standInRecord);

    QProcess ringbridge;
    ringbridge.setProcessEnvironment(environment);
    ringbridge.setStandardInputFile(QProcess::nullDevice());
    const int line = modem.slaveHandle();
    // This runs in the child between fork and exec, where little more than plain system calls is
    // allowed. The copy made by dup2 lacks the close-on-exec flag and so survives into ringbridge.
    ringbridge.setChildProcessModifier([line] { ::dup2(line, InheritedLine); });
    ringbridge.start(installed(QStringLiteral("ringbridge")), {QString::number(InheritedLine)});
    if (!ringbridge.waitForFinished(RingbridgeTimeoutMs)) {
        ringbridge.kill();
        ringbridge.waitForFinished();
        return QStringLiteral("the installed ringbridge did not end: ") +
               QString::fromUtf8(ringbridge.readAll());
    }
    const QString console =
        QString::fromUtf8(ringbridge.readAllStandardOutput() + ringbridge.readAllStandardError());
    if (ringbridge.exitStatus() != QProcess::NormalExit || ringbridge.exitCode() != 0)
        return QStringLiteral("ringbridge ended with %1:\n").arg(ringbridge.exitCode()) + console;
    if (!console.contains(QStringLiteral("Number is \"%1\"").arg(QLatin1String(CallerNumber))) ||
        !console.contains(QStringLiteral("Start is successful.")))
        return QStringLiteral("ringbridge did not start a shell with the number:\n") + console;

    const QString socketPath = folder(QStringLiteral("run/quorvex/shell"));
    int shellSocket = -1;
    QElapsedTimer timer;
    timer.start();
    while ((shellSocket = connectTo(socketPath)) < 0 && timer.elapsed() < ShellStartTimeoutMs &&
           !QFile::exists(standInRecord))
        QThread::msleep(50);
    if (QFile::exists(standInRecord)) {
        if (shellSocket >= 0)
            ::close(shellSocket);
        return QStringLiteral("ringbridge started SHELLEXE, not the installed quorvex:\n") +
               readAll(standInRecord);
    }
    if (shellSocket < 0)
        return QStringLiteral("no shell listens on %1 after %2 ms; ringbridge said:\n")
                   .arg(socketPath)
                   .arg(ShellStartTimeoutMs) +
               console;

    ucred peer{};
    socklen_t peerSize = sizeof peer;
    ::getsockopt(shellSocket, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize);
    // Stored before the remaining checks, so that the destructor ends the shell whichever of them
    // returns early.
    m_shellPid = peer.pid;
    const QByteArray reply = exchangeLine(shellSocket, "ACTIVATE\n");
    ::close(shellSocket);

    // The exe link names the binary that really runs. Both paths are made canonical, so a symbolic
    // link in the root does not make them differ; a process already gone gives an empty path and
    // fails.
    const QString shellProgram =
        QFileInfo(QStringLiteral("/proc/%1/exe").arg(m_shellPid)).canonicalFilePath();
    const QString expected = QFileInfo(installed(QStringLiteral("quorvex"))).canonicalFilePath();
    if (shellProgram != expected)
        return QStringLiteral("the listening shell is %1, not %2").arg(shellProgram, expected);
    const QString commandLine = commandLineOf(m_shellPid);
    if (!commandLine.endsWith(QLatin1String(CallerNumber)))
        return QStringLiteral("the shell was started as: ") + commandLine;
    // Judged last, so that a wrong program or command line is reported before a wrong answer.
    if (reply != "OK\n")
        return QStringLiteral("the installed shell answered ACTIVATE with \"%1\"")
            .arg(QString::fromUtf8(reply));
    return {};
}
