// The preview window of the printed report: its first page at once while the pages are still
// being laid out, the page count once known, progress and a cancel, a bounded number of
// drawn pages, the same pages as the printed report, and its own print button.

#include "BandReportRenderer.h"
#include "DialogWaiting.h"
#include "OutputPageFixture.h"
#include "OutputWalk.h"
#include "RecordedBoxes.h"
#include "ReportPages.h"
#include "ReportPreviewWindow.h"

#include <QComboBox>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QSpinBox>
#include <QtTest>

namespace {

constexpr int LongMs = 120000; // a generous bound for a loaded machine, never a measure

// Organisations whose names wrap onto two or three lines, so that bands grow.
void fillPlants(OutputPageFixture& page, int records) {
    for (int i = 1; i <= records; ++i)
        page.records.append(
            {QStringLiteral("ОБЩЕСТВО С ОГРАНИЧЕННОЙ ОТВЕТСТВЕННОСТЬЮ ").repeated(1 + i % 3) +
                 QString::number(i),
             QStringLiteral("Лесная"), QString::number(i), QStringLiteral("ОТДЕЛ КАДРОВ"),
             QString::number(2000000 + i)});
    page.bind();
}

// The pages of the same selection printed into a PDF.
int printedPages(OutputPageFixture& page, const QString& file) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    const BandReportRenderer renderer(printedReportLayout(page.directory.id), page.headerCaption);
    return renderer.render(*page.grid->selection(), printer).pageCount;
}

// A preview window of the page's selection whose layout stands at its first report point
// until the gate opens (or a cancel is asked for).
ReportPreviewWindow* heldPreview(OutputPageFixture& page, std::shared_ptr<WalkHold>& hold) {
    auto pages = std::make_shared<ReportPages>(printedReportLayout(page.directory.id),
                                               page.headerCaption, page.grid->selection());
    auto* preview = new ReportPreviewWindow(pages, nullptr, &page.window);
    hold = WalkHold::attach(preview->layoutWalk(), LongMs);
    preview->show();
    return preview;
}

// A preview window of the page's selection with all its pages laid out.
ReportPreviewWindow* laidOutPreview(OutputPageFixture& page) {
    std::shared_ptr<WalkHold> hold;
    ReportPreviewWindow* preview = heldPreview(page, hold);
    hold->open.release();
    if (!QTest::qWaitFor([preview] { return !preview->isLayingOut(); }, LongMs))
        qWarning("the preview's layout did not end");
    return preview;
}

ReportPreviewWindow* openedPreview() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* preview = qobject_cast<ReportPreviewWindow*>(widget);
            preview && preview->isVisible())
            return preview;
    return nullptr;
}

// Dark pixels of an image: the text, rules and frame that a page shows.
int inkOf(const QImage& image) {
    int ink = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            ink += qGray(image.pixel(x, y)) < 128;
    return ink;
}

} // namespace

class OutputPreviewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { RecordedBoxes::clearShownBoxes(); }
    void firstPageWhileTheLayoutRuns();
    void cancelKeepsThePagesFound();
    void keepsABoundedNumberOfPages();
    void pagesAreThePrintedPages();
    void printButtonPrintsWhatThePreviewShows();

private:
    QString settingsPath() const { return m_dir.filePath("Quorvex.ini"); }
    QTemporaryDir m_dir;
};

void OutputPreviewTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    RecordedBoxes::answerAutomatically(true);
}

void OutputPreviewTest::firstPageWhileTheLayoutRuns() {
    OutputPageFixture page(DirectoryId::Private, settingsPath());
    fillPrivate(page, 2000);
    page.window.show();
    std::shared_ptr<WalkHold> gate;
    QPointer<ReportPreviewWindow> preview = heldPreview(page, gate);
    QTRY_VERIFY_WITH_TIMEOUT(gate->reportPoints >= 1, LongMs);

    // The layout stands at its first step: the first page is shown all the same.
    QTRY_COMPARE_WITH_TIMEOUT(preview->shownPage(), 0, LongMs);
    QVERIFY(preview->isLayingOut());
    const QPixmap shown = preview->findChild<QLabel*>("PreviewPage")->pixmap();
    QVERIFY(inkOf(shown.toImage()) > 1000);
    QVERIFY(preview->findChild<QProgressBar*>("PreviewLayoutProgress")->isVisible());
    QVERIFY(preview->findChild<QPushButton*>("PreviewLayoutCancel")->isEnabled());
    auto* count = preview->findChild<QLabel*>("PreviewPageCount");
    QVERIFY2(count->text().endsWith(QStringLiteral("…")), qPrintable(count->text()));

    gate->open.release();
    QTRY_VERIFY_WITH_TIMEOUT(!preview->isLayingOut(), LongMs);
    const int pages = printedPages(page, m_dir.filePath("first.pdf"));
    QVERIFY(pages > 10);
    QCOMPARE(preview->pageCount(), pages);
    QCOMPARE(count->text(), QStringLiteral("из %1").arg(pages));
    QVERIFY(!preview->findChild<QProgressBar*>("PreviewLayoutProgress")->isVisible());
    QVERIFY(!preview->findChild<QLabel*>("PreviewLayoutLabel")->isVisible());
    preview->close();
    QTRY_VERIFY(!preview);
}

void OutputPreviewTest::cancelKeepsThePagesFound() {
    OutputPageFixture page(DirectoryId::Private, settingsPath());
    fillPrivate(page, 2000);
    page.window.show();
    std::shared_ptr<WalkHold> gate;
    QPointer<ReportPreviewWindow> preview = heldPreview(page, gate);
    QTRY_VERIFY_WITH_TIMEOUT(gate->reportPoints >= 1, LongMs);
    const int found = preview->pageCount();
    QVERIFY(found >= 1);
    preview->findChild<QPushButton*>("PreviewLayoutCancel")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!preview->isLayingOut(), LongMs);
    QCOMPARE(gate->reportPoints.load(), 1);
    QCOMPARE(preview->pageCount(), found);
    QCOMPARE(preview->findChild<QLabel*>("PreviewLayoutLabel")->text(),
             QStringLiteral("Разметка прервана"));
    QCOMPARE(preview->findChild<QLabel*>("PreviewPageCount")->text(),
             QStringLiteral("из %1").arg(found));
    // The pages found stay readable.
    preview->findChild<QPushButton*>("PreviewLast")->click();
    QTRY_COMPARE_WITH_TIMEOUT(preview->shownPage(), found - 1, LongMs);
    QVERIFY(!preview->findChild<QPushButton*>("PreviewNext")->isEnabled());
    delete preview;
}

void OutputPreviewTest::keepsABoundedNumberOfPages() {
    OutputPageFixture page(DirectoryId::Private, settingsPath());
    fillPrivate(page, 500);
    page.window.show();
    QPointer<ReportPreviewWindow> preview = laidOutPreview(page);
    QVERIFY(!preview->isLayingOut());
    const int pages = preview->pageCount();
    QVERIFY(pages > ReportPreviewWindow::KeptPages + 2);
    auto* next = preview->findChild<QPushButton*>("PreviewNext");
    for (int shown = 0; shown < pages; ++shown) {
        QTRY_COMPARE_WITH_TIMEOUT(preview->shownPage(), shown, LongMs);
        QVERIFY(preview->keptPageCount() <= ReportPreviewWindow::KeptPages);
        QCOMPARE(preview->findChild<QSpinBox*>("PreviewPageNumber")->value(), shown + 1);
        QCOMPARE(next->isEnabled(), shown + 1 < pages);
        next->click();
    }
    QCOMPARE(preview->keptPageCount(), ReportPreviewWindow::KeptPages);
    // Back to the first page by its key: drawn again, since it was not kept.
    preview->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), preview.data());
    QTest::keyClick(preview, Qt::Key_Home, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(preview->shownPage(), 0, LongMs);
    delete preview;
}

void OutputPreviewTest::pagesAreThePrintedPages() {
    OutputPageFixture page(DirectoryId::Plants, settingsPath());
    fillPlants(page, 300);
    page.window.show();
    QPointer<ReportPreviewWindow> preview = laidOutPreview(page);
    QVERIFY(!preview->isLayingOut());
    const int pages = printedPages(page, m_dir.filePath("plants.pdf"));
    QVERIFY(pages > 5);
    QCOMPARE(preview->pageCount(), pages);
    // The last page holds the last records, as on paper.
    auto pagesOfPreview = std::make_shared<ReportPages>(printedReportLayout(page.directory.id),
                                                        page.headerCaption, page.grid->selection());
    QVERIFY(pagesOfPreview->layOut() == BandReportRenderer::Result::Completed);
    QVERIFY(inkOf(pagesOfPreview->render(pages - 1, 600)) > 200);
    QVERIFY(pagesOfPreview->render(pages, 600).isNull());
    delete preview;
}

void OutputPreviewTest::printButtonPrintsWhatThePreviewShows() {
    if (QStandardPaths::findExecutable("pdfinfo").isEmpty())
        QSKIP("pdfinfo (poppler-utils) is not installed");
    OutputPageFixture page(DirectoryId::Private, settingsPath());
    fillPrivate(page, 120);
    page.window.show();
    menuItem(page.popupMenu, "N2")->trigger();
    QPointer<ReportPreviewWindow> preview = openedPreview();
    QVERIFY(preview);
    QTRY_VERIFY_WITH_TIMEOUT(!preview->isLayingOut(), LongMs);
    // Another search binds other rows meanwhile; the preview prints what it shows.
    page.records = {{"Другой", "7777777", "Лесная", "1", "1"}};
    page.bind();

    const QString file = m_dir.filePath("from-preview.pdf");
    bool seen = false;
    whenDialogOpens<QPrintDialog>("PrintDialog1", [&](QPrintDialog* dialog) {
        seen = true;
        QCOMPARE(dialog->parentWidget(), preview.data());
        auto* printers = dialog->findChild<QComboBox*>("printers");
        printers->setCurrentIndex(printers->count() - 1); // "Print to File (PDF)"
        dialog->findChild<QLineEdit*>("filename")->setText(file);
        dialog->accept();
    });
    preview->findChild<QPushButton*>("PreviewPrint")->click();
    QVERIFY(seen);
    QVERIFY(page.waitForOutput());
    QCOMPARE(pdfPages(file), preview->pageCount());
    QVERIFY(RecordedBoxes::shownBoxes().isEmpty());
    preview->close();
}

QTEST_MAIN(OutputPreviewTest)
#include "test_output_preview.moc"
