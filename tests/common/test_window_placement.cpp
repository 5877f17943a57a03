/*
 * Checks how WindowPlacement stores the main window's position and the grid columns in an ini
 * file, and when it agrees to restore them. saveOnSmallScreen prepares a file as seen from a
 * 1024x768 screen at 96 pixels per inch; other tests write raw text to reach cases that saving
 * would not produce. Window position and column layout are read by separate calls, so one can be
 * refused while the other still comes back.
 */
#include "CommonTestSupport.h"
#include "WindowPlacement.h"

#include <gtest/gtest.h>

namespace {

using namespace WindowPlacement;

// m_folder comes before m_path because the path is computed from it during member initialisation.
class WindowPlacementTest : public ::testing::Test {
protected:
    TemporaryFolder m_folder;
    std::string m_path = m_folder.file("Quorvex.ini");

    const Screen m_smallScreen{1024, 768, 96};
    // Left, top, right and bottom, not width and height: this window measures 800 by 600.
    const Rect m_savedRect{10, 20, 810, 620};

    // ASSERT_TRUE needs a function returning void, and on failure it leaves this helper only; the
    // calling test goes on.
    void saveOnSmallScreen(const std::vector<GridLayout>& grids = {}) {
        Placement placement;
        placement.flags = 2;
        placement.showCmd = 3;
        placement.minMaxPos = {-1, -1, -4, -23};
        placement.normalRect = m_savedRect;
        placement.visible = true;
        IniFile file(m_path);
        ASSERT_TRUE(save(file, placement, m_smallScreen, grids));
    }
};

TEST_F(WindowPlacementTest, SaveWritesBothFormsOfThePositionKeys) {
    saveOnSmallScreen();
    IniFile file(m_path);
    // The screen size becomes part of the key name, so positions for several sizes can stand side
    // by side next to the plain key.
    EXPECT_EQ(file.keys(GeometrySection),
              (std::vector<std::string>{"FormVersion", "Flags", "ShowCmd", "PixelsPerInch",
                                        "MinMaxPos(1024x768)", "MinMaxPos", "NormPos(1024x768)",
                                        "NormPos", "Visible"}));
    EXPECT_EQ(file.readString(GeometrySection, "FormVersion"), "0");
    EXPECT_EQ(file.readString(GeometrySection, "Flags"), "2");
    EXPECT_EQ(file.readString(GeometrySection, "ShowCmd"), "3");
    EXPECT_EQ(file.readString(GeometrySection, "PixelsPerInch"), "96");
    EXPECT_EQ(file.readString(GeometrySection, "MinMaxPos(1024x768)"), "-1,-1,-4,-23");
    EXPECT_EQ(file.readString(GeometrySection, "MinMaxPos"), "-1,-1,-4,-23");
    EXPECT_EQ(file.readString(GeometrySection, "NormPos(1024x768)"), "10,20,810,620");
    EXPECT_EQ(file.readString(GeometrySection, "NormPos"), "10,20,810,620");
    EXPECT_EQ(file.readString(GeometrySection, "Visible"), "1");
}

TEST_F(WindowPlacementTest, RestoresOnTheSameScreen) {
    saveOnSmallScreen();
    EXPECT_EQ(restoredNormalRect(IniFile(m_path), m_smallScreen), m_savedRect);
}

TEST_F(WindowPlacementTest, AnotherScreenSizeUsesThePlainKey) {
    saveOnSmallScreen();
    {
        // Make the two forms differ, to see which one is taken.
        IniFile file(m_path);
        // Changes the plain key alone; the one for 1024x768 keeps the saved rectangle.
        ASSERT_TRUE(file.writeString(GeometrySection, "NormPos", "100,100,500,400"));
        ASSERT_TRUE(file.save());
    }
    IniFile file(m_path);
    // There is no "NormPos(1280x1024)" key, so the plain one is used. The pixels per inch are
    // equal, otherwise the restore would be refused.
    EXPECT_EQ(restoredNormalRect(file, Screen{1280, 1024, 96}), (Rect{100, 100, 500, 400}));
    EXPECT_EQ(restoredNormalRect(file, m_smallScreen), m_savedRect);
}

TEST_F(WindowPlacementTest, CasesThatAreNotRestored) {
    // Only the first case stores PixelsPerInch, 96 against the current 120. The others leave it
    // out, so they are refused for the reason in their name. "no area" has left and right both at
    // 10; "upside down" has top 620 below bottom 20.
    const std::pair<const char*, const char*> cases[] = {
        {"another resolution", "[Geometry]\nPixelsPerInch=96\nNormPos=10,20,810,620\n"},
        {"negative form version", "[Geometry]\nFormVersion=-1\nNormPos=10,20,810,620\n"},
        {"no position", "[Geometry]\nFormVersion=0\n"},
        {"three numbers", "[Geometry]\nNormPos=10,20,810\n"},
        {"five numbers", "[Geometry]\nNormPos=10,20,810,620,5\n"},
        {"not numbers", "[Geometry]\nNormPos=a,b,c,d\n"},
        {"no area", "[Geometry]\nNormPos=10,20,10,620\n"},
        {"upside down", "[Geometry]\nNormPos=10,620,810,20\n"},
        {"no file", ""},
    };
    const Screen current{1024, 768, 120};
    for (const auto& [name, text] : cases) {
        writeBytes(m_path, text);
        EXPECT_FALSE(restoredNormalRect(IniFile(m_path), current).has_value()) << name;
    }
    // Missing FormVersion and PixelsPerInch do not stop the restore.
    writeBytes(m_path, "[geometry]\nnormpos= 1, 2 ,301,202\n");
    // Lower-case names and blanks around the numbers are accepted as well.
    EXPECT_EQ(restoredNormalRect(IniFile(m_path), current), (Rect{1, 2, 301, 202}));
}

TEST_F(WindowPlacementTest, GridSectionsAreErasedAndWrittenInCurrentColumnOrder) {
    writeBytes(m_path, "[Geometry\\TQRVShellMFormRxDBGrid1]\nRxDBGrid1.old=4,99\n"
                       "[Geometry\\TQRVShellMFormRxDBGrid2]\nRxDBGrid2.phone=0,10\n");
    // A column's position is its index in this list, and the stored value is position then width:
    // fio is second in the first grid, hence "1,150".
    saveOnSmallScreen({{"RxDBGrid1", {{"phone", 60}, {"fio", 150}, {"street", 140}}},
                       {"RxDBGrid2", {{"plant", 300}, {"phone", 60}}}});
    IniFile file(m_path);
    const std::string section1 = gridSectionName("RxDBGrid1");
    EXPECT_EQ(section1, "Geometry\\TQRVShellMFormRxDBGrid1");
    // The full key list also shows that RxDBGrid1.old is gone, so a save does not merge with the
    // previous section.
    EXPECT_EQ(file.keys(section1),
              (std::vector<std::string>{"RxDBGrid1.phone", "RxDBGrid1.fio", "RxDBGrid1.street"}));
    EXPECT_EQ(file.readString(section1, "RxDBGrid1.fio"), "1,150");
    EXPECT_EQ(file.readString(gridSectionName("RxDBGrid2"), "RxDBGrid2.phone"), "1,60");
    EXPECT_EQ(file.readString(gridSectionName("RxDBGrid2"), "RxDBGrid2.plant"), "0,300");
}

TEST_F(WindowPlacementTest, GridLayoutReadsKnownFieldsAndIgnoresTheRest) {
    writeBytes(m_path, "[Geometry\\TQRVShellMFormRxDBGrid1]\n"
                       "RxDBGrid1.street=0,140\n"
                       "rxdbgrid1.FIO=2,155\n"
                       "RxDBGrid1.unknown=1,50\n"
                       "RxDBGrid1.bldg=bad\n"
                       "RxDBGrid2.phone=1,60\n");
    const std::vector<std::string> fields{"fio", "phone", "street", "bldg", "aprt"};
    // Results follow the order of the fields passed in, not the file, so fio comes before street.
    // phone and aprt have no key for this grid, bldg has an unreadable value, and "unknown" was
    // not asked for, which leaves two.
    std::vector<StoredColumn> stored = loadGridLayout(IniFile(m_path), "RxDBGrid1", fields);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].field, "fio");
    EXPECT_EQ(stored[0].position, 2);
    EXPECT_EQ(stored[0].width, 155);
    EXPECT_EQ(stored[1].field, "street");
    EXPECT_EQ(stored[1].position, 0);
    EXPECT_EQ(stored[1].width, 140);
    // The RxDBGrid2.phone key stands in the first grid's section, so it does not count for the
    // second grid.
    EXPECT_TRUE(loadGridLayout(IniFile(m_path), "RxDBGrid2", fields).empty());
}

TEST_F(WindowPlacementTest, GridLayoutsComeBackWhenThePlacementDoesNot) {
    saveOnSmallScreen({{"RxDBGrid1", {{"fio", 150}, {"phone", 60}}}});
    IniFile file(m_path);
    // Same size but 120 instead of 96 pixels per inch, enough to refuse the window position.
    const Screen otherResolution{1024, 768, 120};
    EXPECT_FALSE(restoredNormalRect(file, otherResolution).has_value());
    std::vector<StoredColumn> stored = loadGridLayout(file, "RxDBGrid1", {"phone", "fio"});
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].field, "phone");
    // phone was saved second, so its position stays 1 although it is asked for first.
    EXPECT_EQ(stored[0].position, 1);
    EXPECT_EQ(stored[1].width, 150);
}

} // namespace
