// The output menus of the real main window: filled, bound to their page's result, and
// following the dial switch. The output actions also on their own, over two plain pages.

#include "PageSearch.h"
#include "ShellWindowFixture.h"

#include "DirectoryPagesFixture.h"
#include "IniFile.h"
#include "OutputActions.h"
#include "OutputProgressWindow.h"
#include "ReportSaveDialog.h"
#include "ResultGrid.h"
#include "SettingsPage.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

using namespace ShellWindowFixture;

// The first four tests each start a whole main window on options written beforehand; the last one
// builds OutputActions by hand over fixture pages, so its callbacks can be observed without the
// window.
class OutputWiringTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { prepareTestCase(m_dir); }
    // Runs after each test function and each data row, so that a window does not live on into the
    // next start(). When outputActionsOnTheirOwn() is run alone, m_window is still null here.
    void cleanup() { closeWindow(m_window); }
    void menusHoldTheirItems_data();
    void menusHoldTheirItems();
    void dialItemFollowsTheSwitch();
    void copyItemCopiesThePagesResult();
    void outputActionsOnTheirOwn();

private:
    QAction* item(DirectoryPage* page, const QString& name) const;

    // Declared before m_window, so it is destroyed after it: the directory with the options
    // outlasts a window that still uses them.
    QTemporaryDir m_dir;
    std::unique_ptr<MainWindow> m_window;
};

// Looks only at the menu's own actions, not into submenus, and returns null for an unknown name,
// which the callers turn into a failed check where they test for presence.
QAction* OutputWiringTest::item(DirectoryPage* page, const QString& name) const {
    for (QAction* action : page->outputMenu()->actions())
        if (action->objectName() == name)
            return action;
    return nullptr;
}

// Only the items that do something are listed, without the separators. Their order and captions
// are not checked here but in test_output_menu.cpp.
void OutputWiringTest::menusHoldTheirItems_data() {
    QTest::addColumn<int>("directory");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("Private") << 0 << QStringList{"N2", "N3", "ANSI1", "OEM1", "Copy1Item", "N9"};
    QTest::newRow("Plants") << 1 << QStringList{"N5", "N6", "ANSI2", "OEM2", "Copy2Item", "N10"};
}

void OutputWiringTest::menusHoldTheirItems() {
    QFETCH(int, directory);
    QFETCH(QStringList, items);
    // The options have to be written before start(), so that the new window finds them.
    writeOptions(m_dir, {});
    m_window = start();
    DirectoryPage* page = m_window->directoryPage(directory);
    QCOMPARE(page->outputMenu()->objectName(), page->description().controls.popupMenu);
    for (const QString& name : items)
        QVERIFY2(item(page, name), qPrintable(name));
}

void OutputWiringTest::dialItemFollowsTheSwitch() {
    // Starting with the switch off shows that the stored option reaches the menu; ticking the box
    // then shows that a running window follows it, on both pages, although the box is on the
    // settings page.
    writeOptions(m_dir, {QStringLiteral("Dial Enabled=0")});
    m_window = start();
    QAction* dial = item(m_window->privatePage(), QStringLiteral("N9"));
    QVERIFY(dial);
    QVERIFY(!dial->isEnabled());
    m_window->settingsPage()->dialEnableBox()->setChecked(true);
    QVERIFY(dial->isEnabled());
    QVERIFY(item(m_window->plantsPage(), QStringLiteral("N10"))->isEnabled());
}

void OutputWiringTest::copyItemCopiesThePagesResult() {
    writeOptions(m_dir, {});
    m_window = start();
    DirectoryPage* page = m_window->privatePage();
    // Cleared first, so that text left by an earlier copy cannot satisfy the check below.
    QGuiApplication::clipboard()->clear();
    searchField(page, QStringLiteral("phone"), QStringLiteral("5551234"));
    // An enabled report button shows that the search has brought a result before the copy is
    // triggered.
    QVERIFY(page->reportButton()->isEnabled());
    item(page, QStringLiteral("Copy1Item"))->trigger();
    QTRY_VERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("О'БРАЙЕН Д.")));
    // The second name must be absent: the copy holds the records found for 5551234, not the whole
    // directory.
    QVERIFY(!QGuiApplication::clipboard()->text().contains(QStringLiteral("ИВАНОВА")));
}

void OutputWiringTest::outputActionsOnTheirOwn() {
    DirectoryPagesFixture pages;
    // settings, dialSwitch and dialled are declared before output, which keeps a pointer or
    // references to them. Locals are destroyed in reverse order, so they outlive it; moving them
    // below would leave it with dangling ones.
    IniFile settings(m_dir.filePath(QStringLiteral("alone.ini")).toStdString());
    QCheckBox dialSwitch;
    dialSwitch.setChecked(true);
    QList<DirectoryId> dialled;
    // The dial callback only notes the directory, so the test can tell from dialled which menu
    // asked for a call. pages.window comes last as the owner, under which findChildren() looks for
    // the two shared windows below.
    OutputActions output(pages.pages,
                         {[&settings] { return &settings; },
                          [&dialled](DirectoryId id) { dialled << id; }, &dialSwitch},
                         &pages.window);
    for (DirectoryPage* page : pages.pages)
        for (const QString& name : page->description().id == DirectoryId::Private
                                       ? QStringList{"N2", "ANSI1", "Copy1Item", "N9"}
                                       : QStringList{"N5", "ANSI2", "Copy2Item", "N10"})
            QVERIFY2(item(page, name), qPrintable(name));
    // One progress window and one save dialog serve both directories.
    QCOMPARE(pages.window.findChildren<OutputProgressWindow*>(),
             QList<OutputProgressWindow*>{output.progressWindow()});
    QCOMPARE(pages.window.findChildren<ReportSaveDialog*>(),
             QList<ReportSaveDialog*>{output.saveDialog()});

    DirectoryPage* plants = pages.page(DirectoryId::Plants);
    // No current record yet: the dial item has nothing to dial.
    item(pages.page(DirectoryId::Private), QStringLiteral("N9"))->trigger();
    searchField(plants, QStringLiteral("phone"), QStringLiteral("34"));
    // Row 1 is the second match, so the search for 34 must bring at least two records for the dial
    // item to have a current one.
    plants->grid()->setCurrentIndex(plants->grid()->model()->index(1, 0));
    item(plants, QStringLiteral("N10"))->trigger();
    // Exactly one entry is expected: the N9 trigger above, made without a current record, must
    // have added nothing.
    QCOMPARE(dialled, QList<DirectoryId>{DirectoryId::Plants});

    // After this, the number 345678 can only come from the Plants copy; it contains the 34 that
    // was searched for.
    QGuiApplication::clipboard()->clear();
    item(plants, QStringLiteral("Copy2Item"))->trigger();
    QTRY_VERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("345678")));
}

QTEST_MAIN(OutputWiringTest)
#include "test_output_wiring.moc"
