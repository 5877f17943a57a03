// A call end to end: the modem simulator on a pseudo-terminal sends a caller's number, the
// real ringbridge takes it, and the real quorvex searches it: handed over to a running shell,
// or given on the command line of a shell that ringbridge starts. The shell's grids are read
// from the record it writes after each search.
#include "DirectoryFixture.h"
#include "ModemSimulator.h"
#include "RingbridgeProcess.h"
#include "ShellListener.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QByteArray ControlLines = "LOGLEVEL=DEBUG\n"
                                "LOGFILE=Ringbridge.log\n"
                                "WAITTIME=3\n"
                                "CIDSTRING=NMBR\n"
                                "NUMBEROFFSET=7\n"
                                "VOICEWRITESTRING=AT+FCLASS=8;+VCID=1|\n"
                                "DATAWRITESTRING=AT#CID=1|\n"
                                "VOICEWAITTIME=0.01\n"
                                "DATAWAITTIME=0\n";

} // namespace

class CallerReachesShellTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void callReachesTheRunningShell();
    void ringbridgeStartsTheShellWithTheNumber_data();
    void ringbridgeStartsTheShellWithTheNumber();

private:
    QString file(const QString& name) const { return m_dir->filePath(name); }
    void writeFile(const QString& name, const QByteArray& bytes) const;
    QMap<QString, QString> shellEnvironment() const;
    int runRingbridge(ModemSimulator& modem, const QByteArray& controlLines);
    // The records the shell has written so far, one per completed search.
    QList<QJsonObject> records() const;
    QJsonObject recordOf(const QString& page) const;
    bool shellAnswers() const;
    void stopStartedShell();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_shell;
    std::string m_console;
};

void CallerReachesShellTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    for (const char* folder : {"run", "config", "lock"})
        QVERIFY(QDir().mkpath(file(folder)));
    ::chmod(QFile::encodeName(file("run")).constData(), 0700);
    QCOMPARE(DirectoryFixture::createSqliteFile(file("qvrx7.db")), QString());
    writeFile(
        "Quorvex.ini",
        "[Options]\nSearch Private Table=1\nSearch Plants Table=1\nPopup On Number Ident=1\n");
}

void CallerReachesShellTest::cleanup() {
    if (m_shell) {
        m_shell->terminate();
        if (!m_shell->waitForFinished(5000))
            m_shell->kill();
        m_shell.reset();
    }
    stopStartedShell();
    m_dir.reset();
}

void CallerReachesShellTest::writeFile(const QString& name, const QByteArray& bytes) const {
    QFile out(file(name));
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
}

QMap<QString, QString> CallerReachesShellTest::shellEnvironment() const {
    return {{"QT_QPA_PLATFORM", "offscreen"},
            {"XDG_RUNTIME_DIR", file("run")},
            {"XDG_CONFIG_HOME", file("config")},
            {"HOME", m_dir->path()},
            {"QUORVEX_SETTINGS", file("Quorvex.ini")},
            {"QUORVEX_DATABASE", file("qvrx7.db")},
            {"QUORVEX_COMPLETION_RECORD", file("completions.jsonl")}};
}

int CallerReachesShellTest::runRingbridge(ModemSimulator& modem, const QByteArray& controlLines) {
    writeFile("T-Mail.ctl", "PORT " + QByteArray::fromStdString(modem.SlavePath()) + "\n");
    writeFile("Ringbridge.ctl", "T-MAILCTL=" + file("T-Mail.ctl").toUtf8() + "\n" + controlLines);
    // The shell that ringbridge may start inherits this environment, and its console: a file,
    // so that waiting for ringbridge never waits for the shell that lives on.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QMap<QString, QString> shell = shellEnvironment();
    for (auto it = shell.begin(); it != shell.end(); ++it)
        environment.insert(it.key(), it.value());
    environment.insert("RINGBRIDGE_CTL", file("Ringbridge.ctl"));
    environment.insert("RINGBRIDGE_LOCK_DIR", file("lock"));
    QProcess ringbridge;
    ringbridge.setProcessEnvironment(environment);
    ringbridge.setStandardInputFile(QProcess::nullDevice());
    ringbridge.setStandardOutputFile(file("ringbridge-console.txt"));
    ringbridge.setStandardErrorFile(file("ringbridge-console.txt"), QIODevice::Append);
    ringbridge.start(RINGBRIDGE_PATH, {});
    if (!ringbridge.waitForFinished(30000)) {
        ringbridge.kill();
        ringbridge.waitForFinished();
    }
    QFile console(file("ringbridge-console.txt"));
    m_console = console.open(QIODevice::ReadOnly) ? console.readAll().toStdString() : "";
    return ringbridge.exitStatus() == QProcess::NormalExit ? ringbridge.exitCode() : -1;
}

QList<QJsonObject> CallerReachesShellTest::records() const {
    QFile in(file("completions.jsonl"));
    QList<QJsonObject> found;
    if (!in.open(QIODevice::ReadOnly))
        return found;
    for (const QByteArray& line : in.readAll().split('\n'))
        if (const QJsonDocument document = QJsonDocument::fromJson(line); document.isObject())
            found << document.object();
    return found;
}

QJsonObject CallerReachesShellTest::recordOf(const QString& page) const {
    for (const QJsonObject& record : records())
        if (record.value("directory").toString() == page)
            return record;
    return {};
}

bool CallerReachesShellTest::shellAnswers() const {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(ShellSocketPathIn(file("run").toStdString())));
    return socket.waitForConnected(200);
}

void CallerReachesShellTest::stopStartedShell() {
    // A shell that ringbridge started lives in a session of its own: found by its socket.
    if (!m_dir)
        return;
    const std::string path = ShellSocketPathIn(file("run").toStdString());
    const int handle = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(handle, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.pid > 0) {
            ::kill(peer.pid, SIGTERM);
            QTRY_VERIFY_WITH_TIMEOUT(::kill(peer.pid, 0) != 0, 5000);
        }
    }
    ::close(handle);
}

void CallerReachesShellTest::callReachesTheRunningShell() {
    m_shell = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QMap<QString, QString> shell = shellEnvironment();
    for (auto it = shell.begin(); it != shell.end(); ++it)
        environment.insert(it.key(), it.value());
    m_shell->setProcessEnvironment(environment);
    m_shell->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_shell->start(QUORVEX_PATH, {});
    QVERIFY(m_shell->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(shellAnswers(), 10000);

    ModemSimulator modem;
    modem.SetCallerIdScript({{50, "\r\nRING\r\n\r\nNMBR = 5551234\r\n"}});
    modem.Start();
    QCOMPARE(runRingbridge(modem, ControlLines + "NUMBERLENGTH=7\nSHELLEXE=/nonexistent\n"), 0);
    QVERIFY2(m_console.find("Posting a message with phone number to the Shell...") !=
                 std::string::npos,
             m_console.c_str());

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
    QCOMPARE(recordOf("TabSheet2").value("rows").toArray().size(), 0);
    QCOMPARE(m_shell->state(), QProcess::Running);
}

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
    QVERIFY(!shellAnswers());
    ModemSimulator modem;
    modem.SetCallerIdScript({{50, "\r\nRING\r\n\r\nNMBR = " + sent.toStdString() + "\r\n"}});
    modem.Start();
    QCOMPARE(runRingbridge(modem, ControlLines + settings + "ACTIVATESHELL=1\nSHELLEXE=" +
                                      QByteArray(QUORVEX_PATH) + "\n"),
             0);
    QVERIFY2(m_console.find("Start is successful.") != std::string::npos, m_console.c_str());

    QTRY_VERIFY_WITH_TIMEOUT(!recordOf("TabSheet1").isEmpty() && !recordOf("TabSheet2").isEmpty(),
                             15000);
    const QJsonObject privateRecord = recordOf("TabSheet1");
    QCOMPARE(privateRecord.value("phone").toString(), phone);
    QCOMPARE(privateRecord.value("rows").toArray().size(), privateRows);
    QCOMPARE(privateRecord.value("page").toInt(), 0);
    QCOMPARE(recordOf("TabSheet2").value("phone").toString(), phone);
    QVERIFY(shellAnswers()); // the started shell runs on
}

QTEST_GUILESS_MAIN(CallerReachesShellTest)
#include "test_caller_reaches_shell.moc"
