// The synchronous search: the shared conditions copied between the pages in both
// directions, what is never copied, the three ways to switch the mode, the joint start, and
// the mode restored at the first showing.
#include "ShellWindowFixture.h"
#include "SynchronousSearch.h"

#include <QCheckBox>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>

using namespace ShellWindowFixture;
using ShellTestEnvironment::typeText;

// Drives the two directory pages of one window with keys, clicks and direct calls, then looks at
// the opposite page for what was or was not carried over. Each test, and each data row, gets a new
// window from init() with the mode off, so a test has to switch it on itself or write the option
// and start again. Results are mostly checked twice: in the visible controls and in the condition
// slots behind them. Directory 0 is Private and 1 is Plants.
class SynchronousSearchTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void typedSharedFieldIsCopied_data();
    void typedSharedFieldIsCopied();
    void otherFieldsAreNeverCopied_data();
    void otherFieldsAreNeverCopied();
    void matchTypesAreCopied();
    void pickedTabMovesTheOtherPage();
    void switchingOnCopiesFromTheSwitchingSide_data();
    void switchingOnCopiesFromTheSwitchingSide();
    void switchedOffNothingIsCopied();
    void startSearchesBothDirectories();
    void runningOtherSearchIsLeftAlone();
    void modeIsRestoredAtFirstShowingAndSaved();

private:
    // The same field name gives a different control on each page, so the page argument decides
    // which side of a copy is looked at.
    ConditionEdit* edit(DirectoryPage* page, const QString& field) const {
        return page->conditionTabs()->editByName(field);
    }
    // Keys go where the operator's keys go: to the control that has the focus.
    QWidget* focused() const {
        // Falls back to the window when nothing has the focus, so that keyClick gets a widget to
        // send to.
        return QApplication::focusWidget() ? QApplication::focusWidget() : m_window.get();
    }
    QCheckBox* privateBox() const { return m_window->privatePage()->syncCheckBox(); }
    QCheckBox* plantsBox() const { return m_window->plantsPage()->syncCheckBox(); }

    QTemporaryDir m_dir;
    std::unique_ptr<MainWindow> m_window;
};

void SynchronousSearchTest::initTestCase() {
    prepareTestCase(m_dir);
}

void SynchronousSearchTest::init() {
    // Written before start(), because the window takes its mode from these options. Without this,
    // a mode saved by the previous test's window would carry over into the next test.
    writeOptions(m_dir, {});
    m_window = start();
}

void SynchronousSearchTest::cleanup() {
    closeWindow(m_window);
}

void SynchronousSearchTest::typedSharedFieldIsCopied_data() {
    QTest::addColumn<int>("from"); // the directory typed in
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::newRow("private phone") << 0 << "phone"
                                   << "12";
    QTest::newRow("private street") << 0 << "street"
                                    << "ЛЕН";
    QTest::newRow("private building") << 0 << "bldg"
                                      << "12А";
    QTest::newRow("plants phone") << 1 << "phone"
                                  << "34";
    QTest::newRow("plants street") << 1 << "street"
                                   << "ЖУК";
    QTest::newRow("plants building") << 1 << "bldg"
                                     << "3/1";
    // Seven digits fill the Private phone; the Plants limit of six holds for typing only.
    QTest::newRow("seven digits") << 0 << "phone"
                                  << "1234567";
}

void SynchronousSearchTest::typedSharedFieldIsCopied() {
    QFETCH(int, from);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    // Both pages are still empty here, so the copy made by switching on brings no text. Whatever
    // the target shows later comes from the typing.
    privateBox()->click();
    QVERIFY(plantsBox()->isChecked());
    DirectoryPage* source = m_window->directoryPage(from);
    // Gives the opposite directory: from 0 yields page 1, from 1 yields page 0. The row "plants
    // building" thus types 3/1 on Plants and expects it on Private.
    DirectoryPage* target = m_window->directoryPage(1 - from);
    edit(source, field)->setFocus();
    typeText(edit(source, field), typed);

    QCOMPARE(edit(target, field)->text(), typed);
    QCOMPARE(slotText(target, 0, field), typed);
    // A copied text has to make the slot an active condition too, not merely appear in the
    // control.
    QVERIFY(target->conditionTabs()->conditionSlots()[0].active);
    QCOMPARE(target->conditionTabs()->tabBar()->tabText(0), QStringLiteral("УСЛОВИЕ 1"));
}

void SynchronousSearchTest::otherFieldsAreNeverCopied_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("field");
    QTest::newRow("private fio") << 0 << "fio";
    QTest::newRow("private apartment") << 0 << "aprt";
    QTest::newRow("plants organisation") << 1 << "plant";
    QTest::newRow("plants subdivision") << 1 << "sub_name";
}

void SynchronousSearchTest::otherFieldsAreNeverCopied() {
    QFETCH(int, from);
    QFETCH(QString, field);
    privateBox()->click();
    DirectoryPage* source = m_window->directoryPage(from);
    DirectoryPage* target = m_window->directoryPage(1 - from);
    QVERIFY(edit(source, field));
    typeText(edit(source, field), QStringLiteral("12"));
    // Shows that the typing reached the source slot. Otherwise the empty target below could simply
    // mean that nothing was typed.
    QCOMPARE(slotText(source, 0, field), QStringLiteral("12"));
    // Goes through all condition fields of the target, not just one of the same name, so a text
    // copied into a wrong field is found as well.
    for (const ConditionEdit* each : target->findChildren<ConditionEdit*>())
        QVERIFY2(each->text().isEmpty(), qPrintable(each->objectName()));
    QVERIFY(!target->conditionTabs()->conditionSlots()[0].active);
}

void SynchronousSearchTest::matchTypesAreCopied() {
    privateBox()->click();
    auto box = [this](const char* name) { return m_window->findChild<QComboBox*>(name); };
    // One shared box is changed on each side, phone on Private and street on Plants, so both
    // directions are covered with different values, 2 and 3.
    box("PhoneCBox")->setCurrentIndex(2);
    QCOMPARE(box("PhoneCBox2")->currentIndex(), 2);
    box("StreetCBox2")->setCurrentIndex(3);
    QCOMPARE(box("StreetCBox")->currentIndex(), 3);
    // The boxes of fields only one directory has are never copied.
    box("SurnameCBox")->setCurrentIndex(1);
    // The values 1 and 4 differ on purpose: if either box were copied into the other, the checks
    // below would read the wrong number. SubCBox is never touched and has to stay at 0.
    box("NameCBox")->setCurrentIndex(4);
    QCOMPARE(box("SubCBox")->currentIndex(), 0);
    QCOMPARE(box("NameCBox")->currentIndex(), 4);
    QCOMPARE(box("SurnameCBox")->currentIndex(), 1);
    // Stored in the slots, which the settings file keeps.
    ConditionTabs* plants = m_window->plantsPage()->conditionTabs();
    ConditionTabs* privateTabs = m_window->privatePage()->conditionTabs();
    const DirectoryDescription& plantsDirectory = m_window->plantsPage()->description();
    const DirectoryDescription& privateDirectory = m_window->privatePage()->description();
    // Field positions are looked up in each directory's own description, since an index from one
    // directory need not mean the same field in the other.
    QCOMPARE(plants->matchType(0, plantsDirectory.conditionFieldIndex("phone")), 2);
    QCOMPARE(privateTabs->matchType(0, privateDirectory.conditionFieldIndex("street")), 3);
    QCOMPARE(privateTabs->matchType(0, privateDirectory.conditionFieldIndex("fio")), 1);
    QCOMPARE(plants->matchType(0, plantsDirectory.conditionFieldIndex("plant")), 4);
    QCOMPARE(plants->matchType(0, plantsDirectory.conditionFieldIndex("sub_name")), 0);
}

void SynchronousSearchTest::pickedTabMovesTheOtherPage() {
    DirectoryPage* privatePage = m_window->privatePage();
    DirectoryPage* plantsPage = m_window->plantsPage();
    // Before the mode is on: Plants slot 3 has a phone, street and building; Private slot 3
    // has a name of its own.
    plantsPage->conditionTabs()->tabBar()->setCurrentIndex(2);
    typeText(edit(plantsPage, "phone"), QStringLiteral("34"));
    typeText(edit(plantsPage, "street"), QStringLiteral("ЖУК"));
    typeText(edit(plantsPage, "bldg"), QStringLiteral("5"));
    // Both pages go back to slot 0 before the mode is switched on. The switching copy then
    // concerns empty slots, and the two third slots still differ when the tab is picked.
    plantsPage->conditionTabs()->tabBar()->setCurrentIndex(0);
    privatePage->conditionTabs()->tabBar()->setCurrentIndex(2);
    typeText(edit(privatePage, "fio"), QStringLiteral("ИВАН"));
    privatePage->conditionTabs()->tabBar()->setCurrentIndex(0);
    privateBox()->click();

    m_window->pageControl()->setCurrentIndex(1);
    plantsPage->conditionTabs()->tabBar()->setCurrentIndex(2);
    // Picking the tab on Plants does two things to Private: it moves to slot index 2, and that
    // slot takes over the three shared fields.
    QCOMPARE(privatePage->conditionTabs()->currentSlot(), 2);
    QCOMPARE(slotText(privatePage, 2, "phone"), QStringLiteral("34"));
    QCOMPARE(slotText(privatePage, 2, "street"), QStringLiteral("ЖУК"));
    QCOMPARE(slotText(privatePage, 2, "bldg"), QStringLiteral("5"));
    // The Private page shows its slot 3 whole, its own name included.
    QCOMPARE(slotText(privatePage, 2, "fio"), QStringLiteral("ИВАН"));
    QCOMPARE(edit(privatePage, "fio")->text(), QStringLiteral("ИВАН"));
    QCOMPARE(edit(privatePage, "phone")->text(), QStringLiteral("34"));
    // The name shown after the move belongs to slot index 2 and must not be written into slot 0,
    // which Private has just left.
    QVERIFY(slotText(privatePage, 0, "fio").isEmpty());

    // Ctrl+2 moves both pages as well.
    QTest::keyClick(edit(plantsPage, "phone"), Qt::Key_2, Qt::ControlModifier);
    // The key counts from one and the slots from zero, so Ctrl+2 leads to index 1.
    QCOMPARE(plantsPage->conditionTabs()->currentSlot(), 1);
    QCOMPARE(privatePage->conditionTabs()->currentSlot(), 1);
}

void SynchronousSearchTest::switchingOnCopiesFromTheSwitchingSide_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("phone"); // both phones afterwards
    // Private holds 12 and Plants 34 before the switch. Alt+C and both toggle buttons take Private
    // as the source, even when used on the Plants page, so both phones end as 12.
    QTest::newRow("Alt+C on the Plants page") << "alt-c"
                                              << "12";
    QTest::newRow("Plants toggle button") << "plants-toggle"
                                          << "12";
    QTest::newRow("Private toggle button") << "private-toggle"
                                           << "12";
    // The one way in which Plants is the source: its own check box copies 34 over the 12 on
    // Private.
    QTest::newRow("Plants check box") << "plants-box"
                                      << "34";
    QTest::newRow("Private check box") << "private-box"
                                       << "12";
}

void SynchronousSearchTest::switchingOnCopiesFromTheSwitchingSide() {
    QFETCH(QString, how);
    DirectoryPage* privatePage = m_window->privatePage();
    DirectoryPage* plantsPage = m_window->plantsPage();
    // Typed while the mode is off, so the two phones stay different and the value left afterwards
    // tells which side was copied.
    typeText(edit(privatePage, "phone"), QStringLiteral("12"));
    typeText(edit(plantsPage, "phone"), QStringLiteral("34"));
    // Plants is in front with the focus in every row. The rows that expect 12 therefore also show
    // that the visible page does not decide the direction.
    m_window->pageControl()->setCurrentIndex(1);
    edit(plantsPage, "phone")->setFocus();

    if (how == "alt-c")
        QTest::keyClick(edit(plantsPage, "phone"), Qt::Key_C, Qt::AltModifier);
    else if (how == "plants-toggle")
        plantsPage->syncToggleButton()->click();
    else if (how == "private-toggle")
        privatePage->syncToggleButton()->click();
    else if (how == "plants-box")
        plantsBox()->click();
    else
        privateBox()->click();

    QVERIFY(privateBox()->isChecked());
    QVERIFY(plantsBox()->isChecked());
    // QTEST compares with the "phone" column of the current row. Both controls and both slots have
    // to agree, so a copy that changed only the display would fail.
    QTEST(edit(privatePage, "phone")->text(), "phone");
    QTEST(edit(plantsPage, "phone")->text(), "phone");
    QTEST(slotText(plantsPage, 0, "phone"), "phone");
    QTEST(slotText(privatePage, 0, "phone"), "phone");
}

void SynchronousSearchTest::switchedOffNothingIsCopied() {
    DirectoryPage* privatePage = m_window->privatePage();
    DirectoryPage* plantsPage = m_window->plantsPage();
    // The window starts with the mode off, so this first Alt+C switches it on; the same key
    // further down switches it off.
    QTest::keyClick(focused(), Qt::Key_C, Qt::AltModifier);
    typeText(edit(privatePage, "phone"), QStringLiteral("12"));
    QCOMPARE(edit(plantsPage, "phone")->text(), QStringLiteral("12"));
    // Alt+Shift+C and Ctrl+Alt+C leave the mode alone.
    QTest::keyClick(focused(), Qt::Key_C, Qt::AltModifier | Qt::ShiftModifier);
    QTest::keyClick(focused(), Qt::Key_C, Qt::AltModifier | Qt::ControlModifier);
    QVERIFY(privateBox()->isChecked());

    QTest::keyClick(focused(), Qt::Key_C, Qt::AltModifier);
    QVERIFY(!privateBox()->isChecked());
    QVERIFY(!plantsBox()->isChecked());
    typeText(edit(privatePage, "phone"), QStringLiteral("3"));
    QCOMPARE(edit(plantsPage, "phone")->text(), QStringLiteral("12")); // what was copied stays
    // Picking a tab is not passed on either: Plants goes to slot index 3 while Private stays at 0.
    plantsPage->conditionTabs()->tabBar()->setCurrentIndex(3);
    QCOMPARE(privatePage->conditionTabs()->currentSlot(), 0);
}

void SynchronousSearchTest::startSearchesBothDirectories() {
    DirectoryPage* privatePage = m_window->privatePage();
    DirectoryPage* plantsPage = m_window->plantsPage();
    privateBox()->click();
    QSignalSpy privateDone(privatePage, &DirectoryPage::searchCompleted);
    QSignalSpy plantsDone(plantsPage, &DirectoryPage::searchCompleted);
    edit(privatePage, "phone")->setFocus();
    typeText(edit(privatePage, "phone"), QStringLiteral("34"));
    QTest::keyClick(edit(privatePage, "phone"), Qt::Key_Return);
    // Checked right after the key, before waiting for results: one Return has to set both searches
    // going.
    QVERIFY(privatePage->isSearchBusy());
    QVERIFY(plantsPage->isSearchBusy());
    QTRY_VERIFY(searchesEnded(m_window.get()));
    // A wrongly repeated search would complete later than the first one. This pause gives its
    // signal time to arrive before the counts are taken.
    QTest::qWait(50);
    QCOMPARE(privateDone.count(), 1);
    QCOMPARE(plantsDone.count(), 1); // the inner start did not start Private again
    // Both pages searched for the same 34, typed on Private and copied to Plants. The different
    // counts show that each searched its own directory.
    QCOMPARE(counterCount(privatePage), QStringLiteral("1")); // 3434343
    QCOMPARE(counterCount(plantsPage), QStringLiteral("2"));  // 345678, 343434
}

void SynchronousSearchTest::runningOtherSearchIsLeftAlone() {
    DirectoryPage* privatePage = m_window->privatePage();
    DirectoryPage* plantsPage = m_window->plantsPage();
    typeText(edit(plantsPage, "phone"), QStringLiteral("34"));
    QSignalSpy plantsDone(plantsPage, &DirectoryPage::searchCompleted);
    // Started while the mode is still off, so this search runs on Plants alone and with 34 as its
    // condition.
    plantsPage->startSearch(plantsPage->searchButton());
    QVERIFY(plantsPage->isSearchBusy());
    privateBox()->click(); // copies the Private phone over the Plants one meanwhile
    typeText(edit(privatePage, "phone"), QStringLiteral("12"));
    // The joint start finds Plants busy and must not start it again. By now its phone field has
    // been overwritten from Private, so a restart would search for 12 instead of 34.
    privatePage->startSearch(privatePage->searchButton());
    QTRY_VERIFY(searchesEnded(m_window.get()));
    QTest::qWait(50);
    // A restart after the first search would raise this to 2, which is why the count is checked as
    // well as the result.
    QCOMPARE(plantsDone.count(), 1);
    QCOMPARE(counterCount(plantsPage), QStringLiteral("2")); // still the "34" search's result
}

void SynchronousSearchTest::modeIsRestoredAtFirstShowingAndSaved() {
    // The window from init() has to close before the options are written, because closing saves
    // the mode and would put the old value back.
    m_window->close();
    writeOptions(m_dir, {"Synch Search=1"});
    m_window = start();
    QVERIFY(privateBox()->isChecked());
    QVERIFY(plantsBox()->isChecked());
    // No box was clicked in this window, so the copy shows that the restored mode really works and
    // is not just displayed as checked.
    typeText(edit(m_window->privatePage(), "street"), QStringLiteral("ЛЕН"));
    QCOMPARE(edit(m_window->plantsPage(), "street")->text(), QStringLiteral("ЛЕН"));

    QTest::keyClick(focused(), Qt::Key_C, Qt::AltModifier);
    m_window->close();
    // Read only after the window has closed, as that is when the mode is saved. A missing key
    // would give an empty text, so "0" proves that the off state was written.
    const QSettings saved(m_dir.filePath(QStringLiteral("Quorvex.ini")), QSettings::IniFormat);
    QCOMPARE(saved.value(QStringLiteral("Options/Synch Search")).toString(), QStringLiteral("0"));
    // The options are not rewritten this time: the new window has to find the mode that the
    // previous one saved.
    m_window = start();
    QVERIFY(!privateBox()->isChecked());
    QVERIFY(!plantsBox()->isChecked());
}

QTEST_MAIN(SynchronousSearchTest)
#include "test_synchronous_search.moc"
