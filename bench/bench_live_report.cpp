// The text report of a live result of every subscriber (a million rows, over any size limit
// so it stays live): the writer walking the rows that the search spooled, against the SQLite
// C API stepping the same statement once. The peak of the resident set while the report is
// written is printed on a "#" line.
#include "BenchDirectory.h"
#include "BenchHarness.h"
#include "BenchSearchHost.h"
#include "TextReportWriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <string>

namespace {

// The limit as the settings page ships it: every subscriber stays live.
constexpr int DefaultLimitKb = 1500;

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string path = benchDatabasePath(argc, argv);
    const SqliteBaseline sqlite(path);
    if (!sqlite.isOpen())
        return 1;
    const Statement statement = privateStatement(BenchSearches::everySubscriber());
    DirectoryDatabase database(directoryDescription(DirectoryId::Private), benchConnection(path));
    const TimedSearch search =
        runTimedSearch(database, BenchSearches::everySubscriber(), DefaultLimitKb);
    if (!search.selection || search.selection->isResultCopy()) {
        printUnmeasured("report_live_1m", 3, "the search did not give a live result");
        return 1;
    }
    const qint64 rows = search.selection->recordCount();
    printNote("report_live_1m: " + std::to_string(rows) + " rows, search " +
              std::to_string(search.secondsToBound) + " s");

    QTemporaryDir folder;
    const QString reportPath = folder.filePath(QStringLiteral("report.txt"));
    const TextReportWriter writer(TextCodePage::Oem, QStringLiteral("01.01.2026"),
                                  QString::number(rows));
    long long peakAbove = 0;
    long long anonymousAbove = 0; // the heap's part: what the mapped spool pages are not
    runFigure(
        {"report_live_1m", 3}, [&] { return sqlite.stepOnce(statement).seconds; },
        [&] {
            QFile file(reportPath);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return -1.0;
            const long long before = residentBytes();
            const long long anonymousBefore = statusBytes("RssAnon:");
            resetPeakResident();
            const Stopwatch watch;
            const auto outcome = writer.write(*search.selection, file);
            file.close();
            const double seconds = watch.seconds();
            peakAbove = std::max(peakAbove, statusBytes("VmHWM:") - before);
            anonymousAbove = std::max(anonymousAbove, statusBytes("RssAnon:") - anonymousBefore);
            return outcome.result == TextReportWriter::Result::Completed &&
                           outcome.recordsWritten == rows
                       ? seconds
                       : -1.0;
        });
    printNote("report_live_1m: peak resident set while writing " +
              std::to_string(peakAbove / (1024 * 1024)) +
              " MB above the start of the report (the spool's mapped pages, which the kernel "
              "may reclaim), of which anonymous memory " +
              std::to_string(anonymousAbove / (1024 * 1024)) + " MB");
    return 0;
}
