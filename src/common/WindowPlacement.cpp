/*
 * Stores the window rectangle and the grid column layouts as comma-separated integers, and accepts
 * them back only when the text has exactly the expected shape. The window rectangle is saved under
 * a key for the current screen size and under a plain key, and restoring prefers the first. Each
 * grid has its own section with one "position,width" entry per column. Saving and loading share
 * the helpers that build section and key names, so a change to those makes earlier layouts
 * unreachable.
 */
#include "WindowPlacement.h"

namespace WindowPlacement {
namespace {

constexpr std::string_view FormVersionKey = "FormVersion";
constexpr std::string_view FlagsKey = "Flags";
constexpr std::string_view ShowCmdKey = "ShowCmd";
constexpr std::string_view PixelsPerInchKey = "PixelsPerInch";
constexpr std::string_view MinMaxPosKey = "MinMaxPos";
constexpr std::string_view NormPosKey = "NormPos";
constexpr std::string_view VisibleKey = "Visible";

std::string joinIntegers(const int* values, size_t count) {
    std::string text;
    for (size_t index = 0; index < count; ++index) {
        if (index > 0)
            text += ',';
        text += std::to_string(values[index]);
    }
    return text;
}

// Exactly `count` integers separated by commas (blanks around them allowed).
bool splitIntegers(std::string_view text, int* values, size_t count) {
    for (size_t index = 0; index < count; ++index) {
        size_t comma = text.find(',');
        bool last = index + 1 == count;
        // Each item but the last must be followed by a comma, and the last must not be. For two
        // integers, "3" fails on the first item and "3,80,1" on the second; empty text fails at
        // once.
        if (last != (comma == std::string_view::npos))
            return false;
        // For the last item comma is npos, which makes substr take the rest of the text.
        std::string_view item = text.substr(0, comma);
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ')
            item.remove_suffix(1);
        // Items before a bad one have already been stored, so the values are meaningful only when
        // the function returns true.
        if (!IniFile::parseInteger(item, values[index]))
            return false;
        if (!last)
            text.remove_prefix(comma + 1);
    }
    return true;
}

// "RxDBGrid1" and "phone" give "RxDBGrid1.phone"; the grid name is repeated in the key although
// the section already carries it.
std::string gridKeyName(std::string_view gridName, std::string_view field) {
    std::string key(gridName);
    key += '.';
    key += field;
    return key;
}

} // namespace

std::string screenSizeSuffix(const Screen& screen) {
    return "(" + std::to_string(screen.width) + "x" + std::to_string(screen.height) + ")";
}

std::string gridSectionName(std::string_view gridName) {
    std::string section(GeometrySection);
    section += '\\';
    // The grid name follows the class name without a separator.
    section += WindowClassName;
    section += gridName;
    return section;
}

IniSaveResult save(IniFile& file, const Placement& placement, const Screen& screen,
                   const std::vector<GridLayout>& grids) {
    const std::string suffix = screenSizeSuffix(screen);
    const Rect& rect = placement.normalRect;
    // The edge order must match the one in which restoredNormalRect fills its Rect.
    const int normal[4] = {rect.left, rect.top, rect.right, rect.bottom};
    const std::string minMaxText = joinIntegers(placement.minMaxPos.data(), 4);
    const std::string normalText = joinIntegers(normal, 4);

    file.writeInteger(GeometrySection, FormVersionKey, 0);
    file.writeInteger(GeometrySection, FlagsKey, placement.flags);
    file.writeInteger(GeometrySection, ShowCmdKey, placement.showCmd);
    file.writeInteger(GeometrySection, PixelsPerInchKey, screen.pixelsPerInch);
    // The suffixed key keeps one text per screen size, so saving on another size does not
    // overwrite it. The plain key holds the text of the latest save and serves sizes that have no
    // key of their own.
    file.writeString(GeometrySection, std::string(MinMaxPosKey) + suffix, minMaxText);
    file.writeString(GeometrySection, MinMaxPosKey, minMaxText);
    file.writeString(GeometrySection, std::string(NormPosKey) + suffix, normalText);
    file.writeString(GeometrySection, NormPosKey, normalText);
    file.writeBool(GeometrySection, VisibleKey, placement.visible);

    for (const GridLayout& grid : grids) {
        const std::string section = gridSectionName(grid.gridName);
        // Without the erase, columns no longer in the grid would leave their old entries behind,
        // and existing keys would not follow the new column order. The erase is in memory, so the
        // file keeps its old layout until the save at the end succeeds.
        file.eraseSection(section);
        for (size_t position = 0; position < grid.columns.size(); ++position) {
            const GridColumn& column = grid.columns[position];
            // The position is the index in view order: a third column 80 pixels wide is stored as
            // "2,80".
            const int values[2] = {static_cast<int>(position), column.width};
            file.writeString(section, gridKeyName(grid.gridName, column.field),
                             joinIntegers(values, 2));
        }
    }
    return file.save();
}

std::optional<Rect> restoredNormalRect(const IniFile& file, const Screen& current) {
    if (file.readInteger(GeometrySection, FormVersionKey, 0) < 0)
        return std::nullopt;
    // Pixel coordinates saved at another resolution are not scaled; the stored rectangle is
    // ignored instead.
    if (file.readInteger(GeometrySection, PixelsPerInchKey, current.pixelsPerInch) !=
        current.pixelsPerInch)
        return std::nullopt;
    const std::string suffixedKey = std::string(NormPosKey) + screenSizeSuffix(current);
    // The choice depends on the key's presence, not its content: a suffixed key with malformed
    // text yields no rectangle rather than falling back to the plain key. If both are missing, the
    // empty text fails to split below.
    const std::string text = file.hasKey(GeometrySection, suffixedKey)
                                 ? file.readString(GeometrySection, suffixedKey)
                                 : file.readString(GeometrySection, NormPosKey);
    int values[4] = {};
    if (!splitIntegers(text, values, 4))
        return std::nullopt;
    Rect rect{values[0], values[1], values[2], values[3]};
    // A rectangle without area would give a window that cannot be seen or grabbed.
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return std::nullopt;
    return rect;
}

std::vector<StoredColumn> loadGridLayout(const IniFile& file, std::string_view gridName,
                                         const std::vector<std::string>& fields) {
    const std::string section = gridSectionName(gridName);
    std::vector<StoredColumn> stored;
    for (const std::string& field : fields) {
        const std::string key = gridKeyName(gridName, field);
        if (!file.hasKey(section, key))
            continue;
        int values[2] = {};
        // A malformed entry drops only its own column, and the loop goes on with the next field.
        if (!splitIntegers(file.readString(section, key), values, 2))
            continue;
        // Positions can have gaps: if the middle of three fields has no usable entry, the result
        // may hold positions 0 and 2. The values are passed on as stored, without a range check.
        stored.push_back(StoredColumn{field, values[0], values[1]});
    }
    return stored;
}

} // namespace WindowPlacement
