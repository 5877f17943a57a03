// The output menus of the real main window: filled, bound to their page's result, and
// following the dial switch.

#include "ShellWindowFixture.h"

#include "SettingsPage.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

using namespace ShellWindowFixture;

class OutputWiringTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { prepareTestCase(m_dir); }
    void cleanup() { closeWindow(m_window); }
    void menusHoldTheirItems_data();
    void menusHoldTheirItems();
    void dialItemFollowsTheSwitch();
    void copyItemCopiesThePagesResult();

private:
    QAction* item(DirectoryPage* page, const QString& name) const;
    void searchPhone(DirectoryPage* page, const QString& phone);

    QTemporaryDir m_dir;
    std::unique_ptr<MainWindow> m_window;
};

QAction* OutputWiringTest::item(DirectoryPage* page, const QString& name) const {
    for (QAction* action : page->outputMenu()->actions())
        if (action->objectName() == name)
            return action;
    return nullptr;
}

void OutputWiringTest::searchPhone(DirectoryPage* page, const QString& phone) {
    page->conditionTabs()->setFieldText(
        page->description().conditionFieldIndex(QStringLiteral("phone")), phone);
    QSignalSpy done(page, &DirectoryPage::searchCompleted);
    page->startSearch(page->searchButton());
    QTRY_COMPARE(done.count(), 1);
}

void OutputWiringTest::menusHoldTheirItems_data() {
    QTest::addColumn<int>("directory");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("Private") << 0 << QStringList{"N2", "N3", "ANSI1", "OEM1", "Copy1Item", "N9"};
    QTest::newRow("Plants") << 1 << QStringList{"N5", "N6", "ANSI2", "OEM2", "Copy2Item", "N10"};
}

void OutputWiringTest::menusHoldTheirItems() {
    QFETCH(int, directory);
    QFETCH(QStringList, items);
    writeOptions(m_dir, {});
    m_window = start();
    DirectoryPage* page = m_window->directoryPage(directory);
    QCOMPARE(page->outputMenu()->objectName(), page->description().controls.popupMenu);
    for (const QString& name : items)
        QVERIFY2(item(page, name), qPrintable(name));
}

void OutputWiringTest::dialItemFollowsTheSwitch() {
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
    QGuiApplication::clipboard()->clear();
    searchPhone(page, QStringLiteral("5551234"));
    QVERIFY(page->reportButton()->isEnabled());
    item(page, QStringLiteral("Copy1Item"))->trigger();
    QTRY_VERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("О'БРАЙЕН Д.")));
    QVERIFY(!QGuiApplication::clipboard()->text().contains(QStringLiteral("ИВАНОВА")));
}

QTEST_MAIN(OutputWiringTest)
#include "test_output_wiring.moc"
