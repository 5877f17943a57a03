/*
 * Checks how ShellSettings turns a Settings value into ini keys and back, using a real file in a
 * temporary folder. Most tests save or write raw text, then open the path again with a new
 * IniFile, so that the result comes from the disk and not from the object that was written. load
 * can take a second argument with current settings, whose values survive where a key is missing.
 * The tests also pin the key names, their order and the handling of values that are malformed or
 * out of range.
 */
#include "CommonTestSupport.h"
#include "ShellSettings.h"

#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>

namespace {

using namespace ShellSettings;

// GoogleTest builds a new fixture object for each test, so no test sees a file left by another.
// m_folder must stay declared before m_path, because members are initialised in declaration order
// and m_path is computed from the folder.
class ShellSettingsTest : public ::testing::Test {
protected:
    TemporaryFolder m_folder;
    std::string m_path = m_folder.file("Quorvex.ini");
};

// Key names of a section in file order, read back from the disk.
std::vector<std::string> keysOnDisk(const std::string& path, std::string_view section) {
    return IniFile(path).keys(section);
}

TEST_F(ShellSettingsTest, FirstRunWithoutAFileGivesTheDefaults) {
    IniFile file(m_path);
    Settings settings = load(file);
    for (int directory = 0; directory < DirectoryCount; ++directory)
        for (int slot = 0; slot < SlotCount; ++slot)
            for (int field = 0; field < ConditionFieldCount; ++field)
                EXPECT_EQ(settings.matchType(directory, slot, field), 0);
    for (const CheckOptionRow& row : CheckOptionRows)
        EXPECT_FALSE(settings.options[row.option]) << row.key;
    EXPECT_EQ(settings.options.privateSortOrder, "");
    EXPECT_EQ(settings.options.plantsSortOrder, "");
    EXPECT_EQ(settings.options.maxQuerySize, 1500);
    EXPECT_FALSE(settings.options.synchSearch);
    // Loading must not create the file as a side effect.
    EXPECT_FALSE(std::filesystem::exists(m_path));
}

TEST_F(ShellSettingsTest, SaveWritesSearchTypeSlotBySlotAndOptionsInTableOrder) {
    IniFile file(m_path);
    ASSERT_TRUE(save(file, Settings{}));
    std::vector<std::string> expectedSearchTypes;
    // Key names count slots from 1 while matchType counts from 0. Four slots of seven keys give 28
    // names, grouped by slot: all seven ending in 1 come first, then those ending in 2.
    for (int slot = 1; slot <= 4; ++slot)
        for (const char* base : {"PrivatePhone", "PrivateStreet", "PrivateFIO", "PlantsPhone",
                                 "PlantsName", "PlantsSub", "PlantsStreet"})
            expectedSearchTypes.push_back(base + std::to_string(slot));
    EXPECT_EQ(keysOnDisk(m_path, SearchTypeSection), expectedSearchTypes);
    EXPECT_EQ(keysOnDisk(m_path, OptionsSection),
              (std::vector<std::string>{
                  "Dial Enabled", "Private Table Editing", "Plants Table Editing",
                  "Release Auto Indexes", "Empty Table on Tab Change", "Search Private Table",
                  "Search Plants Table", "Popup On Number Ident", "Private Sort Order",
                  "Plants Sort Order", "Max Query Size", "Synch Search"}));
    const std::string text = readBytes(m_path);
    // Searching for neighbouring lines as one text pins the raw format too: no spaces around the
    // equals sign, and a false option written as 0.
    EXPECT_NE(text.find("[Search Type]\nPrivatePhone1=0\nPrivateStreet1=0\n"), std::string::npos);
    EXPECT_NE(text.find("Max Query Size=1500\nSynch Search=0\n"), std::string::npos);
}

TEST_F(ShellSettingsTest, RoundTripKeepsEveryValueInItsOwnKey) {
    Settings settings;
    // Spreads values 0 to 4 over the keys so that mixed-up slots or fields tend to show. For
    // example, slot 2 with field 3 gives (14 + 3) % 5 = 2.
    for (int slot = 0; slot < SlotCount; ++slot)
        for (const SearchTypeKey& key : SearchTypeKeys)
            settings.matchType(key.directory, slot, key.field) = (slot * 7 + key.field) % 5;
    // Slot index 1 belongs to the key ending in 2, which is why PlantsSub2 is expected to hold
    // this 3 further down.
    settings.matchType(PlantsDirectory, 1, PlantsSubField) = 3;
    settings.matchType(PrivateDirectory, 3, PrivateFioField) = 4;
    settings.matchType(PrivateDirectory, 2, PrivateStreetField) = 9; // stored as it is
    // Some options are switched on and the others left alone, so a value landing in a neighbour's
    // key changes the comparison.
    for (CheckOption option : {CheckOption::DialEnabled, CheckOption::ReleaseAutoIndexes,
                               CheckOption::SearchPrivateTable, CheckOption::PopupOnNumberIdent})
        settings.options[option] = true;
    settings.options.privateSortOrder = "fio;street";
    settings.options.plantsSortOrder = "plant";
    settings.options.maxQuerySize = 2500;
    settings.options.synchSearch = true;
    {
        IniFile file(m_path);
        ASSERT_TRUE(save(file, settings));
    }
    IniFile file(m_path);
    // The fallback -1 is never stored by this test, so a missing key cannot pass for a correct
    // value.
    EXPECT_EQ(file.readInteger(SearchTypeSection, "PlantsSub2", -1), 3);
    EXPECT_EQ(file.readInteger(SearchTypeSection, "PrivateFIO4", -1), 4);
    EXPECT_EQ(file.readInteger(SearchTypeSection, "PrivateStreet3", -1), 9);
    Settings loaded = load(file);
    EXPECT_EQ(loaded.searchTypes, settings.searchTypes);
    EXPECT_EQ(loaded.options, settings.options);
}

// Every row of the option table: set alone, it is written under its own key (and no other
// option changes), read back when the row says so, and a missing key keeps the current value.
TEST_F(ShellSettingsTest, EveryOptionRowTravelsInItsOwnKey) {
    for (const CheckOptionRow& row : CheckOptionRows) {
        SCOPED_TRACE(std::string(row.key));
        // Starts each row without a file, so a value saved for the previous row cannot satisfy
        // this one.
        std::filesystem::remove(m_path);
        Settings settings;
        settings.options[row.option] = !row.defaultValue;
        {
            IniFile file(m_path);
            ASSERT_TRUE(save(file, settings));
        }
        const IniFile written(m_path);
        for (const CheckOptionRow& other : CheckOptionRows) {
            // Only the row under test may differ from its default, and only if its readBack is
            // set. A row without readBack is expected in the file with its default, although the
            // setting was flipped before saving.
            const bool expected = other.option == row.option && row.readBack ? !other.defaultValue
                                                                             : other.defaultValue;
            // The fallback is the opposite of what is expected, so a key that was not written
            // fails the check.
            EXPECT_EQ(written.readBool(OptionsSection, other.key, !expected), expected)
                << other.key;
        }
        const Settings loaded = load(written);
        EXPECT_EQ(loaded.options[row.option], row.readBack ? !row.defaultValue : row.defaultValue);

        // The section exists but holds no keys, so load must hand back the current options
        // unchanged, including the flipped one. This applies to rows without readBack as well.
        writeBytes(m_path, "[Options]\n");
        Settings current;
        current.options[row.option] = !row.defaultValue;
        EXPECT_EQ(load(IniFile(m_path), current).options, current.options);
    }
}

TEST_F(ShellSettingsTest, TheOptionTableNamesEachOptionKeyAndBoxOnce) {
    std::set<std::string_view> keys, boxes;
    for (size_t index = 0; index < CheckOptionRows.size(); ++index) {
        // A row's index must equal the numeric value of its option, so a new option has to take
        // the same place in the enum and in the table.
        EXPECT_EQ(size_t(CheckOptionRows[index].option), index);
        // insert reports false in second for a name that is already in the set, which exposes a
        // duplicate.
        EXPECT_TRUE(keys.insert(CheckOptionRows[index].key).second);
        EXPECT_TRUE(boxes.insert(CheckOptionRows[index].boxName).second);
    }
}

TEST_F(ShellSettingsTest, SynchSearchTravelsInItsOwnKey) {
    Settings settings;
    settings.options.synchSearch = true;
    IniFile file(m_path);
    ASSERT_TRUE(save(file, settings));
    EXPECT_EQ(load(IniFile(m_path)).options, settings.options);
    EXPECT_TRUE(IniFile(m_path).readBool(OptionsSection, "Synch Search", false));
}

TEST_F(ShellSettingsTest, KeysWithoutAMatchTypeBoxAreNeitherReadNorWritten) {
    Settings settings;
    // Fields 2 and 4 have no key in their directories' search types, so the 4 set here is dropped
    // on saving and comes back as the default 0.
    settings.matchType(PrivateDirectory, 0, 2) = 4; // building
    settings.matchType(PlantsDirectory, 0, 4) = 4;  // building
    IniFile file(m_path);
    ASSERT_TRUE(save(file, settings));
    Settings loaded = load(IniFile(m_path));
    EXPECT_EQ(loaded.matchType(PrivateDirectory, 0, 2), 0);
    EXPECT_EQ(loaded.matchType(PlantsDirectory, 0, 4), 0);
    // 28 is four slots times the seven keys written per slot; an extra key for the fields set
    // above would raise it.
    EXPECT_EQ(keysOnDisk(m_path, SearchTypeSection).size(), 28u);
}

TEST_F(ShellSettingsTest, MaxQuerySizeIsClampedIntoTheFieldsRange) {
    // Numbers outside 500 to 50000 move to the nearer limit, while text that is no integer gives
    // the default 1500. "$7D0" is read as hexadecimal, 7 * 256 + 208 = 2000. "99999999999" does
    // not fit a 32-bit int, so it counts as unreadable and gives 1500 instead of the upper limit.
    const std::pair<const char*, int> cases[] = {
        {"100", 500},     {"60000", 50000}, {"abc", 1500},  {"", 1500},  {"500", 500},
        {"50000", 50000}, {"1234", 1234},   {"$7D0", 2000}, {"-3", 500}, {"99999999999", 1500},
    };
    for (const auto& [stored, expected] : cases) {
        writeBytes(m_path, std::string("[Options]\nMax Query Size=") + stored + "\n");
        EXPECT_EQ(load(IniFile(m_path)).options.maxQuerySize, expected) << stored;
    }
    // A missing key keeps the field's current value.
    writeBytes(m_path, "[Options]\n");
    Settings current;
    current.options.maxQuerySize = 3000;
    EXPECT_EQ(load(IniFile(m_path), current).options.maxQuerySize, 3000);
    EXPECT_EQ(clampMaxQuerySize(0), 500);
    EXPECT_EQ(clampMaxQuerySize(70000), 50000);
}

TEST_F(ShellSettingsTest, TableEditingKeysAreAlwaysWrittenZero) {
    // The file starts with both keys at 1, so the zeros found after load and save show that the
    // stored values are not carried over.
    writeBytes(m_path, "[Options]\nPrivate Table Editing=1\nPlants Table Editing=1\n");
    IniFile file(m_path);
    Settings settings = load(file);
    ASSERT_TRUE(save(file, settings));
    IniFile reread(m_path);
    EXPECT_EQ(reread.readString(OptionsSection, "Private Table Editing"), "0");
    EXPECT_EQ(reread.readString(OptionsSection, "Plants Table Editing"), "0");
}

TEST_F(ShellSettingsTest, HandEditedValuesReadByTheFileRules) {
    // Section and key names match regardless of case, and "$3" is hexadecimal 3. The unreadable
    // "x" falls back to 0, any non-zero number such as 7 turns an option on, and the word "yes"
    // does not.
    writeBytes(m_path, "[search type]\nplantssub2=$3\nPrivateFIO4=x\n"
                       "[OPTIONS]\ndial enabled=7\nSynch Search=0x0\nSearch Plants Table=yes\n");
    Settings loaded = load(IniFile(m_path));
    EXPECT_EQ(loaded.matchType(PlantsDirectory, 1, PlantsSubField), 3);
    EXPECT_EQ(loaded.matchType(PrivateDirectory, 3, PrivateFioField), 0);
    EXPECT_TRUE(loaded.options[CheckOption::DialEnabled]);
    EXPECT_FALSE(loaded.options.synchSearch);
    EXPECT_FALSE(loaded.options[CheckOption::SearchPlantsTable]);
}

TEST_F(ShellSettingsTest, ReportFoldersAreWrittenAtOnceUnderTheirDirectoriesKeys) {
    IniFile file(m_path);
    EXPECT_EQ(readReportFolder(file, PrivateDirectory), "");
    ASSERT_TRUE(writeReportFolder(file, PrivateDirectory, "/home/op/Отчёты/"));
    ASSERT_TRUE(writeReportFolder(file, PlantsDirectory, "/srv/plants/"));
    // No save call comes before this, so the new reader finds the folders only because
    // writeReportFolder has already put them on disk.
    IniFile reread(m_path);
    EXPECT_EQ(reread.readString(PathsSection, "SavePrivateReport"), "/home/op/Отчёты/");
    EXPECT_EQ(reread.readString(PathsSection, "SavePlantsReport"), "/srv/plants/");
    EXPECT_EQ(readReportFolder(reread, PlantsDirectory), "/srv/plants/");
}

TEST_F(ShellSettingsTest, RefusedSaveReportsTheErrorAndWritesNothing) {
    writeBytes(m_path, "[Options]\nDial Enabled=0\n");
    ::chmod(m_path.c_str(), 0644);
    ::chmod(m_folder.path().c_str(), 0555);
    // Rights given up in the child stay given up there, so the parent process keeps its own. The
    // step comes before the save because root is not stopped by the folder's 0555 mode.
    std::string texts = runInChildProcess([&] {
        if (!becomeUnprivileged())
            return std::string("preparation failed");
        IniFile file(m_path);
        Settings settings;
        settings.options[CheckOption::DialEnabled] = true;
        // Both calls must report the error on their own; the bar keeps the two texts apart in the
        // single string the child returns.
        return save(file, settings).errorText + "|" +
               writeReportFolder(file, PrivateDirectory, "/tmp/").errorText;
    });
    EXPECT_EQ(texts, "Unable to write to " + m_path + "|Unable to write to " + m_path);
    // The earlier content must survive whole, so a refused save may not leave the file emptied or
    // half written.
    EXPECT_EQ(readBytes(m_path), "[Options]\nDial Enabled=0\n");
}

} // namespace
