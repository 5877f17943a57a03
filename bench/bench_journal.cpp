// The journal window over a journal of any length: journal_open_1m (Ctrl+J to the first
// screen of calls with 1 000 000 stored, against the same with 1 000 stored),
// journal_filter_1m (a filter by a part of a number, 1 000 000 against 1 000),
// journal_call_stall_1m (the longest gap of the GUI thread's event loop from a call's arrival
// until its row and both searches are shown with the window open on 1 000 000 calls, against
// one 16 ms frame) and journal_memory_1m (resident memory above the shell's journal without a
// window, after opening the window on 1 000 000 calls and scrolling it from top to bottom,
// against 100 MB). The journals are built once into the folder given (or beside this program)
// and kept.
#include "BenchHarness.h"
#include "CallJournal.h"
#include "CallJournalModel.h"
#include "CallJournalWindow.h"
#include "EventLoopGaps.h"
#include "JournalCalls.h"
#include "OutputProgressWindow.h"
#include "ReportSaveDialog.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr double FrameSeconds = 0.016;
constexpr double MemoryLimitBytes = 100.0 * 1024 * 1024;
constexpr int WaitMs = 600000;
const QString FilterPart = QStringLiteral("4711");

// Seven digits that look like a town's numbers, the same on every run.
QString numberOf(qint64 i) {
    const quint64 mixed = (quint64(i) * 2654435761u + 12345u) % 9000000u;
    return QString::number(1000000 + mixed);
}

QString journalOf(const QString& folder, qint64 calls) {
    const QString path = folder + QStringLiteral("/journal-%1.db").arg(calls);
    if (QFileInfo::exists(path))
        return path;
    Stopwatch filling;
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    const QString error = fillJournal(part, calls, QDateTime::currentDateTimeUtc(), numberOf);
    if (!error.isEmpty() || !QFile::rename(part, path)) {
        std::fprintf(stderr, "cannot build %s: %s\n", qPrintable(path), qPrintable(error));
        std::exit(1);
    }
    printNote("built " + path.toStdString() + " in " + std::to_string(filling.seconds()) + " s");
    return path;
}

// Turns the event loop until done() or the wait ends; returns the longest gap between two
// turns in seconds, or -1 when done() never came.
double turnUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    bool finished = false;
    EventLoopGaps gaps([&] {
        if (!finished && done()) {
            finished = true;
            loop.quit();
        }
    });
    gaps.start();
    QTimer::singleShot(WaitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return finished ? gaps.longestSeconds() : -1;
}

// A journal as the shell holds it: open, its file read once already.
struct OpenJournal {
    explicit OpenJournal(const QString& path)
        : journal(path) {
        journal.setKeepDays(CallJournal::MaxKeepDays);
        journal.waitForPendingWrites();
    }
    CallJournal journal;
    QWidget parent;
    OutputProgressWindow progress{&parent};
    ReportSaveDialog saveDialog{&parent};
};

// Ctrl+J: the window made and shown, until its first screen of calls is painted.
double openWindow(OpenJournal& open) {
    Stopwatch opening;
    CallJournalWindow window(&open.journal, &open.progress, &open.saveDialog, {});
    bool shown = false;
    QObject::connect(&window, &CallJournalWindow::callsShown, &window, [&] { shown = true; });
    window.show();
    if (turnUntil([&] { return shown; }) < 0)
        return -1;
    window.grid()->viewport()->repaint();
    return opening.seconds();
}

double filterWindow(CallJournalWindow& window) {
    CallJournalModel* model = window.calls();
    bool shown = false;
    QMetaObject::Connection connection =
        QObject::connect(model, &CallJournalModel::readingShown, [&] { shown = true; });
    Stopwatch filtering;
    // Each run asks anew: the filter alternates so that no reading is skipped.
    model->setFilter({model->filter().numberContains == FilterPart ? QString() : FilterPart, {}});
    const bool done = turnUntil([&] { return shown; }) >= 0;
    window.grid()->viewport()->repaint();
    const double seconds = filtering.seconds();
    QObject::disconnect(connection);
    if (model->filter().numberContains.isEmpty()) // time the filter by the part alone
        return filterWindow(window);
    return done ? seconds : -1;
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Nothing of the operator's is touched: the runtime folder is this run's own.
    QTemporaryDir home;
    setenv("XDG_RUNTIME_DIR", qPrintable(home.path()), 1);
    QApplication app(argc, argv);
    const QString folder =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QCoreApplication::applicationDirPath();
    QDir().mkpath(folder);
    const QString small = journalOf(folder, 1000);
    const QString big = journalOf(folder, 1000000);
    OpenJournal smallJournal(small);
    OpenJournal bigJournal(big);

    printNote("journal_open_1m: CallJournalWindow made and shown until its first screen is "
              "painted, 1 000 000 calls against 1 000 (offscreen)");
    runFigure(
        {"journal_open_1m", 2}, [&] { return openWindow(smallJournal); },
        [&] { return openWindow(bigJournal); });

    CallJournalWindow smallWindow(&smallJournal.journal, &smallJournal.progress,
                                  &smallJournal.saveDialog, {});
    CallJournalWindow bigWindow(&bigJournal.journal, &bigJournal.progress, &bigJournal.saveDialog,
                                {});
    const long long idle = residentBytes();
    for (CallJournalWindow* window : {&smallWindow, &bigWindow}) {
        bool shown = false;
        QObject::connect(window, &CallJournalWindow::callsShown, window, [&] { shown = true; });
        window->show();
        turnUntil([&] { return shown; });
    }
    printNote("journal_filter_1m: number contains \"" + FilterPart.toStdString() +
              "\", from the filter set to its first screen painted (the window's typing delay of "
              "150 ms not counted)");
    runFigure(
        {"journal_filter_1m", 2}, [&] { return filterWindow(smallWindow); },
        [&] { return filterWindow(bigWindow); });
    printNote("journal_filter_1m: " + std::to_string(bigWindow.calls()->total()) +
              " of 1 000 000 calls and " + std::to_string(smallWindow.calls()->total()) +
              " of 1 000 hold it");

    bigWindow.calls()->setFilter({});
    turnUntil([&] {
        return bigWindow.calls()->filter().numberContains.isEmpty() &&
               bigWindow.calls()->total() >= 1000000;
    });
    printNote("journal_call_stall_1m: a call and its two searches written with the window open "
              "on 1 000 000 calls, until all three are shown");
    int sent = 0;
    runFigure(
        {"journal_call_stall_1m", 1}, [] { return FrameSeconds; },
        [&] {
            CallRecord call;
            call.receivedAt = QDateTime::currentDateTimeUtc();
            call.number = QStringLiteral("55512%1").arg(++sent % 100, 2, 10, QLatin1Char('0'));
            call.searches = {{"Private", DirectorySearchRecord::State::Searching, 0, {}},
                             {"Plants", DirectorySearchRecord::State::Searching, 0, {}}};
            const qint64 before = bigWindow.calls()->total();
            const int key = bigJournal.journal.recordCall(call);
            bigJournal.journal.recordSearch(
                key, {"Private", DirectorySearchRecord::State::Found, 2, "ПЕТРОВ"});
            bigJournal.journal.recordSearch(key,
                                            {"Plants", DirectorySearchRecord::State::Found, 0, {}});
            QAbstractItemModel* model = bigWindow.grid()->model();
            return turnUntil([&] {
                bigWindow.grid()->viewport()->repaint();
                return bigWindow.calls()->total() == before + 1 &&
                       model->data(model->index(0, 1)).toString() == call.number &&
                       model->data(model->index(0, 4)).toString() == QStringLiteral("0");
            });
        });

    // Every screen from the top to the bottom, as a scrolling operator sees it.
    QTableView* grid = bigWindow.grid();
    const int rows = grid->model()->rowCount();
    for (int row = 0; row < rows; row += rows / 200) {
        grid->scrollTo(grid->model()->index(row, 0));
        grid->viewport()->repaint();
        turnUntil([&] { return bigWindow.calls()->callAt(row) != nullptr; });
    }
    const long long used = residentBytes() - idle;
    printNote("journal_memory_1m: " + std::to_string(used / 1024 / 1024) +
              " MB above the journal without a window, after both windows were shown and the "
              "big one scrolled through");
    printFigure("journal_memory_1m", double(used) / MemoryLimitBytes, 1);
    return 0;
}
