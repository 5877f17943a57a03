// Dialling from the result grids: the double click, Ctrl+Enter and the menu's call reach a
// stand-in dialer with the current record's phone; nothing at all with the switch off, an
// empty selection or a running search; the boxes for a missing or silent dialer, with the
// window live while it waits.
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

class DiallingTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void triggersDialTheCurrentRecord_data();
    void triggersDialTheCurrentRecord();
    void nothingHappens_data();
    void nothingHappens();
    void switchSetsTheMenuItems();
    void missingDialerIsReported();
    void silentDialerTimesOutWhileTheWindowLives();

private:
    void startWindow(bool dialEnabled);
    void searchPhone(DirectoryPage* page, const QString& phone);
    QString dialerPath() const { return QString::fromStdString(ProgramPaths::dialerSocketPath()); }

    // Shared by all tests of the class: startWindow rewrites the options here, and the silent
    // dialer's socket is placed here too.
    QTemporaryDir m_dir;
    std::unique_ptr<MainWindow> m_window;
};

void DiallingTest::initTestCase() {
    prepareTestCase(m_dir);
    QDir().mkpath(QFileInfo(dialerPath()).path());
}

void DiallingTest::cleanup() {
    closeWindow(m_window);
}

void DiallingTest::startWindow(bool dialEnabled) {
    // The option must be written before start() builds the window; true gives the line "Dial
    // Enabled=1".
    writeOptions(m_dir, {QStringLiteral("Dial Enabled=%1").arg(dialEnabled ? 1 : 0)});
    m_window = start();
}

void DiallingTest::searchPhone(DirectoryPage* page, const QString& phone) {
    page->conditionTabs()->setFieldText(
        page->description().conditionFieldIndex(QStringLiteral("phone")), phone);
    // The spy is connected before the search starts, so the completion cannot be missed.
    QSignalSpy done(page, &DirectoryPage::searchCompleted);
    page->startSearch(page->searchButton());
    QTRY_COMPARE(done.count(), 1);
}

void DiallingTest::triggersDialTheCurrentRecord_data() {
    QTest::addColumn<int>("directory");
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("searched");
    QTest::addColumn<int>("row");
    // The rows wrap this value in QByteArray because QtTest stores a bare literal as a QString,
    // which would not match the column's type.
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("double click, Private") << 0 << "double-click"
                                           << "555" << 0 << QByteArray("/Dial 5551234\n");
    // Row 1 instead of row 0 shows that the current record is dialled and not simply the first one
    // found.
    QTest::newRow("double click, second row") << 0 << "double-click"
                                              << "12" << 1 << QByteArray("/Dial 1234567\n");
    QTest::newRow("Ctrl+Enter, Plants") << 1 << "ctrl-enter"
                                        << "34" << 1 << QByteArray("/Dial 345678\n");
    QTest::newRow("Ctrl+Shift+Enter, Private") << 0 << "ctrl-shift-enter"
                                               << "555" << 0 << QByteArray("/Dial 5551234\n");
    QTest::newRow("menu item, Plants grid") << 1 << "menu"
                                            << "777" << 0 << QByteArray("/Dial 777777\n");
}

void DiallingTest::triggersDialTheCurrentRecord() {
    QFETCH(int, directory);
    QFETCH(QString, trigger);
    QFETCH(QString, searched);
    QFETCH(int, row);
    QFETCH(QByteArray, request);
    StandInDialer dialer(dialerPath(), StandInDialer::Manner::AnswerLine);
    QVERIFY(dialer.isListening());
    startWindow(true);
    DirectoryPage* page = m_window->directoryPage(directory);
    // The directory's page must be in front before its grid can take the focus and have a visible
    // cell to click.
    m_window->pageControl()->setCurrentIndex(directory);
    searchPhone(page, searched);
    ResultGrid* grid = page->grid();
    grid->setFocus();
    const int phoneColumn = page->description().resultColumnIndex(QStringLiteral("phone"));
    grid->setCurrentIndex(grid->model()->index(row, phoneColumn));

    if (trigger == "double-click") {
        const QRect cell = grid->visualRect(grid->currentIndex());
        // An item view accepts a double click only on the cell that was pressed last, so a plain
        // click goes first. Both go to the viewport, which is where the view receives mouse
        // events.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    } else if (trigger == "ctrl-enter") {
        QTest::keyClick(grid, Qt::Key_Return, Qt::ControlModifier);
    } else if (trigger == "ctrl-shift-enter") {
        // Key_Enter is the keypad key and Key_Return the main one, so the two keyboard branches
        // cover both.
        QTest::keyClick(grid, Qt::Key_Enter, Qt::ControlModifier | Qt::ShiftModifier);
    } else {
        // This route takes no directory: it depends on the focus given to the grid above.
        m_window->dialling()->dialFromFocusedGrid();
    }
    QTRY_COMPARE(dialer.received().size(), 1);
    QCOMPARE(dialer.received().first(), request);
    // A repeated request or a late box would need the event loop to appear, so it gets 50 ms
    // before the counts are checked again.
    QTest::qWait(50);
    QVERIFY(RecordedBoxes::shownBoxes().isEmpty()); // nothing after a request the dialer took
    QCOMPARE(dialer.received().size(), 1);
    QVERIFY(!page->isSearchBusy()); // Ctrl+Enter in the grid never searches
}

void DiallingTest::nothingHappens_data() {
    QTest::addColumn<QString>("situation");
    QTest::newRow("switch off") << "off";
    QTest::newRow("empty selection") << "empty";
    QTest::newRow("no search yet") << "none";
    QTest::newRow("search running") << "running";
    QTest::newRow("Ctrl+Enter in an edit") << "edit";
}

void DiallingTest::nothingHappens() {
    QFETCH(QString, situation);
    StandInDialer dialer(dialerPath(), StandInDialer::Manner::AnswerLine);
    // Dialling stays enabled in the other situations, so there the silence must come from the
    // situation itself and not from the switch.
    startWindow(situation != "off");
    DirectoryPage* page = m_window->privatePage();
    QSignalSpy searches(page, &DirectoryPage::searchCompleted);
    if (situation == "empty")
        searchPhone(page, QStringLiteral("000"));
    else if (situation != "none")
        searchPhone(page, QStringLiteral("555"));
    // Drops the completion of the preparing search. What is counted from here on is 1 for
    // "running", whose second search starts below, and 0 for the rest.
    searches.clear();
    if (situation == "running")
        page->startSearch(page->searchButton());

    if (situation == "edit") {
        ConditionEdit* edit = page->conditionTabs()->phoneEdit();
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
    } else {
        page->grid()->setFocus();
        // Both routes are tried without waiting in between, so that in the "running" case the
        // search has not been given time to finish.
        m_window->dialling()->dialSelected(DirectoryId::Private);
        QTest::keyClick(page->grid(), Qt::Key_Return, Qt::ControlModifier);
    }
    // The search has to end first: a call merely postponed until its completion would then show up
    // in the following 100 ms.
    QTRY_VERIFY(searchesEnded(m_window.get()));
    QTest::qWait(100);
    QVERIFY(dialer.received().isEmpty());
    QVERIFY(RecordedBoxes::shownBoxes().isEmpty());
    QCOMPARE(searches.count(), situation == "running" ? 1 : 0);
}

void DiallingTest::switchSetsTheMenuItems() {
    startWindow(true);
    // The output menus' "Набрать номер" items follow the switch, from the start on.
    QAction* privateItem = m_window->privatePage()->outputMenu()->addAction("Набрать номер");
    privateItem->setObjectName("N9");
    QAction* plantsItem = m_window->plantsPage()->outputMenu()->addAction("Набрать номер");
    plantsItem->setObjectName("N10");
    // This action gets no object name and must keep its state when the other two are switched.
    QAction* other = m_window->plantsPage()->outputMenu()->addAction("Печать...");
    QCheckBox* box = m_window->settingsPage()->dialEnableBox();
    // The window was started with dialling on, so the first click turns it off and the second
    // turns it on again.
    box->click();
    QVERIFY(!privateItem->isEnabled());
    QVERIFY(!plantsItem->isEnabled());
    QVERIFY(other->isEnabled());
    box->click();
    QVERIFY(privateItem->isEnabled());
    QVERIFY(plantsItem->isEnabled());
}

void DiallingTest::missingDialerIsReported() {
    // Removes a socket file that an earlier listener may have left, so that nothing can be reached
    // at this path.
    QLocalServer::removeServer(dialerPath());
    startWindow(true);
    searchPhone(m_window->privatePage(), QStringLiteral("555"));
    m_window->dialling()->dialSelected(DirectoryId::Private);
    QTRY_COMPARE(RecordedBoxes::shownBoxes().size(), 1);
    const RecordedBoxes::Shown shown = RecordedBoxes::shownBoxes().first();
    QCOMPARE(shown.kind, MessageBoxes::Kind::Error);
    QCOMPARE(shown.text, QStringLiteral("Dialvane не найден, невозможно набрать номер"));
    QCOMPARE(shown.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void DiallingTest::silentDialerTimesOutWhileTheWindowLives() {
    const QString path = m_dir.filePath(QStringLiteral("silent-dialer"));
    StandInDialer dialer(path, StandInDialer::Manner::NeverAnswer);
    startWindow(true);
    m_window->dialling()->setSocketPath(path, 400);
    searchPhone(m_window->privatePage(), QStringLiteral("555"));
    int ticks = 0;
    QTimer clock;
    // Counts turns of the event loop. If dialSelected blocked this thread until the timeout, the
    // clock could not tick meanwhile and the box would already be there when the call returned.
    connect(&clock, &QTimer::timeout, this, [&] { ++ticks; });
    clock.start(20);
    m_window->dialling()->dialSelected(DirectoryId::Private);
    QVERIFY(RecordedBoxes::shownBoxes().isEmpty()); // the call returned at once
    QTRY_COMPARE(RecordedBoxes::shownBoxes().size(), 1);
    // Five ticks of 20 ms are about 100 ms, well within the 400 given to setSocketPath, which
    // leaves room for a slow machine.
    QVERIFY2(ticks >= 5, "the event loop ran while the dialer was silent");
    QCOMPARE(dialer.received(), QList<QByteArray>{"/Dial 5551234\n"});
    QCOMPARE(RecordedBoxes::shownBoxes().first().text,
             DialerClient::messageFor(DialerClient::Outcome::TimedOut));
}

// Generates main() with an application object. The .moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(DiallingTest)
#include "test_dialling.moc"
