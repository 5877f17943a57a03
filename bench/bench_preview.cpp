// The preview of a live result of every subscriber (a million rows): the time until its
// first page is on screen against the text report of the same rows; the resident memory
// above the shell before the preview while the preview lays out all its pages, against
// 300 MB; and the longest gap between two turns of the GUI thread's event loop meanwhile,
// against one 16 ms frame.
#include "BenchDirectory.h"
#include "BenchHarness.h"
#include "BenchSearchHost.h"
#include "EventLoopGaps.h"
#include "PrintedReportLayout.h"
#include "ReportPages.h"
#include "ReportPreviewWindow.h"
#include "TextReportWriter.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>

namespace {

// The limit as the settings page ships it: every subscriber stays live.
constexpr int DefaultLimitKb = 1500;
constexpr double FrameSeconds = 0.016;
constexpr double MemoryBudgetBytes = 300.0 * 1024 * 1024;
constexpr int LayoutTimeoutMs = 600000;

struct PreviewRun {
    double secondsToFirstPage = -1;
    double longestGap = -1; // seconds, until the layout has ended
    long long peakAbove = -1;
    long long anonymousAbove = -1; // the heap's part: what the mapped spool pages are not
    double secondsToLaidOut = -1;
    int pages = 0;
};

// Opens the preview of the selection and turns the event loop until its first page is shown
// or, with untilLaidOut, until all its pages are laid out.
PreviewRun runPreview(const SelectionPtr& selection, const QString& headerCaption,
                      bool untilLaidOut) {
    PreviewRun run;
    const long long before = residentBytes();
    const long long anonymousBefore = statusBytes("RssAnon:");
    long long anonymousPeak = anonymousBefore;
    resetPeakResident();
    const Stopwatch opened;
    auto pages = std::make_shared<ReportPages>(printedReportLayout(DirectoryId::Private),
                                               headerCaption, selection);
    auto* window = new ReportPreviewWindow(pages, nullptr, nullptr);
    QEventLoop loop;
    bool failed = false;
    QObject::connect(window, &ReportPreviewWindow::pageShown, &loop, [&](int page) {
        if (page == 0 && run.secondsToFirstPage < 0)
            run.secondsToFirstPage = opened.seconds();
        if (!untilLaidOut)
            loop.quit();
    });
    QObject::connect(window, &ReportPreviewWindow::layoutEnded, &loop, [&] {
        run.secondsToLaidOut = opened.seconds();
        if (untilLaidOut)
            loop.quit();
    });
    EventLoopGaps gaps([&] { anonymousPeak = std::max(anonymousPeak, statusBytes("RssAnon:")); });
    QTimer::singleShot(LayoutTimeoutMs, &loop, [&] {
        failed = true;
        loop.quit();
    });
    window->show();
    gaps.start();
    loop.exec();
    gaps.stop();
    run.longestGap = gaps.longestSeconds();
    run.peakAbove = statusBytes("VmHWM:") - before;
    run.anonymousAbove = anonymousPeak - anonymousBefore;
    run.pages = window->pageCount();
    if (failed || (untilLaidOut && window->isLayingOut()))
        run.secondsToFirstPage = run.longestGap = -1;
    delete window; // stops a layout still running and waits for it
    return run;
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const std::string path = benchDatabasePath(argc, argv);
    DirectoryDatabase database(directoryDescription(DirectoryId::Private), benchConnection(path));
    const TimedSearch search =
        runTimedSearch(database, BenchSearches::everySubscriber(), DefaultLimitKb);
    if (!search.selection || search.selection->isResultCopy()) {
        for (const char* name :
             {"preview_first_page_1m", "preview_memory_1m", "preview_gui_stall_1m"})
            printUnmeasured(name, name == std::string("preview_first_page_1m") ? 2 : 1,
                            "the search did not give a live result");
        return 1;
    }
    const qint64 rows = search.selection->recordCount();
    const QString header = QStringLiteral("Дата отчёта: 01.01.2026, всего записей: %1").arg(rows);
    printNote("preview: " + std::to_string(rows) + " rows");

    // One whole layout gives both the memory and the longest gap; it runs first, before
    // anything else has read the spooled rows into memory.
    const PreviewRun whole = runPreview(search.selection, header, true);
    printNote("preview: " + std::to_string(whole.pages) + " pages laid out in " +
              std::to_string(whole.secondsToLaidOut) + " s; peak resident set " +
              std::to_string(whole.peakAbove / 1024) +
              " KB above the shell before the preview (the spool's mapped pages included), "
              "anonymous memory " +
              std::to_string(whole.anonymousAbove / 1024) + " KB; longest GUI gap " +
              std::to_string(whole.longestGap * 1000) + " ms");
    if (whole.longestGap < 0) {
        printUnmeasured("preview_memory_1m", 1, "the layout did not end");
        printUnmeasured("preview_gui_stall_1m", 1, "the layout did not end");
    } else {
        printFigure("preview_memory_1m", double(whole.peakAbove) / MemoryBudgetBytes, 1);
        printFigure("preview_gui_stall_1m", whole.longestGap / FrameSeconds, 1);
    }

    QTemporaryDir folder;
    const QString reportPath = folder.filePath(QStringLiteral("report.txt"));
    const TextReportWriter writer(TextCodePage::Oem, QStringLiteral("01.01.2026"),
                                  QString::number(rows));
    runFigure(
        {"preview_first_page_1m", 2},
        [&] {
            QFile file(reportPath);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return -1.0;
            const Stopwatch watch;
            const auto outcome = writer.write(*search.selection, file);
            file.close();
            return outcome.recordsWritten == rows ? watch.seconds() : -1.0;
        },
        [&] { return runPreview(search.selection, header, false).secondsToFirstPage; });
    return whole.longestGap < 0 ? 1 : 0;
}
