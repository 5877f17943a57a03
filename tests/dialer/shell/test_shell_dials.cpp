// The operator's Ctrl+Enter in a result grid, end to end: the real shell hands the current
// record's phone to the real quorvex-dial on the runtime folder's Dialvane socket, which runs
// a stand-in dial command that records its argv, or dials on the simulated modem. Nothing
// opens after a number dialled; a busy line, a failed command, a port without a modem or a
// missing dialer open a box that says so.
#include "ModemSimulator.h"
#include "PageSearch.h"
#include "ProgramPaths.h"
#include "ResultGrid.h"
#include "ShellWindowFixture.h"

#include <QLocalSocket>
#include <QProcess>

using namespace ShellWindowFixture;

class ShellDialsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void ctrlEnterDialsThroughTheDialer();
    void theModemDialsAndTheBusyLineIsShown();
    void failuresOpenABox_data();
    void failuresOpenABox();

private:
    QString file(const QString& name) const { return m_dir.filePath(name); }
    void startDialer(const QStringList& arguments);
    // Ctrl+Enter on the Private grid's first record of a search for phones beginning 555.
    void dialFromThePrivateGrid();
    // The box that opens within the time, read and closed as the operator closes it.
    struct OpenedBox {
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    };
    std::optional<OpenedBox> boxThatOpens(int withinMs);

    QTemporaryDir m_dir;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<QProcess> m_dialer;
};

void ShellDialsTest::initTestCase() {
    prepareTestCase(m_dir);
    // The boxes open as windows, as the operator sees them.
    RecordedBoxes::answerAutomatically(false);
}

void ShellDialsTest::cleanup() {
    closeWindow(m_window);
    if (m_dialer) {
        m_dialer->terminate();
        QVERIFY(m_dialer->waitForFinished(20000));
        QCOMPARE(m_dialer->exitCode(), 0);
        m_dialer.reset();
    }
    QFile::remove(file("arguments"));
}

void ShellDialsTest::startDialer(const QStringList& arguments) {
    m_dialer = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("STANDIN_SHELL_RECORD", file("arguments"));
    environment.insert("RINGBRIDGE_LOCK_DIR", m_dir.path());
    m_dialer->setProcessEnvironment(environment);
    m_dialer->setProcessChannelMode(QProcess::ForwardedChannels);
    m_dialer->start(QUORVEX_DIAL_PATH, arguments);
    QVERIFY(m_dialer->waitForStarted());
    const QString socket = QString::fromStdString(ProgramPaths::dialerSocketPath());
    QTRY_VERIFY_WITH_TIMEOUT(
        [&socket] {
            QLocalSocket probe;
            probe.connectToServer(socket);
            return probe.waitForConnected(100);
        }(),
        20000);
}

void ShellDialsTest::dialFromThePrivateGrid() {
    writeOptions(m_dir, {QStringLiteral("Dial Enabled=1")});
    m_window = start();
    DirectoryPage* page = m_window->privatePage();
    searchField(page, QStringLiteral("phone"), QStringLiteral("555"));
    page->grid()->setFocus();
    QTest::keyClick(page->grid(), Qt::Key_Return, Qt::ControlModifier);
}

std::optional<ShellDialsTest::OpenedBox> ShellDialsTest::boxThatOpens(int withinMs) {
    std::optional<OpenedBox> opened;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || opened)
            return;
        opened = OpenedBox{box->text(), box->icon()};
        box->button(QMessageBox::Ok)->click();
    });
    watch.start(10);
    QElapsedTimer clock;
    clock.start();
    while (!opened && clock.elapsed() < withinMs)
        QTest::qWait(20);
    return opened;
}

void ShellDialsTest::ctrlEnterDialsThroughTheDialer() {
    startDialer({"--command", STANDIN_SHELL_PATH, "dial", "--line=2"});
    dialFromThePrivateGrid();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(file("arguments")), 20000);
    QFile record(file("arguments"));
    QVERIFY(record.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = record.readAll().split('\n');
    QCOMPARE(lines.mid(0, 3), (QList<QByteArray>{"arg=dial", "arg=--line=2", "arg=5551234"}));
    QTRY_VERIFY(!m_window->dialling()->isWaitingForDialer());
    QVERIFY(!boxThatOpens(300)); // nothing after a number dialled
}

void ShellDialsTest::theModemDialsAndTheBusyLineIsShown() {
    ModemSimulator modem;
    modem.setDialResult("BUSY");
    modem.start();
    startDialer({"--port", QString::fromStdString(modem.slavePath()), "--hold", "0"});
    dialFromThePrivateGrid();
    const std::optional<OpenedBox> box = boxThatOpens(20000);
    QVERIFY(box);
    QCOMPARE(box->text, QStringLiteral("Номер «5551234» занят."));
    QCOMPARE(box->icon, QMessageBox::Warning);
    QTRY_COMPARE_WITH_TIMEOUT(modem.commands(), (std::vector<std::string>{"ATDT5551234;", "ATH0"}),
                              20000);
}

void ShellDialsTest::failuresOpenABox_data() {
    QTest::addColumn<QStringList>("dialer");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("icon");
    QTest::newRow("the command fails")
        << QStringList{"--command", "/bin/false"}
        << "Номер «5551234» не набран: программа набора сообщила об ошибке (/bin/false ended "
           "with exit status 1)."
        << int(QMessageBox::Critical);
    QTest::newRow("the port is no modem")
        << QStringList{"--port", "/dev/null"}
        << "Номер «5551234» не набран: порт модема недоступен (/dev/null is not a terminal "
           "device)."
        << int(QMessageBox::Critical);
    QTest::newRow("no dialer") << QStringList{} << "Dialvane не найден, невозможно набрать номер"
                               << int(QMessageBox::Critical);
}

void ShellDialsTest::failuresOpenABox() {
    QFETCH(QStringList, dialer);
    QFETCH(QString, text);
    QFETCH(int, icon);
    if (!dialer.isEmpty())
        startDialer(dialer);
    dialFromThePrivateGrid();
    const std::optional<OpenedBox> box = boxThatOpens(20000);
    QVERIFY(box);
    QCOMPARE(box->text, text);
    QCOMPARE(int(box->icon), icon);
    QVERIFY(!QFile::exists(file("arguments")));
}

QTEST_MAIN(ShellDialsTest)
#include "test_shell_dials.moc"
