/*
 * Maps a Settings value to INI keys and back. Loading starts from a copy of the current settings
 * and overrides it key by key, while saving puts the values into the IniFile's memory and commits
 * them with one file save. Both directions walk the same key tables, so a key is named in one
 * place. Report folders bypass Settings and are saved as soon as they are set.
 */
#include "ShellSettings.h"

#include <algorithm>

namespace ShellSettings {
namespace {

constexpr std::string_view PrivateSortOrderKey = "Private Sort Order";
constexpr std::string_view PlantsSortOrderKey = "Plants Sort Order";
constexpr std::string_view MaxQuerySizeKey = "Max Query Size";
constexpr std::string_view SynchSearchKey = "Synch Search";

constexpr std::string_view SavePrivateReportKey = "SavePrivateReport";
constexpr std::string_view SavePlantsReportKey = "SavePlantsReport";

// An index other than PlantsDirectory selects the private key.
std::string_view reportFolderKey(int directory) {
    return directory == PlantsDirectory ? SavePlantsReportKey : SavePrivateReportKey;
}

// The rows name their options in enum order, so that a row's index is its option.
constexpr bool rowsInEnumOrder() {
    // Options indexes its array by enum value, so order matters. A forgotten last row would be
    // zero-filled: its option would be 0 at index 7, and the assertion below would stop the build.
    for (size_t index = 0; index < CheckOptionRows.size(); ++index)
        if (size_t(CheckOptionRows[index].option) != index)
            return false;
    return true;
}
static_assert(rowsInEnumOrder(), "CheckOptionRows must list the options in enum order");

} // namespace

Options::Options() {
    for (const CheckOptionRow& row : CheckOptionRows)
        (*this)[row.option] = row.defaultValue;
}

std::string searchTypeKeyName(const SearchTypeKey& key, int slotIndex) {
    // Adds a single digit, so slot 2 of "PlantsSub" gives "PlantsSub3"; the arithmetic holds only
    // while slot numbers stay within one digit.
    return std::string(key.baseName) + static_cast<char>('1' + slotIndex);
}

int clampMaxQuerySize(int kilobytes) {
    // The step is not enforced: 1250 stays 1250, while 100 becomes 500 and 60000 becomes 50000.
    return std::clamp(kilobytes, MinMaxQuerySize, MaxMaxQuerySize);
}

Settings load(const IniFile& file, const Settings& current) {
    Settings settings = current;
    for (int slot = 0; slot < SlotCount; ++slot) {
        for (const SearchTypeKey& key : SearchTypeKeys) {
            // The reference serves as both default and destination, so a missing or non-integer
            // key leaves the current match type in place.
            int& matchType = settings.matchType(key.directory, slot, key.field);
            matchType =
                file.readInteger(SearchTypeSection, searchTypeKeyName(key, slot), matchType);
        }
    }

    Options& options = settings.options;
    // A row that is not read back keeps the value from `current`, whatever the file says.
    for (const CheckOptionRow& row : CheckOptionRows)
        if (row.readBack)
            options[row.option] = file.readBool(OptionsSection, row.key, options[row.option]);
    options.privateSortOrder =
        file.readString(OptionsSection, PrivateSortOrderKey, options.privateSortOrder);
    options.plantsSortOrder =
        file.readString(OptionsSection, PlantsSortOrderKey, options.plantsSortOrder);
    // The outer clamp covers a hand-edited file value, the inner one a `current` that is out of
    // range.
    options.maxQuerySize = clampMaxQuerySize(
        file.readInteger(OptionsSection, MaxQuerySizeKey, clampMaxQuerySize(options.maxQuerySize)));
    options.synchSearch = file.readBool(OptionsSection, SynchSearchKey, options.synchSearch);
    return settings;
}

IniSaveResult save(IniFile& file, const Settings& settings) {
    for (int slot = 0; slot < SlotCount; ++slot) {
        for (const SearchTypeKey& key : SearchTypeKeys)
            file.writeInteger(SearchTypeSection, searchTypeKeyName(key, slot),
                              settings.matchType(key.directory, slot, key.field));
    }

    const Options& options = settings.options;
    // Rows that are not read back are written as their default even if the option is set in
    // memory.
    for (const CheckOptionRow& row : CheckOptionRows)
        file.writeBool(OptionsSection, row.key,
                       row.readBack ? options[row.option] : row.defaultValue);
    file.writeString(OptionsSection, PrivateSortOrderKey, options.privateSortOrder);
    file.writeString(OptionsSection, PlantsSortOrderKey, options.plantsSortOrder);
    file.writeInteger(OptionsSection, MaxQuerySizeKey, clampMaxQuerySize(options.maxQuerySize));
    file.writeBool(OptionsSection, SynchSearchKey, options.synchSearch);
    return file.save();
}

std::string readReportFolder(const IniFile& file, int directory) {
    return file.readString(PathsSection, reportFolderKey(directory));
}

IniSaveResult writeReportFolder(IniFile& file, int directory, std::string_view folder) {
    // This saves the whole IniFile, so other changes still pending on the same object are written
    // along with the folder.
    return file.writeStringNow(PathsSection, reportFolderKey(directory), folder);
}

} // namespace ShellSettings
