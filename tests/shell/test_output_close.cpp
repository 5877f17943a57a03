// Closing the main window while a report, a clipboard copy or a print is still running: the
// operator is asked, and the output is either finished whole (the window stays) or given up
// by the operator's own answer; never cut without a word.

#include "CodePage.h"
#include "OutputMenu.h"
#include "OutputPageFixture.h"
#include "OutputProgressWindow.h"
#include "OutputWalk.h"
#include "PageSearch.h"
#include "RecordedBoxes.h"
#include "ReportActions.h"
#include "ShellWindowFixture.h"
#include "WindowOutputs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPrinter>
#include <QProcess>

using namespace ShellWindowFixture;

namespace {

constexpr int LongMs = 180000; // a generous bound for a loaded machine, never a measure

enum class Output { Report, Copy, Print };

// Gives an empty text when the file is missing or cannot be read, which the caller's contains()
// treats as "not printed".
QString pdfText(const QString& file) {
    QProcess text;
    text.start("pdftotext", {"-layout", file, "-"});
    text.waitForFinished();
    return QString::fromUtf8(text.readAllStandardOutput());
}

} // namespace

// One window is open per case or data row, and cleanup() closes it even after a failed check.
// m_dir is declared before m_window, so the window is destroyed first and its folder still exists
// at that moment.
class OutputCloseTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { prepareTestCase(m_dir); }
    void cleanup() {
        RecordedBoxes::setWhileOpen({});
        closeWindow(m_window);
    }
    void closingAsksAndNeverCutsSilently_data();
    void closingAsksAndNeverCutsSilently();
    void closingAfterTheOutputEndedAsksNothing();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<MainWindow> m_window;
};

// Pairs each kind of output with both answers. The question differs by output, but not by answer.
void OutputCloseTest::closingAsksAndNeverCutsSilently_data() {
    QTest::addColumn<Output>("output");
    QTest::addColumn<bool>("giveUp");
    QTest::addColumn<QString>("question");
    const QString report = QStringLiteral("Отчёт ещё не записан. Прервать его и закрыть окно?");
    const QString copy =
        QStringLiteral("Выборка ещё не скопирована в буфер. Прервать копирование и закрыть окно?");
    const QString print = QStringLiteral("Отчёт ещё не напечатан. Прервать печать и закрыть окно?");
    QTest::newRow("report, kept open") << Output::Report << false << report;
    QTest::newRow("report, given up") << Output::Report << true << report;
    QTest::newRow("copy, kept open") << Output::Copy << false << copy;
    QTest::newRow("copy, given up") << Output::Copy << true << copy;
    QTest::newRow("print, kept open") << Output::Print << false << print;
    QTest::newRow("print, given up") << Output::Print << true << print;
}

// Holds a running output at a known point, closes the window with a prepared answer, then looks
// for the last record in the result: present if the window was kept open, absent if the output was
// given up.
void OutputCloseTest::closingAsksAndNeverCutsSilently() {
    QFETCH(Output, output);
    QFETCH(bool, giveUp);
    QFETCH(QString, question);
    if (output == Output::Print && QStandardPaths::findExecutable("pdftotext").isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    writeOptions(m_dir, {});
    m_window = start();
    DirectoryPage* page = m_window->privatePage();
    // The pattern "%" selects records by any phone, so there are enough rows for the last one to
    // differ from those written before the hold.
    searchField(page, "phone", QStringLiteral("%"), LongMs);
    const int rows = counterCount(page).toInt();
    QVERIFY(rows >= 3);
    // The last row is reached only by an output that ran to its end, so its phone tells a whole
    // result from a cut one.
    const QString lastPhone = page->currentSelection()->value(rows - 1, 1);

    // The walk stands at its first report point until the test lets it go on, or until a
    // cancel was asked for.
    ReportActions* actions = actionsOf(m_window.get(), page);
    OutputWalk* walk = actions->walk();
    // Attached before the output starts; otherwise the walk could pass its first report point
    // without being held.
    const std::shared_ptr<WalkHold> gate = WalkHold::attach(walk);
    // The row before may have left a full copy here, and its last phone would make a given-up copy
    // look complete. The file below is removed for the same reason, as rows share its name.
    QGuiApplication::clipboard()->clear();
    const QString file = m_dir.filePath(output == Output::Print ? "close.pdf" : "close.txt");
    QFile::remove(file);
    switch (output) {
    case Output::Report:
        actions->writeTextReportTo(file, TextCodePage::Ansi);
        break;
    case Output::Copy:
        actions->copyToClipboard();
        break;
    case Output::Print: {
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(file);
        actions->printOn(printer);
        break;
    }
    }
    // Closing begins only once the walk is known to be standing at a report point, so close()
    // certainly meets an unfinished output.
    QTRY_VERIFY_WITH_TIMEOUT(gate->reportPoints >= 1, LongMs);

    // Queued beforehand, because close() asks its question and takes the answer before it returns.
    RecordedBoxes::queueAnswer(giveUp ? QMessageBox::Yes : QMessageBox::No);
    const bool closed = m_window->close();
    QCOMPARE(RecordedBoxes::shownBoxes().size(), 1);
    QCOMPARE(RecordedBoxes::shownBoxes().first().kind, MessageBoxes::Kind::Confirmation);
    QCOMPARE(RecordedBoxes::shownBoxes().first().text, question);
    QCOMPARE(RecordedBoxes::shownBoxes().first().buttons, QMessageBox::Yes | QMessageBox::No);
    // close() returns true only if the window accepted it, so "No" must give false.
    QCOMPARE(closed, giveUp);

    if (giveUp) {
        // Given up by the operator: stopped and ended before the window went.
        QVERIFY(!actions->isWriting());
        // Closing does not delete the window: m_window still owns it, so its children can be
        // examined. These two checks do not wait, as the output must have ended before close()
        // returned.
        QVERIFY(!m_window->findChild<OutputProgressWindow*>("SaveForm")->isBusy());
    } else {
        QVERIFY(m_window->isVisible());
        QVERIFY(actions->isWriting());
        // Let go only after the checks above have seen the output still running; from here it must
        // finish by itself.
        gate->open.release();
        QTRY_VERIFY_WITH_TIMEOUT(!actions->isWriting(), LongMs);
    }
    switch (output) {
    case Output::Report: {
        const QString text =
            QString::fromStdString(CodePage::toUtf8(fileBytes(file).toStdString(), CodePage::Ansi));
        // The interruption line appears exactly when the operator gave up, and the last phone
        // exactly when he did not.
        QCOMPARE(text.contains(QStringLiteral("... Прервано пользователем ...")), giveUp);
        QCOMPARE(text.contains(lastPhone), !giveUp);
        break;
    }
    case Output::Copy:
        QCOMPARE(QGuiApplication::clipboard()->text().contains(lastPhone), !giveUp);
        break;
    case Output::Print:
        QCOMPARE(pdfText(file).contains(lastPhone), !giveUp);
        break;
    }
}

// The counterpart of the case above: with the output already ended, close() must succeed without a
// confirmation.
void OutputCloseTest::closingAfterTheOutputEndedAsksNothing() {
    writeOptions(m_dir, {});
    m_window = start();
    DirectoryPage* page = m_window->privatePage();
    searchField(page, "phone", QStringLiteral("%"), LongMs);
    ReportActions* actions = actionsOf(m_window.get(), page);
    actions->writeTextReportTo(m_dir.filePath("ended.txt"), TextCodePage::Oem);
    // Without this wait the window could be closed during the output, and the question would
    // rightly appear.
    QTRY_VERIFY_WITH_TIMEOUT(!actions->isWriting(), LongMs);
    QVERIFY(m_window->close());
    // Information boxes are left out of the comparison, since a finished report announces itself
    // with one.
    QCOMPARE(boxesBut(MessageBoxes::Kind::Information), {});
}

QTEST_MAIN(OutputCloseTest)
#include "test_output_close.moc"
