// Caller numbers reaching the main window: which directories search them, the match type
// chosen by "_", the number used whole, the slots and page left as they were, a number
// meeting a running search, the command-line number at the first showing, and the pop-up.
// The reception also on its own: two pages, the option boxes and a journal of its own.
#include "CallJournal.h"
#include "CallRecorder.h"
#include "DirectoryPagesFixture.h"
#include "JournalCalls.h"
#include "SettingsPage.h"
#include "ShellWindowFixture.h"

#include <QCheckBox>
#include <QTabBar>
#include <QTabWidget>

using namespace ShellWindowFixture;

namespace {

constexpr int BeginsWith = 0;
constexpr int Exactly = 4;

// The reception with no main window around it: both pages over the fixture directory, the
// three option boxes, a real journal and its recorder, and a count of the pop-ups asked for.
struct ReceptionAlone {
    ReceptionAlone(const QString& journalPath, bool searchPrivate, bool searchPlants, bool popUp)
        : journal(journalPath)
        , recorder(&journal, pages.pages)
        , reception(pages.pages, {&privateBox, &plantsBox, &popUpBox}, &recorder,
                    [this] { ++popUps; }) {
        privateBox.setChecked(searchPrivate);
        plantsBox.setChecked(searchPlants);
        popUpBox.setChecked(popUp);
    }

    DirectoryPagesFixture pages;
    QCheckBox privateBox;
    QCheckBox plantsBox;
    QCheckBox popUpBox;
    CallJournal journal;
    CallRecorder recorder;
    CallerNumberReception reception;
    int popUps = 0;
};

// "Private=1": a directory's search of the call and the rows it found.
QStringList searchesOf(const CallRecord& call) {
    QStringList searches;
    for (const DirectorySearchRecord& search : call.searches)
        searches << search.directory + '=' + QString::number(search.rows);
    return searches;
}

} // namespace

class CallerNumberReceptionTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void chosenDirectoriesSearch_data();
    void chosenDirectoriesSearch();
    void otherConditionsOfTheSlotStillApply();
    void percentOfACallerIsText();
    void numberMeetingARunningSearchWaitsForIt();
    void commandLineNumberIsSearchedAtFirstShowing_data();
    void commandLineNumberIsSearchedAtFirstShowing();
    void popUpRestoresAMinimisedWindow_data();
    void popUpRestoresAMinimisedWindow();
    void faultsWhileTheFaultBoxIsOpenAreCountedInIt();
    void receptionOnItsOwn_data();
    void receptionOnItsOwn();
    void newestNumberWaitsOnItsOwn();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<MainWindow> m_window;
};

void CallerNumberReceptionTest::initTestCase() {
    prepareTestCase(m_dir);
}

void CallerNumberReceptionTest::cleanup() {
    closeWindow(m_window);
}

void CallerNumberReceptionTest::chosenDirectoriesSearch_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("privatePhone"); // shown afterwards
    QTest::addColumn<int>("privateType");
    QTest::addColumn<int>("privateSearches");
    QTest::addColumn<QString>("plantsPhone");
    QTest::addColumn<int>("plantsType");
    QTest::addColumn<int>("plantsSearches");

    const QStringList both{"Search Private Table=1", "Search Plants Table=1"};
    QTest::newRow("seven digits, both") << both << "5551234"
                                        << "5551234" << Exactly << 1 << "5551234" << Exactly << 1;
    QTest::newRow("unknown digit") << both << "555_234"
                                   << "555_234" << BeginsWith << 1 << "555_234" << BeginsWith << 1;
    // Longer than the edits let an operator type, and kept whole all the same.
    QTest::newRow("ten characters") << both << "5551234567"
                                    << "5551234567" << Exactly << 1 << "5551234567" << Exactly << 1;
    QTest::newRow("plants only") << QStringList{"Search Plants Table=1"} << "345678"
                                 << "" << BeginsWith << 0 << "345678" << Exactly << 1;
    // The Plants change mirrors to Private, and the Plants start starts Private first.
    QTest::newRow("plants only, synchronous")
        << QStringList{"Search Plants Table=1", "Synch Search=1"} << "345678"
        << "345678" << Exactly << 1 << "345678" << Exactly << 1;
    QTest::newRow("neither") << QStringList{} << "5551234"
                             << "" << BeginsWith << 0 << "" << BeginsWith << 0;
    // A number the starter could not read arrives empty: nothing to search with.
    QTest::newRow("empty number") << both << ""
                                  << "" << Exactly << 0 << "" << Exactly << 0;
}

void CallerNumberReceptionTest::chosenDirectoriesSearch() {
    QFETCH(QStringList, options);
    QFETCH(QString, number);
    writeOptions(m_dir, options);
    m_window = start();
    DirectoryPage* privatePage = m_window->privatePage();
    DirectoryPage* plantsPage = m_window->plantsPage();
    QSignalSpy privateDone(privatePage, &DirectoryPage::searchCompleted);
    QSignalSpy plantsDone(plantsPage, &DirectoryPage::searchCompleted);

    m_window->reception()->search(number);
    QTRY_VERIFY(searchesEnded(m_window.get()));
    QTest::qWait(50); // a search that should not run has had its chance

    QTEST(phoneText(privatePage), "privatePhone");
    QTEST(phoneMatchType(privatePage), "privateType");
    QTEST(int(privateDone.count()), "privateSearches");
    QTEST(phoneText(plantsPage), "plantsPhone");
    QTEST(phoneMatchType(plantsPage), "plantsType");
    QTEST(int(plantsDone.count()), "plantsSearches");
    QCOMPARE(slotText(privatePage, 0, "phone"), phoneText(privatePage)); // stored in the slot
    QCOMPARE(m_window->pageControl()->currentIndex(), 0);
    QVERIFY(RecordedBoxes::shownBoxes().isEmpty());
    if (number == QLatin1String("5551234") && privateDone.count() > 0)
        QCOMPARE(counterCount(privatePage), QStringLiteral("1"));
}

// "_" stands for a digit not told; a "%" that the line sent is a character, on the page the
// number went to and on the page the synchronous search copied it to. Typed again by the
// operator, the same text is a pattern once more.
void CallerNumberReceptionTest::percentOfACallerIsText() {
    writeOptions(m_dir, {"Search Private Table=1", "Synch Search=1"});
    m_window = start();
    DirectoryPage* privatePage = m_window->privatePage();
    DirectoryPage* plantsPage = m_window->plantsPage();
    m_window->reception()->search(QStringLiteral("12_%"));
    QTRY_VERIFY(searchesEnded(m_window.get()));
    QCOMPARE(phoneMatchType(privatePage), BeginsWith);
    QCOMPARE(phoneText(plantsPage), QStringLiteral("12_%"));
    QCOMPARE(counterCount(privatePage), QStringLiteral("0"));
    QCOMPARE(counterCount(plantsPage), QStringLiteral("0"));

    ConditionEdit* edit = privatePage->conditionTabs()->phoneEdit();
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("12_%"));
    privatePage->startSearch(privatePage->searchButton());
    QTRY_VERIFY(searchesEnded(m_window.get()));
    QCOMPARE(counterCount(privatePage), QStringLiteral("2"));
    QCOMPARE(counterCount(plantsPage), QStringLiteral("2"));
}

void CallerNumberReceptionTest::otherConditionsOfTheSlotStillApply() {
    writeOptions(m_dir, {"Search Private Table=1"});
    m_window = start();
    DirectoryPage* page = m_window->privatePage();
    ConditionTabs* tabs = page->conditionTabs();
    tabs->tabBar()->setCurrentIndex(2);
    ShellTestEnvironment::typeText(tabs->editByName("street"), QStringLiteral("ЛЕНИНА"));
    m_window->pageControl()->setCurrentIndex(2); // the operator is on the settings page

    m_window->reception()->search(QStringLiteral("5551234")); // lives in another street
    QTRY_VERIFY(searchesEnded(m_window.get()));
    QCOMPARE(counterCount(page), QStringLiteral("0"));
    m_window->reception()->search(QStringLiteral("1234567")); // lives in ЛЕНИНА
    QTRY_VERIFY(searchesEnded(m_window.get()));
    QTRY_COMPARE(counterCount(page), QStringLiteral("1"));

    QCOMPARE(m_window->pageControl()->currentIndex(), 2);
    QCOMPARE(tabs->currentSlot(), 2);
    QCOMPARE(slotText(page, 2, "phone"), QStringLiteral("1234567"));
    QCOMPARE(slotText(page, 2, "street"), QStringLiteral("ЛЕНИНА"));
    for (int slot : {0, 1, 3})
        QVERIFY(!tabs->conditionSlots()[slot].active);
}

void CallerNumberReceptionTest::numberMeetingARunningSearchWaitsForIt() {
    writeOptions(m_dir, {"Search Private Table=1"});
    m_window = start();
    DirectoryPage* page = m_window->privatePage();
    QStringList searched; // the phone of the slot at each completion
    connect(page, &DirectoryPage::searchCompleted, this,
            [&] { searched << slotText(page, 0, "phone") + '=' + counterCount(page); });

    m_window->reception()->search(QStringLiteral("1234567"));
    QVERIFY(page->isSearchBusy());
    // Two more come before the first search has ended: the newest waits, the other is gone.
    m_window->reception()->search(QStringLiteral("1212121"));
    m_window->reception()->search(QStringLiteral("5551234"));
    QCOMPARE(m_window->reception()->pendingNumber(DirectoryId::Private), QStringLiteral("5551234"));
    QCOMPARE(slotText(page, 0, "phone"), QStringLiteral("1234567")); // untouched meanwhile

    QTRY_COMPARE(searched.size(), 2);
    QTRY_VERIFY(searchesEnded(m_window.get()));
    QTest::qWait(50);
    QCOMPARE(searched, (QStringList{"1234567=1", "5551234=1"}));
    QVERIFY(!m_window->reception()->pendingNumber(DirectoryId::Private));
}

void CallerNumberReceptionTest::commandLineNumberIsSearchedAtFirstShowing_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("count");
    QTest::newRow("bare") << QStringList{"1234567"} << "1234567"
                          << "1";
    QTest::newRow("after --") << QStringList{"--show-mode=0", "--", "5551234"} << "5551234"
                              << "1";
    // What looks like an option after "--" is a number like any other.
    QTest::newRow("option-like") << QStringList{"--", "--settings=/etc/passwd"}
                                 << "--settings=/etc/passwd"
                                 << "0";
}

void CallerNumberReceptionTest::commandLineNumberIsSearchedAtFirstShowing() {
    QFETCH(QStringList, arguments);
    writeOptions(m_dir, {"Search Private Table=1"});
    m_window = std::make_unique<MainWindow>(ShellStartOptions::parse(arguments));
    QSignalSpy done(m_window->privatePage(), &DirectoryPage::searchCompleted);
    QVERIFY(!m_window->privatePage()->isSearchBusy()); // nothing before the first showing
    m_window->show();
    QTRY_COMPARE(done.count(), 1);
    QTEST(phoneText(m_window->privatePage()), "phone");
    QTEST(counterCount(m_window->privatePage()), "count");
    QCOMPARE(m_window->settingsFile(), m_dir.filePath(QStringLiteral("Quorvex.ini")));
}

void CallerNumberReceptionTest::popUpRestoresAMinimisedWindow_data() {
    QTest::addColumn<bool>("popUp");
    QTest::newRow("pop-up on") << true;
    QTest::newRow("pop-up off") << false;
}

void CallerNumberReceptionTest::popUpRestoresAMinimisedWindow() {
    QFETCH(bool, popUp);
    writeOptions(m_dir, {"Search Private Table=1",
                         QStringLiteral("Popup On Number Ident=%1").arg(popUp ? 1 : 0)});
    m_window = start();
    m_window->showMinimized();
    QTRY_VERIFY(m_window->isMinimized());
    QSignalSpy done(m_window->privatePage(), &DirectoryPage::searchCompleted);
    m_window->reception()->search(QStringLiteral("5551234"));
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(m_window->isMinimized(), !popUp);
}

void CallerNumberReceptionTest::faultsWhileTheFaultBoxIsOpenAreCountedInIt() {
    // A database that fails every search, and numbers that keep coming while the operator
    // has not yet read the first fault box.
    writeOptions(m_dir, {"Search Private Table=1", "Search Plants Table=1"});
    const QString junk = m_dir.filePath(QStringLiteral("junk.db"));
    {
        QFile file(junk);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("not a database\n").repeated(200));
    }
    m_window = start({QStringLiteral("--database=") + junk});
    constexpr int MoreNumbers = 60;
    int opened = 0;
    RecordedBoxes::setWhileOpen([&](const RecordedBoxes::Shown& box) {
        QVERIFY2(++opened <= 2, qPrintable(box.text)); // one box per directory at the most
        if (opened == 1) {
            // The other directory's box opens while this one is open.
            QTRY_VERIFY_WITH_TIMEOUT(opened == 2, 20000);
            return;
        }
        // Both boxes are open now.
        for (int number = 0; number < MoreNumbers; ++number) {
            m_window->reception()->search(QStringLiteral("55512%1").arg(number));
            QTRY_VERIFY_WITH_TIMEOUT(searchesEnded(m_window.get()), 20000);
        }
    });
    m_window->reception()->search(QStringLiteral("5551234"));
    QTRY_VERIFY_WITH_TIMEOUT(searchesEnded(m_window.get()) && opened == 2, 20000);
    RecordedBoxes::setWhileOpen({});
    QCOMPARE(RecordedBoxes::shownBoxes().size(), 2);
    // Each directory's open box says how many more faults came while it was open.
    const QStringList amended = RecordedBoxes::amendedTexts();
    QCOMPARE(amended.size(), 2 * MoreNumbers);
    for (const QString& lead : {QStringLiteral("домашних"), QStringLiteral("предприятий")}) {
        QStringList ofDirectory;
        for (const QString& text : amended)
            if (text.contains(lead))
                ofDirectory << text;
        QCOMPARE(ofDirectory.size(), MoreNumbers);
        QVERIFY2(ofDirectory.last().endsWith(
                     QStringLiteral("пока открыто это окно: %1").arg(MoreNumbers)),
                 qPrintable(ofDirectory.last()));
    }
    // Once the boxes are closed, the next fault opens a box again.
    m_window->reception()->search(QStringLiteral("5550000"));
    QTRY_VERIFY_WITH_TIMEOUT(searchesEnded(m_window.get()), 20000);
    QCOMPARE(RecordedBoxes::shownBoxes().size(), 4);
}

void CallerNumberReceptionTest::receptionOnItsOwn_data() {
    QTest::addColumn<bool>("searchPrivate");
    QTest::addColumn<bool>("searchPlants");
    QTest::addColumn<bool>("popUp");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("privatePhone");
    QTest::addColumn<QString>("plantsPhone");
    QTest::addColumn<int>("popUps");            // one for each directory the number went to
    QTest::addColumn<QStringList>("journaled"); // the call's searches, as they ended

    QTest::newRow("both, pop-up") << true << true << true << "5551234"
                                  << "5551234"
                                  << "5551234" << 2 << QStringList{"Private=1", "Plants=0"};
    QTest::newRow("plants only") << false << true << false << "345678"
                                 << ""
                                 << "345678" << 0 << QStringList{"Plants=1"};
    QTest::newRow("private only, pop-up") << true << false << true << "1234567"
                                          << "1234567"
                                          << "" << 1 << QStringList{"Private=1"};
    QTest::newRow("neither, pop-up") << false << false << true << "5551234"
                                     << ""
                                     << "" << 0 << QStringList{};
}

void CallerNumberReceptionTest::receptionOnItsOwn() {
    QFETCH(bool, searchPrivate);
    QFETCH(bool, searchPlants);
    QFETCH(bool, popUp);
    QFETCH(QString, number);
    ReceptionAlone alone(m_dir.filePath(QStringLiteral("alone-%1.db").arg(QTest::currentDataTag())),
                         searchPrivate, searchPlants, popUp);
    QSignalSpy privateDone(alone.pages.page(DirectoryId::Private), &DirectoryPage::searchCompleted);
    QSignalSpy plantsDone(alone.pages.page(DirectoryId::Plants), &DirectoryPage::searchCompleted);

    alone.reception.receive(number, {CallSource::Kind::Handoff, QStringLiteral("ttyS0")});
    QTRY_VERIFY(alone.pages.searchesEnded());

    QTEST(phoneText(alone.pages.page(DirectoryId::Private)), "privatePhone");
    QTEST(phoneText(alone.pages.page(DirectoryId::Plants)), "plantsPhone");
    QCOMPARE(int(privateDone.count()), int(searchPrivate));
    QCOMPARE(int(plantsDone.count()), int(searchPlants));
    QTEST(alone.popUps, "popUps");
    QList<CallRecord> calls;
    QTRY_VERIFY_WITH_TIMEOUT((calls = journalCalls(&alone.journal)).size() == 1 &&
                                 std::none_of(calls[0].searches.cbegin(), calls[0].searches.cend(),
                                              [](const DirectorySearchRecord& search) {
                                                  return search.state ==
                                                         DirectorySearchRecord::State::Searching;
                                              }),
                             60000);
    QCOMPARE(calls[0].number, number);
    QCOMPARE(calls[0].source.line, QStringLiteral("ttyS0"));
    QTEST(searchesOf(calls[0]), "journaled");
}

void CallerNumberReceptionTest::newestNumberWaitsOnItsOwn() {
    ReceptionAlone alone(m_dir.filePath(QStringLiteral("alone-waiting.db")), true, false, false);
    DirectoryPage* page = alone.pages.page(DirectoryId::Private);
    QStringList searched;
    connect(page, &DirectoryPage::searchCompleted, this,
            [&] { searched << slotText(page, 0, "phone") + '=' + counterCount(page); });

    alone.reception.receive(QStringLiteral("1234567"), {});
    QVERIFY(page->isSearchBusy());
    alone.reception.receive(QStringLiteral("1212121"), {});
    alone.reception.receive(QStringLiteral("5551234"), {});
    QCOMPARE(alone.reception.pendingNumber(DirectoryId::Private), QStringLiteral("5551234"));
    QVERIFY(!alone.reception.pendingNumber(DirectoryId::Plants));

    QTRY_COMPARE(searched.size(), 2);
    QTRY_VERIFY(alone.pages.searchesEnded());
    QCOMPARE(searched, (QStringList{"1234567=1", "5551234=1"}));
    QVERIFY(!alone.reception.pendingNumber(DirectoryId::Private));
    // The number overtaken while it waited is journaled as not searched.
    QList<CallRecord> calls;
    QTRY_VERIFY_WITH_TIMEOUT((calls = journalCalls(&alone.journal)).size() == 3 &&
                                 calls[0].searches[0].state !=
                                     DirectorySearchRecord::State::Searching,
                             60000);
    QCOMPARE(calls[1].number, QStringLiteral("1212121"));
    QCOMPARE(calls[1].searches[0].state, DirectorySearchRecord::State::Skipped);
    QCOMPARE(calls[0].searches[0].state, DirectorySearchRecord::State::Found);
}

QTEST_MAIN(CallerNumberReceptionTest)
#include "test_caller_number_reception.moc"
