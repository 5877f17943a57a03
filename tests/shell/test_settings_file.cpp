// The settings file across two starts of the main window: what the close writes, what the
// next first showing reads back, a refused write at close, and where a fresh account's file
// goes. How single values go between the file and the controls: test_settings_binding.cpp.
#include "ConditionEdit.h"
#include "ConditionTabs.h"
#include "DirectoryPage.h"
#include "IniFile.h"
#include "MainWindow.h"
#include "MessageBoxes.h"
#include "RecordedBoxes.h"
#include "ResultGrid.h"
#include "SettingsPage.h"
#include "ShellTestEnvironment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QtTest>
#include <memory>

// Drives whole main windows, one after another, on one settings file. A start without arguments
// finds that file through the environment, and closing the window is what writes it, so a test
// looks into the file only after close().
class SettingsFileTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void closeWritesWhatNextStartReads();
    void refusedWriteIsShownAndWindowCloses();
    void firstCloseOnAFreshAccountCreatesTheFolder();
    void windows1251FileKeepsItsDatabaseAndOptions();

private:
    std::unique_ptr<MainWindow> start(const QStringList& arguments = {});
    static void writeFile(const QString& path, const QByteArray& text);

    QTemporaryDir m_dir;
    QString m_settings;
};

void SettingsFileTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    ShellTestEnvironment::prepare(m_dir);
    // Must be the file that the prepared environment leads a window to: start() passes no path by
    // itself, while the tests open this one directly.
    m_settings = m_dir.filePath(QStringLiteral("Quorvex.ini"));
    RecordedBoxes::answerAutomatically(true);
}

void SettingsFileTest::init() {
    // Every test begins without a settings file, so a window starts from its built-in values
    // unless the test writes a file first.
    QFile::remove(m_settings);
    RecordedBoxes::clearShownBoxes();
}

// Showing the window is part of the start, because the settings are read at its first showing. The
// caller owns the window and decides when it closes.
std::unique_ptr<MainWindow> SettingsFileTest::start(const QStringList& arguments) {
    auto window = std::make_unique<MainWindow>(ShellStartOptions::parse(arguments));
    window->show();
    // Runs the event loop until the window is on screen. A time-out just logs a warning, and the
    // test goes on with the window as it is.
    if (!QTest::qWaitForWindowExposed(window.get()))
        qWarning("window not exposed");
    return window;
}

// Replaces the whole file with raw bytes, so line ends and Windows-1251 text arrive unconverted.
void SettingsFileTest::writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

void SettingsFileTest::closeWritesWhatNextStartReads() {
    const DirectoryDescription& plants = directoryDescription(DirectoryId::Plants);
    const DirectoryDescription& privates = directoryDescription(DirectoryId::Private);
    const int sub = plants.conditionFieldIndex("sub_name");
    const int fio = privates.conditionFieldIndex("fio");
    {
        // This window is closed and destroyed at the end of the block, before the file is read and
        // the second window starts; the two share nothing but the file and the environment.
        auto window = start();
        SettingsPage* page = window->settingsPage();
        page->dialEnableBox()->setChecked(true);
        page->emptyTableBox()->setChecked(true);
        page->searchPlantsBox()->setChecked(true);
        page->maxQuerySize()->setValue(2500);
        // Slot 2 of Plants, department "Не содержит..."; slot 4 of Private, name exact.
        window->plantsPage()->conditionTabs()->selectSlot(1);
        // The box stands for the selected slot, so selectSlot() has to come first; otherwise the
        // type would go to slot 1.
        window->plantsPage()->conditionTabs()->matchTypeBox(sub)->setCurrentIndex(3);
        window->privatePage()->conditionTabs()->selectSlot(3);
        window->privatePage()->conditionTabs()->matchTypeBox(fio)->setCurrentIndex(4);
        window->privatePage()->setSortOrder("street;bldg");
        window->privatePage()->syncCheckBox()->setChecked(true);
        ResultGrid* grid = window->privatePage()->grid();
        grid->setColumnWidth(0, 90);                 // phone
        // Moves logical column 2 to the first visual position, which pushes the phone column from
        // position 0 to 1.
        grid->horizontalHeader()->moveSection(2, 0); // street first
        window->resize(700, 520);
        QVERIFY(window->close());
    }
    QVERIFY(RecordedBoxes::shownBoxes().isEmpty());

    const IniFile file(m_settings.toStdString());
    const std::vector<std::string> searchTypes = file.keys("Search Type");
    // Seven keys for each of four slots. They are written slot by slot, so entries 0 to 6 all end
    // in 1 and PlantsStreet1 closes the first group.
    QCOMPARE(searchTypes.size(), size_t(28));
    QCOMPARE(QString::fromStdString(searchTypes.front()), QStringLiteral("PrivatePhone1"));
    QCOMPARE(QString::fromStdString(searchTypes[6]), QStringLiteral("PlantsStreet1"));
    // The number in a key is the slot index plus one: selectSlot(1) wrote PlantsSub2 and
    // selectSlot(3) wrote PrivateFIO4. PlantsSub1 stays 0, since the first slot was not touched.
    QCOMPARE(file.readInteger("Search Type", "PlantsSub2", -1), 3);
    QCOMPARE(file.readInteger("Search Type", "PrivateFIO4", -1), 4);
    QCOMPARE(file.readInteger("Search Type", "PlantsSub1", -1), 0);
    QStringList options;
    for (const std::string& key : file.keys("Options"))
        options << QString::fromStdString(key);
    // Compares the order as well as the names, so an option that is added, dropped or moved fails
    // here.
    QCOMPARE(options, QStringList({"Dial Enabled", "Private Table Editing", "Plants Table Editing",
                                   "Release Auto Indexes", "Empty Table on Tab Change",
                                   "Search Private Table", "Search Plants Table",
                                   "Popup On Number Ident", "Private Sort Order",
                                   "Plants Sort Order", "Max Query Size", "Synch Search"}));
    QCOMPARE(file.readInteger("Options", "Max Query Size", 0), 2500);
    QVERIFY(file.hasKey("Geometry", "FormVersion"));
    // A column is stored as its visual position and width. Phone was pushed to position 1 and set
    // to 90; street moved to position 0 and kept the width it had.
    QCOMPARE(QString::fromStdString(
                 file.readString("Geometry\\TQRVShellMFormRxDBGrid1", "RxDBGrid1.phone")),
             QStringLiteral("1,90"));
    QCOMPARE(QString::fromStdString(
                 file.readString("Geometry\\TQRVShellMFormRxDBGrid1", "RxDBGrid1.street")),
             QStringLiteral("0,224"));
    QVERIFY(file.hasKey("Geometry\\TQRVShellMFormRxDBGrid2", "RxDBGrid2.sub_name"));

    auto window = start();
    SettingsPage* page = window->settingsPage();
    QVERIFY(page->dialEnableBox()->isChecked());
    QVERIFY(page->emptyTableBox()->isChecked());
    QVERIFY(page->searchPlantsBox()->isChecked());
    QVERIFY(!page->searchPrivateBox()->isChecked());
    QVERIFY(!page->popupBox()->isChecked());
    QCOMPARE(page->maxQuerySize()->value(), 2500);
    QCOMPARE(window->plantsPage()->conditionTabs()->matchType(1, sub), 3);
    QCOMPARE(window->privatePage()->conditionTabs()->matchType(3, fio), 4);
    QCOMPARE(window->privatePage()->conditionTabs()->matchType(0, fio), 0);
    // The tabs show slot 1 after the start; slot 2 shows its stored type.
    QCOMPARE(window->plantsPage()->conditionTabs()->matchTypeBox(sub)->currentIndex(), 0);
    window->plantsPage()->conditionTabs()->selectSlot(1);
    QCOMPARE(window->plantsPage()->conditionTabs()->matchTypeBox(sub)->currentIndex(), 3);
    QCOMPARE(window->privatePage()->sortOrder(), QStringLiteral("street;bldg"));
    // Nothing is called for this here: the window itself brings the stored tick back during its
    // start.
    QVERIFY(window->privatePage()->syncCheckBox()->isChecked());
    ResultGrid* grid = window->privatePage()->grid();
    QCOMPARE(grid->columnWidth(0), 90);
    // Asks which logical column stands first on screen; 2 is the street column moved before the
    // close.
    QCOMPARE(grid->horizontalHeader()->logicalIndex(0), 2);
    QCOMPARE(window->size(), QSize(700, 520));
    window->close();
}

void SettingsFileTest::refusedWriteIsShownAndWindowCloses() {
    // A folder that cannot hold files, even for root.
    const QString unwritable = QStringLiteral("/proc/quorvex-test/Quorvex.ini");
    // The path on the command line must win over the one in the environment, which the next check
    // confirms.
    auto window = start({QStringLiteral("--settings=") + unwritable});
    QCOMPARE(window->settingsFile(), unwritable);
    // The failed write is reported but must not veto the close, or the operator could never leave
    // the window.
    QVERIFY(window->close());
    QVERIFY(!window->isVisible());
    QVERIFY(!RecordedBoxes::shownBoxes().isEmpty());
    for (const RecordedBoxes::Shown& box : RecordedBoxes::shownBoxes()) {
        QCOMPARE(box.kind, MessageBoxes::Kind::Error);
        QCOMPARE(box.text, QStringLiteral("Unable to write to ") + unwritable);
    }
}

void SettingsFileTest::firstCloseOnAFreshAccountCreatesTheFolder() {
    // No settings named: the per-user folder, which a new account does not have yet.
    const QByteArray named = qgetenv("QUORVEX_SETTINGS");
    qunsetenv("QUORVEX_SETTINGS");
    // Neither this folder nor its parent is created here, so the close has to make the whole path
    // and not just the last level.
    const QString config = m_dir.filePath(QStringLiteral("fresh/config"));
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    const QString expected = config + QStringLiteral("/quorvex/Quorvex.ini");
    {
        auto window = start();
        QCOMPARE(window->settingsFile(), expected);
        window->settingsPage()->dialEnableBox()->setChecked(true);
        QVERIFY(window->close());
    }
    qputenv("QUORVEX_SETTINGS", named);
    QVERIFY(RecordedBoxes::shownBoxes().isEmpty());
    const IniFile file(expected.toStdString());
    QVERIFY(file.readBool("Options", "Dial Enabled", false));
    QVERIFY(file.hasKey("Geometry", "FormVersion"));
    // In Qt's permission flags 0x0070 covers the group and 0x0007 everyone else. A result of 0
    // means that the new folder is open to its owner alone.
    QCOMPARE(QFileInfo(config + QStringLiteral("/quorvex")).permissions() & 0x0077, 0);
}

void SettingsFileTest::windows1251FileKeepsItsDatabaseAndOptions() {
    // The folder "moved" is never created, so opening this database must fail. The path in the
    // error box then shows that the connection was taken from the settings file.
    const QString missing = m_dir.filePath(QStringLiteral("moved/qvrx7.db"));
    const QByteArray named = qgetenv("QUORVEX_DATABASE");
    // With the variable set, the window would not depend on the file's connection, and this test
    // would prove nothing about it.
    qunsetenv("QUORVEX_DATABASE");
    // "; Справочник АТС" in Windows-1251, as the old desks wrote it.
    const QByteArray comment("; \xD1\xEF\xF0\xE0\xE2\xEE\xF7\xED\xE8\xEA \xC0\xD2\xD1");
    writeFile(m_settings, comment + "\r\n[Options]\r\nDial Enabled=1\r\n[Database]\r\nConnection=" +
                              missing.toUtf8() + "\r\n");
    {
        auto window = start();
        QVERIFY(window->settingsPage()->dialEnableBox()->isChecked());
        DirectoryPage* page = window->privatePage();
        // The second round checks that a failed search leaves the page usable: the button works
        // again, and the same error is shown once more.
        for (int attempt = 0; attempt < 2; ++attempt) {
            ShellTestEnvironment::typeText(page->phoneEdit(), QStringLiteral("1"));
            page->searchButton()->click();
            // The search does not finish within the click, so the page has to be idle, with its
            // button enabled, before the box is counted or the next round clicks.
            QTRY_VERIFY_WITH_TIMEOUT(!page->isSearchRunning() && page->searchButton()->isEnabled(),
                                     20000);
            QTRY_COMPARE(RecordedBoxes::shownBoxes().size(), attempt + 1);
            QVERIFY2(RecordedBoxes::shownBoxes().last().text.contains(missing),
                     qPrintable(RecordedBoxes::shownBoxes().last().text));
        }
        QVERIFY(window->close());
    }
    qputenv("QUORVEX_DATABASE", named);
    const IniFile file(m_settings.toStdString());
    // The close rewrites the file, and the connection must survive although the database could not
    // be opened.
    QCOMPARE(QString::fromStdString(file.readString("Database", "Connection")), missing);
    QFile saved(m_settings);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The literal is UTF-8 with a plain newline: the save keeps the comment's text but converts it
    // from Windows-1251 and turns "\r\n" into "\n".
    QVERIFY(saved.readAll().startsWith("; Справочник АТС\n"));
}

QTEST_MAIN(SettingsFileTest)
#include "test_settings_file.moc"
