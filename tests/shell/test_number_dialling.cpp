// Dialling from the result grids: the double click, Ctrl+Enter and the menu's call reach a
// stand-in dialer with the current record's phone; nothing at all with the switch off, an
// empty selection or a running search; the boxes for a missing or silent dialer, with the
// window live while it waits. The dialling also on its own: two pages, the dial switch and a
// stand-in dialer, with no main window.
#include "DirectoryPagesFixture.h"
#include "PageSearch.h"
#include "ProgramPaths.h"
#include "ResultGrid.h"
#include "Selection.h"
#include "SettingsPage.h"
#include "ShellWindowFixture.h"
#include "StandInDialer.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>

using namespace ShellWindowFixture;

// Each window test places a StandInDialer on a local socket, starts a main window from written
// options, searches by phone and sets off a dial. It then compares the request lines the dialer
// received and the boxes RecordedBoxes noted. Dialling is asynchronous, so expected results are
// polled for, while expected silence is checked after a short fixed wait. The last two tests build
// NumberDialling directly over the fixture's pages and a plain check box, so they need no options
// file and leave m_window alone.
class NumberDiallingTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // QtTest runs this after every test function and every data row, failed ones too. By then the
    // test's local StandInDialer has been destroyed, so the window outlives the dialer it talked
    // to.
    void cleanup();

    void triggersDialTheCurrentRecord_data();
    void triggersDialTheCurrentRecord();
    void nothingHappens_data();
    void nothingHappens();
    void switchSetsTheMenuItems();
    void missingDialerIsReported();
    void silentDialerTimesOutWhileTheWindowLives();
    void dialersAnswerIsShownWhenSomethingWentWrong_data();
    void dialersAnswerIsShownWhenSomethingWentWrong();
    void diallingOnItsOwn();
    void dialItemsFollowTheSwitchOnItsOwn();

private:
    void startWindow(bool dialEnabled);
    QString dialerPath() const { return QString::fromStdString(ProgramPaths::dialerSocketPath()); }

    QTemporaryDir m_dir;
    // Declared after m_dir so that it is destroyed first: a window left over at the end goes
    // before its temporary directory is removed.
    std::unique_ptr<MainWindow> m_window;
};

void NumberDiallingTest::initTestCase() {
    prepareTestCase(m_dir);
    // Creates the parent directory of the socket path, because on Unix a local server cannot
    // listen in a directory that does not exist.
    QDir().mkpath(QFileInfo(dialerPath()).path());
}

void NumberDiallingTest::cleanup() {
    closeWindow(m_window);
}

// The options are written before the window starts, so the dial switch has its state from the
// outset: false gives the line "Dial Enabled=0". A test that wants another state later has to
// click the box itself.
void NumberDiallingTest::startWindow(bool dialEnabled) {
    writeOptions(m_dir, {QStringLiteral("Dial Enabled=%1").arg(dialEnabled ? 1 : 0)});
    m_window = start();
}

// Each row names a directory, a trigger, the phone digits to search for, the grid row to make
// current and the exact request line. Rows count from 0: searching Private for "12" and taking row
// 1 must send 1234567, which shows that the current record is dialled and not simply the first
// match.
void NumberDiallingTest::triggersDialTheCurrentRecord_data() {
    QTest::addColumn<int>("directory");
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("searched");
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("double click, Private") << 0 << "double-click"
                                           << "555" << 0 << QByteArray("/Dial 5551234\n");
    QTest::newRow("double click, second row") << 0 << "double-click"
                                              << "12" << 1 << QByteArray("/Dial 1234567\n");
    QTest::newRow("Ctrl+Enter, Plants") << 1 << "ctrl-enter"
                                        << "34" << 1 << QByteArray("/Dial 345678\n");
    QTest::newRow("Ctrl+Shift+Enter, Private") << 0 << "ctrl-shift-enter"
                                               << "555" << 0 << QByteArray("/Dial 5551234\n");
    QTest::newRow("menu item, Plants grid") << 1 << "menu"
                                            << "777" << 0 << QByteArray("/Dial 777777\n");
}

void NumberDiallingTest::triggersDialTheCurrentRecord() {
    QFETCH(int, directory);
    QFETCH(QString, trigger);
    QFETCH(QString, searched);
    QFETCH(int, row);
    QFETCH(QByteArray, request);
    StandInDialer dialer(dialerPath(), StandInDialer::Manner::AnswerLine);
    QVERIFY(dialer.isListening());
    startWindow(true);
    DirectoryPage* page = m_window->directoryPage(directory);
    // The same number picks the page and its tab, 0 for Private and 1 for Plants, so the tabs have
    // to stand in directory order. The page must be the visible one for its grid to take the
    // focus.
    m_window->pageControl()->setCurrentIndex(directory);
    searchField(page, QStringLiteral("phone"), searched);
    ResultGrid* grid = page->grid();
    grid->setFocus();
    const int phoneColumn = page->description().resultColumnIndex(QStringLiteral("phone"));
    // The row comes from the test data, but the column is looked up by field name, so the test
    // survives a change in the order of the result columns.
    grid->setCurrentIndex(grid->model()->index(row, phoneColumn));

    if (trigger == "double-click") {
        const QRect cell = grid->visualRect(grid->currentIndex());
        // QAbstractItemView handles a double click on a cell that was not pressed before as a mere
        // press, so a plain click on the same cell comes first.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    } else if (trigger == "ctrl-enter") {
        QTest::keyClick(grid, Qt::Key_Return, Qt::ControlModifier);
    } else if (trigger == "ctrl-shift-enter") {
        // Key_Enter is the keypad's key and Key_Return the main one; between them the two keyboard
        // rows cover both, here with Shift held as well.
        QTest::keyClick(grid, Qt::Key_Enter, Qt::ControlModifier | Qt::ShiftModifier);
    } else {
        // The menu row calls the slot directly and opens no menu, so it relies on the focus given
        // to the grid above.
        m_window->dialling()->dialFromFocusedGrid();
    }
    QTRY_COMPARE(dialer.received().size(), 1);
    QCOMPARE(dialer.received().first(), request);
    // Gives a second request or a late box time to turn up. The double-click row needs this most,
    // since its extra click must not dial too.
    QTest::qWait(50);
    QVERIFY(RecordedBoxes::shownBoxes().isEmpty()); // nothing after a request the dialer took
    QCOMPARE(dialer.received().size(), 1);
    QVERIFY(!page->isSearchBusy()); // Ctrl+Enter in the grid never searches
}

void NumberDiallingTest::nothingHappens_data() {
    QTest::addColumn<QString>("situation");
    QTest::newRow("switch off") << "off";
    QTest::newRow("empty selection") << "empty";
    QTest::newRow("no search yet") << "none";
    QTest::newRow("search running") << "running";
    QTest::newRow("Ctrl+Enter in an edit") << "edit";
}

// Each situation is tried with both a direct dialSelected call and Ctrl+Enter in the grid, except
// "edit", where the key goes to the phone field. That row searches "555" first, so there is a
// record that could be dialled by mistake.
void NumberDiallingTest::nothingHappens() {
    QFETCH(QString, situation);
    StandInDialer dialer(dialerPath(), StandInDialer::Manner::AnswerLine);
    startWindow(situation != "off");
    DirectoryPage* page = m_window->privatePage();
    QSignalSpy searches(page, &DirectoryPage::searchCompleted);
    if (situation == "empty")
        searchField(page, QStringLiteral("phone"), QStringLiteral("000"));
    else if (situation != "none")
        searchField(page, QStringLiteral("phone"), QStringLiteral("555"));
    // Forgets the preparing search, so the final count covers only what happens from here on: 1
    // for the search started on purpose in "running", 0 in every other situation.
    searches.clear();
    if (situation == "running")
        page->startSearch(page->searchButton());

    if (situation == "edit") {
        ConditionEdit* edit = page->conditionTabs()->phoneEdit();
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
    } else {
        page->grid()->setFocus();
        m_window->dialling()->dialSelected(DirectoryId::Private);
        QTest::keyClick(page->grid(), Qt::Key_Return, Qt::ControlModifier);
    }
    // Lets the running search finish first, so that a dial merely postponed until its end would
    // still be caught by the wait that follows.
    QTRY_VERIFY(searchesEnded(m_window.get()));
    QTest::qWait(100);
    QVERIFY(dialer.received().isEmpty());
    QVERIFY(RecordedBoxes::shownBoxes().isEmpty());
    QCOMPARE(searches.count(), situation == "running" ? 1 : 0);
}

void NumberDiallingTest::switchSetsTheMenuItems() {
    startWindow(true);
    // The output menus' "Набрать номер" items follow the switch, from the start on.
    QAction* privateItem = m_window->privatePage()->outputMenu()->addAction("Набрать номер");
    // The items join the menus after the window has started, so the dialling has to find them when
    // the switch changes; a list made at start would miss them. The unnamed print item shows that
    // the rest of the menu is left alone.
    privateItem->setObjectName("N9");
    QAction* plantsItem = m_window->plantsPage()->outputMenu()->addAction("Набрать номер");
    plantsItem->setObjectName("N10");
    QAction* other = m_window->plantsPage()->outputMenu()->addAction("Печать...");
    QCheckBox* box = m_window->settingsPage()->dialEnableBox();
    box->click();
    QVERIFY(!privateItem->isEnabled());
    QVERIFY(!plantsItem->isEnabled());
    QVERIFY(other->isEnabled());
    box->click();
    QVERIFY(privateItem->isEnabled());
    QVERIFY(plantsItem->isEnabled());
}

void NumberDiallingTest::missingDialerIsReported() {
    // Removes any socket file an earlier server left at this path, so the connection attempt finds
    // nothing there.
    QLocalServer::removeServer(dialerPath());
    startWindow(true);
    searchField(m_window->privatePage(), QStringLiteral("phone"), QStringLiteral("555"));
    m_window->dialling()->dialSelected(DirectoryId::Private);
    QTRY_COMPARE(RecordedBoxes::shownBoxes().size(), 1);
    const RecordedBoxes::Shown shown = RecordedBoxes::shownBoxes().first();
    QCOMPARE(shown.kind, MessageBoxes::Kind::Error);
    QCOMPARE(shown.text, QStringLiteral("Dialvane не найден, невозможно набрать номер"));
    QCOMPARE(shown.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void NumberDiallingTest::silentDialerTimesOutWhileTheWindowLives() {
    const QString path = m_dir.filePath(QStringLiteral("silent-dialer"));
    StandInDialer dialer(path, StandInDialer::Manner::NeverAnswer);
    startWindow(true);
    // A separate path and a short limit keep the wait well inside the five seconds for which
    // QTRY_COMPARE polls by default.
    m_window->dialling()->setSocketPath(path, 400);
    searchField(m_window->privatePage(), QStringLiteral("phone"), QStringLiteral("555"));
    int ticks = 0;
    QTimer clock;
    connect(&clock, &QTimer::timeout, this, [&] { ++ticks; });
    clock.start(20);
    m_window->dialling()->dialSelected(DirectoryId::Private);
    QVERIFY(RecordedBoxes::shownBoxes().isEmpty()); // the call returned at once
    QTRY_COMPARE(RecordedBoxes::shownBoxes().size(), 1);
    // Five ticks of 20 ms need about 100 ms of running event loop. The bound is kept low so that a
    // slow machine does not fail the test.
    QVERIFY2(ticks >= 5, "the event loop ran while the dialer was silent");
    QCOMPARE(dialer.received(), QList<QByteArray>{"/Dial 5551234\n"});
    QCOMPARE(RecordedBoxes::shownBoxes().first().text,
             DialerClient::messageFor(DialerClient::Outcome::TimedOut));
}

// The answer's first word decides the result: OK shows nothing, MODEM BUSY a warning, COMMAND an
// error. In the last row the text after "COMMAND " is quoted in the box without its line end, and
// the busy row ends in "\r\n" to show that a carriage return does no harm.
void NumberDiallingTest::dialersAnswerIsShownWhenSomethingWentWrong_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("kind"); // -1: no box
    QTest::addColumn<QString>("text");
    QTest::newRow("dialled") << QByteArray("OK\n") << -1 << QString();
    QTest::newRow("line busy") << QByteArray("MODEM BUSY\r\n") << int(MessageBoxes::Kind::Warning)
                               << "Номер «5551234» занят.";
    QTest::newRow("command failed")
        << QByteArray("COMMAND softphone ended with exit status 2\n")
        << int(MessageBoxes::Kind::Error)
        << "Номер «5551234» не набран: программа набора сообщила об ошибке (softphone ended "
           "with exit status 2).";
}

void NumberDiallingTest::dialersAnswerIsShownWhenSomethingWentWrong() {
    QFETCH(QByteArray, answer);
    QFETCH(int, kind);
    QFETCH(QString, text);
    StandInDialer dialer(dialerPath(), StandInDialer::Manner::AnswerLine, answer);
    QVERIFY(dialer.isListening());
    startWindow(true);
    searchField(m_window->privatePage(), QStringLiteral("phone"), QStringLiteral("555"));
    m_window->dialling()->dialSelected(DirectoryId::Private);
    // Waits for something only if dialSelected marks the dialling as waiting before it returns.
    // Once this passes, the answer has been dealt with and the request can be compared without
    // polling.
    QTRY_VERIFY(!m_window->dialling()->isWaitingForDialer());
    QCOMPARE(dialer.received(), QList<QByteArray>{"/Dial 5551234\n"});
    QTest::qWait(50);
    if (kind < 0) {
        QVERIFY(RecordedBoxes::shownBoxes().isEmpty());
        return;
    }
    QTRY_COMPARE(RecordedBoxes::shownBoxes().size(), 1);
    const RecordedBoxes::Shown shown = RecordedBoxes::shownBoxes().first();
    QCOMPARE(int(shown.kind), kind);
    QCOMPARE(shown.text, text);
    QCOMPARE(shown.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void NumberDiallingTest::diallingOnItsOwn() {
    const QString path = m_dir.filePath(QStringLiteral("dialer-alone"));
    StandInDialer dialer(path, StandInDialer::Manner::AnswerLine);
    QVERIFY(dialer.isListening());
    DirectoryPagesFixture pages;
    QCheckBox dialSwitch;
    dialSwitch.setChecked(true);
    // Declared after the pages and the switch it holds on to, so it is destroyed before them.
    NumberDialling dialling(pages.pages, &dialSwitch, &pages.window);
    dialling.setSocketPath(path);
    pages.window.show();
    pages.window.activateWindow();
    // Keyboard focus takes effect only in an active window, and the focused grid decides what
    // dialFromFocusedGrid dials.
    QVERIFY(QTest::qWaitForWindowActive(&pages.window));
    DirectoryPage* plants = pages.page(DirectoryId::Plants);
    searchField(plants, QStringLiteral("phone"), QStringLiteral("34"));
    searchField(pages.page(DirectoryId::Private), QStringLiteral("phone"), QStringLiteral("555"));

    // No grid has the focus: nothing is dialled.
    dialling.dialFromFocusedGrid();
    // If a request had gone out here after all, the count of exactly one further down would fail
    // as well.
    QVERIFY(!dialling.isWaitingForDialer());
    // The focused grid's current record.
    const int phoneColumn = plants->description().resultColumnIndex(QStringLiteral("phone"));
    plants->grid()->setCurrentIndex(plants->grid()->model()->index(1, phoneColumn));
    pages.window.activateWindow();
    plants->grid()->setFocus();
    QTRY_COMPARE(pages.window.focusWidget(), plants->grid());
    dialling.dialFromFocusedGrid();
    QTRY_COMPARE(dialer.received().size(), 1);
    QCOMPARE(dialer.received().first(), QByteArray("/Dial 345678\n"));
    // Each dial is allowed to end before the next begins, so the second request never meets one
    // still in progress.
    QTRY_VERIFY(!dialling.isWaitingForDialer());
    // A directory's current record: a grid nobody clicked stands on its first.
    dialling.dialSelected(DirectoryId::Private);
    QTRY_COMPARE(dialer.received().size(), 2);
    QCOMPARE(dialer.received().last(), QByteArray("/Dial 5551234\n"));
    QTRY_VERIFY(!dialling.isWaitingForDialer());
    // Switched off: no request at all.
    dialSwitch.setChecked(false);
    dialling.dialSelected(DirectoryId::Private);
    dialling.dialFromFocusedGrid();
    QTest::qWait(100);
    // Both grids still hold results, so only the switch can have stopped these two calls; the
    // count stays at the 2 requests sent before.
    QCOMPARE(dialer.received().size(), 2);
    QVERIFY(RecordedBoxes::shownBoxes().isEmpty());
}

void NumberDiallingTest::dialItemsFollowTheSwitchOnItsOwn() {
    DirectoryPagesFixture pages;
    QCheckBox dialSwitch;
    NumberDialling dialling(pages.pages, &dialSwitch, &pages.window);
    QAction* privateItem =
        pages.page(DirectoryId::Private)->outputMenu()->addAction("Набрать номер");
    privateItem->setObjectName("N9");
    QAction* plantsItem = pages.page(DirectoryId::Plants)->outputMenu()->addAction("Набрать номер");
    plantsItem->setObjectName("N10");
    QAction* other = pages.page(DirectoryId::Plants)->outputMenu()->addAction("Печать...");

    // A new QCheckBox is unchecked and a new QAction enabled, and no toggle has happened yet to
    // bring them into line, so the first update is asked for explicitly. The later changes come
    // through the check box alone.
    dialling.updateDialItems(); // the switch as the settings left it: off
    QVERIFY(!privateItem->isEnabled());
    QVERIFY(!plantsItem->isEnabled());
    dialSwitch.setChecked(true);
    QVERIFY(privateItem->isEnabled());
    QVERIFY(plantsItem->isEnabled());
    dialSwitch.setChecked(false);
    QVERIFY(!privateItem->isEnabled());
    QVERIFY(!plantsItem->isEnabled());
    QVERIFY(other->isEnabled());
}

// Supplies main() with an application object. The moc include after it is needed because a
// Q_OBJECT class defined in a .cpp file has its generated code compiled in the same file.
QTEST_MAIN(NumberDiallingTest)
#include "test_number_dialling.moc"
