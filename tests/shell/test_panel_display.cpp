// The file list on the screen: title, rows in one and two columns, sizes,
// marks, the status figures and the paging buttons, read back as pixels.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/dos/dos.h"
#include "platform/graphics/graph.h"
#include "shell/core/globals.h"
#include "shell/panel/entry_table.h"
#include "shell/panel/file_list.h"
#include "tests/harness/harness.h"

using harness::PixelAt;
using harness::RectIs;
using harness::TextAt;

namespace {

// Fills the shell's global entry table and figures by hand, has ShowDirectory draw them on a
// headless screen, and then compares glyphs and pixel colours at fixed positions. A test sets
// globals through Put and direct assignments, passes its drawing calls to OnScreen, and reads the
// screen once that run has ended. The layout under test has 39 rows to a column, so a page holds
// 39 entries in one-column mode and 78 in two-column mode. Colour 11 is the list background, which
// is why blank areas are checked against it.
class PanelDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        machine_.MakeDir("C:\\X");
        machine_.Install();
        ASSERT_EQ(dos::ChDir("C:\\X"), dos::errOk);
        OneColumn = false;
        EuropeanDate = false;
        TopIndex = 1;
        Count = DirCount = MarkedCount = 0;
        ListedBytes = FreeBytes = MarkedBytes = 0;
        VolumeLabel = "No Volume label";
        LastDriveLetter = 'E';
    }
    // The panel's globals outlive a test, so the modes and counts go back to the values SetUp
    // starts from. Entries and Marks keep their old contents; a Count of 0 puts them out of use.
    void TearDown() override {
        OneColumn = false;
        EuropeanDate = false;
        TopIndex = 1;
        Count = DirCount = MarkedCount = 0;
    }
    // Runs the drawing on the headless screen of the harness.
    static void OnScreen(const std::function<void()>& draw) {
        // The drawing needs no input, so the script is empty. InitGraph must come before draw,
        // because the panel code paints straight to the graphics screen.
        harness::RunProgram(
            [&] {
                int driver = gfx::Detect, mode = 0;
                gfx::InitGraph(driver, mode, "");
                draw();
                return 0;
            },
            "");
    }
    // Entries are numbered from 1. Put clears the row's mark, so a test has to set Marks after it.
    // Count only ever grows to the highest index used, which lets rows be put in any order: 42
    // before 41 still gives 42.
    static void Put(int i, const std::string& name, const std::string& ext, int32_t size,
                    uint8_t attr = 0x20, uint32_t time = 0) {
        Entries[i] = DirEntry{name, ext, size, attr, time};
        Marks[i] = 0;
        if (i > Count) Count = static_cast<uint16_t>(i);
    }
    static void FillNumbered(int n) {
        for (int i = 1; i <= n; ++i) Put(i, "F" + std::to_string(i), ".TXT", i);
    }
    // Text right-aligned at x: the chars glyphs that end there.
    static std::string RightAligned(int x, int y, size_t chars) {
        // Glyphs are 8 pixels wide, so five characters ending at 235 are read from x = 235 - 40 =
        // 195.
        return TextAt(x - 8 * static_cast<int>(chars), y, static_cast<int>(chars));
    }
    // Row 0 is at y 42 and the last row of a column, row 38, at 42 + 418 = 460.
    static int RowY(int row) { return 42 + 11 * row; }
    harness::TempMachine machine_;
};

TEST_F(PanelDisplay, TitleShowsTheCurrentDirectory) {
    OnScreen([] { ShowDirectory(1); });
    EXPECT_EQ(TextAt(110, 11), "Directory of C:\\X");
    EXPECT_EQ(CurrentDir, "C:\\X");
}

// Entries 1 to 39 fill the left column and 40 onwards the right one, so entries 40, 41 and 42 are
// expected on rows 0, 1 and 2 at the right. The size 10000000 appears twice on purpose: as "10 Mb"
// for entry 5 at the left, and in all eight digits for entry 40 at the right.
TEST_F(PanelDisplay, TwoColumnRows) {
    Put(1, "..", "", 0, 0x10);
    Put(2, "SUBDIR", "", 0, 0x10);
    Put(3, "README", ".TXT", 1234);
    Put(4, "NOEXT", "", 9999999);
    Put(5, "BIG", ".ZIP", 10000000);
    // These fillers complete the left column; without them entry 40 would still be placed by its
    // index, but the rows before it would hold whatever an earlier test left there.
    for (int i = 6; i <= 39; ++i) Put(i, "P" + std::to_string(i), ".DAT", 1);
    // Eight digits at 435 reach back over an extension (353..376): this one
    // has none.
    Put(40, "RIGHTBIG", "", 10000000);
    Put(42, "REXT", ".BIG", 1);
    Put(41, "RDIR", "", 0, 0x10);
    Marks[41] = 1;
    Marks[3] = 1;
    DirCount = 2;
    OnScreen([] { ShowDirectory(1); });

    // For a cell with right set, x is the edge where the text ends, otherwise where it begins. An
    // empty text asserts that nothing is drawn there, as for the mark sign of an unmarked row.
    const struct {
        int x, y;
        size_t chars;
        bool right;
        const char* text;
    } cells[] = {
        {80, RowY(0), 8, false, ".."},        {235, RowY(0), 5, true, "<DIR>"},
        {153, RowY(0), 3, false, ""},          // ".." has no extension
        {80, RowY(1), 8, false, "SUBDIR"},    {235, RowY(1), 5, true, "<DIR>"},
        {80, RowY(2), 8, false, "README"},    {153, RowY(2), 3, false, "TXT"},
        {235, RowY(2), 4, true, "1234"},      {67, RowY(2), 1, false, ">"},
        {67, RowY(1), 1, false, ""},           // not marked
        {235, RowY(3), 7, true, "9999999"},   {235, RowY(4), 5, true, "10 Mb"},
        {153, RowY(4), 3, false, "ZIP"},      {80, RowY(38), 8, false, "P39"},
        {280, RowY(0), 8, false, "RIGHTBIG"}, {353, RowY(2), 3, false, "BIG"},
        {435, RowY(2), 1, true, "1"},
        {435, RowY(0), 8, true, "10000000"},  {267, RowY(0), 1, false, ""},
        {280, RowY(1), 8, false, "RDIR"},     {435, RowY(1), 5, true, "<DIR>"},
        {267, RowY(1), 1, false, ">"},
    };
    for (const auto& c : cells) {
        const std::string got = c.right ? RightAligned(c.x, c.y, c.chars)
                                        : TextAt(c.x, c.y, static_cast<int>(c.chars));
        EXPECT_EQ(got, c.text) << "at " << c.x << "," << c.y;
    }
    // The divider, three pixels wide.
    for (int x : {254, 255, 256}) EXPECT_EQ(PixelAt(x, 200), 0) << x;
    EXPECT_EQ(PixelAt(253, 200), 11);
    EXPECT_EQ(PixelAt(257, 200), 11);
    // No date column in two-column mode.
    EXPECT_TRUE(RectIs(240, RowY(2), 252, RowY(2) + 7, 11));
}

// One-column mode uses the freed width for the date at 245, the time at 320 and the attributes at
// 395. Attribute 0x10 gives "[...D.]", and 0x21, read-only plus archive, gives "[R...A]". The
// years 1995 and 2001 check that two digits are shown, with a leading zero for 01. The seconds are
// even because the packed DOS time counts them in steps of two.
TEST_F(PanelDisplay, OneColumnRowsWithDateTimeAndAttributes) {
    OneColumn = true;
    Put(1, "..", "", 0, 0x10, dos::PackTime(1995, 12, 31, 9, 5, 8));
    Put(2, "HUGE", ".DAT", 10000000, 0x21, dos::PackTime(2001, 2, 3, 23, 59, 58));
    DirCount = 1;
    Marks[2] = 1;
    OnScreen([] { ShowDirectory(1); });
    EXPECT_EQ(TextAt(80, RowY(0), 8), "..");
    EXPECT_EQ(RightAligned(235, RowY(0), 5), "<DIR>");
    EXPECT_EQ(TextAt(245, RowY(0), 8), "12-31-95");
    EXPECT_EQ(TextAt(320, RowY(0), 8), "09:05:08");
    EXPECT_EQ(TextAt(395, RowY(0), 7), "[...D.]");
    EXPECT_EQ(TextAt(67, RowY(1), 1), ">");
    EXPECT_EQ(TextAt(80, RowY(1), 8), "HUGE");
    EXPECT_EQ(TextAt(153, RowY(1), 3), "DAT");
    EXPECT_EQ(RightAligned(235, RowY(1), 5), "10 Mb");
    EXPECT_EQ(TextAt(245, RowY(1), 8), "02-03-01");
    EXPECT_EQ(TextAt(320, RowY(1), 8), "23:59:58");
    EXPECT_EQ(TextAt(395, RowY(1), 7), "[R...A]");
    EXPECT_EQ(PixelAt(255, 300), 11);  // no divider
}

TEST_F(PanelDisplay, EuropeanDatesInTheList) {
    OneColumn = true;
    EuropeanDate = true;
    Put(1, "A", "", 1, 0x20, dos::PackTime(1995, 12, 31, 0, 0, 0));
    OnScreen([] { ShowDirectory(1); });
    EXPECT_EQ(TextAt(245, RowY(0), 8), "31-12-95");
}

// The second figure is the file count, which is the difference of the two counters: 12 entries
// less 2 directories gives 10. Listed and marked bytes are expected with thousands commas, but the
// free bytes as plain digits.
TEST_F(PanelDisplay, StatusFiguresAndVolumeLabel) {
    FillNumbered(12);
    DirCount = 2;
    ListedBytes = 1234567;
    FreeBytes = 2147481600;
    MarkedCount = 3;
    MarkedBytes = 6144;
    VolumeLabel = "ABCDEFGHIJK";
    OnScreen([] { ShowDirectory(1); });
    EXPECT_EQ(RightAligned(560, 105, 1), "2");
    EXPECT_EQ(RightAligned(560, 115, 2), "10");
    EXPECT_EQ(RightAligned(560, 125, 9), "1,234,567");
    EXPECT_EQ(RightAligned(560, 135, 10), "2147481600");
    EXPECT_EQ(RightAligned(555, 170, 1), "3");
    EXPECT_EQ(RightAligned(555, 180, 5), "6,144");
    EXPECT_EQ(TextAt(485, 70, 11), "ABCDEFGHIJK");
    EXPECT_EQ(PixelAt(610, 80), 2);  // the label's bar
    EXPECT_EQ(PixelAt(467, 145), 2);
}

// ShowDirectory has already drawn both figures as 0, so the new values must replace them without
// another full redraw.
TEST_F(PanelDisplay, MarkedFiguresRedrawAlone) {
    OnScreen([] {
        ShowDirectory(1);
        MarkedCount = 17;
        MarkedBytes = 1234567;
        DrawMarkedFigures();
    });
    EXPECT_EQ(RightAligned(555, 170, 2), "17");
    EXPECT_EQ(RightAligned(555, 180, 9), "1,234,567");
}

TEST_F(PanelDisplay, EmptyTableClearsTheListAndShowsNoPagingButtons) {
    OnScreen([] {
        // Colour 5 first covers the whole screen, so any spot that ShowDirectory fails to clear
        // would show up in the checks for colour 11.
        gfx::SetFillStyle(gfx::SolidFill, 5);
        gfx::Bar(0, 0, 639, 479);
        ShowDirectory(1);
    });
    EXPECT_TRUE(RectIs(65, 40, 253, 470, 11));  // the divider stands alone
    EXPECT_TRUE(RectIs(257, 40, 455, 470, 11));
    EXPECT_TRUE(RectIs(19, 10, 108, 37, 11));
    EXPECT_EQ(RightAligned(560, 105, 1), "0");
    EXPECT_EQ(RightAligned(560, 115, 1), "0");
}

// Page up is offered when the top is past entry 1, page down when entries remain after the page.
// Two columns starting at 40 reach entry 117, so a count of 79 needs no page down; one column
// starting at 40 ends at 78, so a count of 100 needs both buttons.
TEST_F(PanelDisplay, PagingButtonsFollowTheTopAndTheCount) {
    const struct {
        bool oneColumn;
        int count, top;
        bool pgUp, pgDn;
    } cases[] = {
        {true, 39, 1, false, false}, {true, 40, 1, false, true},  {false, 78, 1, false, false},
        {false, 79, 1, false, true}, {false, 79, 40, true, false}, {true, 100, 40, true, true},
    };
    for (const auto& c : cases) {
        OneColumn = c.oneColumn;
        // Put never lowers Count, so it is reset here to keep each case independent of the one
        // before.
        Count = 0;
        FillNumbered(c.count);
        const int top = c.top;
        OnScreen([top] { ShowDirectory(top); });
        // A button counts as present when its rectangle is not plain background; its picture is
        // not examined.
        EXPECT_EQ(!RectIs(19, 10, 61, 37, 11), c.pgUp) << c.count << " from " << c.top;
        EXPECT_EQ(!RectIs(63, 10, 105, 37, 11), c.pgDn) << c.count << " from " << c.top;
    }
}

TEST_F(PanelDisplay, PageDownShowsTheNextEntries) {
    OneColumn = true;
    FillNumbered(40);
    OnScreen([] {
        ShowDirectory(1);
        PageDown();
    });
    EXPECT_EQ(TopIndex, 40);
    EXPECT_EQ(TextAt(80, RowY(0), 8), "F40");
    EXPECT_TRUE(RectIs(65, RowY(1), 455, 470, 11));  // entry 40 alone
}

// The page turns by one column, 39 entries, even though two are visible. From top 1 it goes to 40,
// so the former right column, 40 to 78, moves to the left and only entry 79 is new at the right.
TEST_F(PanelDisplay, TwoColumnPageDownMovesTheRightColumnLeft) {
    FillNumbered(79);
    OnScreen([] {
        ShowDirectory(1);
        PageDown();
    });
    EXPECT_EQ(TopIndex, 40);
    EXPECT_EQ(TextAt(80, RowY(0), 8), "F40");
    EXPECT_EQ(TextAt(80, RowY(38), 8), "F78");
    EXPECT_EQ(TextAt(280, RowY(0), 8), "F79");
    EXPECT_TRUE(RectIs(258, RowY(1), 455, 466, 11));
}

// With 10 entries a top of 40 has nothing to show. The list area must then keep its old pixels,
// here colour 7, while the title is still drawn.
TEST_F(PanelDisplay, ATopBeyondTheTableLeavesTheListAsItWas) {
    FillNumbered(10);
    OnScreen([] {
        gfx::SetFillStyle(gfx::SolidFill, 7);
        gfx::Bar(65, 40, 455, 470);
        ShowDirectory(40);
    });
    EXPECT_TRUE(RectIs(65, 40, 455, 470, 7));
    EXPECT_EQ(TextAt(110, 11), "Directory of C:\\X");
}

TEST_F(PanelDisplay, ShowDirectoryAsksTheClockForAFullRedraw) {
    // Plausible times are stored first, so the "99" found afterwards must come from ShowDirectory.
    // No real hour, minute or second equals 99, so the stored values cannot match the current
    // time.
    LastHour = "12";
    LastMinute = "34";
    LastSecond = "56";
    OnScreen([] { ShowDirectory(1); });
    EXPECT_EQ(LastHour, "99");
    EXPECT_EQ(LastMinute, "99");
    EXPECT_EQ(LastSecond, "99");
}

// Top 40 stays valid in either mode; with one column the page simply ends at entry 78 instead of
// running on into a second column.
TEST_F(PanelDisplay, SwitchingColumnsKeepsTheTop) {
    FillNumbered(100);
    TopIndex = 40;
    OnScreen([] {
        OneColumn = true;
        ShowDirectory(TopIndex);
    });
    EXPECT_EQ(TextAt(80, RowY(0), 8), "F40");
    EXPECT_EQ(TextAt(80, RowY(38), 8), "F78");
    EXPECT_EQ(TextAt(395, RowY(0), 7), "[....A]");
}

}  // namespace
