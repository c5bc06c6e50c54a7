// The Sort and Disp menus, the executables view, blanking the screen, and
// the keys of marking and display inside the shell's waits.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "common/launcher_block.h"
#include "common/options.h"
#include "platform/dos/dos.h"
#include "platform/graphics/graph.h"
#include "shell/core/globals.h"
#include "shell/core/shell_main.h"
#include "shell/panel/display_options.h"
#include "shell/panel/entry_table.h"
#include "shell/panel/file_list.h"
#include "shell/panel/marking.h"
#include "shell/panel/read_directory.h"
#include "shell/ui/key_command.h"
#include "tests/harness/harness.h"
#include "tests/shell/test_launcher_support.h"
#include "tests/shell/test_ui_support.h"

namespace {

// Checks the display and sorting options both by direct calls and through the running shell.
// Direct tests set the global options or read a directory inside RunWithScreen and copy out what
// they need; shell tests play a script of clicks and keys, then compare the globals, the
// launcher's option bytes and saved pictures. The entry table and the option byte are shared with
// the program, so the fixture resets them after each test. A fake launcher has to be in place
// before the shell starts, because the shell takes its options from there.
std::string Named(const char* what) {
    std::string name;
    for (const char* p = what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// A vector keeps the order of the table, which the sort tests compare; a set would hide a wrong
// order.
std::vector<std::string> Names() {
    std::vector<std::string> v;
    for (int i = 1; i <= Count; ++i) v.push_back(Entries[i].Name + Entries[i].Ext);
    return v;
}

// Reads the marks themselves rather than MarkedCount, so a test can tell which entry kept its mark
// and not just how many did.
std::vector<std::string> MarkedNames() {
    std::vector<std::string> v;
    for (int i = 1; i <= Count; ++i)
        if (Marks[i]) v.push_back(Entries[i].Name + Entries[i].Ext);
    return v;
}

class Options : public ::testing::Test {
protected:
    void SetUp() override { tm.Install(); }
    void TearDown() override { ResetShellState(); }
    static int RunShell(const std::string& script) { return uitest::RunShell(script); }
    harness::TempMachine tm;
};

// ---- Sort ---------------------------------------------------------------------

struct SortCase {
    const char* what;
    // Numbers as in the Sort menu: 1 name, 2 extension, 3 size, 4 time, 5 not sorted.
    int from, to;
    std::vector<std::string> order;  // the files after the change; empty: the disk's order
    bool marksKept;
};

class SortTransitions : public Options, public ::testing::WithParamInterface<SortCase> {};

TEST_P(SortTransitions, KeepTheMarksOrReread) {
    const SortCase& c = GetParam();
    // Written in this order (the unsorted order); sizes and times differ.
    tm.WriteFile("C:\\C.TXT", std::string(500, 'c'));
    // The sizes 500, 700 and 600 belong to C, A and B, so the order by size, largest first, is A,
    // B, C.
    tm.WriteFile("C:\\A.DOC", std::string(700, 'a'));
    tm.WriteFile("C:\\B.BAK", std::string(600, 'b'));
    // Times an hour apart: C oldest, B newest.
    const auto now = std::filesystem::file_time_type::clock::now();
    // The times are set after all files are written, since writing renews them. A whole hour
    // between files keeps their order clear however coarsely a time is stored.
    std::filesystem::last_write_time(tm.HostPath("C:\\C.TXT"), now - std::chrono::hours(3));
    std::filesystem::last_write_time(tm.HostPath("C:\\A.DOC"), now - std::chrono::hours(2));
    std::filesystem::last_write_time(tm.HostPath("C:\\B.BAK"), now - std::chrono::hours(1));
    std::vector<std::string> order, marked;
    uint8_t options = 0;
    bool drew = false;
    uitest::RunWithScreen("wait 1", [&] {
        // The starting order must be set before the directory is read, so that the table really
        // stands in the order the change starts from.
        SortOrder = static_cast<int16_t>(c.from);
        ReadDirectory(false);
        // The entry is looked up by name because its slot depends on the starting order.
        for (int i = 1; i <= Count; ++i)
            if (Entries[i].Name == "A") Marks[i] = 1;
        // Writing to Marks directly leaves the totals behind; without the recount MarkedCount
        // would still be 0 when the order changes.
        RecountMarks();
        // Sets bits outside the sort order, to show that the change leaves them alone: choosing
        // order 3 must give 0x33.
        OPTIONS = 0x30;
        // The counter is read right before the call, so any difference afterwards comes from
        // drawing done by ChooseSortOrder.
        const uint64_t before = gfx::Generation();
        ChooseSortOrder(c.to);
        drew = gfx::Generation() != before;
        order = Names();
        marked = MarkedNames();
        options = OPTIONS;
    });
    // With order 5 the table must follow the disk's own order, so the expected list is read from
    // the disk here rather than written into the case.
    if (c.order.empty()) {
        // Not sorted: the order in which the disk gives the entries.
        std::vector<std::string> dosOrder;
        dos::SearchRec rec;
        for (uint16_t err = dos::FindFirst("C:\\*.*", dos::faAnyFile, rec); err == dos::errOk;
             err = dos::FindNext(rec))
            dosOrder.push_back(rec.name);
        EXPECT_EQ(order, dosOrder);
    } else {
        EXPECT_EQ(order, c.order);
    }
    // The marks are either all kept or all gone; a reread must leave none behind on whatever entry
    // now stands in the same slot.
    EXPECT_EQ(marked, c.marksKept ? std::vector<std::string>{"A.DOC"} : std::vector<std::string>{});
    EXPECT_EQ(MarkedCount, c.marksKept ? 1 : 0);
    EXPECT_EQ(options, 0x30 | c.to);
    EXPECT_TRUE(drew);
}

// A sorted table can be put in another sorted order in place, so the marks stay. Going to or from
// "not sorted" ends with no marks, but choosing 5 again while already at 5 keeps them. Time puts
// the newest first, which gives B, A, C.
INSTANTIATE_TEST_SUITE_P(
    Orders, SortTransitions,
    ::testing::Values(
        SortCase{"size to time", 3, 4, {"B.BAK", "A.DOC", "C.TXT"}, true},
        SortCase{"name to size", 1, 3, {"A.DOC", "B.BAK", "C.TXT"}, true},
        SortCase{"name to extension", 1, 2, {"B.BAK", "A.DOC", "C.TXT"}, true},
        SortCase{"the same order again", 1, 1, {"A.DOC", "B.BAK", "C.TXT"}, true},
        SortCase{"not sorted to name", 5, 1, {"A.DOC", "B.BAK", "C.TXT"}, false},
        SortCase{"name to not sorted", 1, 5, {}, false},
        SortCase{"not sorted again", 5, 5, {}, true}),
    [](const ::testing::TestParamInfo<SortCase>& p) { return Named(p.param.what); });

// The points lie on both sides of the borders: x 196 to 294 and y 243 to 316 belong to the items,
// and one pixel further on any side gives 0, no item. Item 1 ends at y 256 and item 2 starts at
// 257.
TEST_F(Options, SortMenuItemZones) {
    const struct {
        int x, y, item;
    } cases[] = {{245, 243, 1}, {245, 256, 1}, {245, 257, 2}, {196, 280, 3}, {294, 290, 4},
                 {245, 316, 5}, {245, 317, 0}, {245, 242, 0}, {195, 280, 0}, {295, 280, 0}};
    for (const auto& c : cases) EXPECT_EQ(SortItemAt(c.x, c.y), c.item) << c.x << "," << c.y;
}

// The first visit chooses Size at y 279; the second is left with Esc and must not change the order
// again. The last Esc ends the shell.
TEST_F(Options, SortMenuInTheShellAndItsOptionByte) {
    tm.WriteFile("C:\\SMALL.TXT", "1");
    tm.WriteFile("C:\\LARGE.TXT", std::string(3000, 'x'));
    // Sort button (y 218..242), then Size; then again with ESC.
    EXPECT_EQ(RunShell("wait 2\nclick 40 230\nwait 1\nshot sortmenu.png\nclick 245 279\nwait 1\n"
                       "click 40 230\nwait 1\nkey Esc\nwait 1\nkey Esc\n"),
              0);
    EXPECT_EQ(SortOrder, 3);
    // The order is kept in the masked bits of the option byte, so SortOrder and the byte must both
    // say 3.
    EXPECT_EQ(OPTIONS & opt::kSortMask, 3);
    // Size sorts the largest first, so the file of 3000 bytes comes before the one of a single
    // byte.
    EXPECT_EQ(Names(), (std::vector<std::string>{"LARGE.TXT", "SMALL.TXT"}));
    const uitest::Picture shot = uitest::ReadShot(uitest::Shot("sortmenu.png"));
    EXPECT_TRUE(uitest::CentredTextAt(shot, 245, 245, "Name", 1));
    EXPECT_TRUE(uitest::CentredTextAt(shot, 245, 305, "Don't Sort", 1));
}

// ---- Disp ---------------------------------------------------------------------

struct DispTextCase {
    bool oneColumn, dateWindow, mouseJumps, explode;
    const char* text;
};

class DispTexts : public Options, public ::testing::WithParamInterface<DispTextCase> {};

// The flags are set directly, with no screen and no shell, because the text depends on them alone.
TEST_P(DispTexts, NameTheChangeAClickMakes) {
    const DispTextCase& c = GetParam();
    OneColumn = c.oneColumn;
    DateWindow = c.dateWindow;
    MouseJumps = c.mouseJumps;
    ExplodeWindows = c.explode;
    EXPECT_EQ(DispMenuText(), c.text);
}

// The text offers the opposite of the present state: with the date window shown it says OFF. A '#'
// separates the seven items. The two mixed cases set neighbouring flags differently, so reading
// one flag for another would show.
INSTANTIATE_TEST_SUITE_P(
    States, DispTexts,
    ::testing::Values(
        DispTextCase{false, false, false, false,
                     "One Column#Date & Time ON#Blank Screen#File Mask#Executables#Mouse Jumps "
                     "ON#Explod Wndws ON"},
        DispTextCase{true, true, true, true,
                     "Two Columns#Date & Time OFF#Blank Screen#File Mask#Executables#Mouse Jumps "
                     "OFF#Explod Wndws OFF"},
        DispTextCase{true, false, true, false,
                     "Two Columns#Date & Time ON#Blank Screen#File Mask#Executables#Mouse Jumps "
                     "OFF#Explod Wndws ON"},
        DispTextCase{false, true, false, true,
                     "One Column#Date & Time OFF#Blank Screen#File Mask#Executables#Mouse Jumps "
                     "ON#Explod Wndws OFF"}));

// The items fill x 226 to 379 and y 263 to 365. The pairs 275 and 276, and 350 and 351, sit on
// both sides of a border, and a point just outside the area gives 0.
TEST_F(Options, DispMenuItemZones) {
    const struct {
        int x, y, item;
    } cases[] = {{300, 263, 1}, {300, 275, 1}, {300, 276, 2}, {226, 298, 3}, {379, 313, 4},
                 {300, 321, 5}, {300, 350, 6}, {300, 351, 7}, {300, 365, 7}, {300, 366, 0},
                 {300, 262, 0}, {225, 300, 0}, {380, 300, 0}};
    for (const auto& c : cases) EXPECT_EQ(DispItemAt(c.x, c.y), c.item) << c.x << "," << c.y;
}

// Each switch of the Disp menu, clicked in the running shell, with the
// option bit it keeps and the hand-over that carries it to the launcher.
struct DispSwitchCase {
    const char* what;
    int itemY;
    uint8_t options, options2;  // expected after one click, from 0x11 / 0x01
};

class DispSwitches : public Options, public ::testing::WithParamInterface<DispSwitchCase> {};

TEST_P(DispSwitches, ChangeTheOptionBytesThatTravelToTheLauncher) {
    const DispSwitchCase& c = GetParam();
    tm.WriteFile("C:\\A.TXT", "a");
    // Prepares the segment before the run and keeps its address, as the bytes the shell hands over
    // are read from it afterwards.
    uint8_t* seg = launchertest::FakeLauncher(0x11, 0x01);
    // Disp (y 268..292), the item, then a right click on A.TXT hands over.
    const int code = RunShell("wait 2\nclick 40 280\nwait 1\nclick 300 " + std::to_string(c.itemY) +
                              "\nwait 1\nshot disp_" + Named(c.what) +
                              ".png\nclick 100 45 right\nwait 1\n");
    // A hand-over ends the shell with code 1, where Esc ends it with 0; so this also shows that
    // the right click did hand over.
    EXPECT_EQ(code, 1);
    // The launcher's bytes, the shell's own byte and the four flags must all tell the same story;
    // a switch that changed its flag but not its bit would be lost at the next start.
    EXPECT_EQ(seg[lblock::kOptions], c.options);
    EXPECT_EQ(seg[lblock::kOptions2], c.options2);
    EXPECT_EQ(OPTIONS, c.options);
    EXPECT_EQ(OneColumn, (c.options & opt::kOneColumn) != 0);
    EXPECT_EQ(DateWindow, (c.options & opt::kDateWindow) != 0);
    EXPECT_EQ(MouseJumps, (c.options2 & opt::kMouseJumps) != 0);
    EXPECT_EQ(ExplodeWindows, (c.options2 & opt::kExplodeWindows) != 0);
    // The picture was taken after the menu click and before the hand-over, so it shows the panel
    // as redrawn with the new setting.
    const uitest::Picture shot = uitest::ReadShot(uitest::Shot("disp_" + Named(c.what) + ".png"));
    // The date and time window is there or its place is background.
    EXPECT_EQ(shot.At(470, 410) == 12, (c.options & opt::kDateWindow) != 0);
    // One column shows the date column of A.TXT.
    EXPECT_EQ(uitest::TextNear(shot, 245, 42, FormatDate(Entries[1].Time), 0),
              (c.options & opt::kOneColumn) != 0);
}

// Each click flips one bit of 0x11 and 0x01. The column item sets 0x20 and gives 0x31, the date
// item clears 0x10 and gives 0x01, mouse jumps clears the one bit of the second byte, and
// exploding windows adds 0x02. A click at y 372 is below the last item, which ends at 365, and
// changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Items, DispSwitches,
    ::testing::Values(DispSwitchCase{"columns", 269, 0x31, 0x01},
                      DispSwitchCase{"date and time", 283, 0x01, 0x01},
                      DispSwitchCase{"mouse jumps", 343, 0x11, 0x00},
                      DispSwitchCase{"exploding windows", 358, 0x11, 0x03},
                      DispSwitchCase{"outside the items", 372, 0x11, 0x01}),
    [](const ::testing::TestParamInfo<DispSwitchCase>& p) { return Named(p.param.what); });

// ---- File mask ------------------------------------------------------------------

TEST_F(Options, FileMaskFiltersOneListingOfASubdirectory) {
    tm.MakeDir("C:\\SUB");
    tm.WriteFile("C:\\SUB\\A.TXT", "a");
    tm.WriteFile("C:\\SUB\\B.TXT", "b");
    tm.WriteFile("C:\\SUB\\C.DOC", "c");
    // The shell starts in the current directory, so this makes SUB the listed one; it also brings
    // ".." into the list.
    tm.SetCurrent("C:\\SUB");
    // The field opens with the mask *.* in it, and the three Del keys remove its three characters
    // before the new mask is typed.
    EXPECT_EQ(RunShell("wait 2\nclick 40 280\nwait 1\nclick 300 313\nwait 1\nshot mask.png\n"
                       "key Del\nkey Del\nkey Del\ntype *.txt\nkey Enter\nwait 1\nkey Esc\n"),
              0);
    // The mask also hides "..", and lower case in it matches upper case names.
    EXPECT_EQ(Names(), (std::vector<std::string>{"A.TXT", "B.TXT"}));
    // The mask holds for one listing and goes back to *.* at once.
    EXPECT_EQ(FileMask, "*.*");
    const uitest::Picture shot = uitest::ReadShot(uitest::Shot("mask.png"));
    EXPECT_TRUE(uitest::TextDrawnAt(shot, 143, 262, "Enter mask for files to be displayed :", 1));
    // The next reread lists everything again.
    ReadDirectory(false);
    EXPECT_EQ(Names(), (std::vector<std::string>{"..", "A.TXT", "B.TXT", "C.DOC"}));
}

TEST_F(Options, FileMaskAnsweredWithEscKeepsTheListing) {
    tm.WriteFile("C:\\A.TXT", "a");
    tm.WriteFile("C:\\B.DOC", "b");
    // Marks A.TXT before opening the mask window, so that a reread, which drops the marks, would
    // be noticed.
    EXPECT_EQ(RunShell("wait 2\nmove 100 45\ndown middle\nup\nclick 40 280\nwait 1\nclick 300 313\n"
                       "wait 1\ntype *.TXT\nkey Esc\nwait 1\nkey Esc\n"),
              0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"A.TXT", "B.DOC"}));
    EXPECT_EQ(MarkedCount, 1);
    EXPECT_EQ(FileMask, "*.*");
}

// What stands before the last backslash or the colon is cut off, so \DOS\*.EXE gives *.EXE. When
// nothing is left, as for C: or A:\X\, the mask becomes *.*. Plain ".." has no separator and stays
// as it is.
TEST_F(Options, MasksAreNamePatternsOnly) {
    const struct {
        const char *typed, *mask;
    } cases[] = {{"*.TXT", "*.TXT"}, {"..", ".."}, {"\\", "*.*"}, {"C:", "*.*"},
                 {"C:*.TXT", "*.TXT"}, {"..\\*.*", "*.*"}, {"\\DOS\\*.EXE", "*.EXE"},
                 {"A:\\X\\", "*.*"}};
    for (const auto& c : cases) EXPECT_EQ(NameMask(c.typed), c.mask) << c.typed;
}

// TOP.TXT lies in the parent of the listed directory, so it would appear if a mask such as ..\*.*
// were still used as a path.
TEST_F(Options, OddMasksListSoundTables) {
    tm.MakeDir("C:\\SUB");
    tm.WriteFile("C:\\SUB\\A.TXT", "a");
    tm.WriteFile("C:\\TOP.TXT", "t");
    tm.SetCurrent("C:\\SUB");
    for (const std::string& typed : std::vector<std::string>{"..", "\\", "C:", "..\\*.*", std::string(255, '?'),
                                    std::string(255, '*'), std::string("*.*.*")}) {
        FileMask = NameMask(typed);
        ReadDirectory(false);
        // ReadDirectory puts the mask back even when the one it was given was odd or matched
        // nothing, so the next round starts clean.
        EXPECT_EQ(FileMask, "*.*");
        // A mask may leave few entries or none, and the count of directories must not stay at the
        // value of an earlier listing.
        EXPECT_LE(DirCount, Count) << typed;
        EXPECT_EQ(MarkedCount, 0);
        // Nothing of the parent directory is listed as if it were here.
        for (const std::string& n : Names()) EXPECT_NE(n, "TOP.TXT") << typed;
    }
}

// ---- Executables ------------------------------------------------------------------

struct ExecCase {
    const char* what;
    bool fourDos;
    std::vector<std::string> listed;
};

class Executables : public Options, public ::testing::WithParamInterface<ExecCase> {};

TEST_P(Executables, ListsOnlyProgramFiles) {
    const ExecCase& c = GetParam();
    // A directory with a program's extension, to show that the view goes by the name: TOOLS.EXE is
    // listed, although SUB is not.
    tm.MakeDir("C:\\TOOLS.EXE");
    tm.MakeDir("C:\\SUB");
    for (const char* f : {"C:\\RUN.BTM", "C:\\A.EXE", "C:\\B.COM", "C:\\C.BAT", "C:\\D.TXT"})
        tm.WriteFile(f, "x");
    uitest::RunWithScreen("wait 1", [&] {
        // Set inside the run, since the run starts from a fresh shell state that would replace a
        // value set earlier.
        Has4DOS = c.fourDos;
        ReadDirectory(false);
        // One entry is marked and counted beforehand, so a MarkedCount of 0 afterwards shows that
        // the view cleared the marks.
        Marks[3] = 1;
        RecountMarks();
        ShowExecutables();
    });
    EXPECT_EQ(Names(), c.listed);
    EXPECT_EQ(DirCount, 0);
    EXPECT_EQ(MarkedCount, 0);
    // Each one-byte file takes 2048, so the plain case with three program files gives 6144 and the
    // 4DOS case with four gives 8192.
    EXPECT_EQ(ListedBytes, static_cast<int32_t>(2048 * (c.listed.size() - 1)));  // the directory is 0
    EXPECT_EQ(TopIndex, 1);
}

// The two cases use the same disk; RUN.BTM is listed when 4DOS is present and left out otherwise.
INSTANTIATE_TEST_SUITE_P(
    Interpreters, Executables,
    ::testing::Values(ExecCase{"plain", false, {"A.EXE", "B.COM", "C.BAT", "TOOLS.EXE"}},
                      ExecCase{"with 4DOS", true, {"A.EXE", "B.COM", "C.BAT", "RUN.BTM", "TOOLS.EXE"}}),
    [](const ::testing::TestParamInfo<ExecCase>& p) { return Named(p.param.what); });

TEST_F(Options, NoExecutablesLeavesListMarksAndFigures) {
    tm.WriteFile("C:\\A.TXT", "a");
    tm.WriteFile("C:\\B.TXT", "b");
    // Mark A.TXT, then E: the message, closed with a click.
    EXPECT_EQ(RunShell("wait 2\nmove 100 45\ndown middle\nup\nkey e\nwait 1\nshot noexe.png\n"
                       "click 250 180\nwait 1\nshot after.png\nkey Esc\n"),
              0);
    // With no program found the old list has to stay as it was, so the check for one must come
    // before the table is changed.
    EXPECT_EQ(Names(), (std::vector<std::string>{"A.TXT", "B.TXT"}));
    EXPECT_EQ(MarkedNames(), (std::vector<std::string>{"A.TXT"}));
    EXPECT_EQ(MarkedBytes, 2048);
    const uitest::Picture shot = uitest::ReadShot(uitest::Shot("noexe.png"));
    EXPECT_TRUE(uitest::CentredTextAt(shot, 250, 165, "No executables in this directory", 1));
    // The second picture is taken after the box has closed, to show that the list and its marker
    // are back on the screen.
    const uitest::Picture after = uitest::ReadShot(uitest::Shot("after.png"));
    EXPECT_TRUE(uitest::TextDrawnAt(after, 67, 42, ">", 0));
    EXPECT_TRUE(uitest::TextDrawnAt(after, 80, 42, "A", 0));
}

// There are eight more matching files than the view takes; the count has to stop at 512 instead of
// running on.
TEST_F(Options, ExecutablesStopsAt512) {
    for (int i = 1; i <= 520; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "C:\\P%04d.COM", i);
        tm.WriteFile(name, "");
    }
    uitest::RunWithScreen("wait 1", [&] {
        ReadDirectory(false);
        ShowExecutables();
    });
    EXPECT_EQ(Count, 512);
    // The files are empty, so they take no space and the total stays 0.
    EXPECT_EQ(ListedBytes, 0);
}

// ---- Blank Screen -------------------------------------------------------------------

struct BlankCase {
    const char* what;
    const char* end;  // the step that ends the blanking
};

class Blanking : public Options, public ::testing::WithParamInterface<BlankCase> {};

TEST_P(Blanking, ShowsBlackUntilButtonKeyOrShiftAndComesBackUnchanged) {
    const BlankCase& c = GetParam();
    tm.WriteFile("C:\\A.TXT", "a");
    // Goes into the picture names, so the three cases do not overwrite each other's files.
    const std::string tag = Named(c.what);
    // Without the date window the picture holds still between the shots.
    launchertest::FakeLauncher(0x01, 0x00);
    // The click at y 298 is the Blank Screen item. The script sends "shift off" in every case; it
    // matters in the one that ends with Shift held, where the key must be up again before Esc.
    EXPECT_EQ(RunShell("wait 2\nshot before_" + tag + ".png\nclick 40 280\nwait 1\nclick 300 298\nwait 2\n"
                       "shot blanked_" + tag + ".png\n" + c.end + "\nwait 2\nshot back_" + tag +
                       ".png\nshift off\nkey Esc\n"),
              0);
    const uitest::Picture before = uitest::ReadShot(uitest::Shot("before_" + tag + ".png"));
    const uitest::Picture blanked = uitest::ReadShot(uitest::Shot("blanked_" + tag + ".png"));
    const uitest::Picture back = uitest::ReadShot(uitest::Shot("back_" + tag + ".png"));
    // The checks below depend on the size of the picture, so the test stops here if it is wrong.
    ASSERT_EQ(blanked.width, 640);
    int black = 0;
    for (int v : blanked.pixels) black += v == 0;
    // All 307200 points must be black, so the mouse cursor has to be hidden as well.
    EXPECT_EQ(black, 640 * 480);
    // Back as it was; the key that ended it did nothing else (an A would
    // have marked A.TXT).
    // The mouse cursor is left out: it was at (320, 240) first and at the
    // place of the last click or move at the end.
    auto nearCursor = [](int x, int y) {
        // The three places are the start position, the click on the menu item and the click that
        // ends the blanking in the button case. Each leaves out a square reaching from 2 pixels
        // before the point to 18 after it.
        for (const auto& [cx, cy] : {std::pair{320, 240}, std::pair{300, 298}, std::pair{500, 300}})
            if (x >= cx - 2 && x <= cx + 18 && y >= cy - 2 && y <= cy + 18) return true;
        return false;
    };
    int differ = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (!nearCursor(x, y) && before.At(x, y) != back.At(x, y)) ++differ;
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(MarkedCount, 0);
    // Refreshing must be switched on again once the blanking is over, or later drawing would not
    // reach the screen.
    EXPECT_TRUE(gfx::ScreenRefresh());
}

INSTANTIATE_TEST_SUITE_P(Ends, Blanking,
                         ::testing::Values(BlankCase{"a key", "key a"},
                                           BlankCase{"a button", "click 500 300"},
                                           BlankCase{"shift", "shift on"}),
                         [](const ::testing::TestParamInfo<BlankCase>& p) { return Named(p.param.what); });

// ---- Keys -------------------------------------------------------------------------

struct KeyCase {
    const char* what;
    uint8_t ch;
    bool dirsOnly;
    int marked;          // MarkedCount afterwards, from one marked entry
    bool marksFile;      // MARKED.KOV written
    int count;           // entries afterwards
};

class MarkKeys : public Options, public ::testing::WithParamInterface<KeyCase> {};

// Each key goes straight to KeyCommand with one entry marked, once in the normal mode and once
// with DirsOnly set, where the marks and the list must stay untouched.
TEST_P(MarkKeys, ActOutsideTheDirectoriesOnlyMode) {
    const KeyCase& c = GetParam();
    tm.WriteFile("C:\\A.TXT", "a");
    tm.WriteFile("C:\\B.TXT", "b");
    tm.WriteFile("C:\\C.EXE", "c");
    int marked = -1, count = -1;
    uitest::RunWithScreen("wait 1", [&] {
        ReadDirectory(false);
        TopIndex = 1;
        ShowDirectory(1);
        ToggleMark(1);
        // Set after the listing and the mark are made, so that both modes start from the same
        // table.
        DirsOnly = c.dirsOnly;
        KeyCommand(c.ch, 0);
        // The figures are copied out inside the run, right after the key has acted.
        marked = MarkedCount;
        count = Count;
        // The flag is global and is put back before the rest of the run goes on.
        DirsOnly = false;
    });
    EXPECT_EQ(marked, c.marked);
    EXPECT_EQ(count, c.count);
    dos::SearchRec rec;
    EXPECT_EQ(dos::FindFirst("C:\\MARKED.KOV", dos::faAnyFile, rec) == dos::errOk, c.marksFile);
}

// From one mark among three files, A inverts to 2 marks and N clears to 0. W writes the file,
// clears the marks and rereads, which makes 4 entries. E keeps C.EXE alone. In the picker each of
// them leaves 1 mark and 3 entries.
INSTANTIATE_TEST_SUITE_P(
    Keys, MarkKeys,
    ::testing::Values(KeyCase{"A", 'A', false, 2, false, 3}, KeyCase{"a", 'a', false, 2, false, 3},
                      KeyCase{"A in the picker", 'A', true, 1, false, 3},
                      KeyCase{"N", 'N', false, 0, false, 3}, KeyCase{"n", 'n', false, 0, false, 3},
                      KeyCase{"N in the picker", 'n', true, 1, false, 3},
                      KeyCase{"W", 'W', false, 0, true, 4}, KeyCase{"w", 'w', false, 0, true, 4},
                      KeyCase{"W in the picker", 'w', true, 1, false, 3},
                      KeyCase{"E", 'E', false, 0, false, 1}, KeyCase{"e", 'e', false, 0, false, 1},
                      KeyCase{"E in the picker", 'e', true, 1, false, 3}),
    [](const ::testing::TestParamInfo<KeyCase>& p) { return Named(p.param.what) + "_" + std::to_string(p.index); });

// A key that redraws the list while a menu covers it: the menu closes over
// an intact picture and the list shows the key's change.
TEST_F(Options, KeysUnderAnOpenMenuRedrawTheListWhenItCloses) {
    // Seventy files fill the left column with 39 and put 31 in the right one, so the list reaches
    // under the menu.
    for (int i = 1; i <= 70; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "C:\\F%03d.TXT", i);
        tm.WriteFile(name, "x");
    }
    // The Mark menu (150,320)-(340,403) covers right-column rows 25 to 32;
    // A marks all while it is open, a click outside the items closes it.
    EXPECT_EQ(RunShell("wait 2\nclick 40 355\nwait 1\nkey a\nwait 1\nshot under.png\nclick 245 398\n"
                       "wait 1\nshot closed.png\nkey Esc\n"),
              0);
    // The key acts at once, though the list under the menu is drawn later.
    EXPECT_EQ(MarkedCount, 70);
    const uitest::Picture under = uitest::ReadShot(uitest::Shot("under.png"));
    // While the menu is open nothing was drawn over it.
    EXPECT_TRUE(uitest::CentredTextAt(under, 245, 335, "All", 1));
    // Row 28 of the right column is entry 40 + 28 = 68, which lies under the menu; its marker
    // there would mean the list was drawn over the open menu.
    EXPECT_FALSE(uitest::TextDrawnAt(under, 267, 42 + 11 * 28, ">", 0));
    const uitest::Picture closed = uitest::ReadShot(uitest::Shot("closed.png"));
    // Every marker must be there after closing, under the menu and beside it. Putting back the
    // picture saved when the menu opened would lose those of the covered rows.
    for (int row = 0; row < 31; ++row)  // entries 40 to 70 in the right column
        EXPECT_TRUE(uitest::TextDrawnAt(closed, 267, 42 + 11 * row, ">", 0)) << row;
    for (int row = 0; row < 39; ++row) EXPECT_TRUE(uitest::TextDrawnAt(closed, 67, 42 + 11 * row, ">", 0));
    EXPECT_TRUE(uitest::TextDrawnAt(closed, 280, 42 + 11 * 28, "F068", 0));
    // Two digits at 8 pixels each, right-aligned to x 555.
    EXPECT_TRUE(uitest::TextDrawnAt(closed, 555 - 16, 170, "70", 0));
}

// A paging key inside a message box: the list moves once the box is gone.
TEST_F(Options, PagingKeyInsideAMessageBox) {
    for (int i = 1; i <= 100; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "C:\\F%03d.TXT", i);
        tm.WriteFile(name, "x");
    }
    // E finds no executables: the message box waits; PgDn there.
    EXPECT_EQ(RunShell("wait 2\nkey e\nwait 1\nkey PgDn\nwait 1\nshot boxed.png\nclick 250 180\nwait 1\n"
                       "shot paged.png\nkey Esc\n"),
              0);
    // PgDn moves on by one column of 39 entries, from 1 to 40, and the key pressed in the box is
    // not lost.
    EXPECT_EQ(TopIndex, 40);
    const uitest::Picture boxed = uitest::ReadShot(uitest::Shot("boxed.png"));
    EXPECT_TRUE(uitest::CentredTextAt(boxed, 250, 165, "No executables in this directory", 1));
    // While the box waits, the list behind it still shows the old page, starting with F001.
    EXPECT_TRUE(uitest::TextDrawnAt(boxed, 80, 42, "F001", 0));
    const uitest::Picture paged = uitest::ReadShot(uitest::Shot("paged.png"));
    EXPECT_TRUE(uitest::TextDrawnAt(paged, 80, 42, "F040", 0));
    // Row 15 holds entry 40 + 15 = 55, a row that the message box had covered in part or stood
    // close to, now drawn with the new page.
    EXPECT_TRUE(uitest::TextDrawnAt(paged, 80, 42 + 11 * 15, "F055", 0));
}

// The column key inside the retry box of a drive that is not ready.
TEST_F(Options, ColumnKeyInsideTheRetryBox) {
    tm.WriteFile("C:\\A.TXT", "a");
    // A: is not mapped: its button asks for a retry; 1, then No.
    EXPECT_EQ(RunShell("wait 2\nclick 120 30\nwait 1\nkey 1\nwait 1\nshot options-retry.png\nclick 325 267\n"
                       "wait 1\nshot onecol.png\nkey Esc\n"),
              0);
    // The 1 key acts while the box waits for its answer, and the No that follows does not undo it.
    EXPECT_TRUE(OneColumn);
    EXPECT_EQ(OPTIONS & opt::kOneColumn, opt::kOneColumn);
    const uitest::Picture retry = uitest::ReadShot(uitest::Shot("options-retry.png"));
    EXPECT_TRUE(uitest::CentredTextAt(retry, 275, 215, "Drive not ready", 1));
    // Taken after the box has closed: the attribute column is part of the one-column display, so
    // finding it shows that the list was redrawn in the new form.
    const uitest::Picture onecol = uitest::ReadShot(uitest::Shot("onecol.png"));
    EXPECT_TRUE(uitest::TextDrawnAt(onecol, 395, 42, FormatAttr(Entries[1].Attr), 0));
    // The divider of two columns is gone.
    EXPECT_NE(onecol.At(255, 300), 0);
}

}  // namespace
