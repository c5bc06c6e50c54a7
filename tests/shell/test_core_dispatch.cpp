// Hit testing of the main loop, the restored list position and the number
// texts.
#include <gtest/gtest.h>

#include "shell/core/dispatch.h"
#include "shell/core/globals.h"
#include "shell/core/shell_main.h"
#include "shell/panel/entry_table.h"
#include "shell/panel/file_list.h"

namespace {

// Tables of edge values are run through the shell's lookup functions: pixels to click areas,
// command rows, release areas and list entries, then a stored byte to a list position and numbers
// to texts. The pixel tables pair the last point inside an area with the first one outside, so a
// border moved by one pixel fails. ListIndexRowsAndColumns also sets shell globals and therefore
// resets them at its end.
struct AreaCase {
    int x, y, drives;
    ClickArea area;
};

TEST(CoreDispatch, AreasAtTheirEdges) {
    // The drive bar grows by 25 pixels a drive: from x 111 it ends at 110 + 25 * 3 - 1 = 184 for
    // three drives and at 634 for 21, and with no drives x 111 is already outside. PgUp lies over
    // the command column's x range, so the same x gives the column at y 9 and PgUp at y 10.
    const AreaCase cases[] = {
        {75, 40, 3, ClickArea::FileList},     {455, 468, 3, ClickArea::FileList},
        {74, 100, 3, ClickArea::Elsewhere},   {456, 100, 3, ClickArea::Elsewhere},
        {200, 469, 3, ClickArea::Elsewhere},  {200, 39, 3, ClickArea::Elsewhere},
        {19, 10, 3, ClickArea::PgUp},         {62, 37, 3, ClickArea::PgUp},
        {63, 10, 3, ClickArea::PgDn},         {105, 37, 3, ClickArea::PgDn},
        {106, 20, 3, ClickArea::Elsewhere},   {40, 9, 3, ClickArea::CommandColumn},
        {111, 23, 3, ClickArea::Drives},      {184, 37, 3, ClickArea::Drives},
        {110, 30, 3, ClickArea::Elsewhere},   {185, 30, 3, ClickArea::Elsewhere},
        {150, 22, 3, ClickArea::Elsewhere},   {150, 38, 3, ClickArea::Elsewhere},
        {634, 30, 21, ClickArea::Drives},     {635, 30, 21, ClickArea::Elsewhere},
        {19, 200, 3, ClickArea::CommandColumn}, {61, 479, 3, ClickArea::CommandColumn},
        {62, 200, 3, ClickArea::Elsewhere},   {18, 200, 3, ClickArea::Elsewhere},
        {111, 30, 0, ClickArea::Elsewhere},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HitArea(c.x, c.y, c.drives), c.area) << "at " << c.x << "," << c.y;
}

TEST(CoreDispatch, CommandRowsDoNotOverlap) {
    // Row 0 is 26 pixels high, 42 to 67, and the later rows tested here start at 43 + 25 * k, so
    // row 13 covers 368 to 392.
    const struct { int y, k; } cases[] = {
        {41, -1}, {42, 0}, {67, 0}, {68, 1}, {92, 1}, {93, 2}, {117, 2}, {118, 3},
        {342, 11}, {343, 12}, {367, 12}, {368, 13}, {392, 13}, {393, -1}, {470, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(CommandAt(c.y), c.k) << "y " << c.y;
    // Every button's hit range lies inside its pressed rectangle.
    for (int y = 42; y <= 392; ++y) {
        // The loop keeps to 42..392 because CommandAt gives -1 outside it, which is no row for
        // CommandTop and CommandBottom.
        const int k = CommandAt(y);
        EXPECT_GE(y, CommandTop(k));
        EXPECT_LE(y, CommandBottom(k));
    }
    EXPECT_STREQ(CommandLabels[0], "Quit");
    EXPECT_STREQ(CommandLabels[11], "Exec");
    EXPECT_STREQ(CommandLabels[13], "Util");
}

TEST(CoreDispatch, ReleaseAreas) {
    // The volume box answers with or without the date window, but the date and time fields need
    // the flag: 500,430 gives Nothing when it is false.
    const struct { int x, y; bool date; ReleaseArea r; } cases[] = {
        {471, 55, false, ReleaseArea::VolumeBox}, {609, 80, true, ReleaseArea::VolumeBox},
        {470, 60, true, ReleaseArea::Nothing},    {490, 427, true, ReleaseArea::SetDate},
        {595, 441, true, ReleaseArea::SetDate},   {490, 442, true, ReleaseArea::SetTime},
        {595, 456, true, ReleaseArea::SetTime},   {596, 450, true, ReleaseArea::Nothing},
        {500, 457, true, ReleaseArea::Nothing},   {500, 430, false, ReleaseArea::Nothing},
        {500, 426, true, ReleaseArea::Nothing},
    };
    for (const auto& c : cases) EXPECT_EQ(HitRelease(c.x, c.y, c.date), c.r) << c.x << "," << c.y;
}

TEST(CoreDispatch, ListIndexRowsAndColumns) {
    // List rows are 11 pixels high, 39 to a column: y 468 is row (468 - 40) / 11 = 38, so with top
    // 40 the second column gives 40 + 39 + 38 = 117. With one column x adds nothing.
    const struct { int x, y, top; bool one; int index; } cases[] = {
        {100, 40, 1, false, 1},   {100, 50, 1, false, 1},  {100, 51, 1, false, 2},
        {100, 468, 1, false, 39}, {255, 40, 1, false, 1},  {256, 40, 1, false, 40},
        {256, 468, 40, false, 117}, {300, 40, 1, true, 1}, {455, 468, 79, true, 117},
    };
    for (const auto& c : cases) {
        TopIndex = static_cast<uint16_t>(c.top);
        OneColumn = c.one;
        EXPECT_EQ(EntryAt(c.x, c.y), c.index) << c.x << "," << c.y;
    }
    ResetShellState();
}

TEST(CoreDispatch, TopIndexFromItsLowByte) {
    // Pages start at 1 + 39 * n, and just the low byte of the start is kept. Byte 18 stands for
    // 256 + 18 = 274 = 1 + 39 * 7, provided count reaches 274; a byte that fits no page start
    // within count falls back to 1.
    const struct { int block, count, top; } cases[] = {
        {1, 0, 1},      {1, 10, 1},     {40, 100, 40},  {40, 39, 1},   {79, 79, 79},
        {18, 300, 274}, {18, 273, 1},   {252, 512, 508}, {252, 508, 508}, {252, 507, 1},
        {5, 100, 1},    {0, 100, 1},    {255, 512, 1},   {96, 400, 352},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RestoreTopIndex(c.block, c.count), c.top) << c.block << " of " << c.count;
}

TEST(CoreDispatch, NumberTexts) {
    const struct { int32_t n; const char* text; } numbers[] = {
        {0, "0"}, {7, "7"}, {10, "10"}, {123456, "123456"}, {-5, "-5"},
        {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"},
    };
    for (const auto& c : numbers) EXPECT_EQ(NumStr(c.n), c.text);
    // Two digits are a minimum, not a limit: 5 is padded to "05", while 1994 keeps its four
    // digits.
    const struct { uint16_t n; const char* text; } twos[] = {
        {0, "00"}, {5, "05"}, {9, "09"}, {10, "10"}, {59, "59"}, {1994, "1994"}, {65535, "65535"},
    };
    for (const auto& c : twos) EXPECT_EQ(NumStr2(c.n), c.text);
}

}  // namespace
