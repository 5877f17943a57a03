#pragma once

#include "IniFile.h"
#include "SearchSlots.h"

#include <array>
#include <string>
#include <string_view>

// The shell's options as stored in Quorvex.ini, without widgets: the shell maps these values
// to its controls. Sections "Search Type", "Options" and "Paths"; the window placement and
// the grid layouts are in WindowPlacement.h.
namespace ShellSettings {

// Directory indices, equal to DirectoryId (Private 0, Plants 1).
constexpr int PrivateDirectory = 0;
constexpr int PlantsDirectory = 1;
constexpr int DirectoryCount = 2;

// Condition-field indices that carry a match type.
constexpr int PrivatePhoneField = 0;  // phone
constexpr int PrivateStreetField = 1; // street
constexpr int PrivateFioField = 4;    // fio
constexpr int PlantsPhoneField = 0;   // phone
constexpr int PlantsNameField = 1;    // plant
constexpr int PlantsSubField = 2;     // sub_name
constexpr int PlantsStreetField = 3;  // street

inline constexpr std::string_view SearchTypeSection = "Search Type";
inline constexpr std::string_view OptionsSection = "Options";
inline constexpr std::string_view PathsSection = "Paths";

// One match-type key of [Search Type]: base name + slot digit 1..4 ("PlantsSub2").
struct SearchTypeKey {
    const char* baseName;
    int directory;
    int field;
};
// The seven keys of one slot, in the order they are written.
inline constexpr std::array<SearchTypeKey, 7> SearchTypeKeys{{
    {"PrivatePhone", PrivateDirectory, PrivatePhoneField},
    {"PrivateStreet", PrivateDirectory, PrivateStreetField},
    {"PrivateFIO", PrivateDirectory, PrivateFioField},
    {"PlantsPhone", PlantsDirectory, PlantsPhoneField},
    {"PlantsName", PlantsDirectory, PlantsNameField},
    {"PlantsSub", PlantsDirectory, PlantsSubField},
    {"PlantsStreet", PlantsDirectory, PlantsStreetField},
}};
// slotIndex 0..3 gives the key of tab "Условие slotIndex+1".
std::string searchTypeKeyName(const SearchTypeKey& key, int slotIndex);

// Match types of every slot: matchTypes[directory][slot][field]. Fields without a match
// type stay 0. Values are stored and read as they are, also outside 0..4.
using SlotMatchTypes = std::array<int, ConditionFieldCount>;
using DirectoryMatchTypes = std::array<SlotMatchTypes, SlotCount>;
using SearchTypes = std::array<DirectoryMatchTypes, DirectoryCount>;

// The "Max Query Size" field: kilobytes, 500..50000, arrows step by 500.
constexpr int MinMaxQuerySize = 500;
constexpr int MaxMaxQuerySize = 50000;
constexpr int MaxQuerySizeStep = 500;
constexpr int DefaultMaxQuerySize = 1500;
// Values outside the range are clamped into it; values inside it are kept as they are.
int clampMaxQuerySize(int kilobytes);

// The yes/no options of the settings page, in the order their keys are written.
enum class CheckOption {
    DialEnabled,
    PrivateTableEditing,
    PlantsTableEditing,
    ReleaseAutoIndexes,
    EmptyTableOnTabChange,
    SearchPrivateTable,
    SearchPlantsTable,
    PopupOnNumberIdent,
    Count // not an option: the number of them
};
constexpr int CheckOptionCount = int(CheckOption::Count);

// One yes/no option: its key in [Options], the object name of its check box on the settings
// page, its value on a first run, and whether the file's value is read back at all (one that
// is not is always written as its default).
struct CheckOptionRow {
    CheckOption option;
    std::string_view key;
    std::string_view boxName;
    bool defaultValue;
    bool readBack;
};
// Adding an option is its name in CheckOption, one row here (in the same place) and its check
// box on the settings page; a row missing or out of place does not compile.
inline constexpr std::array<CheckOptionRow, CheckOptionCount> CheckOptionRows{{
    {CheckOption::DialEnabled, "Dial Enabled", "DialEnableBox", false, true},
    // The grids are never editable, so their edit boxes are always off.
    {CheckOption::PrivateTableEditing, "Private Table Editing", "PrivEditEnabledBox", false, false},
    {CheckOption::PlantsTableEditing, "Plants Table Editing", "PlantsEditEnabledBox", false, false},
    {CheckOption::ReleaseAutoIndexes, "Release Auto Indexes", "ReleaseIdxBox", false, true},
    {CheckOption::EmptyTableOnTabChange, "Empty Table on Tab Change", "EmptyTableBox", false, true},
    {CheckOption::SearchPrivateTable, "Search Private Table", "AONSearchPrivateBox", false, true},
    {CheckOption::SearchPlantsTable, "Search Plants Table", "AONSearchPlantsBox", false, true},
    {CheckOption::PopupOnNumberIdent, "Popup On Number Ident", "PopupBox", false, true},
}};

// [Options]. The keys are written in this order: the check-box options (table order), the
// two sort orders, "Max Query Size", "Synch Search". The defaults are a first run's.
struct Options {
    Options(); // every check-box option at its row's default

    bool& operator[](CheckOption option) { return checks[size_t(option)]; }
    bool operator[](CheckOption option) const { return checks[size_t(option)]; }

    std::array<bool, CheckOptionCount> checks{}; // indexed by CheckOption
    std::string privateSortOrder;                // "Private Sort Order": field names joined by ";"
    std::string plantsSortOrder;                 // "Plants Sort Order"
    int maxQuerySize = DefaultMaxQuerySize;      // "Max Query Size", always within the range
    // "Synch Search" (the Private page's box): the shell applies it last, after the saved sort
    // orders.
    bool synchSearch = false;

    bool operator==(const Options&) const = default;
};

struct Settings {
    SearchTypes searchTypes{};
    Options options;

    int& matchType(int directory, int slot, int field) {
        return searchTypes[directory][slot][field];
    }
    int matchType(int directory, int slot, int field) const {
        return searchTypes[directory][slot][field];
    }
};

// Reads [Search Type] slot by slot, then [Options] in load order; a missing key keeps the
// value that `current` holds (pass a default-constructed Settings at the first showing).
Settings load(const IniFile& file, const Settings& current = Settings{});

// Writes [Search Type] slot by slot (seven keys each) and [Options] in table order, then
// saves the file. On failure nothing of it reaches the disk; the result carries the text.
[[nodiscard]] IniSaveResult save(IniFile& file, const Settings& settings);

// [Paths]: the folder (ending with '/') of the last text report of a directory.
std::string readReportFolder(const IniFile& file, int directory);
// Stores the folder and saves the file at once.
[[nodiscard]] IniSaveResult writeReportFolder(IniFile& file, int directory,
                                              std::string_view folder);

} // namespace ShellSettings
