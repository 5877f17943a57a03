// The settings binding on its own: real pages and a real settings page (never shown as one
// window), and a real Quorvex.ini in a temporary folder.
#include "CallJournal.h"
#include "ConditionTabs.h"
#include "DirectoryPage.h"
#include "IniFile.h"
#include "RecordedBoxes.h"
#include "ResultGrid.h"
#include "SettingsBinding.h"
#include "SettingsPage.h"
#include "SynchronousSearch.h"

#include <QCheckBox>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// Gives the object name that findChild() looks a row's check box up by. The length is passed along
// with the pointer, so the conversion does not depend on a terminating zero.
QString boxName(const ShellSettings::CheckOptionRow& row) {
    return QString::fromUtf8(row.boxName.data(), qsizetype(row.boxName.size()));
}

// What the binding binds, built as the main window builds it but without a database, and
// the binding, owned by the window as there.
struct BoundControls {
    // Creates the pages and the other controls first and the binding last, because the binding
    // takes their pointers. Each page sits at the integer value of its directory id, and the tests
    // count on Private at 0 and Plants at 1.
    BoundControls(const QString& settingsPath, const QString& journalPath) {
        for (DirectoryId id : {DirectoryId::Private, DirectoryId::Plants})
            pages[int(id)] = new DirectoryPage(directoryDescription(id), std::nullopt,
                                               QStringLiteral("no database"), &statusText, &window);
        settingsPage = new SettingsPage(&window);
        synchronousSearch = new SynchronousSearch(pages[0], pages[1], &window);
        callJournal = new CallJournal(journalPath, &window);
        binding = new SettingsBinding(
            settingsPath, {&window, pages, settingsPage, synchronousSearch, callJournal});
    }

    // Returns null when no check box of the settings page carries the row's name. Callers use the
    // result unchecked; everyOptionRowNamesACheckBoxOfTheSettingsPage() is the test that catches
    // such a row.
    QCheckBox* box(const ShellSettings::CheckOptionRow& row) const {
        return settingsPage->findChild<QCheckBox*>(boxName(row));
    }

    // Handed to every object created in the constructor. The pointers below are not deleted here:
    // the window is held by value, so it ends with the struct and takes its children along.
    QWidget window;
    QString statusText;
    std::array<DirectoryPage*, 2> pages{};
    SettingsPage* settingsPage = nullptr;
    SynchronousSearch* synchronousSearch = nullptr;
    CallJournal* callJournal = nullptr;
    SettingsBinding* binding = nullptr;
};

// A match type for each key and slot that no other one shares modulo the five types.
int distinctMatchType(int keyIndex, int slot) {
    // For one key, slots 0 to 3 shift the value by 0, 3, 1 and 4, so the slots differ from each
    // other; neighbouring keys of one slot always differ too. Key 2 gives 2 in slot 0 and (2 + 3)
    // % 5 = 0 in slot 1.
    return (keyIndex + slot * 3) % 5;
}

} // namespace

// Each BoundControls stands for one start of the shell on the same settings file. Tests that check
// what was stored let the first one go out of scope, then read the file directly or bind a second
// one to it.
class SettingsBindingTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void everyOptionRowNamesACheckBoxOfTheSettingsPage();
    void valuesRoundTripThroughTheControls();
    void missingKeysKeepTheControlsValues();
    void matchTypesOfEverySlotBothWays();
    void handEditedMaxQuerySize_data();
    void handEditedMaxQuerySize();
    void tableEditingKeysAreNeverRead();
    void optionsAreWrittenOnlyOnceLoaded();
    void refusedSaveIsShownAndChangesNothing();

private:
    std::unique_ptr<BoundControls> bind() const;
    void writeFile(const QByteArray& text);
    QByteArray fileBytes() const;

    // Lives as long as the test object, so the folder is shared by all tests; init() removes just
    // the settings file from it.
    QTemporaryDir m_dir;
    QString m_settings;
};

void SettingsBindingTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_settings = m_dir.filePath(QStringLiteral("Quorvex.ini"));
    // A refused save shows a message box. The tests run without an operator, so the boxes are
    // answered for them and inspected afterwards through shownBoxes().
    RecordedBoxes::answerAutomatically(true);
}

void SettingsBindingTest::init() {
    // The refused-save test leaves the file read-only, so write permission comes back before the
    // removal. The results are ignored because before the first test there is no file yet.
    QFile::setPermissions(m_settings, QFile::ReadOwner | QFile::WriteOwner);
    QFile::remove(m_settings);
    // Boxes are recorded globally; without this, a check for an empty list would also see those of
    // an earlier test.
    RecordedBoxes::clearShownBoxes();
}

// The struct lives on the heap and is never moved, since its controls were given the addresses of
// its own window and status text.
std::unique_ptr<BoundControls> SettingsBindingTest::bind() const {
    return std::make_unique<BoundControls>(m_settings, m_dir.filePath(QStringLiteral("calls.db")));
}

// Writes the bytes exactly as given: without the text flag, "\r\n" and "\n" reach the file
// unchanged. The file is flushed and closed when the function returns, so a binding created
// afterwards sees all of it.
void SettingsBindingTest::writeFile(const QByteArray& text) {
    QFile file(m_settings);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// An unreadable file and an empty one both give an empty array, so compare the result with content
// that is not empty.
QByteArray SettingsBindingTest::fileBytes() const {
    QFile file(m_settings);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Uses a bare settings page without a binding, so the check states are those the page is built
// with. They must equal the table's defaults, because a key absent from the file leaves its
// control as built.
void SettingsBindingTest::everyOptionRowNamesACheckBoxOfTheSettingsPage() {
    SettingsPage page;
    QSet<QCheckBox*> seen;
    for (const ShellSettings::CheckOptionRow& row : ShellSettings::CheckOptionRows) {
        auto* box = page.findChild<QCheckBox*>(boxName(row));
        QVERIFY2(box, row.boxName.data());
        // Two rows naming the same box would each pass the search above, yet overwrite one another
        // on load.
        QVERIFY2(!seen.contains(box), row.boxName.data());
        seen.insert(box);
        QCOMPARE(box->isChecked(), row.defaultValue);
    }
}

void SettingsBindingTest::valuesRoundTripThroughTheControls() {
    {
        auto bound = bind();
        SettingsBinding* binding = bound->binding;
        binding->load();
        // Flipping every box that is read back makes its stored value differ from a fresh page's,
        // so a load that did nothing could not pass.
        for (const ShellSettings::CheckOptionRow& row : ShellSettings::CheckOptionRows)
            if (row.readBack)
                bound->box(row)->setChecked(!row.defaultValue);
        bound->pages[0]->setSortOrder(QStringLiteral("street;bldg"));
        bound->pages[1]->setSortOrder(QStringLiteral("plant"));
        bound->settingsPage->maxQuerySize()->setValue(2500);
        bound->settingsPage->callJournalDays()->setValue(30);
        bound->pages[0]->syncCheckBox()->setChecked(true);
        bound->pages[0]->grid()->setColumnWidth(0, 90);
        QVERIFY(binding->save());
    }
    QVERIFY(RecordedBoxes::shownBoxes().isEmpty());

    // New controls with their built-in values: whatever differs from those now can have come
    // through the file alone.
    auto bound = bind();
    SettingsBinding* binding = bound->binding;
    binding->restorePlacement();
    binding->load();
    // A row that is not read back must still show its default.
    for (const ShellSettings::CheckOptionRow& row : ShellSettings::CheckOptionRows)
        QVERIFY2(bound->box(row)->isChecked() ==
                     (row.readBack ? !row.defaultValue : row.defaultValue),
                 row.key.data());
    QCOMPARE(bound->pages[0]->sortOrder(), QStringLiteral("street;bldg"));
    QCOMPARE(bound->pages[1]->sortOrder(), QStringLiteral("plant"));
    QCOMPARE(bound->settingsPage->maxQuerySize()->value(), 2500);
    QCOMPARE(bound->settingsPage->callJournalDays()->value(), 30);
    QCOMPARE(bound->pages[0]->grid()->columnWidth(0), 90);
    // "Synch Search" waits for the sort orders.
    QVERIFY(!bound->pages[0]->syncCheckBox()->isChecked());
    // After load() alone the box is still clear; this separate call brings the stored tick to the
    // control.
    binding->applySynchSearch();
    QVERIFY(bound->pages[0]->syncCheckBox()->isChecked());
}

// The controls get values of their own before the load. Keys in the file must replace them, and
// controls without a key must keep them, rather than fall back to defaults.
void SettingsBindingTest::missingKeysKeepTheControlsValues() {
    writeFile("[Options]\nSearch Plants Table=1\nMax Query Size=4000\n"
              "[Search Type]\nPlantsSub2=3\n");
    auto bound = bind();
    SettingsBinding* binding = bound->binding;
    const int sub = directoryDescription(DirectoryId::Plants).conditionFieldIndex("sub_name");
    const int fio = directoryDescription(DirectoryId::Private).conditionFieldIndex("fio");
    bound->settingsPage->dialEnableBox()->setChecked(true);
    bound->settingsPage->popupBox()->setChecked(true);
    // Key names count slots from 1 and the code from 0, so PlantsSub2 belongs to slot 1 here.
    // Starting from 1 shows that the 3 checked below came from the file.
    bound->pages[1]->conditionTabs()->setMatchType(1, sub, 1);
    bound->pages[0]->conditionTabs()->setMatchType(3, fio, 4);
    bound->pages[0]->setSortOrder(QStringLiteral("fio"));
    binding->load();
    QVERIFY(bound->settingsPage->dialEnableBox()->isChecked());
    QVERIFY(bound->settingsPage->popupBox()->isChecked());
    QVERIFY(bound->settingsPage->searchPlantsBox()->isChecked());
    QVERIFY(!bound->settingsPage->searchPrivateBox()->isChecked());
    QCOMPARE(bound->settingsPage->maxQuerySize()->value(), 4000);
    QCOMPARE(bound->pages[1]->conditionTabs()->matchType(1, sub), 3);
    QCOMPARE(bound->pages[0]->conditionTabs()->matchType(3, fio), 4);
    QCOMPARE(bound->pages[0]->sortOrder(), QStringLiteral("fio"));
}

void SettingsBindingTest::matchTypesOfEverySlotBothWays() {
    using ShellSettings::SearchTypeKeys;
    QByteArray text("[Search Type]\n");
    for (int slot = 0; slot < SlotCount; ++slot)
        for (size_t index = 0; index < SearchTypeKeys.size(); ++index)
            text += QByteArray::fromStdString(
                        ShellSettings::searchTypeKeyName(SearchTypeKeys[index], slot)) +
                    '=' + QByteArray::number(distinctMatchType(int(index), slot)) + '\n';
    // The file now holds a value for every key in every slot, so a key that is read into the wrong
    // slot or a neighbouring field shows up as a different number.
    writeFile(text);
    {
        auto bound = bind();
        SettingsBinding* binding = bound->binding;
        binding->load();
        for (int slot = 0; slot < SlotCount; ++slot)
            for (size_t index = 0; index < SearchTypeKeys.size(); ++index) {
                const ShellSettings::SearchTypeKey& key = SearchTypeKeys[index];
                // Comparing and setting in the same pass also reveals two keys that lead to one
                // control: the second would find the value just set for the first.
                QCOMPARE(bound->pages[key.directory]->conditionTabs()->matchType(slot, key.field),
                         distinctMatchType(int(index), slot));
                // The other way: each control to its own key.
                bound->pages[key.directory]->conditionTabs()->setMatchType(
                    slot, key.field, distinctMatchType(int(index) + 1, slot));
            }
        QVERIFY(binding->save());
    }
    // Every value was moved on by one before the save, so none equals what the file held at first.
    // Key 4 in slot 1 went from (4 + 3) % 5 = 2 to (5 + 3) % 5 = 3. The fallback -1 is no match
    // type, so a missing key fails as well.
    const IniFile file(m_settings.toStdString());
    for (int slot = 0; slot < SlotCount; ++slot)
        for (size_t index = 0; index < SearchTypeKeys.size(); ++index)
            QCOMPARE(file.readInteger("Search Type",
                                      ShellSettings::searchTypeKeyName(SearchTypeKeys[index], slot),
                                      -1),
                     distinctMatchType(int(index) + 1, slot));
}

void SettingsBindingTest::handEditedMaxQuerySize_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("shown");
    // Numbers outside 500 to 50000 move to the nearer limit, while text that is no number gives
    // 1500 instead of a limit.
    QTest::newRow("below the range") << QByteArray("100") << 500;
    QTest::newRow("above the range") << QByteArray("60000") << 50000;
    QTest::newRow("not a number") << QByteArray("abc") << 1500;
    // The dollar sign marks a hexadecimal number: 11 * 256 + 11 * 16 + 8 = 3000.
    QTest::newRow("hexadecimal") << QByteArray("$BB8") << 3000;
}

void SettingsBindingTest::handEditedMaxQuerySize() {
    QFETCH(QByteArray, stored);
    QFETCH(int, shown);
    writeFile("[Options]\r\nMax Query Size=" + stored + "\r\n");
    {
        auto bound = bind();
        bound->binding->load();
        QCOMPARE(bound->settingsPage->maxQuerySize()->value(), shown);
        // Saving writes the value shown, not the text found: a stored 100 becomes 500 in the file.
        QVERIFY(bound->binding->save());
    }
    const IniFile file(m_settings.toStdString());
    QCOMPARE(file.readInteger("Options", "Max Query Size", 0), shown);
}

void SettingsBindingTest::tableEditingKeysAreNeverRead() {
    writeFile("[options]\nprivate table editing=1\nPlants Table Editing=1\n"
              "search private table=1\n");
    {
        auto bound = bind();
        bound->binding->load();
        // The file asks for both edit boxes, but they stay clear. The search box checked below is
        // set from the same section, which rules out that the section was simply not found.
        QVERIFY(!bound->settingsPage->privateEditEnabledBox()->isChecked());
        QVERIFY(!bound->settingsPage->plantsEditEnabledBox()->isChecked());
        QVERIFY(bound->settingsPage->searchPrivateBox()->isChecked()); // names ignore case
        // Even a checked edit box is written off: the grids are never editable.
        bound->settingsPage->privateEditEnabledBox()->setChecked(true);
        QVERIFY(bound->binding->save());
    }
    const IniFile file(m_settings.toStdString());
    // The fallback -1 tells a key that was written as 0 from one that is missing.
    QCOMPARE(file.readInteger("Options", "Private Table Editing", -1), 0);
    QCOMPARE(file.readInteger("Options", "Plants Table Editing", -1), 0);
}

void SettingsBindingTest::optionsAreWrittenOnlyOnceLoaded() {
    writeFile("[Options]\nDial Enabled=1\n");
    auto bound = bind();
    SettingsBinding* binding = bound->binding;
    QVERIFY(!binding->isLoaded());
    // Before load() the controls hold built-in values, and writing them would replace the
    // operator's options. This save therefore stores the geometry and leaves the options section
    // alone, with its single key.
    QVERIFY(binding->save()); // a window closed before its first showing ends
    const IniFile file(m_settings.toStdString());
    QVERIFY(file.hasKey("Geometry", "FormVersion"));
    QVERIFY(file.readBool("Options", "Dial Enabled", false));
    QCOMPARE(file.keys("Options").size(), size_t(1));
}

void SettingsBindingTest::refusedSaveIsShownAndChangesNothing() {
    // A read-only file is refused even for root, and left as it is.
    const QByteArray original("[Options]\nDial Enabled=1\nMax Query Size=3000\n");
    writeFile(original);
    QVERIFY(QFile::setPermissions(m_settings, QFile::ReadOwner | QFile::ReadGroup));
    auto bound = bind();
    SettingsBinding* binding = bound->binding;
    binding->load();
    // Both controls now differ from the file, so even a partly completed write would change the
    // bytes compared below.
    bound->settingsPage->dialEnableBox()->setChecked(false);
    bound->settingsPage->maxQuerySize()->setValue(500);
    QVERIFY(!binding->save());
    QCOMPARE(fileBytes(), original);
    QVERIFY(!RecordedBoxes::shownBoxes().isEmpty());
    // The number of boxes is left open, but each one must be an error that names the file.
    for (const RecordedBoxes::Shown& box : RecordedBoxes::shownBoxes()) {
        QCOMPARE(box.kind, MessageBoxes::Kind::Error);
        QCOMPARE(box.text, QStringLiteral("Unable to write to ") + m_settings);
    }
    // The controls keep what the operator set.
    QVERIFY(!bound->settingsPage->dialEnableBox()->isChecked());
    QCOMPARE(bound->settingsPage->maxQuerySize()->value(), 500);
}

// Creates a QApplication, which has to exist before the first widget is built.
QTEST_MAIN(SettingsBindingTest)
#include "test_settings_binding.moc"
