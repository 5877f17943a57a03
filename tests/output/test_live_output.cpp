// Every output on a live result of a real SQLite file: 200 000 rows written, copied and
// printed from the spool, with nothing of the rows held in memory.
#include "BandReportRenderer.h"
#include "ClipboardText.h"
#include "DirectoryDatabase.h"
#include "DirectoryFixture.h"
#include "SearchTestHost.h"
#include "TextReportWriter.h"

#include <QFile>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Large enough to give 8000 records per progress step and thousands of printed pages. The expected
// sizes below are computed from it, but the caption of the printed report spells the number out.
constexpr int BulkRecords = 200000;

const DirectoryDescription& privateDirectory() {
    return directoryDescription(DirectoryId::Private);
}

} // namespace

// The three tests read the one selection that initTestCase finds; if that method fails, QtTest
// runs none of them. Members are destroyed in reverse order, so the selection goes before the
// database and the database before the directory that holds its file. Keep that order when adding
// members.
class TestLiveOutput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void textReportOfTheLiveResult();
    void clipboardTextOfTheLiveResult();
    void printedReportOfTheLiveResult();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<DirectoryDatabase> m_database;
    SelectionPtr m_live;
};

void TestLiveOutput::initTestCase() {
    QVERIFY(m_dir.isValid());
    const QString file = m_dir.filePath(QStringLiteral("qvrx7.db"));
    QCOMPARE(DirectoryFixture::createSqliteFile(file, BulkRecords), QString());
    ConnectionSetting setting;
    setting.databaseName = file;
    m_database = std::make_unique<DirectoryDatabase>(privateDirectory(), setting);
    ConditionSlots conditions;
    setCondition(conditions, privateDirectory(), 0, QStringLiteral("fio"),
                 QStringLiteral("МАССОВАЯ"));
    SearchTestHost host;
    const SearchOutcome outcome = runSearchAndWait(*m_database, conditions, false, host, 120000);
    QCOMPARE(outcome.kind, SearchOutcome::Kind::Completed);
    QVERIFY(!outcome.resultInMemory);
    // The host is local to this method, so the selection has to be kept in the member to outlast
    // it.
    m_live = host.bound;
    QVERIFY(m_live && !m_live->isResultCopy());
    QCOMPARE(m_live->recordCount(), BulkRecords);
    // Zero bytes and the isResultCopy() check make sure the tests below really read a live result
    // and not a copy in memory.
    QCOMPARE(m_live->memoryBytes(), 0);
}

void TestLiveOutput::textReportOfTheLiveResult() {
    QFile file(m_dir.filePath(QStringLiteral("live.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    int steps = 0;
    const auto outcome =
        TextReportWriter(TextCodePage::Oem, "20.12.2026", QString::number(BulkRecords))
            .write(*m_live, file, [&](int) {
                ++steps;
                return true;
            });
    file.close();
    QCOMPARE(outcome.result, TextReportWriter::Result::Completed);
    QCOMPARE(outcome.recordsWritten, BulkRecords);
    // 200000 div 25 = 8000 records a step, which gives 25 calls.
    QCOMPARE(steps, 25);

    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Six line ends belong to the heading: title, date, empty line, column names, rule, empty
    // line.
    QCOMPARE(bytes.count('\n'), 6 + BulkRecords);
    // Each record line: 62 characters, one byte each, then CR LF.
    QCOMPARE(bytes.size() - bytes.indexOf("\r\n\r\n", 200) - 4, qsizetype(BulkRecords) * 64);
}

void TestLiveOutput::clipboardTextOfTheLiveResult() {
    const ClipboardTextBuilder builder(
        clipboardColumns(privateDirectory(), privateDirectory().gridColumnOrder));
    const auto outcome = builder.build(*m_live);
    QCOMPARE(outcome.result, ClipboardTextBuilder::Result::Completed);
    // lineLength() has to include the CR LF for this product to hold.
    QCOMPARE(outcome.text.size(), qsizetype(BulkRecords) * builder.lineLength());
    QVERIFY(outcome.text.startsWith(QStringLiteral("9000000 МАССОВАЯ")));
}

void TestLiveOutput::printedReportOfTheLiveResult() {
    const QString pdf = m_dir.filePath(QStringLiteral("live.pdf"));
    BandReportRenderer::Outcome outcome;
    {
        // The writer lives in its own block so that the PDF is complete and closed before pdfinfo
        // opens it.
        QPdfWriter writer(pdf);
        writer.setResolution(300);
        outcome =
            BandReportRenderer(printedReportLayout(DirectoryId::Private),
                               QStringLiteral("Дата отчёта: 20.12.2026, всего записей: 200000"))
                .render(*m_live, writer);
    }
    QCOMPARE(outcome.result, BandReportRenderer::Result::Completed);
    // Rounded up: 200041 / 42 gives 4762 pages, the last one partly filled.
    QCOMPARE(outcome.recordCount, BulkRecords);
    // 42 detail bands a page.
    QCOMPARE(outcome.pageCount, (BulkRecords + 41) / 42);
    QProcess info;
    info.start("pdfinfo", {pdf});
    QVERIFY(info.waitForFinished(60000));
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    // The line end in the pattern keeps a longer number that merely starts with the same digits
    // from matching.
    QVERIFY2(
        text.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(outcome.pageCount))),
        qPrintable(text + info.readAllStandardError()));
}

// Drawing text into a PDF needs the fonts of a QGuiApplication, which the guiless main does not
// create.
QTEST_MAIN(TestLiveOutput)
#include "test_live_output.moc"
