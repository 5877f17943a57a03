// Printing through a real CUPS queue: a private cupsd of the test's own (its own folders and
// socket, one raw queue that keeps the job in its spool), reached by Qt's CUPS plugin as the
// shell reaches any printer. The job chosen in the print dialog reaches the queue whole and
// named after the report.

#include "DialogWaiting.h"
#include "OutputPageFixture.h"
#include "RecordedBoxes.h"

#include <QComboBox>
#include <QDir>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

#include <unistd.h>

namespace {

constexpr int LongMs = 120000; // a generous bound for a loaded machine, never a measure
const QString Queue = QStringLiteral("quorvex-test");

bool writeFile(const QString& path, const QString& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(text.toUtf8()) == text.toUtf8().size();
}

} // namespace

class OutputPrintQueueTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void jobFromTheDialogIsNamedAfterTheReport();

private:
    QString cupsFolder(const QString& name) const { return m_dir.filePath("cups/" + name); }
    // The spooled job's control file (its IPP attributes), once the queue holds it.
    QByteArray spooledJob() const;

    QTemporaryDir m_dir;
    QProcess m_cupsd;
};

void OutputPrintQueueTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    RecordedBoxes::answerAutomatically(true);
    const QString cupsd = QStandardPaths::findExecutable("cupsd", {"/usr/sbin", "/sbin"});
    if (cupsd.isEmpty())
        QSKIP("cupsd (Debian package cups-daemon) is not installed");
    // cupsd runs its jobs as the lp user, which only root can become.
    if (geteuid() != 0)
        QSKIP("a private cupsd needs root to start its jobs as the lp user");
    for (const char* folder : {"root", "spool", "tmp", "cache", "state", "log"})
        QVERIFY(QDir().mkpath(cupsFolder(folder)));
    // lp reaches the socket and spool through the test's folder.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                            QFileDevice::ExeOther);
    const QString socket = cupsFolder("cups.sock");
    // DirtyCleanInterval 0: a job's control file is written at once, not up to 30 s later.
    QVERIFY(writeFile(cupsFolder("root/cupsd.conf"),
                      QStringLiteral("Listen %1\nLogLevel warn\nBrowsing No\nDirtyCleanInterval 0\n"
                                     "<Location />\n  Order allow,deny\n  Allow all\n"
                                     "</Location>\n")
                          .arg(socket)));
    QVERIFY(writeFile(cupsFolder("root/cups-files.conf"),
                      QStringLiteral("ServerRoot %1\nRequestRoot %2\nTempDir %3\nCacheDir %4\n"
                                     "StateDir %5\nErrorLog %6/error_log\n"
                                     "AccessLog %6/access_log\nPageLog %6/page_log\n")
                          .arg(cupsFolder("root"), cupsFolder("spool"), cupsFolder("tmp"),
                               cupsFolder("cache"), cupsFolder("state"), cupsFolder("log"))));
    // A raw queue on a stopped printer: the job stays in the spool with its attributes.
    QVERIFY(writeFile(cupsFolder("root/printers.conf"),
                      QStringLiteral("<DefaultPrinter %1>\nDeviceURI file:///dev/null\n"
                                     "State Stopped\nAccepting Yes\nShared No\n"
                                     "</DefaultPrinter>\n")
                          .arg(Queue)));
    m_cupsd.start(cupsd, {"-f", "-c", cupsFolder("root/cupsd.conf"), "-s",
                          cupsFolder("root/cups-files.conf")});
    QVERIFY(m_cupsd.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), LongMs);
    // libcups reads the server once, at its first use in this process: before any printer.
    qputenv("CUPS_SERVER", socket.toUtf8());
}

void OutputPrintQueueTest::cleanupTestCase() {
    if (m_cupsd.state() != QProcess::NotRunning) {
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(LongMs))
            m_cupsd.kill();
    }
}

QByteArray OutputPrintQueueTest::spooledJob() const {
    const QStringList jobs = QDir(cupsFolder("spool")).entryList({"c*"}, QDir::Files);
    if (jobs.size() != 1)
        return {};
    QFile file(cupsFolder("spool/" + jobs.first()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void OutputPrintQueueTest::jobFromTheDialogIsNamedAfterTheReport() {
    OutputPageFixture page(DirectoryId::Private, m_dir.filePath("Quorvex.ini"));
    for (int i = 1; i <= 60; ++i)
        page.records.append({QStringLiteral("Абонент %1").arg(i), QString::number(1000000 + i),
                             QStringLiteral("Садовая"), QString::number(i), "1"});
    page.bind();
    QStringList printers;
    whenDialogOpens<QPrintDialog>("PrintDialog1", [&](QPrintDialog* dialog) {
        auto* choice = dialog->findChild<QComboBox*>("printers");
        QVERIFY(choice);
        for (int i = 0; i < choice->count(); ++i)
            printers << choice->itemText(i);
        choice->setCurrentIndex(choice->findText(Queue));
        // With a CUPS queue chosen, Qt's dialog would offer pages that CUPS selects.
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text().contains(QStringLiteral(">>")))
                button->click();
        for (const char* range : {"gbPrintRange", "pageSetCombo"})
            QVERIFY(!dialog->findChild<QWidget*>(range)->isVisibleTo(dialog));
        QVERIFY(dialog->findChild<QWidget*>("copies")->isVisibleTo(dialog));
        dialog->accept();
    });
    menuItem(page.popupMenu, "N3")->trigger();
    QVERIFY2(printers.contains(Queue), qPrintable(printers.join(u',')));
    QVERIFY(page.waitForOutput());
    QVERIFY(RecordedBoxes::shownBoxes().isEmpty());

    QTRY_VERIFY_WITH_TIMEOUT(!spooledJob().isEmpty(), LongMs);
    const QByteArray job = spooledJob();
    // An IPP attribute: its name, the value's length in two bytes, the value.
    const QByteArray name = QStringLiteral("Отобранные записи").toUtf8();
    const QByteArray attribute =
        "job-name" + QByteArray(1, char(name.size() >> 8)) + char(name.size() & 0xff) + name;
    QVERIFY2(job.contains(attribute), job.toHex(' ').constData());
    QVERIFY(job.contains(QByteArray("job-originating-user-name")));
}

QTEST_MAIN(OutputPrintQueueTest)
#include "test_output_print_queue.moc"
