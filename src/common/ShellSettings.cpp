#include "ShellSettings.h"

#include <algorithm>

namespace ShellSettings {
namespace {

constexpr std::string_view DialEnabledKey = "Dial Enabled";
constexpr std::string_view PrivateTableEditingKey = "Private Table Editing";
constexpr std::string_view PlantsTableEditingKey = "Plants Table Editing";
constexpr std::string_view ReleaseAutoIndexesKey = "Release Auto Indexes";
constexpr std::string_view EmptyTableOnTabChangeKey = "Empty Table on Tab Change";
constexpr std::string_view SearchPrivateTableKey = "Search Private Table";
constexpr std::string_view SearchPlantsTableKey = "Search Plants Table";
constexpr std::string_view PopupOnNumberIdentKey = "Popup On Number Ident";
constexpr std::string_view PrivateSortOrderKey = "Private Sort Order";
constexpr std::string_view PlantsSortOrderKey = "Plants Sort Order";
constexpr std::string_view MaxQuerySizeKey = "Max Query Size";
constexpr std::string_view SynchSearchKey = "Synch Search";

constexpr std::string_view SavePrivateReportKey = "SavePrivateReport";
constexpr std::string_view SavePlantsReportKey = "SavePlantsReport";

std::string_view reportFolderKey(int directory) {
    return directory == PlantsDirectory ? SavePlantsReportKey : SavePrivateReportKey;
}

bool readOption(const IniFile& file, std::string_view key, bool current) {
    return file.readBool(OptionsSection, key, current);
}

} // namespace

std::string searchTypeKeyName(const SearchTypeKey& key, int slotIndex) {
    return std::string(key.baseName) + static_cast<char>('1' + slotIndex);
}

int clampMaxQuerySize(int kilobytes) {
    return std::clamp(kilobytes, MinMaxQuerySize, MaxMaxQuerySize);
}

Settings load(const IniFile& file, const Settings& current) {
    Settings settings = current;
    for (int slot = 0; slot < SlotCount; ++slot) {
        for (const SearchTypeKey& key : SearchTypeKeys) {
            int& matchType = settings.matchType(key.directory, slot, key.field);
            matchType =
                file.readInteger(SearchTypeSection, searchTypeKeyName(key, slot), matchType);
        }
    }

    Options& options = settings.options;
    options.dialEnabled = readOption(file, DialEnabledKey, options.dialEnabled);
    options.releaseAutoIndexes =
        readOption(file, ReleaseAutoIndexesKey, options.releaseAutoIndexes);
    options.emptyTableOnTabChange =
        readOption(file, EmptyTableOnTabChangeKey, options.emptyTableOnTabChange);
    options.searchPrivateTable =
        readOption(file, SearchPrivateTableKey, options.searchPrivateTable);
    options.searchPlantsTable = readOption(file, SearchPlantsTableKey, options.searchPlantsTable);
    options.popupOnNumberIdent =
        readOption(file, PopupOnNumberIdentKey, options.popupOnNumberIdent);
    options.privateSortOrder =
        file.readString(OptionsSection, PrivateSortOrderKey, options.privateSortOrder);
    options.plantsSortOrder =
        file.readString(OptionsSection, PlantsSortOrderKey, options.plantsSortOrder);
    options.maxQuerySize = clampMaxQuerySize(
        file.readInteger(OptionsSection, MaxQuerySizeKey, clampMaxQuerySize(options.maxQuerySize)));
    options.synchSearch = readOption(file, SynchSearchKey, options.synchSearch);
    return settings;
}

IniSaveResult save(IniFile& file, const Settings& settings) {
    for (int slot = 0; slot < SlotCount; ++slot) {
        for (const SearchTypeKey& key : SearchTypeKeys)
            file.writeInteger(SearchTypeSection, searchTypeKeyName(key, slot),
                              settings.matchType(key.directory, slot, key.field));
    }

    const Options& options = settings.options;
    file.writeBool(OptionsSection, DialEnabledKey, options.dialEnabled);
    // The grids are never editable, so their edit boxes are always off.
    file.writeBool(OptionsSection, PrivateTableEditingKey, false);
    file.writeBool(OptionsSection, PlantsTableEditingKey, false);
    file.writeBool(OptionsSection, ReleaseAutoIndexesKey, options.releaseAutoIndexes);
    file.writeBool(OptionsSection, EmptyTableOnTabChangeKey, options.emptyTableOnTabChange);
    file.writeBool(OptionsSection, SearchPrivateTableKey, options.searchPrivateTable);
    file.writeBool(OptionsSection, SearchPlantsTableKey, options.searchPlantsTable);
    file.writeBool(OptionsSection, PopupOnNumberIdentKey, options.popupOnNumberIdent);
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
    return file.writeStringNow(PathsSection, reportFolderKey(directory), folder);
}

} // namespace ShellSettings
