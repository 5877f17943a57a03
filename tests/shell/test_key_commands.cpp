// The window's key commands as a table of key, modifiers, page and focus against their
// effect; the no-copy state of Shift and its end; help by F1 and by the right-click menu,
// and the help button of the abort confirmation.
#include "HelpContextMenu.h"
#include "HelpWindow.h"
#include "ResultGrid.h"
#include "SettingsPage.h"
#include "ShellWindowFixture.h"
#include "StatementWindow.h"
#include "SynchronousSearch.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

using namespace ShellWindowFixture;

namespace {

// Runs the main window on a fresh start for each test, sends it keys and mouse events, and
// compares what changed with what was expected. The key table works by difference: state() is read
// before and after the key, signal counters catch searches and reports, and the changes are joined
// into one text. Focus decides many outcomes, so the tests first choose the page, then the focused
// control, then send the key. The help tests follow a control's topic to the help window by F1, by
// the context menu and from a modal box.
const QString NormalCaption = QStringLiteral("Выполнить запрос (Enter)");
const QString NoCopyCaption = QStringLiteral("Запрос без копии (Enter)");

// What a key may change, read before and after it.
struct WindowState {
    // 0 is Private, 1 is Plants and 2 is the settings page.
    int page = 0;
    // Indexed by directory, 0 for Private and 1 for Plants, as the phones are; the slots
    // themselves count from 0.
    std::array<int, 2> currentSlots{};
    std::array<QString, 2> phones;
    bool synchronous = false;
    bool sqlShown = false;
};

} // namespace

class KeyCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keyTable_data();
    void keyTable();
    void shiftSearchesWithoutCopy();
    void noCopyStateEndsWhenTheWindowIsLeft();
    void f1ShowsTheTopicOfTheFocus_data();
    void f1ShowsTheTopicOfTheFocus();
    void rightClickHelpShowsTheLastControlsTopic();
    void abortConfirmationHelpButtonOpensItsTopic();

private:
    WindowState state() const;
    QWidget* focusTarget(int page, const QString& focus) const;

    QTemporaryDir m_dir;
    // Owned here and replaced for each test, so widget pointers taken from it must not outlive the
    // test function.
    std::unique_ptr<MainWindow> m_window;
};

void KeyCommandsTest::initTestCase() {
    prepareTestCase(m_dir);
}

void KeyCommandsTest::init() {
    // The options are written before the window starts, so a test does not begin with what the
    // previous one left behind.
    writeOptions(m_dir, {});
    m_window = start();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void KeyCommandsTest::cleanup() {
    closeWindow(m_window);
}

// Both directories are read whatever page is shown, so a key that acts on the wrong one shows up
// in the comparison.
WindowState KeyCommandsTest::state() const {
    WindowState now;
    now.page = m_window->pageControl()->currentIndex();
    for (int directory = 0; directory < 2; ++directory) {
        now.currentSlots[directory] =
            m_window->directoryPage(directory)->conditionTabs()->currentSlot();
        now.phones[directory] = phoneText(m_window->directoryPage(directory));
    }
    // The Private page's box stands for the synchronous state, also for rows that press the key on
    // another page.
    now.synchronous = m_window->privatePage()->syncCheckBox()->isChecked();
    now.sqlShown = m_window->statementWindow()->isVisible();
    return now;
}

QWidget* KeyCommandsTest::focusTarget(int page, const QString& focus) const {
    // The settings page has one target, so the focus text is not looked at; on the directories
    // anything but "grid" means the phone edit.
    if (page == 2)
        return m_window->settingsPage()->releaseIndexesBox();
    DirectoryPage* directory = m_window->directoryPage(page);
    // The cast gives both branches a common type, since the grid and the edit are unrelated
    // pointer types.
    return focus == QLatin1String("grid") ? static_cast<QWidget*>(directory->grid())
                                          : directory->conditionTabs()->phoneEdit();
}

void KeyCommandsTest::keyTable_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("focus");
    // The complete text expected from the comparison in keyTable(). Empty means that the key must
    // change nothing that is observed there.
    QTest::addColumn<QString>("effect");

    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers alt = Qt::AltModifier;
    // The values are streamed in the order of the columns above; the two must be changed together.
    auto row = [](const char* name, int key, Qt::KeyboardModifiers modifiers, int page,
                  const char* focus, const char* effect) {
        QTest::newRow(name) << key << modifiers << page << QString(focus) << QString(effect);
    };
    row("Enter, Private", Qt::Key_Return, none, 0, "edit", "search Private");
    // The keypad key has its own code, Key_Enter, and carries KeypadModifier, so it needs a row
    // apart from Key_Return.
    row("keypad Enter, Private", Qt::Key_Enter, Qt::KeypadModifier, 0, "edit", "search Private");
    row("Shift+Enter, Plants", Qt::Key_Return, shift, 1, "edit", "search Plants");
    row("Alt+Enter", Qt::Key_Return, alt, 0, "edit", "");
    row("Ctrl+Enter in an edit", Qt::Key_Return, ctrl, 0, "edit", "");
    // The same key as the first row with only the focus changed: in the grid, Enter must not start
    // a search.
    row("Enter in the grid", Qt::Key_Return, none, 0, "grid", "");
    row("Enter, settings", Qt::Key_Return, none, 2, "box", "");
    row("Esc, Private", Qt::Key_Escape, none, 0, "edit", "reset Private");
    // Esc resets even with these modifiers held and with the focus in the grid, whereas Enter
    // depends on both.
    row("Ctrl+Shift+Esc, Plants", Qt::Key_Escape, ctrl | shift, 1, "grid", "reset Plants");
    row("Esc, settings", Qt::Key_Escape, none, 2, "box", "");
    // The number in the effect counts from 1, so Ctrl+3 has to lead to slot index 2.
    row("Ctrl+3, Plants", Qt::Key_3, ctrl, 1, "edit", "slot Plants 3");
    row("Ctrl+Alt+2, Private", Qt::Key_2, ctrl | alt, 0, "grid", "slot Private 2");
    row("Ctrl+3, settings", Qt::Key_3, ctrl, 2, "box", "");
    // The digit has the same key code as in the main row; KeypadModifier alone tells it apart.
    row("Ctrl+keypad 3", Qt::Key_3, ctrl | Qt::KeypadModifier, 0, "edit", "");
    row("Alt+C, settings", Qt::Key_C, alt, 2, "box", "synchronous");
    // 0x0421 is the Cyrillic capital С, which the Russian layout has on the Latin C key. Both
    // codes must give the same command.
    row("Alt+С, Russian layout", 0x0421, alt, 0, "grid", "synchronous");
    row("Alt+Shift+C", Qt::Key_C, alt | shift, 0, "edit", "");
    row("Ctrl+Alt+C", Qt::Key_C, ctrl | alt, 0, "edit", "");
    row("F5 from Plants", Qt::Key_F5, none, 1, "edit", "page 0");
    row("Ctrl+Alt+F5 from settings", Qt::Key_F5, ctrl | alt, 2, "box", "page 0");
    row("F6 from Private", Qt::Key_F6, shift, 0, "grid", "page 1");
    row("F8, Private", Qt::Key_F8, none, 0, "edit", "report Private");
    row("F8, Plants grid", Qt::Key_F8, none, 1, "grid", "report Plants");
    // F8 makes a report only without modifiers. Shift or Alt cancels it, and Ctrl turns it into
    // the command for the SQL window.
    row("Shift+F8", Qt::Key_F8, shift, 0, "edit", "");
    row("Alt+F8", Qt::Key_F8, alt, 1, "edit", "");
    row("F8, settings", Qt::Key_F8, none, 2, "box", "");
    row("Ctrl+F8", Qt::Key_F8, ctrl, 0, "edit", "SQL window");
    row("Ctrl+Shift+F8, settings", Qt::Key_F8, ctrl | shift, 2, "box", "SQL window");
}

// Prepares both directories, takes a snapshot, sends one key and lists every difference. Comparing
// the whole list, not just the expected item, also catches a side effect on the other page.
void KeyCommandsTest::keyTable() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, page);
    QFETCH(QString, focus);
    QFETCH(QString, effect);

    // Both directories have a result, so the report buttons are enabled, and a phone, so
    // a search would start.
    std::array<int, 2> searches{};
    std::array<int, 2> reports{};
    for (int directory = 0; directory < 2; ++directory) {
        DirectoryPage* each = m_window->directoryPage(directory);
        // The text matters for Esc as well: a reset is recognised by a phone that was filled
        // before and is empty after.
        ShellTestEnvironment::typeText(each->conditionTabs()->phoneEdit(), QStringLiteral("34"));
        QSignalSpy done(each, &DirectoryPage::searchCompleted);
        each->startSearch(each->searchButton());
        QTRY_COMPARE(done.count(), 1);
        QVERIFY(each->reportButton()->isEnabled());
        // Connected only once the preparing search has completed, so that search is not counted.
        // The lambdas refer to local counters, another reason for searches to end before this
        // function returns.
        connect(each, &DirectoryPage::searchCompleted, this,
                [&searches, directory] { ++searches[directory]; });
        connect(each->reportButton(), &QPushButton::clicked, this,
                [&reports, directory] { ++reports[directory]; });
    }
    // The page comes before the focus, because a control on a hidden page cannot hold it.
    m_window->pageControl()->setCurrentIndex(page);
    QWidget* target = focusTarget(page, focus);
    target->setFocus();
    QCOMPARE(QApplication::focusWidget(), target);
    // Read after the page switch; otherwise the switch made by the test would be reported as an
    // effect of the key.
    const WindowState before = state();

    // Codes for Return, Esc and the function keys start at 0x01000000, so those rows take this
    // branch too. Digits and the Latin C, such as 0x33 for 3, go to keyClick().
    if (key > 0xff) {
        // QTest knows Latin keys only: a Cyrillic one goes as the events themselves.
        QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(QChar(key)).toLower());
        // sendEvent() handles the event before it returns and does not take ownership, which is
        // why a stack object will do.
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, QString(QChar(key)).toLower());
        QApplication::sendEvent(target, &release);
    } else {
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }
    QTRY_VERIFY(searchesEnded(m_window.get()));
    // Rows with an empty effect have no signal to wait for; the short wait gives an unwanted
    // effect time to appear.
    QTest::qWait(20);

    const WindowState after = state();
    QStringList effects;
    const QStringList names{"Private", "Plants"};
    for (int directory = 0; directory < 2; ++directory) {
        if (searches[directory] > 0)
            effects << "search " + names[directory];
        // Moving to an unused slot also shows an empty phone, so a reset is counted only when the
        // slot has stayed the same.
        if (after.currentSlots[directory] == before.currentSlots[directory] &&
            after.phones[directory].isEmpty() && !before.phones[directory].isEmpty())
            effects << "reset " + names[directory];
        // A move from index 0 to index 2 on Plants becomes "slot Plants 3".
        if (after.currentSlots[directory] != before.currentSlots[directory])
            effects << QStringLiteral("slot %1 %2")
                           .arg(names[directory])
                           .arg(after.currentSlots[directory] + 1);
        if (reports[directory] > 0)
            effects << "report " + names[directory];
    }
    if (after.synchronous != before.synchronous)
        effects << "synchronous";
    if (after.page != before.page)
        effects << QStringLiteral("page %1").arg(after.page);
    if (after.sqlShown != before.sqlShown)
        effects << "SQL window";
    // The order is fixed: Private before Plants, then synchronous, page and SQL window. A search
    // that also changed the page would read "search Private, page 1" and fail.
    QCOMPARE(effects.join(", "), effect);
    m_window->statementWindow()->hide();
}

void KeyCommandsTest::shiftSearchesWithoutCopy() {
    DirectoryPage* page = m_window->privatePage();
    ConditionEdit* edit = page->conditionTabs()->phoneEdit();
    edit->setFocus();
    ShellTestEnvironment::typeText(edit, QStringLiteral("555"));

    // Only the press is sent, so Shift counts as held until keyRelease() below; both pages must
    // show it, not just the one in front.
    QTest::keyPress(edit, Qt::Key_Shift);
    QCOMPARE(page->searchButton()->text(), NoCopyCaption);
    QCOMPARE(m_window->plantsPage()->searchButton()->text(), NoCopyCaption);
    QSignalSpy done(page, &DirectoryPage::searchCompleted);
    // Synthetic events carry their modifiers explicitly; the earlier press of Shift does not add
    // one to this key.
    QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
    QTRY_COMPARE(done.count(), 1);
    QVERIFY(!page->resultInMemory());
    QTest::keyRelease(edit, Qt::Key_Shift);
    QCOMPARE(page->searchButton()->text(), NormalCaption);
    QCOMPARE(m_window->plantsPage()->searchButton()->text(), NormalCaption);

    // The same condition without Shift must be copied again, which shows that the no-copy state
    // does not outlast the key.
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_COMPARE(done.count(), 2);
    QVERIFY(page->resultInMemory());
}

void KeyCommandsTest::noCopyStateEndsWhenTheWindowIsLeft() {
    QTest::keyPress(QApplication::focusWidget(), Qt::Key_Shift);
    QCOMPARE(m_window->privatePage()->searchButton()->text(), NoCopyCaption);
    // Another window takes the activation; Shift is released there.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    // The main window never receives this release, so its captions can return to normal only
    // through the change of activation.
    QTest::keyRelease(&other, Qt::Key_Shift);
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QCOMPARE(m_window->privatePage()->searchButton()->text(), NormalCaption);
    QCOMPARE(m_window->plantsPage()->searchButton()->text(), NormalCaption);
}

void KeyCommandsTest::f1ShowsTheTopicOfTheFocus_data() {
    // An object name, looked up in the whole window, so it must be unique there.
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("topic"); // 0: no help window
    QTest::newRow("search edit") << "PrPhoneEdit" << 0 << 0;
    QTest::newRow("result grid") << "RxDBGrid2" << 1 << 0;
    QTest::newRow("ReleaseIdxBox") << "ReleaseIdxBox" << 2 << 40;
    QTest::newRow("MaxQuerySize") << "MaxQuerySize" << 2 << 35;
    QTest::newRow("PopupBox") << "PopupBox" << 2 << 11;
    QTest::newRow("PlStartSearchButton") << "PlStartSearchButton" << 1 << 70;
    QTest::newRow("PrSyncCheckBox") << "PrSyncCheckBox" << 0 << 90;
}

void KeyCommandsTest::f1ShowsTheTopicOfTheFocus() {
    QFETCH(QString, control);
    QFETCH(int, page);
    QFETCH(int, topic);
    m_window->pageControl()->setCurrentIndex(page);
    QWidget* widget = m_window->findChild<QWidget*>(control);
    QVERIFY(widget);
    widget->setFocus();
    QCOMPARE(QApplication::focusWidget(), widget);
    QTest::keyClick(widget, Qt::Key_F1);
    if (topic == 0) {
        // No help window at all and a hidden one are equally good results for a control without a
        // topic.
        QVERIFY(!m_window->findChild<HelpWindow*>() ||
                !m_window->findChild<HelpWindow*>()->isVisible());
        return;
    }
    HelpWindow* help = m_window->helpWindow();
    QTRY_VERIFY(help->isVisible());
    QCOMPARE(help->currentTopic(), topic);
    QCOMPARE(help->windowModality(), Qt::NonModal); // an ordinary window, not a pop-up
}

void KeyCommandsTest::rightClickHelpShowsTheLastControlsTopic() {
    HelpContextMenu* helpMenu = m_window->helpContextMenu();
    QCOMPARE(helpMenu->menu()->objectName(), QStringLiteral("PopupMenu3"));
    QCOMPARE(helpMenu->helpItem()->objectName(), QStringLiteral("N13"));
    QCOMPARE(helpMenu->helpItem()->text(), QStringLiteral("Справка..."));
    QCOMPARE(helpMenu->tag(), 0);
    m_window->pageControl()->setCurrentIndex(2);

    // The order matters at the end: the last pair leaves topic 70 in the menu, and the final check
    // relies on it.
    const QList<QPair<QString, int>> controls{
        {"DialEnableBox", 10},      {"AONSearchPlantsBox", 9}, {"StaticText2", 35},
        {"EmptyTableBox", 50},      {"ReleaseIdxBox", 40},     {"PlToggleSyncButton", 90},
        {"PrStartSearchButton", 70}};
    for (const auto& [name, topic] : controls) {
        QWidget* control = m_window->findChild<QWidget*>(name);
        QVERIFY2(control, qPrintable(name));
        // The name's prefix picks the page: "PlToggleSyncButton" needs Plants,
        // "PrStartSearchButton" Private, and names with neither prefix the settings page. The
        // control must be on the visible page before it is clicked.
        m_window->pageControl()->setCurrentWidget(
            name.startsWith("Pl")   ? static_cast<QWidget*>(m_window->plantsPage())
            : name.startsWith("Pr") ? static_cast<QWidget*>(m_window->privatePage())
                                    : static_cast<QWidget*>(m_window->settingsPage()));
        QTest::mousePress(control, Qt::RightButton, {}, QPoint(4, 4));
        // The context menu event is built by hand, with the same point in local and global
        // coordinates, because the simulated press does not supply it.
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(4, 4),
                                    control->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(control, &menuEvent);
        QTest::mouseRelease(control, Qt::RightButton, {}, QPoint(4, 4));
        QTRY_VERIFY2(helpMenu->menu()->isVisible(), qPrintable(name));
        QCOMPARE(helpMenu->tag(), topic);
        // The item is triggered directly and not clicked, so nothing else would close the menu
        // before the next control's turn.
        helpMenu->menu()->hide();
        helpMenu->helpItem()->trigger();
        QVERIFY2(m_window->helpWindow()->isVisible(), qPrintable(name));
        QCOMPARE(m_window->helpWindow()->currentTopic(), topic);
    }
    // A control outside the list keeps the last control's topic for the menu.
    m_window->pageControl()->setCurrentIndex(2);
    // F1 gives this spin box topic 35, but a right press on it must not put 35 into the menu.
    QTest::mousePress(static_cast<QWidget*>(m_window->settingsPage()->maxQuerySize()),
                      Qt::RightButton);
    QCOMPARE(helpMenu->tag(), 70); // the search button's, pressed last
}

void KeyCommandsTest::abortConfirmationHelpButtonOpensItsTopic() {
    // With automatic answers on, no real box would open and there would be no help button to
    // press.
    RecordedBoxes::answerAutomatically(false);
    int topicWhileOpen = 0;
    // show() blocks until the box is answered. The timer is queued beforehand and fires inside the
    // box's own event loop, while the locals taken by reference are still alive.
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        box->button(QMessageBox::Help)->click();
        topicWhileOpen = m_window->helpWindow()->currentTopic();
        // Cancel waits for another turn of the loop, after the topic has been read. With the box
        // as context, the call is dropped if the box is already gone.
        QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Cancel)->click(); });
    });
    // The same box as the abort of a running copy asks, help context included.
    const auto answer =
        MessageBoxes::show(m_window.get(), MessageBoxes::Kind::Warning, QStringLiteral("Прервать?"),
                           QMessageBox::Ok | QMessageBox::Cancel, 80);
    // Restored before the comparisons, since a failed one returns at once and would leave later
    // tests with unanswered boxes.
    RecordedBoxes::answerAutomatically(true);
    QCOMPARE(answer, QMessageBox::Cancel);
    QCOMPARE(topicWhileOpen, 80);
}

QTEST_MAIN(KeyCommandsTest)
#include "test_key_commands.moc"
