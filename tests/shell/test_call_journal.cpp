// The call journal in the running shell: every received number is written with how its
// searches went, a burst of hand-offs arrives whole and in order, the journal outlives the
// shell and loses its old calls, its window lists, filters, updates and searches a number
// again, writes its report and copy through the selection output, and a journal that
// cannot be written costs one warning and nothing else.
#include "CallJournal.h"
#include "CallJournalFile.h"
#include "CallJournalModel.h"
#include "CallJournalTable.h"
#include "CallJournalWindow.h"
#include "CodePage.h"
#include "HelpWindow.h"
#include "JournalCalls.h"
#include "RecordedBoxes.h"
#include "ReportActions.h"
#include "ResultCopy.h"
#include "SettingsPage.h"
#include "ShellClient.h"
#include "ShellServer.h"
#include "ShellWindowFixture.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <future>
#include <unistd.h>

using namespace ShellWindowFixture;
using namespace std::chrono_literals;

namespace {

// init() writes these options before each case, switching on the search in both directories. A
// case that needs other options calls writeOptions() again before it starts the window.
const QStringList BothDirectories{"Search Private Table=1", "Search Plants Table=1"};
// This is an upper limit, not a delay: the waiting macros return as soon as their condition holds,
// so a passing run does not spend the 60 seconds.
constexpr int LongWaitMs = 60000;

// The leading :: in the call names the shared helper and not this wrapper of the same name. The
// tests below rely on the list coming back newest first.
QList<CallRecord> journalCalls(MainWindow* window, const CallFilter& filter = {}) {
    return ::journalCalls(window->callJournalControl()->journal(), filter, LongWaitMs);
}

// Keeps the order of the calls, so comparing the result with a list of numbers checks the order as
// well as the content.
QStringList numbersOf(const QList<CallRecord>& calls) {
    QStringList numbers;
    for (const CallRecord& call : calls)
        numbers << call.number;
    return numbers;
}

// Looks the column up by its field name, so the tests do not depend on the order of the columns.
// Rows are read in later than they are counted, so callers wait for a cell to hold its expected
// value before they compare the rest of the row.
QString cell(CallJournalWindow* window, int row, const QString& field) {
    const int column = CallJournalTable::description().resultColumnIndex(field);
    QAbstractItemModel* grid = window->grid()->model();
    return grid->data(grid->index(row, column)).toString(); // "читается…" until read
}

// The calls the window counts; -1 before its first reading.
qint64 shownCalls(CallJournalWindow* window) {
    return window->calls()->total();
}

// Other kinds of box are left out, such as the information box that confirms a report, so an empty
// list means that no warning was shown. The order of showing is kept.
QList<RecordedBoxes::Shown> warningsShown() {
    QList<RecordedBoxes::Shown> warnings;
    for (const RecordedBoxes::Shown& box : RecordedBoxes::shownBoxes())
        if (box.kind == MessageBoxes::Kind::Warning)
            warnings << box;
    return warnings;
}

} // namespace

// The cases drive a real main window and compare what the journal recorded with what the pages
// show. Journal writes finish later than the searches they describe, so a case first waits for the
// searches to end and then polls the journal until the expected outcome is there. What a case
// changes outside its own window is undone in cleanup(), which Qt Test runs even after a failed
// check.
class CallJournalShellTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void receivedNumbersAreJournaledWithTheirSearches();
    void failedSearchIsJournaledAsFailed();
    void burstOfHandoffsIsJournaledInOrder();
    void numberComingAsASearchEndsOutranksTheWaitingOne();
    void journalSurvivesARestart();
    void theProgramJournalsItsCommandLineAndHandoffs();
    // Qt Test pairs this slot with the test of the same name without "_data" and runs that test
    // once for each row.
    void oldCallsArePrunedByAge_data();
    void oldCallsArePrunedByAge();
    void windowListsFiltersAndUpdates();
    void doubleClickSearchesTheNumberAgain();
    void reportAndCopyGoThroughTheSelectionOutput();
    void firstFoundOfALiveResultIsRecorded();
    void keepDaysIsKeptInTheSettingsFile();
    void unwritableJournalWarnsOnceAndSearchesGoOn_data();
    void unwritableJournalWarnsOnceAndSearchesGoOn();

private:
    // Follows m_data, so the path changes with each init(). The fixtures write to this file before
    // the shell starts, and the shell then opens the same one through XDG_DATA_HOME.
    QString journalPath() const { return m_data + QStringLiteral("/quorvex/calls.db"); }
    // The journal's folder and file made read-only, or writable again.
    bool setReadOnly(bool readOnly);

    // Shared by the whole run: it holds the settings file and one data folder per case, and is
    // removed with the test object.
    QTemporaryDir m_dir;
    QString m_data; // this test's XDG_DATA_HOME
    // Counts the calls of init(). Data rows count too, so the rows of one test get separate
    // folders such as data-7 and data-8.
    int m_case = 0;
    QByteArray m_savedSettings, m_savedDatabase; // while a case uses a database of its own
    // True from the moment a lock is attempted, so that cleanup() also undoes one that was only
    // half applied.
    bool m_readOnly = false;
    // Declared last, so it is destroyed before m_dir takes the folders away.
    std::unique_ptr<MainWindow> m_window;
};

void CallJournalShellTest::initTestCase() {
    prepareTestCase(m_dir);
}

// Runs before each test and each data row. The folder itself is not created here, so a case can
// start with no journal at all.
void CallJournalShellTest::init() {
    // Each case has a journal of its own.
    m_data = m_dir.filePath(QStringLiteral("data-%1").arg(++m_case));
    // Has to be set before the window starts. The separate program run by one of the cases
    // inherits the variable as well.
    qputenv("XDG_DATA_HOME", m_data.toUtf8());
    writeOptions(m_dir, BothDirectories);
}

// The window goes first, while the settings, the database and the journal folder it was started
// with are still in place. Only then are the environment and the permissions put back.
void CallJournalShellTest::cleanup() {
    closeWindow(m_window);
    // A filled m_savedSettings is the mark that a case switched to another database; the two
    // variables are saved and restored as a pair.
    if (!m_savedSettings.isEmpty()) {
        // std::exchange leaves the member empty, so the next cleanup() does not restore the same
        // values again.
        qputenv("QUORVEX_SETTINGS", std::exchange(m_savedSettings, {}));
        qputenv("QUORVEX_DATABASE", std::exchange(m_savedDatabase, {}));
    }
    // A folder left read-only would keep the temporary directory from being removed at the end.
    // m_data still names this case's folder here, as init() has not run again yet.
    if (m_readOnly)
        QVERIFY(setReadOnly(false));
}

// Returns false at the first step the system refuses, which the caller takes as a reason to skip
// its case.
bool CallJournalShellTest::setReadOnly(bool readOnly) {
    const QString folder = m_data + "/quorvex";
    // Noted before anything is tried: if the file gets locked and the folder then fails, cleanup()
    // still knows that there is something to undo.
    m_readOnly = readOnly;
    // Permissions do not stop the superuser; the immutable flag does.
    if (::geteuid() == 0) {
        for (const QString& path : {journalPath(), folder})
            if (QProcess::execute("chattr", {readOnly ? "+i" : "-i", path}) != 0)
                return false;
        return true;
    }
    // The owner's write bit is the one permission that differs between the two states.
    const QFile::Permissions writable = readOnly ? QFile::Permissions() : QFile::WriteOwner;
    // The folder keeps its execute bit even when read-only, because without it the journal inside
    // could be neither reached by the next call nor opened for reading by the shell.
    return QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | writable) &&
           QFile::setPermissions(journalPath(), QFile::ReadOwner | writable);
}

void CallJournalShellTest::receivedNumbersAreJournaledWithTheirSearches() {
    m_window = start({"5551234"}); // on the command line
    // The first number's searches must end before the next one comes. A number that arrives during
    // a search has to wait, and may then be journaled as skipped instead of searched.
    QTRY_VERIFY(searchesEnded(m_window.get()));
    m_window->reception()->receive("345678", {CallSource::Kind::Handoff, "ttyS1"});
    QTRY_VERIFY(searchesEnded(m_window.get()));
    m_window->reception()->receive("", {}); // a number the starter could not read

    QList<CallRecord> calls;
    // The list is read anew on each try, and the last reading is the one checked below. The size
    // tests come first because they guard the indexes: calls[1] is the hand-off once all three
    // calls are there, and its second search is the outcome waited for.
    QTRY_VERIFY_WITH_TIMEOUT(
        (calls = journalCalls(m_window.get())).size() == 3 && calls[1].searches.size() == 2 &&
            calls[1].searches[1].state != DirectorySearchRecord::State::Searching,
        LongWaitMs);
    QCOMPARE(numbersOf(calls), (QStringList{"", "345678", "5551234"}));
    // A reference into calls, valid because the list is not read again after the wait above.
    const CallRecord& commandLine = calls[2];
    QCOMPARE(commandLine.source.kind, CallSource::Kind::CommandLine);
    QCOMPARE(commandLine.search("Private")->state, DirectorySearchRecord::State::Found);
    QCOMPARE(commandLine.search("Private")->rows, 1);
    QCOMPARE(commandLine.search("Private")->firstFound, QString("О'БРАЙЕН Д."));
    QCOMPARE(commandLine.search("Plants")->rows, 0);
    const CallRecord& handoff = calls[1];
    QCOMPARE(handoff.source.kind, CallSource::Kind::Handoff);
    QCOMPARE(handoff.source.line, QString("ttyS1"));
    QCOMPARE(handoff.search("Private")->rows, 0);
    QCOMPARE(handoff.search("Plants")->rows, 1);
    QCOMPARE(handoff.search("Plants")->firstFound, QString("КАФЕ \"У О'ХАРЫ\""));
    // Nothing to search with: both directories are marked as not searched.
    QCOMPARE(calls[0].search("Private")->state, DirectorySearchRecord::State::Skipped);
    QCOMPARE(calls[0].search("Plants")->state, DirectorySearchRecord::State::Skipped);
    QVERIFY(warningsShown().isEmpty());
}

void CallJournalShellTest::failedSearchIsJournaledAsFailed() {
    // Saved before the change, so that cleanup() can put the shared database back for the cases
    // that follow.
    m_savedSettings = qgetenv("QUORVEX_SETTINGS");
    m_savedDatabase = qgetenv("QUORVEX_DATABASE");
    // The path names a file that does not exist, so the search fails in both directories instead
    // of finding nothing.
    qputenv("QUORVEX_DATABASE", m_dir.filePath("no-such-directory.db").toUtf8());
    m_window = start();
    m_window->reception()->receive("5551234", {});
    QTRY_VERIFY(searchesEnded(m_window.get()));
    QList<CallRecord> calls;
    QTRY_VERIFY_WITH_TIMEOUT((calls = journalCalls(m_window.get())).size() == 1 &&
                                 calls[0].search("Plants")->state !=
                                     DirectorySearchRecord::State::Searching,
                             LongWaitMs);
    QCOMPARE(calls[0].search("Private")->state, DirectorySearchRecord::State::Failed);
    QCOMPARE(calls[0].search("Plants")->state, DirectorySearchRecord::State::Failed);
    // The grid shows a word for a failed search, which sets it apart from a search that found 0
    // rows.
    QCOMPARE(CallJournalTable::outcomeText(calls[0].search("Private")), QString("ошибка"));
    // The received number stays in the phone field although its search failed.
    QCOMPARE(phoneText(m_window->privatePage()), QString("5551234"));
}

void CallJournalShellTest::burstOfHandoffsIsJournaledInOrder() {
    m_window = start();
    ShellServer server;
    QCOMPARE(server.listen(), ShellServer::ListenResult::Listening);
    MainWindow* window = m_window.get();
    // With the window as context, the slot runs in the window's thread and the connection ends
    // with the window.
    connect(&server, &ShellServer::handoffReceived, window, [window](const QString& number) {
        window->reception()->receive(number, {CallSource::Kind::Handoff, {}});
    });
    // The numbers run from 2000000 to 2000199. As they are all different and rising, a lost,
    // doubled or swapped call shows up in the comparison.
    QStringList sent;
    for (int i = 0; i < 200; ++i)
        sent << QString::number(2000000 + i);
    // One starter after another, as calls come in, from outside the shell's thread.
    auto sending = std::async(std::launch::async, [sent] {
        // The send stands before "&& all" in the loop, so a failure does not stop the numbers
        // after it from being sent, and one failure is enough to make the result false.
        bool all = true;
        for (const QString& number : sent)
            all = ShellClient().sendHandoff(number, 10000) && all;
        return all;
    });
    // The server lives in this thread and needs its event loop, which the macro keeps running
    // between tries. Polling with 0 ms avoids blocking here; a plain get() at this point would
    // stop the server from answering the sender.
    QTRY_VERIFY_WITH_TIMEOUT(sending.wait_for(0ms) == std::future_status::ready, LongWaitMs);
    QVERIFY(sending.get());
    // Answered is not yet delivered: the journal holding all 200 says every one has come.
    QList<CallRecord> calls;
    QTRY_VERIFY_WITH_TIMEOUT((calls = journalCalls(window)).size() == 200, LongWaitMs);
    // The end of a search alone is not enough: a waiting number may be about to start. The burst
    // is over when no search runs and neither directory has a number pending.
    QTRY_VERIFY_WITH_TIMEOUT(searchesEnded(window) &&
                                 !window->reception()->pendingNumber(DirectoryId::Private) &&
                                 !window->reception()->pendingNumber(DirectoryId::Plants),
                             LongWaitMs);
    QStringList newestFirst = sent;
    // The journal lists the newest call first, so the expected list starts with 2000199 and ends
    // with 2000000.
    std::reverse(newestFirst.begin(), newestFirst.end());
    QCOMPARE(numbersOf(calls), newestFirst);
    // The last number was searched; every call has an outcome in both directories.
    QCOMPARE(phoneText(window->privatePage()), sent.last());
    // The lambda is called on each try and takes a fresh reading, since outcomes are still being
    // written after the calls themselves are in. One search without an outcome sends it round
    // again.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            calls = journalCalls(window);
            for (const CallRecord& call : calls)
                for (const DirectorySearchRecord& search : call.searches)
                    if (search.state == DirectorySearchRecord::State::Searching)
                        return false;
            return calls.size() == 200;
        }(),
        LongWaitMs);
    // The newest call is the one certain to have been searched. Numbers overtaken during the burst
    // may be marked as skipped, so nothing is asked of their results.
    QCOMPARE(calls.first().search("Private")->state, DirectorySearchRecord::State::Found);
    QVERIFY(warningsShown().isEmpty());
}

void CallJournalShellTest::numberComingAsASearchEndsOutranksTheWaitingOne() {
    // With one directory there is a single search at a time, which makes the moment of its end
    // easy to catch. The options must be in place before the window starts.
    writeOptions(m_dir, {"Search Private Table=1"});
    m_window = start();
    DirectoryPage* page = m_window->privatePage();
    m_window->reception()->receive("1234567", {});
    m_window->reception()->receive("1212121", {}); // waits for the first search
    // Confirms the setup: if the first search were already over, the second number would not be
    // waiting and the case would prove nothing.
    QVERIFY(m_window->reception()->pendingNumber(DirectoryId::Private));
    // The newest comes the moment the first search has ended, before the waiting one starts.
    bool sent = false;
    // The signal comes again when the search for 5551234 ends. std::exchange returns false the
    // first time and true from then on, so the number is sent once and the handler does not feed
    // itself.
    connect(page, &DirectoryPage::searchCompleted, this, [&] {
        if (!std::exchange(sent, true))
            m_window->reception()->receive("5551234", {});
    });
    QTRY_VERIFY(sent);
    QTRY_VERIFY(searchesEnded(m_window.get()));
    QTest::qWait(100); // the waiting number would have started by now
    QVERIFY(searchesEnded(m_window.get()));
    QCOMPARE(phoneText(page), QString("5551234"));
    QCOMPARE(counterCount(page), QString("1"));
    QList<CallRecord> calls;
    // calls[0] is the number sent from the handler. Its result is the last to be written, so it is
    // the one waited for.
    QTRY_VERIFY_WITH_TIMEOUT((calls = journalCalls(m_window.get())).size() == 3 &&
                                 calls[0].search("Private")->state ==
                                     DirectorySearchRecord::State::Found,
                             LongWaitMs);
    QCOMPARE(numbersOf(calls), (QStringList{"5551234", "1212121", "1234567"}));
    // The outranked number is still a received call and keeps its place in the journal, marked as
    // skipped.
    QCOMPARE(calls[1].search("Private")->state, DirectorySearchRecord::State::Skipped);
    QCOMPARE(calls[2].search("Private")->rows, 1);
}

void CallJournalShellTest::journalSurvivesARestart() {
    m_window = start({"1234567"});
    QTRY_VERIFY(searchesEnded(m_window.get()));
    // value(0) gives a default record while the list is empty, so the early tries do not index
    // past its end. The second reading is reached once the first one has found the directory's
    // entry.
    QTRY_VERIFY_WITH_TIMEOUT(journalCalls(m_window.get()).value(0).search("Private") &&
                                 journalCalls(m_window.get())[0].search("Private")->rows == 1,
                             LongWaitMs);
    // Closing the first window means that the call seen in the second one can come from nowhere
    // but the file.
    closeWindow(m_window);

    m_window = start();
    m_window->reception()->receive("777777", {});
    // The key goes to the widget that has the focus, as it would from the keyboard, so this also
    // checks that the shortcut works from there.
    QTest::keyClick(m_window->focusWidget(), Qt::Key_J, Qt::ControlModifier);
    CallJournalWindow* journal = m_window->callJournalControl()->window();
    QVERIFY(journal->isVisible());
    // Waits for the newest row's outcome as well as the count, because a row is listed before its
    // searches have ended and before its cells are read.
    QTRY_VERIFY_WITH_TIMEOUT(shownCalls(journal) == 2 && cell(journal, 0, "plants") == "1",
                             LongWaitMs);
    QCOMPARE(cell(journal, 0, "number"), QString("777777"));
    QCOMPARE(cell(journal, 0, "found"), QString("ёлка плюс"));
    // Row 1 is the call of the earlier run, with its source, both counts and the name found all
    // kept.
    QCOMPARE(cell(journal, 1, "number"), QString("1234567"));
    QCOMPARE(cell(journal, 1, "source"), QString("командная строка"));
    QCOMPARE(cell(journal, 1, "private"), QString("1"));
    QCOMPARE(cell(journal, 1, "plants"), QString("0"));
    QCOMPARE(cell(journal, 1, "found"), QString("ИВАНОВА М.П."));
}

// The real program, wired as it ships: its command-line number and a hand-off to its socket.
void CallJournalShellTest::theProgramJournalsItsCommandLineAndHandoffs() {
    // The path comes from the environment; if it leads nowhere, the check below fails and prints
    // it.
    const QString program = qEnvironmentVariable("QUORVEX_BINARY_DIR") + "/src/shell/quorvex";
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
    QProcess shell;
    // Taken after init(), so it carries this case's XDG_DATA_HOME and the program writes to the
    // journal that readCalls opens.
    shell.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    shell.start(program, {"--", "5551234"});
    QVERIFY(shell.waitForStarted());
    // Opens the file anew for each reading. A missing file or a failed reading counts as no calls,
    // so the loops below simply try again while the program is starting or writing.
    const auto readCalls = [this] {
        CallJournalFile file(journalPath(), "program-reader");
        QString error;
        return QFileInfo::exists(journalPath())
                   ? file.calls({}, &error).value_or(QList<CallRecord>())
                   : QList<CallRecord>();
    };
    // The socket answers once the window has shown; the hand-off then comes second.
    QTRY_VERIFY_WITH_TIMEOUT(readCalls().size() == 1, LongWaitMs);
    QVERIFY(ShellClient().sendHandoff("345678", LongWaitMs)); // sent once: a retry is a call
    QList<CallRecord> calls;
    QTRY_VERIFY_WITH_TIMEOUT((calls = readCalls()).size() == 2 && calls[0].search("Plants") &&
                                 calls[0].search("Plants")->rows == 1,
                             LongWaitMs);
    // The calls were read while the program was still running, so the checks below do not depend
    // on how it shuts down.
    shell.terminate();
    QVERIFY(shell.waitForFinished(LongWaitMs));
    QCOMPARE(numbersOf(calls), (QStringList{"345678", "5551234"}));
    QCOMPARE(calls[0].source.kind, CallSource::Kind::Handoff);
    QCOMPARE(calls[1].source.kind, CallSource::Kind::CommandLine);
    QCOMPARE(calls[1].search("Private")->firstFound, QString("О'БРАЙЕН Д."));
}

void CallJournalShellTest::oldCallsArePrunedByAge_data() {
    QTest::addColumn<QString>("keepDaysLine"); // in [Call Journal]; empty: the default
    QTest::addColumn<QStringList>("kept");
    // Of the calls aged 0, 80 and 100 days, the default of 90 drops the last one alone.
    QTest::newRow("90 days by default") << "" << QStringList{"today", "80 days"};
    QTest::newRow("set to 30") << "Keep Days=30" << QStringList{"today"};
    // The "today" call is a minute old and stays within the one day that 0 is turned into.
    QTest::newRow("out of range is one day") << "Keep Days=0" << QStringList{"today"};
}

void CallJournalShellTest::oldCallsArePrunedByAge() {
    QFETCH(QString, keepDaysLine);
    QFETCH(QStringList, kept);
    {
        // The inner block closes the fixture's file before the shell opens the same journal.
        CallJournalFile file(journalPath(), "prune-fixture");
        QString error;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const auto& [number, days] :
             {std::pair{"100 days", 100}, {"80 days", 80}, {"today", 0}}) {
            CallRecord call;
            call.number = number;
            // The extra minute puts even the newest call in the past: "80 days" was received 80
            // days and one minute ago. The ages are added oldest first, while the expected lists
            // are newest first.
            call.receivedAt = now.addDays(-days).addSecs(-60);
            QVERIFY2(file.addCall(call, &error), qPrintable(error));
        }
    }
    QFile ini(m_dir.filePath("Quorvex.ini"));
    // Appending keeps the settings already in the file. This has to happen before the window
    // starts and reads them.
    QVERIFY(ini.open(QIODevice::Append));
    // For the default row the line is empty, which leaves a section without a key in it.
    ini.write("[Call Journal]\n" + keepDaysLine.toUtf8() + "\n");
    ini.close();

    m_window = start();
    // Compared until it matches, since the old calls may still be listed in the first readings
    // after the start.
    QTRY_COMPARE_WITH_TIMEOUT(numbersOf(journalCalls(m_window.get())), kept, LongWaitMs);
}

void CallJournalShellTest::windowListsFiltersAndUpdates() {
    m_window = start();
    m_window->settingsPage()->callJournalButton()->click();
    CallJournalWindow* journal = m_window->callJournalControl()->window();
    QVERIFY(QTest::qWaitForWindowExposed(journal));
    QCOMPARE(journal->windowTitle(), QString("Журнал звонков"));
    // The count is -1 until the first reading, so this tells a journal that is empty from one not
    // read yet.
    QTRY_VERIFY_WITH_TIMEOUT(shownCalls(journal) >= 0, LongWaitMs);
    QCOMPARE(shownCalls(journal), 0);
    // At its design size every column title is whole ("Квартирные", "Предприятия"): each
    // section is as wide as its title needs, and all of them fit in the window.
    QHeaderView* header = journal->grid()->horizontalHeader();
    int sections = 0;
    for (int column = 0; column < header->count(); ++column) {
        const QString title = header->model()->headerData(column, Qt::Horizontal).toString();
        // The size hint is the width a section needs for its title; anything narrower would cut
        // the title off.
        QVERIFY2(header->sectionSize(column) >= header->sectionSizeHint(column), qPrintable(title));
        sections += header->sectionSize(column);
    }
    QVERIFY2(
        sections <= journal->grid()->viewport()->width(),
        qPrintable(QString("%1 > %2").arg(sections).arg(journal->grid()->viewport()->width())));

    // Calls that come while the window is open appear in it, newest first.
    for (const QString number : {"5551234", "345678", "5559999"}) {
        // Each number's searches end before the next number comes, so none of the three is
        // skipped.
        m_window->reception()->receive(number, {});
        QTRY_VERIFY(searchesEnded(m_window.get()));
    }
    QTRY_VERIFY_WITH_TIMEOUT(shownCalls(journal) == 3 && cell(journal, 0, "private") == "0",
                             LongWaitMs);
    QCOMPARE(cell(journal, 0, "number"), QString("5559999"));
    QCOMPARE(cell(journal, 2, "number"), QString("5551234"));
    QCOMPARE(journal->grid()->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
             QString("Время"));

    auto* numberFilter = journal->findChild<QLineEdit*>("NumberFilterEdit");
    auto* dayBox = journal->findChild<QCheckBox*>("DayFilterBox");
    auto* day = journal->findChild<QDateEdit*>("DayFilterEdit");
    // The fields are found by their object names, and a changed name gives a null pointer; this
    // stops the case before one is used.
    QVERIFY(numberFilter && dayBox && day);
    // "555" fits 5551234 and 5559999 but not 345678, which leaves two rows with 5551234 as the
    // older one.
    ShellTestEnvironment::typeText(numberFilter, "555");
    QTRY_COMPARE_WITH_TIMEOUT(shownCalls(journal), 2, LongWaitMs);
    QCOMPARE(cell(journal, 1, "number"), QString("5551234"));
    // Cleared so that the day filter is tested alone: yesterday must give 0 calls and today all 3.
    numberFilter->clear();
    dayBox->setChecked(true);
    day->setDate(QDate::currentDate().addDays(-1));
    QTRY_COMPARE_WITH_TIMEOUT(shownCalls(journal), 0, LongWaitMs);
    day->setDate(QDate::currentDate());
    QTRY_COMPARE_WITH_TIMEOUT(shownCalls(journal), 3, LongWaitMs);
}

void CallJournalShellTest::doubleClickSearchesTheNumberAgain() {
    m_window = start();
    // Two calls are needed: the pages end up showing 123456, so finding 1212121 on them later
    // proves that the double click searched it.
    m_window->reception()->receive("1212121", {});
    QTRY_VERIFY(searchesEnded(m_window.get()));
    m_window->reception()->receive("123456", {});
    QTRY_VERIFY(searchesEnded(m_window.get()));
    QTest::keyClick(m_window->focusWidget(), Qt::Key_J, Qt::ControlModifier);
    CallJournalWindow* journal = m_window->callJournalControl()->window();
    QTRY_VERIFY_WITH_TIMEOUT(shownCalls(journal) == 2, LongWaitMs);
    QCOMPARE(cell(journal, 1, "number"), QString("1212121"));

    // Created after both received numbers were searched, so its count covers the repeated search
    // alone.
    QSignalSpy privateDone(m_window->privatePage(), &DirectoryPage::searchCompleted);
    QTableView* grid = journal->grid();
    const QRect row = grid->visualRect(grid->model()->index(1, 1));
    // A real double click begins with a single one, so the row is clicked first.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, row.center());
    QTRY_COMPARE(privateDone.count(), 1);
    QTRY_VERIFY(searchesEnded(m_window.get()));
    QCOMPARE(phoneText(m_window->privatePage()), QString("1212121"));
    QCOMPARE(phoneText(m_window->plantsPage()), QString("1212121"));
    QCOMPARE(counterCount(m_window->privatePage()), QString("1"));
    // A number searched again is no new call.
    QTest::qWait(100);
    // By now a call recorded by mistake would have had time to reach the journal.
    QCOMPARE(journalCalls(m_window.get()).size(), 2);
}

void CallJournalShellTest::reportAndCopyGoThroughTheSelectionOutput() {
    m_window = start();
    m_window->reception()->receive("5551234", {});
    QTRY_VERIFY(searchesEnded(m_window.get()));
    m_window->callJournalControl()->showWindow();
    CallJournalWindow* journal = m_window->callJournalControl()->window();
    QTRY_VERIFY_WITH_TIMEOUT(shownCalls(journal) == 1 && cell(journal, 0, "plants") == "0",
                             LongWaitMs);

    const QString report = m_dir.filePath("journal-report");
    // Set up before prepareOutput(), so the signal cannot be missed. The report is started after
    // it has come, when the calls to write are ready.
    QSignalSpy prepared(journal, &CallJournalWindow::outputPrepared);
    journal->prepareOutput(); // the calls to write, read off the GUI thread
    QVERIFY(prepared.wait(LongWaitMs));
    QSignalSpy finished(journal->output(), &ReportActions::outputFinished);
    // The call returns the name of the file, with ".txt" added, before the writing has finished;
    // the file is complete after the signal below.
    QCOMPARE(journal->output()->writeTextReportTo(report, TextCodePage::Ansi), report + ".txt");
    QVERIFY(finished.wait(LongWaitMs)); // the walk runs on a thread of its own
    QFile file(report + ".txt");
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The report is written in the ANSI code page, so its bytes are converted before the Russian
    // text is compared.
    const QStringList lines =
        QString::fromStdString(CodePage::toUtf8(file.readAll().toStdString(), CodePage::Ansi))
            .split("\r\n");
    QCOMPARE(lines.value(0), QString("      *** Журнал звонков ***"));
    QVERIFY(lines.value(1).endsWith(", всего звонков: 1"));
    // The headings are padded to the column widths, 20 characters for the time and 21 for the
    // number, so "Откуда" starts after 41.
    QVERIFY2(lines.value(3).startsWith(QString("Время").leftJustified(20) +
                                       QString("Номер").leftJustified(21) + "Откуда"),
             qPrintable(lines.value(3)));
    // The first call: date, time, number, source, 1 row in the first directory, 0 in the second,
    // then the name, with no spaces after it.
    QVERIFY2(lines.value(6).contains(QRegularExpression(
                 "^\\S+ \\d\\d:\\d\\d:\\d\\d 5551234 +стартер +1 +0 +О'БРАЙЕН Д\\.$")),
             qPrintable(lines.value(6)));
    QCOMPARE(lines.value(7), QString()); // the end: CR LF after the last line

    journal->output()->copyToClipboard();
    QVERIFY(finished.wait(LongWaitMs));
    const QString copied = QGuiApplication::clipboard()->text();
    // Unlike the report, the copied line keeps the padding after the name, and it ends with CR LF.
    QVERIFY2(copied.contains(QRegularExpression("5551234 +стартер +1 +0 +О'БРАЙЕН Д\\. +\r\n$")),
             qPrintable(copied));
    // The count is taken after the copy, so it also shows that copying brings up no box of its
    // own.
    QCOMPARE(RecordedBoxes::shownBoxes().size(), 1); // the report's confirmation
    QCOMPARE(RecordedBoxes::shownBoxes().first().kind, MessageBoxes::Kind::Information);
}

void CallJournalShellTest::firstFoundOfALiveResultIsRecorded() {
    // Enough subscribers that "9_" exceeds the smallest size limit and stays in the database.
    QTemporaryDir bulk;
    // Saved before the bulk environment is prepared, so that cleanup() can return to the shared
    // database.
    m_savedSettings = qgetenv("QUORVEX_SETTINGS");
    m_savedDatabase = qgetenv("QUORVEX_DATABASE");
    ShellTestEnvironment::prepare(bulk, 9000);
    writeOptions(bulk, {"Search Private Table=1", "Max Query Size=500"});

    m_window = start();
    m_window->reception()->receive("9_", {});
    QTRY_VERIFY_WITH_TIMEOUT(searchesEnded(m_window.get()), LongWaitMs);
    DirectoryPage* page = m_window->privatePage();
    // Makes sure that the case tests what it is meant to: with the result held in memory, the name
    // would be found in another way.
    QVERIFY(!page->resultInMemory());
    const int nameColumn = page->description().resultColumnIndex("fio");
    // The expected name is taken from the page's own first row, so the journal must agree with
    // what the operator sees and not with a fixed text.
    const QString firstShown = page->currentSelection()->value(0, nameColumn);
    QVERIFY(!firstShown.isEmpty());
    QList<CallRecord> calls;
    QTRY_VERIFY_WITH_TIMEOUT((calls = journalCalls(m_window.get())).size() == 1 &&
                                 !calls[0].search("Private")->firstFound.isEmpty(),
                             LongWaitMs);
    // The full count is recorded, although the rows themselves were left in the database.
    QCOMPARE(calls[0].search("Private")->rows, 9001);
    QCOMPARE(calls[0].search("Private")->firstFound, firstShown);
}

void CallJournalShellTest::keepDaysIsKeptInTheSettingsFile() {
    m_window = start();
    // The journal's controls lie in the settings group, clear of every other control.
    QWidget* group = m_window->settingsPage()->findChild<QWidget*>("GroupBox1");
    for (const char* name : {"CallJournalButton", "CallJournalDaysLabel", "CallJournalDays"}) {
        auto* control = group->findChild<QWidget*>(name);
        QVERIFY2(control && group->rect().contains(control->geometry()), name);
        for (QWidget* other :
             group->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // Plain frames are measured by their real size and other widgets by the size their
            // content asks for. A QLabel is also a QFrame, hence the second cast, which keeps
            // labels in the latter group.
            const QRect otherRect(other->pos(),
                                  qobject_cast<QFrame*>(other) && !qobject_cast<QLabel*>(other)
                                      ? other->size()
                                      : other->sizeHint());
            // Leaves out the control itself, hidden widgets and those with another parent, whose
            // positions are in other coordinates and cannot be compared.
            if (other != control && other->parent() == control->parent() && !other->isHidden())
                QVERIFY2(!QRect(control->pos(), control->size()).intersects(otherRect),
                         qPrintable(QString(name) + " meets " + other->objectName() + " " +
                                    other->metaObject()->className()));
        }
    }
    QSpinBox* days = m_window->settingsPage()->callJournalDays();
    QCOMPARE(days->objectName(), QString("CallJournalDays"));
    QCOMPARE(days->value(), 90);
    days->setValue(30);
    // The file is read after the window has closed, when the new value must have been saved.
    closeWindow(m_window);
    QFile ini(m_dir.filePath("Quorvex.ini"));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    // The key must stand directly under its section, so a value written into another section would
    // not pass.
    QVERIFY(ini.readAll().contains("[Call Journal]\nKeep Days=30"));
    m_window = start();
    QCOMPARE(m_window->settingsPage()->callJournalDays()->value(), 30);
    // F1 on the journal's controls opens the journal's own topic.
    m_window->callJournalControl()->showWindow();
    CallJournalWindow* journal = m_window->callJournalControl()->window();
    QVERIFY(QTest::qWaitForWindowExposed(journal));
    QTest::keyClick(journal, Qt::Key_F1);
    QCOMPARE(m_window->helpWindow()->currentTopic(), CallJournalWindow::HelpTopic);
}

void CallJournalShellTest::unwritableJournalWarnsOnceAndSearchesGoOn_data() {
    // Names the way in which the journal is spoilt; the test prepares the files for it before the
    // window starts.
    QTest::addColumn<QString>("kind");
    QTest::newRow("corrupt file") << "corrupt";
    QTest::newRow("folder cannot be made") << "blocked";
    QTest::newRow("disk full") << "full";
    QTest::newRow("read-only folder") << "read-only";
}

void CallJournalShellTest::unwritableJournalWarnsOnceAndSearchesGoOn() {
    QFETCH(QString, kind);
    // Kept for the end of the case, where the corrupt file must still hold exactly these bytes.
    const QByteArray garbage(8192, '\x7f');
    QDir().mkpath(m_data + "/quorvex");
    if (kind == "corrupt") {
        QFile file(journalPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    } else if (kind == "blocked") {
        // Takes away the folders just made, because a file is to stand in their place.
        QDir(m_data).removeRecursively();
        QFile file(m_data); // the data folder is a file: nothing can be made under it
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (kind == "full") {
        // On Linux, writing to /dev/full fails with the error of a full disk, so the disk itself
        // need not be filled.
        QVERIFY(QFile::link("/dev/full", journalPath()));
    } else {
        // The journal must exist with a call in it before it is locked, so that there is something
        // to read later.
        CallJournalFile file(journalPath(), "read-only-fixture");
        CallRecord earlier;
        earlier.number = "1212121";
        earlier.receivedAt = QDateTime::currentDateTimeUtc().addSecs(-3600);
        QString error;
        QVERIFY2(file.addCall(earlier, &error), qPrintable(error));
        // Locking may be refused, for example where the file system does not support the immutable
        // flag. The case is then skipped, and cleanup() still undoes what was changed.
        if (!setReadOnly(true))
            QSKIP("this file system cannot be made read-only here");
    }

    // Two numbers are received, so the journal has more than one call it cannot write, and a
    // single warning means that the repeats were held back.
    m_window = start({"5551234"});
    QTRY_VERIFY(searchesEnded(m_window.get()));
    m_window->reception()->receive("345678", {});
    QTRY_VERIFY(searchesEnded(m_window.get()));
    QTRY_VERIFY_WITH_TIMEOUT(!warningsShown().isEmpty(), LongWaitMs);
    // The writes run apart from the searches, so all of them must be over before the warnings are
    // counted; otherwise a second one could come after the check.
    m_window->callJournalControl()->journal()->waitForPendingWrites();
    QTest::qWait(100); // any later failure has reached the window

    QCOMPARE(warningsShown().size(), 1);
    QVERIFY(warningsShown()[0].text.contains("журнал звонков"));
    // The searches and the number on screen are as without a journal.
    QCOMPARE(phoneText(m_window->privatePage()), QString("345678"));
    QCOMPARE(phoneText(m_window->plantsPage()), QString("345678"));
    QCOMPARE(counterCount(m_window->plantsPage()), QString("1"));
    QVERIFY(m_window->privatePage()->searchButton()->isEnabled());
    if (kind == "corrupt") {
        QFile file(journalPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), garbage); // not overwritten
    }
    if (kind == "read-only") {
        // The journal is still read: the window shows the call from before.
        m_window->callJournalControl()->showWindow();
        CallJournalWindow* journal = m_window->callJournalControl()->window();
        // A count of 1 also shows that neither number received in this run got into the locked
        // journal.
        QTRY_VERIFY_WITH_TIMEOUT(shownCalls(journal) == 1, LongWaitMs);
        QCOMPARE(cell(journal, 0, "number"), QString("1212121"));
    }
}

QTEST_MAIN(CallJournalShellTest)
#include "test_call_journal.moc"
