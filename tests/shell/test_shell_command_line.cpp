// The real program's command line: --help and --version answer without a display and start
// nothing. In the test build, QUORVEX_EXIT_AFTER_SHOWN ends a start right after the window
// first shows; the installed program carries no such switch.
#include "ShellTestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

// Starts the shell as a child process with chosen arguments and environment, then judges it by
// exit status, output streams and the files it leaves. The set-up runs first: it prepares one
// temporary folder and finds the installed-style program, which the information and refusal tests
// start. The exit-after-shown test starts the separate test build instead. Every start goes
// through one helper that returns a plain record, and the folder is shared by all rows, so a
// socket or settings file left by one start also fails later checks.
class ShellCommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void informationNeedsNoDisplay_data();
    void informationNeedsNoDisplay();
    void refusalNeedsNoDisplay_data();
    void refusalNeedsNoDisplay();
    void exitAfterShownEndsTheStart_data();
    void exitAfterShownEndsTheStart();

private:
    struct Run {
        // Stays -1 unless the process ended normally, so a crash, a hang or a failed start can
        // match neither the 0 nor the 2 that the tests expect.
        int exitCode = -1;
        QString output;
        QString errors;
    };
    // An empty program means m_program.
    Run run(const QStringList& arguments, const QProcessEnvironment& environment,
            const QString& program = {}) const;
    // The tests look for the socket only here. If the program's runtime path changes, change this
    // too, or the checks for a missing socket would pass without proving anything.
    QString socketFolder() const { return m_dir.filePath(QStringLiteral("runtime/quorvex")); }

    QTemporaryDir m_dir;
    QString m_program;
    // The macro must expand to a string literal, because QStringLiteral is applied to it at
    // compile time.
    QString m_testShell = QStringLiteral(QUORVEX_TEST_SHELL);
};

void ShellCommandLineTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    ShellTestEnvironment::prepare(m_dir);
    // With the variable unset the path shrinks to /src/shell/quorvex. The check below then stops
    // the whole run and prints that path, instead of letting each row fail by itself.
    m_program = qEnvironmentVariable("QUORVEX_BINARY_DIR") + QStringLiteral("/src/shell/quorvex");
    QVERIFY2(QFileInfo(m_program).isExecutable(), qPrintable(m_program));
}

ShellCommandLineTest::Run ShellCommandLineTest::run(const QStringList& arguments,
                                                    const QProcessEnvironment& environment,
                                                    const QString& program) const {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program.isEmpty() ? m_program : program, arguments);
    Run result;
    // False after 20 seconds, and also when the program could not be started. The second wait
    // reaps the killed child before its QProcess is destroyed.
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // After a crash exitCode() has no meaning, so exitStatus() is asked first.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    result.errors = QString::fromUtf8(process.readAllStandardError());
    return result;
}

void ShellCommandLineTest::informationNeedsNoDisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("start");
    // Only the beginning of the output is compared, so the option list below this line can change
    // freely. The version text has to follow each new version and build number.
    const QString usage = QStringLiteral("Usage: quorvex [OPTION]... [--] [NUMBER]\n");
    const QString version = QStringLiteral("quorvex 0.62.0.25 (build 0025)\n");
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << usage;
    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << version;
    // Help wins although a valid option stands before it and a number after it.
    QTest::newRow("help among options")
        << QStringList{QStringLiteral("--show-mode=3"), QStringLiteral("--help"),
                       QStringLiteral("5551234")}
        << usage;
    // With both given, the earlier one answers: --version comes first, so the version text is
    // expected.
    QTest::newRow("the first of both")
        << QStringList{QStringLiteral("--version"), QStringLiteral("--help")} << version;
}

// Without any display Qt could not start at all: an answer proves that nothing of the
// window was made, and no socket means that no shell took the user's place.
void ShellCommandLineTest::informationNeedsNoDisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, start);
    // A copy for the child; removing names from it leaves this process's own environment alone.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    const Run result = run(arguments, environment);
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(result.output.startsWith(start), qPrintable(result.output));
    QCOMPARE(result.errors, QString());
    QVERIFY(!QFileInfo::exists(socketFolder() + QStringLiteral("/shell")));
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("Quorvex.ini"))));
}

void ShellCommandLineTest::refusalNeedsNoDisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("display");
    QTest::addColumn<QString>("errors");
    const QString unknown = QStringLiteral("quorvex: unknown option: --bogus\n");
    // Each case is added twice, so three cases give six rows; the suffix keeps their names apart.
    for (const bool display : {false, true}) {
        const QByteArray where = display ? " (offscreen)" : " (no display)";
        QTest::newRow("unknown option" + where)
            << QStringList{QStringLiteral("--bogus")} << display << unknown;
        // The message must name --bogus alone: -platform with its separate value, and --reverse,
        // are passed over and not reported as unknown.
        QTest::newRow("after the toolkit's options" + where)
            << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"),
                           QStringLiteral("--reverse"), QStringLiteral("--bogus"),
                           QStringLiteral("5551234")}
            << display << unknown;
        // The message quotes just the part after the equals sign, here x.
        QTest::newRow("show mode without a number" + where)
            << QStringList{QStringLiteral("--show-mode=x")} << display
            << QStringLiteral("quorvex: --show-mode needs a number: x\n");
    }
}

// A command line the shell does not understand is refused the same way whether or not a
// window system could start: the message and exit status 2, never the toolkit's abort.
void ShellCommandLineTest::refusalNeedsNoDisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, display);
    QFETCH(QString, errors);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Cleared for both kinds of row, so that a platform inherited from the test runner cannot give
    // the "no display" rows a display.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    if (display)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const Run result = run(arguments, environment);
    QCOMPARE(result.exitCode, 2);
    // Compared whole, so even one extra warning on the error stream fails the row.
    QCOMPARE(result.errors, errors);
    QCOMPARE(result.output, QString());
    QVERIFY(!QFileInfo::exists(socketFolder() + QStringLiteral("/shell")));
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("Quorvex.ini"))));
}

void ShellCommandLineTest::exitAfterShownEndsTheStart_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("plain start") << QStringList();
    // After "--", "--help" is a caller's number: the window starts and searches it.
    QTest::newRow("number that looks like an option")
        << QStringList{QStringLiteral("--"), QStringLiteral("--help")};
}

void ShellCommandLineTest::exitAfterShownEndsTheStart() {
    QFETCH(QStringList, arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QUORVEX_EXIT_AFTER_SHOWN"), QStringLiteral("1"));
    // If the switch did not end the start, the window would stay open until the helper's time
    // limit and the exit code would be -1.
    const Run result = run(arguments, environment, m_testShell);
    QCOMPARE(result.exitCode, 0);
    // Exit status 0 is not enough for the second row, since printing the help also ends with 0;
    // the missing usage text shows that --help was not taken as an option.
    QVERIFY2(!result.output.contains(QLatin1String("Usage")), qPrintable(result.output));
    // An aid for measurements leaves the operator's settings as they were.
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("Quorvex.ini"))));
}

// No GUI application is made here, so the test itself runs without a display; windows exist only
// in the child processes.
QTEST_GUILESS_MAIN(ShellCommandLineTest)
#include "test_shell_command_line.moc"
