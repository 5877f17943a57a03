#pragma once

#include "IniFile.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The main window's placement (section "Geometry") and the column layouts of the result
// grids (sections "Geometry\TQRVShellMFormRxDBGrid1" and "...RxDBGrid2") in Quorvex.ini.
namespace WindowPlacement {

inline constexpr std::string_view GeometrySection = "Geometry";
inline constexpr std::string_view WindowClassName = "TQRVShellMForm";

// The screen the window is on: size in pixels and logical resolution.
struct Screen {
    int width = 0;
    int height = 0;
    int pixelsPerInch = 96;
};

// "(1024x768)": appended to MinMaxPos and NormPos.
std::string screenSizeSuffix(const Screen& screen);

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const Rect&) const = default;
};

// What is written to [Geometry].
struct Placement {
    int flags = 0;
    int showCmd = 1;                              // 2 when the application was minimised
    std::array<int, 4> minMaxPos{-1, -1, -1, -1}; // minimised x, y, maximised x, y
    Rect normalRect;                              // the restored (normal) window rectangle
    bool visible = false;                         // 1 when written while being destroyed
};

// One grid column as the view shows it now.
struct GridColumn {
    std::string field; // "phone"
    int width = 0;     // pixels
};

// The layout of one grid: its object name ("RxDBGrid1") and columns in current view order.
struct GridLayout {
    std::string gridName;
    std::vector<GridColumn> columns;
};

// "Geometry\TQRVShellMFormRxDBGrid1".
std::string gridSectionName(std::string_view gridName);

// Writes [Geometry] (FormVersion 0, both forms of MinMaxPos and NormPos with the same text)
// and each grid's section, erased and written anew in current column order, then saves the
// file once. On failure nothing of it reaches the disk.
[[nodiscard]] IniSaveResult save(IniFile& file, const Placement& placement, const Screen& screen,
                                 const std::vector<GridLayout>& grids);

// The normal rectangle to restore on `current`, or nothing: NormPos with the current
// screen-size suffix, else the plain key; only when FormVersion (missing: 0) is not below 0,
// the stored PixelsPerInch (missing: the current one) equals the current one, and the
// stored text is four integers making a rectangle of positive size.
std::optional<Rect> restoredNormalRect(const IniFile& file, const Screen& current);

// A column's stored place: position counted from 0, width in pixels.
struct StoredColumn {
    std::string field;
    int position = 0;
    int width = 0;
};

// The stored places of the given fields (those the grid shows), in the order of `fields`.
// A field without a readable key is left out, so its column keeps its place and width;
// keys naming other fields are ignored.
std::vector<StoredColumn> loadGridLayout(const IniFile& file, std::string_view gridName,
                                         const std::vector<std::string>& fields);

} // namespace WindowPlacement
