/*
 * Renders small selections to PDF and inspects the files from outside with the poppler tools, so
 * that paging, headers, frame, wrapping and clipping are judged by what a reader would see.
 * renderPdf() writes a file into the temporary directory, and the helpers above the class turn it
 * into page counts, page text, word positions or, in the frame test, page images. Positions are
 * compared in points, converted from the layout's millimetres. Each test renders its own file; the
 * directory is all they share.
 */
#include "BandReportRenderer.h"
#include "OutputFixtures.h"

#include <QImage>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace OutputFixtures;

namespace {

// The renderer gets its caption ready-made, so the count in it is plain text. The tests with 50
// and with 2 records use this same caption.
const QString PrivateCaption = QStringLiteral("Дата отчёта: 20.12.2026, всего записей: 100");
const QString PlantsCaption = QStringLiteral("Дата отчёта - 20.12.2026, всего записей - 2");

// A failure comes back as a text in angle brackets with the program's error output, so that it
// shows up in the message of the check that fails on it. A program that cannot be started takes
// the same path.
QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Gives -1 when pdfinfo fails or prints no page count, which emptySelectionGivesNoPage relies on.
int pdfPageCount(const QString& file) {
    const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    const auto match = pages.match(run("pdfinfo", {file}));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The -layout option keeps the columns of one row on one text line, which the patterns that match
// a whole row need. The lone dash sends the text to standard output.
QString pageText(const QString& file, int page) {
    return run("pdftotext",
               {"-layout", "-f", QString::number(page), "-l", QString::number(page), file, "-"});
}

// Words of page 1 with their top edge in points, as pdftotext -bbox reports them.
QList<QPair<QString, double>> wordsWithTops(const QString& file) {
    const QString html = run("pdftotext", {"-bbox", "-f", "1", "-l", "1", file, "-"});
    // Group 1 is the top edge and group 2 the word; they are swapped when stored. The tops are
    // measured downwards from the upper edge of the page, so a lower row has a larger value.
    const QRegularExpression word(
        QStringLiteral("<word xMin=\"[0-9.]+\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    QList<QPair<QString, double>> words;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto match = it.next();
        words.append({match.captured(2), match.captured(1).toDouble()});
    }
    return words;
}

// Takes the first match and gives -1 if there is none. pdftotext splits at blanks, so the text
// looked for must be a single word.
double topOf(const QList<QPair<QString, double>>& words, const QString& text) {
    for (const auto& [word, top] : words)
        if (word == text)
            return top;
    return -1;
}

// A point is 1/72 inch and an inch 25.4 mm, so a band of 6.35 mm is 18 points high.
constexpr double PointsPerMm = 72.0 / 25.4;

struct PdfRun {
    QString file;
    BandReportRenderer::Outcome outcome;
};

// The random part of the name keeps two renderings in one test apart. The writer is destroyed on
// return, so the caller gets a finished file.
PdfRun renderPdf(const QTemporaryDir& dir, const Selection& selection, const QString& caption) {
    PdfRun result{
        dir.filePath(QStringLiteral("report-%1.pdf").arg(QRandomGenerator::global()->generate())),
        {}};
    QPdfWriter writer(result.file);
    writer.setResolution(600);
    const PrintedReportLayout& layout = printedReportLayout(selection.description().id);
    result.outcome = BandReportRenderer(layout, caption).render(selection, writer);
    return result;
}

} // namespace

class TestPrintedReport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pagesHeaderAndFirstRows();
    void frameOnEveryPage();
    void plantsNameGrowsItsBandPrivateStreetIsClipped();
    void emptySelectionGivesNoPage();

private:
    QTemporaryDir m_dir;
};

void TestPrintedReport::initTestCase() {
    QVERIFY(m_dir.isValid());
    // A skip in initTestCase skips every test of the class. One tool stands for all: pdfinfo and
    // pdftoppm come in the same package.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
}

void TestPrintedReport::pagesHeaderAndFirstRows() {
    const auto copy = numberedPrivate(100);
    const PdfRun pdf = renderPdf(m_dir, *copy, PrivateCaption);
    QCOMPARE(pdf.outcome.result, BandReportRenderer::Result::Completed);
    // 283 mm of printable height, 13.23 mm of headers: 42 detail bands of 6.35 mm a page.
    QCOMPARE(pdf.outcome.pageCount, 3);
    // The count the renderer reports is checked against the file itself. 100 records fill 42 + 42
    // + 16 bands.
    QCOMPARE(pdfPageCount(pdf.file), 3);

    const QString first = pageText(pdf.file, 1);
    QVERIFY2(first.contains(PrivateCaption), qPrintable(first));
    QVERIFY(first.contains(QRegularExpression(QStringLiteral("Стр\\.\\s+1\\s*\\n"))));
    QVERIFY(first.contains(
        QRegularExpression(QStringLiteral("Ф\\.И\\.О\\.\\s+Тел\\.\\s+Улица\\s+Дом\\s+Кв\\."))));
    // Record 1 has building 1 % 90 + 1 = 2 and flat 1 % 300 + 1 = 2.
    QVERIFY(first.contains(
        QRegularExpression(QStringLiteral("Абонент 1\\s+1000001\\s+Садовая\\s+2\\s+2\\s*\\n"))));
    // The blank after the number ends it, so a longer number with the same first digits cannot
    // match. Records 42 and 43 lie on either side of the page break.
    QVERIFY(first.contains(QStringLiteral("Абонент 42 ")));
    QVERIFY(!first.contains(QStringLiteral("Абонент 43 ")));

    const QString second = pageText(pdf.file, 2);
    QVERIFY(second.contains(PrivateCaption)); // the page header on every page
    QVERIFY(second.contains(QRegularExpression(QStringLiteral("Стр\\.\\s+2\\s*\\n"))));
    QVERIFY(second.contains(QStringLiteral("Ф.И.О.")));
    QVERIFY(second.contains(QRegularExpression(QStringLiteral("Абонент 43\\s+1000043"))));
    QVERIFY(pageText(pdf.file, 3).contains(QStringLiteral("Абонент 100 ")));
}

void TestPrintedReport::frameOnEveryPage() {
    // 50 records leave 8 for the second page, so its lower part has no rows and the frame has to
    // reach the bottom by itself.
    const auto copy = numberedPrivate(50);
    const PdfRun pdf = renderPdf(m_dir, *copy, PrivateCaption);
    QCOMPARE(pdf.outcome.pageCount, 2);
    const QString prefix = m_dir.filePath(QStringLiteral("frame"));
    run("pdftoppm", {"-r", "100", "-gray", "-png", pdf.file, prefix});
    // pdftoppm pads page numbers to the width of the last one, so these names hold for fewer than
    // ten pages.
    for (const QString& name : {QStringLiteral("frame-1.png"), QStringLiteral("frame-2.png")}) {
        const QImage page(m_dir.filePath(name));
        QVERIFY2(!page.isNull(), qPrintable(name));
        // The scale comes from the image width over the 210 mm of an A4 page: at 100 dpi nearly 4
        // dots per millimetre.
        const double dotsPerMm = page.width() / 210.0;
        // Looks three dots to either side, about 0.76 mm, across the expected line: sideways for a
        // vertical line, up and down for a horizontal one. This absorbs rounding and thin lines.
        auto darkNear = [&](double xMm, double yMm, bool vertical) {
            for (int d = -3; d <= 3; ++d) {
                const int x = qRound(xMm * dotsPerMm) + (vertical ? d : 0);
                const int y = qRound(yMm * dotsPerMm) + (vertical ? 0 : d);
                if (qGray(page.pixel(x, y)) < 128)
                    return true;
            }
            return false;
        };
        // Left, right, top and bottom sides of the printable area (margins 4, 4, 4, 10 mm),
        // probed where no band rule runs.
        QVERIFY2(darkNear(4, 250, true), qPrintable(name));
        // The sides follow from A4 less the margins: 210 - 4 = 206 mm on the right and 297 - 10 =
        // 287 mm at the bottom.
        QVERIFY2(darkNear(206, 250, true), qPrintable(name));
        QVERIFY2(darkNear(150, 4, false), qPrintable(name));
        QVERIFY2(darkNear(150, 287, false), qPrintable(name));
        QVERIFY2(!darkNear(100, 292, false), "nothing drawn in the bottom margin");
    }
}

void TestPrintedReport::plantsNameGrowsItsBandPrivateStreetIsClipped() {
    const QString longName =
        QStringLiteral("Научно-производственное объединение точного приборостроения и автоматики "
                       "Северо-Западного округа Последнееслово");
    const auto plants = makeCopy(
        DirectoryId::Plants, {{{"phone", "1111111"}, {"plant", longName}, {"street", "Мира"}},
                              {{"phone", "2222222"}, {"plant", QStringLiteral("ООО Ромашка")}}});
    const PdfRun plantsPdf = renderPdf(m_dir, *plants, PlantsCaption);
    const auto plantWords = wordsWithTops(plantsPdf.file);
    const double firstRow = topOf(plantWords, "1111111");
    const double secondRow = topOf(plantWords, "2222222");
    // A word that was not found has top -1 and would make the comparisons below meaningless.
    QVERIFY(firstRow > 0 && secondRow > 0);
    QVERIFY2(topOf(plantWords, QStringLiteral("Последнееслово")) > firstRow + 2 * PointsPerMm,
             "the name wraps onto further lines");
    // The threshold is about 22.5 points between the two phone numbers, so a second row that had
    // not been pushed down would fail.
    QVERIFY2(secondRow - firstRow > 1.5 * 5.29 * PointsPerMm, "the band grew for the wrapped name");

    const QString longStreet = QStringLiteral(
        "Проспект Героев Первой Конной Армии имени Маршала Советского Союза Буденного "
        "и его славных боевых товарищей Хвостовое"); // three lines in 71.17 mm
    const auto privateCopy =
        makeCopy(DirectoryId::Private,
                 {{{"fio", QStringLiteral("Иванов")}, {"phone", "3333333"}, {"street", longStreet}},
                  {{"fio", QStringLiteral("Петров")}, {"phone", "4444444"}}});
    const PdfRun privatePdf = renderPdf(m_dir, *privateCopy, PrivateCaption);
    const auto privateWords = wordsWithTops(privatePdf.file);
    // The first word must be there, or the absence of the last one would prove nothing about
    // clipping.
    QVERIFY(topOf(privateWords, QStringLiteral("Проспект")) > 0);
    QCOMPARE(topOf(privateWords, QStringLiteral("Хвостовое")), -1.0); // clipped, not printed
    const double step = topOf(privateWords, "4444444") - topOf(privateWords, "3333333");
    // Both rows keep the fixed height of 18 points, however long the street is; half a point is
    // allowed for rounding.
    QVERIFY2(qAbs(step - 6.35 * PointsPerMm) < 0.5, qPrintable(QString::number(step)));
}

void TestPrintedReport::emptySelectionGivesNoPage() {
    const auto copy = makeCopy(DirectoryId::Plants, {});
    const PdfRun pdf = renderPdf(m_dir, *copy, PlantsCaption);
    QCOMPARE(pdf.outcome.result, BandReportRenderer::Result::Completed);
    QCOMPARE(pdf.outcome.pageCount, 0);
    // With no page drawn there may be no readable PDF, in which case pdfPageCount gives -1; zero
    // pages are accepted as well.
    QVERIFY(pdfPageCount(pdf.file) <= 0);
}

QTEST_MAIN(TestPrintedReport)
#include "test_printed_report.moc"
