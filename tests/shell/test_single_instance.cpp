// The single-instance rule, with the real program: a second start hands ACTIVATE to the
// running shell and ends at once, without a window and without touching the settings file.
#include "ShellTestEnvironment.h"

#include <QFileInfo>
#include <QProcess>
#include <QtTest>

// The program runs as two child processes that share one environment, so both use the temporary
// directory prepared in initTestCase. The first process is a member because a failed check returns
// from the test at once, and cleanupTestCase must still be able to end it. The handover is judged
// from outside: by exit status, the first process's state, the socket file and the settings bytes.
class SingleInstanceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void secondStartActivatesFirstAndChangesNothing();
    void cleanupTestCase();

private:
    QProcessEnvironment environment() const;

    QTemporaryDir m_dir;
    QString m_program;
    QProcess m_first;
};

void SingleInstanceTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    ShellTestEnvironment::prepare(m_dir);
    m_program = qEnvironmentVariable("QUORVEX_BINARY_DIR") + QStringLiteral("/src/shell/quorvex");
    QVERIFY2(QFileInfo(m_program).isExecutable(), qPrintable(m_program));
}

QProcessEnvironment SingleInstanceTest::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env; // XDG_RUNTIME_DIR, QUORVEX_SETTINGS and QUORVEX_DATABASE come from prepare()
}

void SingleInstanceTest::secondStartActivatesFirstAndChangesNothing() {
    const QString settings = m_dir.filePath(QStringLiteral("Quorvex.ini"));
    {
        QFile file(settings);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Options]\r\nMax Query Size=2000\r\n; kept as it is\r\n");
    }
    // Taken before either process starts, so the later comparison covers both runs. The block
    // above has closed its file by now, which puts the written bytes on disk.
    const QByteArray before = [&] {
        QFile file(settings);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    const QString socket = m_dir.filePath(QStringLiteral("runtime/quorvex/shell"));

    m_first.setProcessEnvironment(environment());
    m_first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_first.start(m_program, {});
    QVERIFY(m_first.waitForStarted());
    // waitForStarted only tells that the process was launched. The second start has to wait for
    // the socket, or there may be no listening shell to find.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 10000);

    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(m_program, {QStringLiteral("1234567")});
    QVERIFY(second.waitForFinished(10000));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);

    QCOMPARE(m_first.state(), QProcess::Running); // the first shell goes on
    QFile file(settings);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QVERIFY(QFileInfo::exists(socket));
}

void SingleInstanceTest::cleanupTestCase() {
    if (m_first.state() != QProcess::NotRunning) {
        m_first.kill();
        m_first.waitForFinished(5000);
    }
}

QTEST_MAIN(SingleInstanceTest)
#include "test_single_instance.moc"
