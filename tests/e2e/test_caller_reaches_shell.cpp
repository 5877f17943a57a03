// A call end to end: the modem simulator on a pseudo-terminal sends a caller's number, the
// real ringbridge takes it, and the real quorvex searches it: handed over to a running shell,
// or given on the command line of a shell that ringbridge starts. The number may also come
// from a command (`ringbridge --number`, as a PBX runs it), or from the real mgetty that owns
// the simulated modem and runs ringbridge as its cnd-program. The shell's grids are read from
// the record it writes after each search.
#include "DirectoryFixture.h"
#include "ModemSimulator.h"
#include "RingbridgeProcess.h"
#include "ShellListener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Shared settings that each test extends by appending lines; writeControlFiles() puts the
// T-MAILCTL line in front. NUMBEROFFSET counts from the first character of CIDSTRING: in "NMBR =
// 5551234" the N is at 0 and "NMBR = " takes seven characters, so the number starts at 7. The log
// is named without a folder, and the mgetty test expects to find it in the temporary folder.
const QByteArray ControlLines = "LOGLEVEL=DEBUG\n"
                                "LOGFILE=Ringbridge.log\n"
                                "WAITTIME=3\n"
                                "CIDSTRING=NMBR\n"
                                "NUMBEROFFSET=7\n"
                                "VOICEWRITESTRING=AT+FCLASS=8;+VCID=1|\n"
                                "DATAWRITESTRING=AT#CID=1|\n"
                                "VOICEWAITTIME=0.01\n"
                                "DATAWAITTIME=0\n";

const char* const MgettyProgram = "/sbin/mgetty";
// This file and the log folder below serve as mount points for the mgetty test. A bind mount needs
// an existing target, so the test skips if either is absent.
const char* const MgettyConfig = "/etc/mgetty/mgetty.config";
const char* const MgettyLogFolder = "/var/log/mgetty";

// Whether this process may make a mount namespace of its own (root, and not in a container
// that forbids it): mgetty then sees the test's configuration and log folder in place of the
// system's, which are never touched.
bool canBindInPrivateNamespace() {
    QProcess probe;
    probe.start("unshare", {"--mount", "--propagation", "private", "true"});
    // A missing unshare program makes waitForFinished() return false, so it counts as a plain no.
    // Otherwise the exit code decides: `true` runs, and gives 0, only once the namespace has been
    // made.
    return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit &&
           probe.exitCode() == 0;
}

} // namespace

// Runs ringbridge, the shell and, in one test, mgetty as real processes, all pointed at one
// temporary folder that init() creates anew for each test. A test starts a shell itself or lets
// ringbridge do so, makes a call, then polls the completion record, because the search goes on
// after ringbridge has exited. The shell is found by its socket in that folder, both to learn that
// it is ready and to stop one that ringbridge left running.
class CallerReachesShellTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void callReachesTheRunningShell();
    void ringbridgeStartsTheShellWithTheNumber_data();
    void ringbridgeStartsTheShellWithTheNumber();
    void aGivenNumberReachesTheRunningShell_data();
    void aGivenNumberReachesTheRunningShell();
    void aGivenNumberStartsTheShell();
    void aShellThatSearchesNothingIsNamedInTheRunLog();
    void mgettyHandsTheCallToTheShell_data();
    void mgettyHandsTheCallToTheShell();

private:
    // Usable only between init() and cleanup(), since m_dir is null outside them.
    QString file(const QString& name) const { return m_dir->filePath(name); }
    void writeFile(const QString& name, const QByteArray& bytes) const;
    QMap<QString, QString> shellEnvironment() const;
    int runRingbridge(ModemSimulator& modem, const QByteArray& controlLines);
    // Returns ringbridge's exit code and leaves its output in m_console, replacing that of the
    // previous run.
    int runRingbridge(const QByteArray& mailerLines, const QByteArray& controlLines,
                      const std::vector<std::string>& arguments);
    void writeControlFiles(const QByteArray& mailerLines, const QByteArray& controlLines) const;
    void startShell();
    // The records the shell has written so far, one per completed search.
    QList<QJsonObject> records() const;
    // Gives the first record of a page, or an empty object while there is none, which is what the
    // tests poll for.
    QJsonObject recordOf(const QString& page) const;
    bool shellAnswers() const;
    void stopStartedShell();

    void stopMgetty();

    std::unique_ptr<QTemporaryDir> m_dir;
    // Set only when the test itself started the shell. One started by ringbridge is no child of
    // this process and is left to stopStartedShell().
    std::unique_ptr<QProcess> m_shell;
    std::unique_ptr<QProcess> m_mgetty;
    std::string m_console;
};

void CallerReachesShellTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // These folders back the variables set in shellEnvironment() and the lock folder. "run"
    // becomes XDG_RUNTIME_DIR, which by convention is open to its owner alone, hence the mode set
    // afterwards.
    for (const char* folder : {"run", "config", "data", "cache", "state", "lock"})
        QVERIFY(QDir().mkpath(file(folder)));
    ::chmod(QFile::encodeName(file("run")).constData(), 0700);
    QCOMPARE(DirectoryFixture::createSqliteFile(file("qvrx7.db")), QString());
    // Both tables are switched on, so one number yields a record for TabSheet1 and one for
    // TabSheet2. A test that wants other settings must overwrite this file before it starts the
    // shell.
    writeFile(
        "Quorvex.ini",
        "[Options]\nSearch Private Table=1\nSearch Plants Table=1\nPopup On Number Ident=1\n");
}

// The order matters. mgetty goes first, as it could still run ringbridge; then the test's own
// shell; then a shell found through its socket. The folder goes last, because the socket path lies
// inside it.
void CallerReachesShellTest::cleanup() {
    stopMgetty();
    if (m_shell) {
        m_shell->terminate();
        if (!m_shell->waitForFinished(5000))
            m_shell->kill();
        // Destroying a QProcess blocks until its process has ended, so after this the shell no
        // longer listens and stopStartedShell() cannot mistake it for one that ringbridge started.
        m_shell.reset();
    }
    stopStartedShell();
    m_dir.reset();
}

// Replaces the whole file and closes it on return, so a process started next reads the full
// content. A failed check here leaves only this helper: the test is marked as failed, but its
// caller runs on.
void CallerReachesShellTest::writeFile(const QString& name, const QByteArray& bytes) const {
    QFile out(file(name));
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
}

// The one source of the environment for a shell started by the test, by ringbridge or through
// mgetty's script. The parties meet only if they agree on these values: XDG_RUNTIME_DIR decides
// where the socket is looked for, and the completion record is the file that records() reads.
QMap<QString, QString> CallerReachesShellTest::shellEnvironment() const {
    return {{"QT_QPA_PLATFORM", "offscreen"},
            {"XDG_RUNTIME_DIR", file("run")},
            {"XDG_CONFIG_HOME", file("config")},
            // The call journal and whatever the toolkit caches: never the operator's.
            {"XDG_DATA_HOME", file("data")},
            {"XDG_CACHE_HOME", file("cache")},
            {"XDG_STATE_HOME", file("state")},
            {"HOME", m_dir->path()},
            {"QUORVEX_SETTINGS", file("Quorvex.ini")},
            {"QUORVEX_DATABASE", file("qvrx7.db")},
            {"QUORVEX_COMPLETION_RECORD", file("completions.jsonl")}};
}

int CallerReachesShellTest::runRingbridge(ModemSimulator& modem, const QByteArray& controlLines) {
    // The simulator's terminal is passed as the PORT line of the mailer's file. No arguments are
    // given, so the number has to come from the modem.
    return runRingbridge("PORT " + QByteArray::fromStdString(modem.slavePath()) + "\n",
                         controlLines, {});
}

void CallerReachesShellTest::writeControlFiles(const QByteArray& mailerLines,
                                               const QByteArray& controlLines) const {
    writeFile("T-Mail.ctl", mailerLines);
    // Ringbridge is told of one control file, through RINGBRIDGE_CTL, and that file leads to the
    // mailer's by its full path.
    writeFile("Ringbridge.ctl", "T-MAILCTL=" + file("T-Mail.ctl").toUtf8() + "\n" + controlLines);
}

int CallerReachesShellTest::runRingbridge(const QByteArray& mailerLines,
                                          const QByteArray& controlLines,
                                          const std::vector<std::string>& arguments) {
    writeControlFiles(mailerLines, controlLines);
    // The shell that ringbridge may start inherits this environment.
    RingbridgeProcess::Options options;
    options.arguments = arguments;
    const QMap<QString, QString> shell = shellEnvironment();
    for (auto it = shell.begin(); it != shell.end(); ++it)
        options.environment[it.key().toStdString()] = it.value().toStdString();
    // Added beside the shell's variables because only ringbridge is pointed at these two. The lock
    // folder keeps this run apart from a ringbridge in use on the same machine.
    options.environment["RINGBRIDGE_CTL"] = file("Ringbridge.ctl").toStdString();
    options.environment["RINGBRIDGE_LOCK_DIR"] = file("lock").toStdString();
    // The console is a pipe, read to its end: a shell that ringbridge started and that lives
    // on holds none of it, so the end comes with ringbridge's own.
    RingbridgeProcess ringbridge(options);
    const int code = ringbridge.wait();
    // Kept after the process object is gone, so that tests can search it and print it when a check
    // fails.
    m_console = ringbridge.console();
    return code;
}

QList<QJsonObject> CallerReachesShellTest::records() const {
    QFile in(file("completions.jsonl"));
    QList<QJsonObject> found;
    if (!in.open(QIODevice::ReadOnly))
        return found;
    // Reads one JSON object per line. The text "{...}\n" splits into the object and an empty
    // piece, and the empty piece does not parse and is dropped. A line caught half written is
    // dropped too and picked up at the next poll, as the file is read afresh each time.
    for (const QByteArray& line : in.readAll().split('\n'))
        if (const QJsonDocument document = QJsonDocument::fromJson(line); document.isObject())
            found << document.object();
    return found;
}

QJsonObject CallerReachesShellTest::recordOf(const QString& page) const {
    // The earliest record wins: if a page were searched twice, the later result would not be seen
    // here.
    for (const QJsonObject& record : records())
        if (record.value("directory").toString() == page)
            return record;
    return {};
}

// Connecting proves more than the socket file's existence: a file left behind with no listener
// refuses the connection. The wait is short because startShell() calls this repeatedly.
bool CallerReachesShellTest::shellAnswers() const {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(shellSocketPathIn(file("run").toStdString())));
    return socket.waitForConnected(200);
}

void CallerReachesShellTest::stopStartedShell() {
    // A shell that ringbridge started lives in a session of its own: found by its socket.
    if (!m_dir)
        return;
    const std::string path = shellSocketPathIn(file("run").toStdString());
    const int handle = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure is zeroed and the copy stops one byte short of the array, so the path stays
    // terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // A refused connection means that no shell is running, which is the normal case after a test
    // that started none or has already stopped its own.
    if (::connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // The kernel reports which process listens on the socket. That is the only handle on this
        // shell, as its process id was never passed to the test.
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(handle, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.pid > 0) {
            ::kill(peer.pid, SIGTERM);
            // Signal 0 delivers nothing and merely asks whether the process exists. The shell is
            // not a child of this process, so it cannot be waited for directly.
            QTRY_VERIFY_WITH_TIMEOUT(::kill(peer.pid, 0) != 0, 5000);
        }
    }
    ::close(handle);
}

void CallerReachesShellTest::startShell() {
    m_shell = std::make_unique<QProcess>();
    // Starts from the test's own environment and overrides the shell's variables, so that things
    // such as library paths stay in force.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QMap<QString, QString> shell = shellEnvironment();
    for (auto it = shell.begin(); it != shell.end(); ++it)
        environment.insert(it.key(), it.value());
    m_shell->setProcessEnvironment(environment);
    m_shell->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_shell->start(QUORVEX_PATH, {});
    QVERIFY(m_shell->waitForStarted());
    // A started process is not yet a listening one. Without this wait ringbridge could find no
    // shell to hand the number to.
    QTRY_VERIFY_WITH_TIMEOUT(shellAnswers(), 10000);
}

void CallerReachesShellTest::callReachesTheRunningShell() {
    startShell();
    ModemSimulator modem;
    modem.setCallerIdScript({{50, "\r\nRING\r\n\r\nNMBR = 5551234\r\n"}});
    modem.start();
    // SHELLEXE names a program that does not exist, so a search can come only from the shell
    // already running, not from one that ringbridge started.
    QCOMPARE(runRingbridge(modem, ControlLines + "NUMBERLENGTH=7\nSHELLEXE=/nonexistent\n"), 0);
    QVERIFY2(m_console.find("Posting a message with phone number to the Shell...") !=
                 std::string::npos,
             m_console.c_str());

    // Each page writes its own record when its search completes, so both have to be awaited before
    // either is checked.
    QTRY_VERIFY_WITH_TIMEOUT(!recordOf("TabSheet1").isEmpty() && !recordOf("TabSheet2").isEmpty(),
                             10000);
    const QJsonObject privateRecord = recordOf("TabSheet1");
    QCOMPARE(privateRecord.value("phone").toString(), QStringLiteral("5551234"));
    QCOMPARE(privateRecord.value("phoneMatchType").toInt(), 4); // exact
    QCOMPARE(privateRecord.value("counter").toString().section(' ', 0, 0), QStringLiteral("1"));
    const QJsonArray rows = privateRecord.value("rows").toArray();
    QCOMPARE(rows.size(), 1);
    QVERIFY(rows.first().toArray().contains(QStringLiteral("5551234")));
    QVERIFY(rows.first().toArray().contains(QStringLiteral("О'БРАЙЕН Д.")));
    QCOMPARE(recordOf("TabSheet2").value("phone").toString(), QStringLiteral("5551234"));
    // No row matches on this page, yet a record with the number exists. That tells a search that
    // found nothing from one that never ran.
    QCOMPARE(recordOf("TabSheet2").value("rows").toArray().size(), 0);
    QCOMPARE(m_shell->state(), QProcess::Running);
}

// Each row carries its own NUMBERLENGTH to fit what is sent: "5551234" has 7 characters and
// "-reverse" has 8, so neither is cut short. The second row also turns the validity check off,
// since text that is not digits would otherwise be refused.
void CallerReachesShellTest::ringbridgeStartsTheShellWithTheNumber_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<int>("privateRows");
    QTest::newRow("a caller of the directory")
        << QByteArray("NUMBERLENGTH=7\n") << QByteArray("5551234") << "5551234" << 1;
    // Unchecked, a modem may send what looks like an option of Qt: it stays a number.
    QTest::newRow("option-like number") << QByteArray("NUMBERLENGTH=8\nCHECKNUMBERVALIDITY=0\n")
                                        << QByteArray("-reverse") << "-reverse" << 0;
}

void CallerReachesShellTest::ringbridgeStartsTheShellWithTheNumber() {
    QFETCH(QByteArray, settings);
    QFETCH(QByteArray, sent);
    QFETCH(QString, phone);
    QFETCH(int, privateRows);
    // A shell already listening would be given the number over its socket, and the command line
    // under test would never be used.
    QVERIFY(!shellAnswers());
    ModemSimulator modem;
    modem.setCallerIdScript({{50, "\r\nRING\r\n\r\nNMBR = " + sent.toStdString() + "\r\n"}});
    modem.start();
    QCOMPARE(runRingbridge(modem, ControlLines + settings + "ACTIVATESHELL=1\nSHELLEXE=" +
                                      QByteArray(QUORVEX_PATH) + "\n"),
             0);
    QVERIFY2(m_console.find("Start is successful.") != std::string::npos, m_console.c_str());

    // Allows more time than for a running shell, because the shell must first start up and open
    // its database.
    QTRY_VERIFY_WITH_TIMEOUT(!recordOf("TabSheet1").isEmpty() && !recordOf("TabSheet2").isEmpty(),
                             15000);
    const QJsonObject privateRecord = recordOf("TabSheet1");
    QCOMPARE(privateRecord.value("phone").toString(), phone);
    QCOMPARE(privateRecord.value("rows").toArray().size(), privateRows);
    QCOMPARE(privateRecord.value("page").toInt(), 0);
    QCOMPARE(recordOf("TabSheet2").value("phone").toString(), phone);
    QVERIFY(shellAnswers()); // the started shell runs on
}

void CallerReachesShellTest::aGivenNumberReachesTheRunningShell_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("privateRows");
    QTest::newRow("a caller of the directory") << "5551234" << 1;
    // Searched as text: neither SQL nor a pattern that matches every row.
    QTest::newRow("quotes") << "5'OR'1'" << 0;
    // In an SQL LIKE pattern a lone % matches any text, so zero rows shows that it was compared as
    // an ordinary character.
    QTest::newRow("percent") << "%" << 0;
    QTest::newRow("semicolon") << "1;DROP" << 0;
}

void CallerReachesShellTest::aGivenNumberReachesTheRunningShell() {
    QFETCH(QString, number);
    QFETCH(int, privateRows);
    startShell();
    // The mailer's file is empty because the number comes as an argument and no modem takes part.
    // The validity check is off so that quotes, % and ; get as far as the search.
    QCOMPARE(runRingbridge("", ControlLines + "CHECKNUMBERVALIDITY=0\nSHELLEXE=/nonexistent\n",
                           {"--number", number.toStdString(), "--source", "pbx"}),
             0);
    QVERIFY2(m_console.find("Posting a message with phone number to the Shell...") !=
                 std::string::npos,
             m_console.c_str());
    QTRY_VERIFY_WITH_TIMEOUT(!recordOf("TabSheet1").isEmpty(), 10000);
    const QJsonObject privateRecord = recordOf("TabSheet1");
    QCOMPARE(privateRecord.value("phone").toString(), number);
    QCOMPARE(privateRecord.value("phoneMatchType").toInt(), 4); // exact
    QCOMPARE(privateRecord.value("rows").toArray().size(), privateRows);
    QCOMPARE(m_shell->state(), QProcess::Running);
}

void CallerReachesShellTest::aGivenNumberStartsTheShell() {
    // As in the modem case, the folder must hold no listening shell, or the number would be handed
    // over instead of starting one.
    QVERIFY(!shellAnswers());
    QCOMPARE(runRingbridge("", ControlLines + "SHELLEXE=" + QByteArray(QUORVEX_PATH) + "\n",
                           {"--number", "5551234"}),
             0);
    QVERIFY2(m_console.find("Start is successful.") != std::string::npos, m_console.c_str());
    QTRY_VERIFY_WITH_TIMEOUT(!recordOf("TabSheet1").isEmpty(), 15000);
    QCOMPARE(recordOf("TabSheet1").value("phone").toString(), QStringLiteral("5551234"));
    QCOMPARE(recordOf("TabSheet1").value("rows").toArray().size(), 1);
    QVERIFY(shellAnswers());
}

void CallerReachesShellTest::aShellThatSearchesNothingIsNamedInTheRunLog() {
    // A fresh account: neither directory box is ticked on the settings page.
    writeFile("Quorvex.ini", "[Options]\n");
    startShell();
    const std::string report = "The Shell took the number but searches it in no directory";
    // A shell still starting has not read its settings and answers without knowing: the
    // next call is then told.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // The macro evaluates its expression again and again, so each poll is a complete
            // ringbridge run with a fresh m_console. A nonzero exit code just leads to another try
            // until the time is up.
            if (runRingbridge("", ControlLines, {"--number", "5551234"}) != 0)
                return false;
            return m_console.find(report) != std::string::npos;
        }(),
        20000);
    QVERIFY(records().isEmpty()); // and indeed nothing was searched
}

// Called at the end of the mgetty test and again from cleanup(), which also covers a test that
// failed midway. The reset makes the second call do nothing. Since unshare and the shell each
// replace themselves by exec, the signal reaches mgetty itself, and the private mounts vanish with
// the last process in their namespace.
void CallerReachesShellTest::stopMgetty() {
    if (m_mgetty) {
        m_mgetty->terminate();
        if (!m_mgetty->waitForFinished(5000))
            m_mgetty->kill();
        m_mgetty->waitForFinished();
        m_mgetty.reset();
    }
}

// The mailer's answer list decides the outcome. An item without days holds for each day of the
// week, so 0:00-23:59 makes the call a data call whenever the test runs, while a list without
// items marks no data time at all.
void CallerReachesShellTest::mgettyHandsTheCallToTheShell_data() {
    QTest::addColumn<QByteArray>("answerLine");
    QTest::addColumn<bool>("answers");
    QTest::newRow("data time: mgetty answers") << QByteArray("ANSWER 0:00-23:59\n") << true;
    QTest::newRow("voice time: mgetty lets it ring") << QByteArray() << false;
}

void CallerReachesShellTest::mgettyHandsTheCallToTheShell() {
    QFETCH(QByteArray, answerLine);
    QFETCH(bool, answers);
    if (::access(MgettyProgram, X_OK) != 0)
        QSKIP("mgetty is not installed (Debian package mgetty): cannot run the mgetty call");
    if (::geteuid() != 0)
        QSKIP("mgetty runs only as root, and its configuration is /etc/mgetty/mgetty.config");
    if (!QFileInfo(MgettyConfig).isFile() || !QFileInfo(MgettyLogFolder).isDir())
        QSKIP("no /etc/mgetty/mgetty.config and /var/log/mgetty to bind the test's own over");
    if (!canBindInPrivateNamespace())
        QSKIP("no private mount namespace here (unshare --mount fails): mgetty would need the "
              "system's /etc/mgetty/mgetty.config, which this test does not change");
    // Taken before mgetty starts and compared at the end, to show that the bind mount kept the
    // system's file as it was.
    const QByteArray before = [] {
        QFile config(MgettyConfig);
        return config.open(QIODevice::ReadOnly) ? config.readAll() : QByteArray();
    }();
    QVERIFY(QDir().mkpath(file("mgetty-log")));

    startShell();
    // A modem that answers mgetty's set-up; the call rings when the test says.
    ModemSimulator modem;
    modem.setEcho(false);
    // No command that mgetty sends sets off a call. The rings come from modem.queue(), once the
    // set-up is seen to be over.
    modem.setCallBegins([](const std::string&) { return false; });
    modem.start();
    // mgetty takes its line relative to /dev: "/dev/pts/5" becomes "pts/5".
    const std::string tty = modem.slavePath().substr(std::string("/dev/").size());

    // mgetty runs its cnd-program as root through /bin/sh: the operator's environment is
    // set in a small script, as docs/caller-id.md shows.
    writeControlFiles(answerLine, ControlLines);
    QString environment;
    const QMap<QString, QString> shell = shellEnvironment();
    // Builds words such as HOME='/tmp/x' for env. The single quotes keep a value with spaces in
    // one piece when /bin/sh reads the script.
    for (auto it = shell.begin(); it != shell.end(); ++it)
        environment += it.key() + "='" + it.value() + "' ";
    environment += "RINGBRIDGE_CTL='" + file("Ringbridge.ctl") + "' ";
    // With exec, ringbridge takes the place of the script's shell and its exit status goes
    // straight to mgetty, which acts on it. "$@" passes on mgetty's own arguments unchanged, after
    // --mgetty.
    writeFile("cnd-program", "#!/bin/sh\nexec env " + environment.toUtf8() + "'" +
                                 QByteArray(RINGBRIDGE_PATH) + "' --mgetty \"$@\"\n");
    // A file newly written by writeFile() is not executable, and the script has to be run as a
    // program.
    QVERIFY(QFile::setPermissions(file("cnd-program"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // mgetty's own configuration and log folder, bound over the system's in a mount namespace
    // that only this mgetty sees.
    writeFile("mgetty.config", "port " + QByteArray::fromStdString(tty) +
                                   "\n  debug 9\n  rings 2\n  cnd-program " +
                                   file("cnd-program").toUtf8() + "\n");
    // mgetty replaces the slash in the line's name when it names its log: for "pts/5" the file is
    // mg_pts-5.log.
    const QString mgettyLog =
        file("mgetty-log/mg_" + QString::fromStdString(tty).replace('/', '-') + ".log");
    m_mgetty = std::make_unique<QProcess>();
    m_mgetty->setProcessChannelMode(QProcess::ForwardedChannels);
    // The words after the script text become its $0 to $3: a label, the configuration, the log
    // folder and the line. Passing paths as arguments avoids quoting them inside the script. The
    // && chain means that mgetty does not start if either mount fails, so it cannot fall back to
    // the system's configuration.
    m_mgetty->start("unshare", {"--mount", "--propagation", "private", "--", "/bin/sh", "-c",
                                "mount --bind \"$1\" " + QString(MgettyConfig) +
                                    " && mount --bind \"$2\" " + QString(MgettyLogFolder) +
                                    " && exec " + QString(MgettyProgram) + " -x 9 -s 19200 \"$3\"",
                                "mgetty-in-namespace", file("mgetty.config"), file("mgetty-log"),
                                QString::fromStdString(tty)});
    QVERIFY(m_mgetty->waitForStarted());
    // mgetty's last set-up command; then it waits for calls.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // rfind with position 0 tests for a prefix, so the command matches whatever parameters
            // follow it.
            for (const std::string& command : modem.commands())
                if (command.rfind("AT+FCC", 0) == 0)
                    return true;
            return false;
        }(),
        30000);
    // The caller's data comes between the first and second RING, as caller ID does on a real line.
    // Further rings follow so that the "rings 2" of the configuration is reached.
    modem.queue({{500, "\r\nRING\r\n"},
                 {300, "\r\nDATE = 1221\r\nTIME = 0400\r\nNMBR = 5551234\r\n"
                       "NAME = IVANOV I\r\n"},
                 {700, "\r\nRING\r\n"},
                 {1000, "\r\nRING\r\n"},
                 {1000, "\r\nRING\r\n"}});

    QTRY_VERIFY_WITH_TIMEOUT(!recordOf("TabSheet1").isEmpty(), 30000);
    const QJsonObject privateRecord = recordOf("TabSheet1");
    QCOMPARE(privateRecord.value("phone").toString(), QStringLiteral("5551234"));
    const QJsonArray rows = privateRecord.value("rows").toArray();
    QCOMPARE(rows.size(), 1);
    QVERIFY(rows.first().toArray().contains(QStringLiteral("О'БРАЙЕН Д.")));
    // The shell's record may appear before ringbridge has written its log, so the log is awaited
    // separately.
    QTRY_VERIFY_WITH_TIMEOUT(QFile(file("Ringbridge.log")).size() > 0, 10000);
    QFile log(file("Ringbridge.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    QVERIFY2(logged.contains(answers ? "Data Mode." : "Voice Mode."), logged.constData());
    if (answers) {
        // Told to, mgetty picks up.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // ATA is the modem command that answers a call. The list is fetched again at each
                // poll because mgetty goes on sending commands.
                const std::vector<std::string> commands = modem.commands();
                return std::find(commands.begin(), commands.end(), "ATA") != commands.end();
            }(),
            30000);
    } else {
        // mgetty reads the refusal as its cnd-program's status; the call is never answered.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The log is opened anew each time since mgetty keeps adding to it. The value is a
                // wait status, which holds the exit code in its second byte: exit code 1 gives 1 *
                // 256 = 0x100.
                QFile in(mgettyLog);
                return in.open(QIODevice::ReadOnly) && in.readAll().contains("CND: rc=0x100");
            }(),
            30000);
        // Checked only after the refusal is in the log; earlier, a missing ATA would prove
        // nothing.
        const std::vector<std::string> commands = modem.commands();
        QVERIFY(std::find(commands.begin(), commands.end(), "ATA") == commands.end());
    }
    stopMgetty();
    // The system's configuration was never written.
    QFile untouched(MgettyConfig);
    QVERIFY(untouched.open(QIODevice::ReadOnly));
    QCOMPARE(untouched.readAll(), before);
}

// Supplies a main() with a core application but no GUI, so the test process itself needs no
// display; the shell gets the offscreen platform instead. The .moc include that follows is needed
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(CallerReachesShellTest)
#include "test_caller_reaches_shell.moc"
