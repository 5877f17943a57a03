// Caller numbers reaching the main window: which directories search them, the match type
// chosen by "_", the number used whole, the slots and page left as they were, a number
// meeting a running search, the command-line number at the first showing, and the pop-up.
#include "SettingsPage.h"
#include "ShellWindowFixture.h"

#include <QCheckBox>
#include <QTabBar>
#include <QTabWidget>

using namespace ShellWindowFixture;

namespace {

constexpr int BeginsWith = 0;
constexpr int Exactly = 4;

} // namespace

class CallerNumberReceptionTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void chosenDirectoriesSearch_data();
    void chosenDirectoriesSearch();
    void otherConditionsOfTheSlotStillApply();
    void numberMeetingARunningSearchWaitsForIt();
    void commandLineNumberIsSearchedAtFirstShowing_data();
    void commandLineNumberIsSearchedAtFirstShowing();
    void popUpRestoresAMinimisedWindow_data();
    void popUpRestoresAMinimisedWindow();
    void faultsWhileTheFaultBoxIsOpenAreCountedInIt();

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

QTEST_MAIN(CallerNumberReceptionTest)
#include "test_caller_number_reception.moc"
