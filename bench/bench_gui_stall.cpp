// gui_stall: the longest gap between two turns of the GUI thread's event loop while the
// main window searches all 1 000 000 subscribers, against one 16 ms frame.
#include "BenchDirectory.h"
#include "BenchHarness.h"
#include "DirectoryPage.h"
#include "EventLoopGaps.h"
#include "MainWindow.h"
#include "ResultGrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr double FrameSeconds = 0.016;
constexpr int SearchTimeoutMs = 600000;

// As the operator types: one key event a character.
void typeText(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, ch.unicode(), Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, ch.unicode(), Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

// Clicks the search button and turns the event loop until the search has completed and the
// grid's first rows have arrived; returns the longest gap between two turns, in seconds.
double longestGapDuringSearch(DirectoryPage& page) {
    QEventLoop loop;
    bool completed = false, rowsArrived = false, failed = false;
    auto finishWhenDone = [&] {
        if (completed && rowsArrived)
            loop.quit();
    };
    // Every connection here has the loop as its context, so it ends with the loop.
    QObject::connect(&page, &DirectoryPage::searchCompleted, &loop, [&] {
        completed = true;
        const SelectionPtr live = page.currentSelection();
        if (!live || live->isResultCopy()) {
            failed = rowsArrived = true; // a million rows must stay live
        } else {
            // A live result's rows are readable as soon as it is bound.
            rowsArrived = page.grid()->model()->index(0, 0).data(Qt::DisplayRole).isValid();
            failed = !rowsArrived;
        }
        finishWhenDone();
    });

    EventLoopGaps gaps([&] {
        // A message box here would mean the search failed: no figure then.
        if (QApplication::activeModalWidget()) {
            failed = true;
            QApplication::activeModalWidget()->close();
            loop.quit();
        }
    });
    gaps.start();
    QTimer::singleShot(0, page.searchButton(), &QPushButton::click);
    QTimer::singleShot(SearchTimeoutMs, &loop, [&] {
        failed = true;
        loop.quit();
    });
    loop.exec();
    return failed ? -1 : gaps.longestSeconds();
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string path = benchDatabasePath(argc, argv);
    QTemporaryDir home;
    // The shell's files go to a folder of this run: no running shell is reached, no settings
    // file of the operator is touched.
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv("XDG_RUNTIME_DIR", qPrintable(runtime), 1);
    setenv("XDG_CONFIG_HOME", qPrintable(home.filePath(QStringLiteral("config"))), 1);
    setenv("QUORVEX_SETTINGS", qPrintable(home.filePath(QStringLiteral("Quorvex.ini"))), 1);
    setenv("QUORVEX_DATABASE", path.c_str(), 1);

    QApplication app(argc, argv);
    MainWindow window(ShellStartOptions::parse({}));
    window.show();
    QEventLoop shown;
    QTimer::singleShot(500, &shown, &QEventLoop::quit);
    shown.exec();

    DirectoryPage* page = window.privatePage();
    auto* phone = window.findChild<QLineEdit*>(QStringLiteral("PrPhoneEdit"));
    if (!page || !phone) {
        printUnmeasured("gui_stall", 3, "the main window has no Private page or phone edit");
        return 0;
    }
    // Phone begins with "%": every subscriber.
    phone->setFocus();
    typeText(phone, QStringLiteral("%"));
    printNote("gui_stall: Private search of phone begins-with \"%\", all subscribers, window "
              "open (offscreen)");
    runFigure(
        {"gui_stall", 3}, [] { return FrameSeconds; },
        [&] { return longestGapDuringSearch(*page); });
    printNote("gui_stall: the counter read \"" + page->counterLabel()->text().toStdString() + "\"");
    return 0;
}
