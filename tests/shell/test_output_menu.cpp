/*
 * Drives the output menu of one directory page through the report button, a right click on the
 * grid and direct triggering, and checks where it opens and what it offers. Each test builds its
 * own OutputPageFixture with a settings path in the shared m_dir, and tests that send input first
 * show the window and wait until it is exposed. The tests expect gridFlag to be 1 after a right
 * click and 0 after the button, with the dial item and the separator before it shown only in the
 * first case. A test that opens the menu closes it again before its fixture goes out of scope.
 */
#include "MessageBoxes.h"
#include "OutputPageFixture.h"
#include "RecordedBoxes.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QtTest>

namespace {

// Separators are listed too, under their own object names, so comparing the result checks both the
// order of the items and the places of the dividers.
QStringList itemNames(const QMenu* menu) {
    QStringList names;
    for (const QAction* action : menu->actions())
        names.append(action->objectName());
    return names;
}

// The records go in first and bind() comes last, so the grid is bound to the complete list. Row 1
// is the second record, with phone 2222222, which the dialling test relies on.
void fill(OutputPageFixture& page) {
    const QList<QStringList> records{{"Иванов", "1111111", "Мира", "1", "2"},
                                     {"Петров", "2222222", "Садовая", "3", "4"},
                                     {"Сидоров", "3333333", "Лесная", "5", "6"}};
    for (const QStringList& values : records)
        page.records.append(values); // Private result order: fio, phone, street, bldg, aprt
    page.bind();
}

// A right click as the window system delivers it: the press, then the context menu event.
void rightClick(QWidget* viewport, const QPoint& at = QPoint(20, 10)) {
    // sendEvent() delivers the menu event before it returns, so the caller can check gridFlag
    // straight after this helper. The event needs the point twice: in viewport coordinates and,
    // through mapToGlobal(), in screen coordinates.
    QTest::mousePress(viewport, Qt::RightButton, {}, at);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
    QTest::mouseRelease(viewport, Qt::RightButton, {}, at);
}

// The wait keeps a closing menu from being mistaken for a newly opened one when a test opens it
// twice. A failed QTRY_VERIFY returns from this helper only; the calling test runs on, already
// marked as failed.
void closeMenu(QMenu* menu) {
    menu->hide();
    QTRY_VERIFY(!menu->isVisible());
}

} // namespace

class TestOutputMenu : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void itemsAndCaptions_data();
    void itemsAndCaptions();
    void reportButtonOpensUnderItAndFocusesPhone();
    void f8OpensWithoutMovingFocus();
    void rightClickOnGridOffersDialling();
    void f8AfterRightClickHidesDialling();
    void dialItemFollowsDialSwitch();
    void dialItemDialsTheCurrentRecord();
    void emptyGridShowsNoMenu();

private:
    // Shared by all tests of the run, and each fixture gets the same file name in it, so settings
    // written by one test would be there for the next. The directory is removed with the test
    // object.
    QTemporaryDir m_dir;
};

void TestOutputMenu::initTestCase() {
    QVERIFY(m_dir.isValid());
    RecordedBoxes::answerAutomatically(true);
}

// The two lists of a row run in parallel, eight entries each, and an empty caption marks a
// separator, here at indexes 2 and 6. The captions differ between the directories: the Private
// ones have an & mnemonic before ANSI and OEM, the Plants ones have none.
void TestOutputMenu::itemsAndCaptions_data() {
    QTest::addColumn<int>("directory");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("captions");
    QTest::newRow("Private") << 0 << QStringList{"N2",   "N3",        "N4", "ANSI1",
                                                 "OEM1", "Copy1Item", "N1", "N9"}
                             << QStringList{"Предварительный просмотр...",
                                            "Печать...",
                                            "",
                                            "Запись в файл в кодировке &ANSI...",
                                            "Запись в файл в кодировке &OEM...",
                                            "Копировать выборку",
                                            "",
                                            "Набрать номер"};
    QTest::newRow("Plants") << 1 << QStringList{"N5",   "N6",        "N7", "ANSI2",
                                                "OEM2", "Copy2Item", "N8", "N10"}
                            << QStringList{"Предварительный просмотр...",
                                           "Печать...",
                                           "",
                                           "Запись в файл в кодировке ANSI...",
                                           "Запись в файл в кодировке OEM...",
                                           "Копировать выборку",
                                           "",
                                           "Набрать номер"};
}

void TestOutputMenu::itemsAndCaptions() {
    QFETCH(int, directory);
    QFETCH(QStringList, names);
    QFETCH(QStringList, captions);
    OutputPageFixture page(static_cast<DirectoryId>(directory), m_dir.filePath("Quorvex.ini"));
    QCOMPARE(page.popupMenu->objectName(), directory == 0 ? "PopupMenu1" : "PopupMenu2");
    // This comparison has to come before the loop: it ends the test unless there are exactly as
    // many actions as names, which keeps captions[i] in range.
    QCOMPARE(itemNames(page.popupMenu), names);
    const QList<QAction*> actions = page.popupMenu->actions();
    for (int i = 0; i < actions.size(); ++i) {
        QCOMPARE(actions[i]->isSeparator(), captions[i].isEmpty());
        QCOMPARE(actions[i]->text(), captions[i]);
    }
}

void TestOutputMenu::reportButtonOpensUnderItAndFocusesPhone() {
    OutputPageFixture page(DirectoryId::Private, m_dir.filePath("Quorvex.ini"));
    fill(page);
    page.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page.window));
    // Focus starts on the grid, so that finding it on phoneEdit afterwards proves that the mouse
    // click moved it.
    page.grid->setFocus();
    QTest::mouseClick(page.reportButton, Qt::LeftButton);
    QTRY_VERIFY(page.popupMenu->isVisible());
    QCOMPARE(page.outputMenu->gridFlag(), 0);
    // At the button's lower-left corner, moved by 3 - left frame and bottom frame - 4: the
    // classic sum of outer window position, title and frame height and button position.
    const QPoint corner = page.reportButton->mapToGlobal(QPoint(0, page.reportButton->height()));
    // The frame sizes are the differences between the outer and inner rectangles. For example, a 4
    // pixel frame at the left and bottom gives (3 - 4, 4 - 4) = (-1, 0), and a window without a
    // frame gives (3, -4).
    const QRect inner = page.window.geometry();
    const QRect outer = page.window.frameGeometry();
    const QPoint offset(3 - (inner.left() - outer.left()), (outer.bottom() - inner.bottom()) - 4);
    QCOMPARE(page.popupMenu->pos(), corner + offset);
    // isVisible() of an action tells whether the menu offers it, not whether it is on the screen.
    // The separator N1 must go together with N9, or the menu would end in a divider.
    QVERIFY(!menuItem(page.popupMenu, "N9")->isVisible());
    QVERIFY(!menuItem(page.popupMenu, "N1")->isVisible());
    // The window's own focusWidget() is asked because it names the child that would have the focus
    // even while the window is not the active one.
    QCOMPARE(page.window.focusWidget(), page.phoneEdit);
    closeMenu(page.popupMenu);
}

void TestOutputMenu::f8OpensWithoutMovingFocus() {
    OutputPageFixture page(DirectoryId::Plants, m_dir.filePath("Quorvex.ini"));
    page.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page.window));
    page.grid->setFocus();
    // click() emits the button's signal without any mouse event, which is what sets this case
    // apart from mouseClick() in the previous test: there the focus goes to phoneEdit, here it
    // must stay on the grid. No records are added, and the menu must open all the same.
    page.reportButton->click(); // what the F8 key does
    QTRY_VERIFY(page.popupMenu->isVisible());
    QCOMPARE(page.window.focusWidget(), page.grid);
    QVERIFY(!menuItem(page.popupMenu, "N10")->isVisible());
    closeMenu(page.popupMenu);
}

void TestOutputMenu::rightClickOnGridOffersDialling() {
    OutputPageFixture page(DirectoryId::Private, m_dir.filePath("Quorvex.ini"));
    fill(page);
    page.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page.window));
    rightClick(page.grid->viewport());
    // Checked without waiting, because the flag must be set while the event is handled; the menu
    // itself may appear a little later, hence the QTRY below.
    QCOMPARE(page.outputMenu->gridFlag(), 1);
    QTRY_VERIFY(page.popupMenu->isVisible());
    QVERIFY(menuItem(page.popupMenu, "N1")->isVisible());
    QVERIFY(menuItem(page.popupMenu, "N9")->isVisible());
    QVERIFY(menuItem(page.popupMenu, "N9")->isEnabled());
    closeMenu(page.popupMenu);
}

// Guards against a flag left over from the grid: the right click sets it to 1, and opening from
// the button must put it back to 0 and hide N9 again.
void TestOutputMenu::f8AfterRightClickHidesDialling() {
    OutputPageFixture page(DirectoryId::Private, m_dir.filePath("Quorvex.ini"));
    fill(page);
    page.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page.window));
    rightClick(page.grid->viewport());
    QTRY_VERIFY(page.popupMenu->isVisible());
    closeMenu(page.popupMenu);
    page.grid->setFocus();
    page.outputMenu->openFromReportButton(false);
    QTRY_VERIFY(page.popupMenu->isVisible());
    QCOMPARE(page.outputMenu->gridFlag(), 0);
    QVERIFY(!menuItem(page.popupMenu, "N9")->isVisible());
    closeMenu(page.popupMenu);
}

void TestOutputMenu::dialItemFollowsDialSwitch() {
    OutputPageFixture page(DirectoryId::Plants, m_dir.filePath("Quorvex.ini"));
    // Values in the Plants order, which differs from fill(): the number stands last here, not
    // second.
    page.records.append({"ООО Ромашка", "Мира", "1", "", "5555555"});
    page.bind();
    // The switch is turned off before the menu opens. The item must then stay in the menu but be
    // disabled, unlike the button case, where it is hidden.
    page.dialEnabled = false;
    page.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page.window));
    rightClick(page.grid->viewport());
    QTRY_VERIFY(page.popupMenu->isVisible());
    QVERIFY(menuItem(page.popupMenu, "N10")->isVisible());
    QVERIFY(!menuItem(page.popupMenu, "N10")->isEnabled()); // greyed while dialling is off
    closeMenu(page.popupMenu);
}

void TestOutputMenu::dialItemDialsTheCurrentRecord() {
    OutputPageFixture page(DirectoryId::Private, m_dir.filePath("Quorvex.ini"));
    fill(page);
    // Row 1 rather than 0, so that dialling the first record by mistake would give 1111111 and
    // fail. The menu is never opened: trigger() runs the action directly, and the number must come
    // from the grid's current record.
    page.grid->setCurrentIndex(page.grid->model()->index(1, 0));
    menuItem(page.popupMenu, "N9")->trigger();
    QCOMPARE(page.dialled, QStringList{"2222222"});
}

void TestOutputMenu::emptyGridShowsNoMenu() {
    // A search with no records offers no output menu on the grid.
    OutputPageFixture page(DirectoryId::Private, m_dir.filePath("Quorvex.ini"));
    page.grid->setSelection(ResultCopy::fromRecords(page.directory, {}));
    page.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page.window));
    rightClick(page.grid->viewport());
    // A fixed wait is needed to prove that nothing happens: a QTRY check for a hidden menu would
    // pass at once, before a late menu could appear.
    QTest::qWait(50);
    QVERIFY(!page.popupMenu->isVisible());
}

QTEST_MAIN(TestOutputMenu)
#include "test_output_menu.moc"
