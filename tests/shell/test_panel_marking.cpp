// Marking: patterns, All and None, dragging in the running shell, the marked
// figures and the file of the marked names.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/launcher_block.h"
#include "platform/dos/dos.h"
#include "shell/core/launcher_if.h"
#include "shell/core/globals.h"
#include "shell/core/shell_main.h"
#include "shell/panel/entry_table.h"
#include "shell/panel/file_list.h"
#include "shell/panel/marking.h"
#include "shell/panel/read_directory.h"
#include "tests/harness/harness.h"
#include "tests/shell/test_ui_support.h"

using harness::TextAt;

namespace {

// Checks marking at two levels. The lower tests put entries straight into the global tables, call
// the marking functions and recompute the totals from the marks. The upper ones write files to a
// temporary machine, drive the running shell with a script of mouse and key steps, and then read
// the same globals and the saved screen pictures. Entries, Marks, Count, MarkedCount and
// MarkedBytes are shared by all of this and count from 1, so the fixtures reset them after each
// test that touches them.
std::string Named(const char* what) {
    std::string name;
    for (const char* p = what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// ---- MatchPattern on its own ------------------------------------------------

struct MatchCase {
    const char *pattern, *name;
    bool match;
};

class MarkMatch : public ::testing::TestWithParam<MatchCase> {};

// Each case calls the matcher with no table and no split at the dot, so a failure here points to
// the matcher rather than to how patterns are applied.
TEST_P(MarkMatch, MatchPattern) {
    const MatchCase& c = GetParam();
    EXPECT_EQ(MatchPattern(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

// A '?' needs one character, so A?C takes ABC but not AC, and a lone '?' fails on an empty name. A
// '*' may stand for nothing, so READ* takes READ. An empty pattern takes an empty name and refuses
// "A".
INSTANTIATE_TEST_SUITE_P(
    Parts, MarkMatch,
    ::testing::Values(MatchCase{"", "", true}, MatchCase{"", "A", false},
                      MatchCase{"A", "", false}, MatchCase{"README", "README", true},
                      MatchCase{"READ*", "README", true}, MatchCase{"READ*", "READ", true},
                      MatchCase{"A?C", "ABC", true}, MatchCase{"A?C", "AC", false},
                      MatchCase{"A?C", "ABCD", false}, MatchCase{"*B", "AB", true},
                      // The '*' takes the first B and never a later one.
                      MatchCase{"*B", "ABB", false}, MatchCase{"*", "", true},
                      MatchCase{"*", "ANY", true}, MatchCase{".*", ".", true},
                      MatchCase{".*", ".TXT", true}, MatchCase{".TXT", ".TXT", true},
                      MatchCase{".TXT", ".TX", false}, MatchCase{".", ".", true},
                      MatchCase{".", ".ME", false},
                      // Between the '*' and the next letter nothing is compared.
                      MatchCase{"*?B", "XB", false}, MatchCase{"*1", "X9", true},
                      MatchCase{"?", "", false}));

// ---- Patterns applied to a table --------------------------------------------

class Marking : public ::testing::Test {
protected:
    // CurrentDir is set after the reset so that the reset cannot undo it. Its drive letter
    // matters: ExpectInvariant rounds sizes by CurrentDir[0], while Table rounds them for drive C,
    // and the two must agree.
    void SetUp() override {
        tm.Install();
        ResetShellState();
        CurrentDir = "C:\\SUB";
    }
    // The tables are globals, so marks left by one test would otherwise be seen by the next.
    void TearDown() override { ResetShellState(); }
    // Puts entries into the table without the disk; sizes in bytes.
    static void Table(const std::vector<DirEntry>& entries) {
        Count = static_cast<uint16_t>(entries.size());
        DirCount = 0;
        long long listed = 0;
        for (size_t k = 0; k < entries.size(); ++k) {
            // The vector counts from 0 and the table from 1, so entry k goes to slot k + 1.
            Entries[k + 1] = entries[k];
            Marks[k + 1] = 0;
            if (entries[k].Attr & 0x10) ++DirCount;
            // A size counts as the disk space it takes: on C, 1 byte counts as 2048 and 2049 bytes
            // count as 4096.
            listed += RoundUpToUnit(entries[k].Size, 'C');
        }
        // The sum is built in 64 bits and held at 2147483647, the largest 32-bit value; adding in
        // 32 bits could overflow with one very large file.
        ListedBytes = static_cast<int32_t>(listed > 2147483647LL ? 2147483647LL : listed);
        // The marks were cleared in the loop, so both totals must go to 0 with them or the
        // invariant would be broken from the start.
        MarkedCount = 0;
        MarkedBytes = 0;
    }
    // A set makes the comparison independent of table order. Ext carries its own dot, so joining
    // the parts gives README.TXT, or plain README when Ext is empty.
    static std::set<std::string> MarkedNames() {
        std::set<std::string> names;
        for (int i = 1; i <= Count; ++i)
            if (Marks[i]) names.insert(Entries[i].Name + Entries[i].Ext);
        return names;
    }
    // The invariant: MarkedCount counts the marks, MarkedBytes sums them.
    static void ExpectInvariant() {
        // Both figures are worked out again from Marks and Entries, so a total that was updated
        // wrongly on the way shows up here.
        int count = 0;
        long long bytes = 0;
        for (int i = 1; i <= Count; ++i)
            if (Marks[i]) {
                ++count;
                bytes += RoundUpToUnit(Entries[i].Size, CurrentDir[0]);
            }
        EXPECT_EQ(MarkedCount, count);
        // The expected sum has the same upper limit as the program's figure: past 2147483647 it
        // stays there.
        EXPECT_EQ(MarkedBytes, bytes > 2147483647LL ? 2147483647LL : bytes);
        // This needs its own check: if ".." were marked and counted, the two totals above would
        // still agree with the marks.
        for (int i = 1; i <= Count; ++i)
            if (Entries[i].Name == "..") {
                EXPECT_EQ(Marks[i], 0);
            }
    }
    // Runs body with the list on the screen.
    static void OnScreen(const std::function<void()>& body, const std::string& script = "wait 1") {
        // A run starts from a fresh shell state, so the table is copied out first and put back
        // inside the run. The copy takes slots 1 to Count; the end pointer is one past the last.
        const std::vector<DirEntry> saved(Entries + 1, Entries + Count + 1);
        const std::string dir = CurrentDir;
        uitest::RunWithScreen(script, [&] {
            CurrentDir = dir;
            // Table clears the marks, so marks set before OnScreen do not reach the body; a body
            // has to set its own.
            Table(saved);
            body();
        });
    }
    harness::TempMachine tm;
};

// The names differ in one respect at a time: README with and without extension, TXT as a name
// rather than an extension, and AC, ABC and ABCD around the pattern A?C. The parent entry comes
// first and must stay unmarked even for *.*.
std::vector<DirEntry> PatternTable() {
    return {{"..", "", 0, 0x10, 0},     {"DIR1", "", 0, 0x10, 0},
            {"README", ".TXT", 10, 0x20, 0}, {"A", ".TXT", 3000, 0x20, 0},
            {"TXT", ".DOC", 1, 0x20, 0},     {"README", "", 5, 0x20, 0},
            {"READ", ".ME", 7, 0x20, 0},     {"ABC", ".EXE", 2, 0x20, 0},
            {"AC", ".EXE", 2, 0x20, 0},      {"ABCD", ".EXE", 2, 0x20, 0},
            {"AB", "", 1, 0x20, 0},          {"ABB", "", 1, 0x20, 0}};
}

struct PatternCase {
    const char* pattern;
    std::set<std::string> marked;
};

class MarkPatterns : public Marking, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(MarkPatterns, InvertsTheMatchingEntries) {
    const PatternCase& c = GetParam();
    Table(PatternTable());
    ApplyMarkPattern(c.pattern);
    EXPECT_EQ(MarkedNames(), c.marked) << c.pattern;
    ExpectInvariant();
    // The same pattern again gives back the marks it started from.
    ApplyMarkPattern(c.pattern);
    // Two inversions cancel out, so the marks and both totals must be back at nothing.
    EXPECT_TRUE(MarkedNames().empty()) << c.pattern;
    EXPECT_EQ(MarkedCount, 0);
    EXPECT_EQ(MarkedBytes, 0);
}

// The extension is compared as well as the name: READ* has no extension part, so it marks README
// but neither README.TXT nor READ.ME. For the same reason ***** marks just the four entries
// without an extension. A.TXTQQQ is cut to A.TXT and matches. Eight question marks find nothing,
// because each needs a character and no name in the table has eight.
INSTANTIATE_TEST_SUITE_P(
    Patterns, MarkPatterns,
    ::testing::Values(
        PatternCase{"*.TXT", {"README.TXT", "A.TXT"}},
        PatternCase{"*.txt", {"README.TXT", "A.TXT"}},
        PatternCase{"READ*", {"README"}},
        PatternCase{"A?C.*", {"ABC.EXE"}},
        PatternCase{"*B", {"AB"}},
        PatternCase{"*.*",
                    {"DIR1", "README.TXT", "A.TXT", "TXT.DOC", "README", "READ.ME", "ABC.EXE",
                     "AC.EXE", "ABCD.EXE", "AB", "ABB"}},
        PatternCase{"", {}},
        PatternCase{"NOSUCH.*", {}},
        // Only a name part of 8 and an extension part of 4 are looked at.
        PatternCase{"READMEXYZ.TXTQ", {}},
        PatternCase{"A.TXTQQQ", {"A.TXT"}},
        PatternCase{"*.T.X", {}},
        PatternCase{"*****", {"DIR1", "README", "AB", "ABB"}},
        PatternCase{"????????", {}}),
    [](const ::testing::TestParamInfo<PatternCase>& p) {
        // The index keeps test names distinct and gives the empty pattern a usable name, since
        // Named turns punctuation into underscores and an empty string stays empty.
        return "P" + std::to_string(p.index) + "_" + Named(p.param.pattern);
    });

TEST_F(Marking, LongAndOddPatternsKeepTheInvariant) {
    Table(PatternTable());
    for (const std::string& p : {std::string(255, '*'), std::string(255, '?'), std::string(255, 'A'),
                                 std::string("A.B.C.D"), std::string(".........."),
                                 std::string(200, '*') + "." + std::string(54, '?')}) {
        // The marks are not cleared between patterns, so each inversion starts from what the
        // previous one left, and the totals must hold through the whole chain.
        ApplyMarkPattern(p);
        ExpectInvariant();
    }
    // Any pattern straight to the matcher, whatever its length.
    EXPECT_TRUE(MatchPattern(std::string(255, '*'), "ANYTHING"));
    // Each '?' must be met by a character, and SHORT has five for 255 of them.
    EXPECT_FALSE(MatchPattern(std::string(255, '?'), "SHORT"));
}

TEST_F(Marking, AllInvertsAndNeverMarksTheParent) {
    // "!X" sorts before "..": All must still leave ".." alone.
    Table({{"!X", "", 0, 0x10, 0}, {"..", "", 0, 0x10, 0}, {"A", ".TXT", 1, 0x20, 0},
           {"B", ".TXT", 2049, 0x20, 0}, {"C", "", 0, 0x20, 0}});
    OnScreen([] {
        MarkAll();
        // Nothing was marked before, so inverting marks everything except "..", which here stands
        // in slot 2 rather than slot 1.
        EXPECT_EQ(MarkedNames(), (std::set<std::string>{"!X", "A.TXT", "B.TXT", "C"}));
        EXPECT_EQ(MarkedCount, 4);
        // A.TXT has 1 byte and takes 2048, B.TXT has 2049 and takes 4096; the directory and the
        // empty file C add nothing.
        EXPECT_EQ(MarkedBytes, 2048 + 4096);
        // The marker column is at x 67 and rows are 11 pixels apart from y 42, so y 42 is "!X" and
        // y 53 is "..".
        EXPECT_EQ(TextAt(67, 42, 1), ">");
        EXPECT_EQ(TextAt(67, 53, 1), "");
        MarkAll();
        EXPECT_TRUE(MarkedNames().empty());
        // With some marks All inverts the selection.
        ToggleMark(3);
        MarkAll();
        // A.TXT was the one marked entry, so the inversion takes it out and brings in the other
        // three. The bytes left are the 4096 of B.TXT.
        EXPECT_EQ(MarkedNames(), (std::set<std::string>{"!X", "B.TXT", "C"}));
        ExpectInvariant();
        // The figures are right-aligned to x 555 at 8 pixels a character, so "3" starts at 547 and
        // the five characters of "4,096" start at 515.
        EXPECT_EQ(TextAt(555 - 8, 170, 1), "3");
        EXPECT_EQ(TextAt(555 - 8 * 5, 180, 5), "4,096");
        MarkNone();
        EXPECT_TRUE(MarkedNames().empty());
        EXPECT_EQ(MarkedCount, 0);
        EXPECT_EQ(TextAt(555 - 8, 180, 1), "0");
        EXPECT_EQ(TextAt(67, 42, 1), "");
    });
}

TEST_F(Marking, ToggleShowsMarkerAndFiguresAndHoldsTheLargestTotal) {
    Table({{"..", "", 0, 0x10, 0}, {"BIG", ".DAT", 2147483647, 0x20, 0},
           {"SMALL", ".TXT", 1, 0x20, 0}});
    OnScreen([] {
        ToggleMark(1);  // ".." never
        EXPECT_EQ(MarkedCount, 0);
        ToggleMark(9);  // beyond the list
        EXPECT_EQ(MarkedCount, 0);
        ToggleMark(2);
        ToggleMark(3);
        EXPECT_EQ(MarkedCount, 2);
        // BIG alone reaches the largest 32-bit value; adding the 2048 of SMALL must leave the
        // total there and not turn it negative.
        EXPECT_EQ(MarkedBytes, 2147483647);
        // At the limit the ten digits are drawn without commas and start at 555 - 80 = 475;
        // smaller totals such as 2,048 have them.
        EXPECT_EQ(TextAt(555 - 80, 180, 10), "2147483647");
        EXPECT_EQ(TextAt(67, 53, 1), ">");
        EXPECT_EQ(TextAt(67, 64, 1), ">");
        ToggleMark(2);
        EXPECT_EQ(MarkedCount, 1);
        // Taking BIG off the limited total could not give 2048, because the share of SMALL was
        // lost when the sum was held. The right figure has to come from the entries still marked.
        EXPECT_EQ(MarkedBytes, 2048);
        EXPECT_EQ(TextAt(555 - 40, 180, 5), "2,048");
        EXPECT_EQ(TextAt(555 - 8, 170, 1), "1");
        // Unmarking must also paint the marker's cell back to the background colour, or the old
        // ">" would stay in the list.
        EXPECT_TRUE(harness::RectIs(67, 53, 74, 62, 11));
    });
}

// A page holds two columns of 39 rows. Starting at entry 1 it shows entries 1 to 78, so entry 40
// heads the right column and entry 90 is marked and counted without being drawn.
TEST_F(Marking, MarkersInTheRightColumnAndOffThePage) {
    std::vector<DirEntry> many;
    for (int i = 1; i <= 100; ++i) many.push_back({"F" + std::to_string(i), "", 1, 0x20, 0});
    Table(many);
    OnScreen([] {
        ShowDirectory(1);
        ToggleMark(40);  // first row of the right column
        ToggleMark(90);  // not on the page
        EXPECT_EQ(TextAt(267, 42, 1), ">");
        EXPECT_EQ(MarkedCount, 2);
        // The page now starts at entry 40, which moves its marker from the right column to the top
        // of the left one.
        TopIndex = 40;
        ShowDirectory(40);
        EXPECT_EQ(TextAt(67, 42, 1), ">");
        EXPECT_EQ(TextAt(267, 42 + 11 * 11, 1), ">");  // entry 90 = 40 + 39 + 11
    });
}

TEST_F(Marking, MarksRestoredIntoAChangedDirectoryKeepTheInvariant) {
    // The block's marks came from another listing with as many entries: one
    // of them now falls on "..".
    static uint8_t segment[65536];
    std::memset(segment, 0, sizeof segment);
    LauncherSeg = segment;
    Table({{"..", "", 0, 0x10, 0}, {"NEW", "", 0, 0x10, 0}, {"A", ".TXT", 5000, 0x20, 0},
           {"B", ".TXT", 1, 0x20, 0}});
    // The low four bits stand for the four entries, so the stored marks include the first one,
    // which is now "..". Table has to run before RestoreMarks, as it clears all marks.
    segment[lblock::kMarkBits] = 0x0F;
    RestoreMarks();
    EXPECT_EQ(MarkedNames(), (std::set<std::string>{"NEW", "A.TXT", "B.TXT"}));
    ExpectInvariant();
    // The pointer is a global, so it is taken back before other tests run with the segment still
    // set.
    LauncherSeg = nullptr;
}

// ---- Dragging and the file of marked names in the running shell --------------

class MarkingShell : public ::testing::Test {
protected:
    void SetUp() override { tm.Install(); }
    void TearDown() override { ResetShellState(); }
    // count files F001.TXT ... in C:\ of 1000 bytes each.
    void Files(int count) {
        for (int i = 1; i <= count; ++i) {
            char name[32];
            // Three digits with leading zeros make the order by name the same as the order by
            // number, so F005 is entry 5.
            std::snprintf(name, sizeof name, "C:\\F%03d.TXT", i);
            tm.WriteFile(name, std::string(1000, 'x'));
        }
    }
    static int RunShell(const std::string& script) { return uitest::RunShell(script); }
    // Gives the script the middle of row r, counted from 0: row 0 is y 45 and row 4 is y 89. The x
    // of 100 lies in the left column; 300 picks the right one.
    static std::string Row(int r, int x = 100) {
        return std::to_string(x) + " " + std::to_string(40 + 11 * r + 5);
    }
    // The shell leaves its tables in place when it ends, so the marks can be read after RunShell
    // has returned.
    static std::set<int> MarkedIndices() {
        std::set<int> s;
        for (int i = 1; i <= Count; ++i)
            if (Marks[i]) s.insert(i);
        return s;
    }
    harness::TempMachine tm;
};

// Rows count from 0 and marked entries from 1, so row 4 is entry 5. A negative row stands for a
// point above the list.
struct DragCase {
    const char* what;
    const char* down;          // "middle", "both", "left" with shift, ...
    bool shift;
    std::vector<int> rows;     // rows the mouse visits with the button held
    std::set<int> marked;
};

class MarkingDrag : public MarkingShell, public ::testing::WithParamInterface<DragCase> {};

TEST_P(MarkingDrag, TogglesEachRowEntered) {
    const DragCase& c = GetParam();
    Files(50);
    // The mouse reaches the first row before the button goes down, so the press itself marks that
    // row; the moves after it begin with the second row of the case.
    std::string script = "wait 2\nmove " + Row(c.rows[0]) + "\n";
    if (c.shift) script += "shift on\n";
    script += std::string("down ") + c.down + "\n";
    for (size_t k = 1; k < c.rows.size(); ++k)
        script += c.rows[k] < 0 ? "move 100 30\n" : "move " + Row(c.rows[k]) + "\n";
    script += "up\n";
    if (c.shift) script += "shift off\n";
    const std::string shotName = "drag_" + Named(c.what) + ".png";
    // The picture is taken before Esc, which ends the shell.
    script += "wait 2\nshot " + shotName + "\nkey Esc\n";
    EXPECT_EQ(RunShell(script), 0);
    EXPECT_EQ(MarkedIndices(), c.marked);
    EXPECT_EQ(MarkedCount, c.marked.size());
    EXPECT_EQ(MarkedBytes, static_cast<int32_t>(2048 * c.marked.size()));
    const uitest::Picture shot = uitest::ReadShot(uitest::Shot(shotName));
    // Checks the left column in both directions: each marked row has its marker and each other row
    // has none. Entries 40 to 50 stand in the right column and are not looked at here.
    for (int i = 1; i <= 39; ++i)
        EXPECT_EQ(uitest::TextDrawnAt(shot, 67, 42 + 11 * (i - 1), ">", 0), c.marked.count(i) == 1)
            << i;
    EXPECT_TRUE(uitest::TextDrawnAt(shot, 555 - 8 * static_cast<int>(std::to_string(c.marked.size()).size()),
                                    170, std::to_string(c.marked.size()), 0));
}

// A row toggles each time the mouse enters it. In the first case rows 0 to 4 mark entries 1 to 5,
// and going back over rows 3 and 2 unmarks 4 and 3, which leaves 1, 2 and 5.
INSTANTIATE_TEST_SUITE_P(
    Drags, MarkingDrag,
    ::testing::Values(
        DragCase{"middle down five rows and back two", "middle", false, {0, 1, 2, 3, 4, 3, 2},
                 {1, 2, 5}},
        DragCase{"both buttons", "both", false, {5, 6, 7}, {6, 7, 8}},
        DragCase{"shift with the left button on one row", "left", true, {9}, {10}},
        DragCase{"shift with the right button over two rows", "right", true, {3, 4}, {4, 5}},
        // Rows 39 and beyond (y 469 and 470) count as the last row.
        DragCase{"below the last row", "middle", false, {37, 38, 39, 38}, {38, 39}},
        DragCase{"above the list marks nothing", "middle", false, {2, -1}, {3}}),
    [](const ::testing::TestParamInfo<DragCase>& p) { return Named(p.param.what); });

TEST_F(MarkingShell, ASecondButtonJoiningStartsMarking) {
    Files(10);
    // The left button alone, then the right joins: marking from that point.
    EXPECT_EQ(RunShell("wait 2\nmove " + Row(1) + "\ndown left\ndown both\nmove " + Row(2) +
                       "\nmove " + Row(3) + "\nup\nwait 2\nkey Esc\n"),
              0);
    // Row 1 is entry 2 and is marked when the second button joins, without any move; rows 2 and 3
    // follow as the mouse enters them.
    EXPECT_EQ(MarkedIndices(), (std::set<int>{2, 3, 4}));
}

TEST_F(MarkingShell, DraggingBelowTheLastRowOfTheRightColumn) {
    Files(90);
    EXPECT_EQ(RunShell("wait 2\nmove " + Row(38, 300) + "\ndown middle\nmove 300 469\nmove 300 470\n"
                       "move 300 470\nup\nwait 2\nkey Esc\n"),
              0);
    // Row 38 of the right column is entry 39 + 39 = 78. The points below it count as the same row,
    // so it is toggled once; a second toggle would have unmarked it.
    EXPECT_EQ(MarkedIndices(), (std::set<int>{78}));
}

TEST_F(MarkingShell, MarksFileHoldsTheMarkedNamesAndIsListed) {
    tm.MakeDir("C:\\DIR1");
    tm.WriteFile("C:\\A.TXT", "a");
    tm.WriteFile("C:\\B.TXT", "b");
    // DIR1, A.TXT, B.TXT: mark DIR1 and A.TXT, then W.
    EXPECT_EQ(RunShell("wait 2\nmove " + Row(0) + "\ndown middle\nmove " + Row(1) +
                       "\nup\nkey w\nwait 2\nshot written.png\nkey Esc\n"),
              0);
    // The file has one name per line, each ended by CR and LF, in list order, and a directory is
    // written like a file.
    EXPECT_EQ(tm.ReadFile("C:\\MARKED.KOV"), "DIR1\r\nA.TXT\r\n");
    EXPECT_EQ(MarkedCount, 0);
    // Three entries become four because the directory is read again after writing, which also
    // clears the marks.
    EXPECT_EQ(Count, 4);
    bool listed = false;
    for (int i = 1; i <= Count; ++i) listed |= Entries[i].Name + Entries[i].Ext == "MARKED.KOV";
    EXPECT_TRUE(listed);
}

TEST_F(MarkingShell, MarksFileOverwritesAnOldOne) {
    tm.WriteFile("C:\\A.TXT", "a");
    tm.WriteFile("C:\\MARKED.KOV", std::string(5000, 'z'));
    // A.TXT then MARKED.KOV: mark A.TXT through the menu's pattern item (the
    // wait lets the menu close before the typing: an "a" typed while it
    // waits for the release would mark all).
    EXPECT_EQ(RunShell("wait 2\nclick 40 355\nwait 1\nclick 245 369\nwait 1\ntype a.txt\nkey Enter\n"
                       "wait 1\nclick 40 355\nwait 1\nclick 245 384\nwait 2\nkey Esc\n"),
              0);
    // The comparison is exact, so any of the old 5000 bytes left behind the new seven would make
    // it fail.
    EXPECT_EQ(tm.ReadFile("C:\\MARKED.KOV"), "A.TXT\r\n");
}

// A link standing as MARKED.KOV is replaced by the file, never written
// through: inside the drive the file it leads to keeps its bytes, and one
// that leads out of the drive is refused.
TEST_F(MarkingShell, MarksFileNeverWritesThroughALink) {
    tm.WriteFile("C:\\A.TXT", "a");
    tm.WriteFile("C:\\KEEP.TXT", "keep");
    const std::string marks = tm.HostPath("C:\\MARKED.KOV");
    // The target is relative, so the host looks for KEEP.TXT in the directory that holds the link,
    // inside the drive.
    std::filesystem::create_symlink("KEEP.TXT", marks);
    // A.TXT, KEEP.TXT, MARKED.KOV: mark A.TXT, then W.
    EXPECT_EQ(RunShell("wait 2\nmove " + Row(0) + "\ndown middle\nup\nkey w\nwait 2\nkey Esc\n"), 0);
    EXPECT_EQ(tm.ReadFile("C:\\KEEP.TXT"), "keep");
    // symlink_status looks at the link itself; a status that followed it would report the file
    // behind it.
    EXPECT_FALSE(std::filesystem::is_symlink(std::filesystem::symlink_status(marks)));
    EXPECT_EQ(tm.ReadFile("C:\\MARKED.KOV"), "A.TXT\r\n");

    // Clears the first half's result so that the second link can take the same name. A.TXT stays
    // in row 0, so the same script marks it again.
    std::filesystem::remove(marks);
    std::filesystem::remove(tm.HostPath("C:\\KEEP.TXT"));
    const std::string outside = tm.root + "/OUTSIDE.TXT";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // shell runs.
    std::ofstream(outside) << "outside";
    std::filesystem::create_symlink(outside, marks);
    EXPECT_EQ(RunShell("wait 2\nmove " + Row(0) + "\ndown middle\nup\nkey w\nwait 2\nshot denied.png\n"
                       "click 300 300\nwait 2\nkey Esc\n"),
              0);
    EXPECT_TRUE(uitest::CentredTextAt(uitest::ReadShot(uitest::Shot("denied.png")), 260, 215, "Access denied", 1));
    std::ifstream in(outside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "outside");
}

TEST_F(MarkingShell, MarksFileOnAFullDiskIsErasedAndTheMarksStay) {
    tm.WriteFile("C:\\A.TXT", "a");
    tm.WriteFile("C:\\B.TXT", "b");
    // Drives count from 0 for A, so index 2 is C.
    tm.M().faults[2].failWritesAfter = 3;
    EXPECT_EQ(RunShell("wait 2\nmove " + Row(0) + "\ndown middle\nmove " + Row(1) +
                       "\nup\nkey W\nwait 2\nshot marking-full.png\nclick 300 300\nwait 2\nkey Esc\n"),
              0);
    tm.M().faults[2].failWritesAfter = -1;
    const uitest::Picture shot = uitest::ReadShot(uitest::Shot("marking-full.png"));
    EXPECT_TRUE(uitest::CentredTextAt(shot, 260, 215, "Disk full", 1));
    dos::SearchRec rec;
    // The half-written file must be gone, and the marks and the listing below unchanged, so that
    // the user can free space and try again.
    EXPECT_NE(dos::FindFirst("C:\\MARKED.KOV", dos::faAnyFile, rec), dos::errOk);
    EXPECT_EQ(MarkedCount, 2);
    EXPECT_EQ(Count, 2);
}

TEST_F(MarkingShell, MarksFileOnAWriteProtectedDiskAsksForRetry) {
    tm.WriteFile("C:\\A.TXT", "a");
    // The protection is set after A.TXT has been written, as the test itself needs to write to the
    // drive first.
    tm.M().config.drives[2].readonly = true;
    // No: nothing written, the marks stay.
    EXPECT_EQ(RunShell("wait 2\nmove " + Row(0) + "\ndown middle\nup\nkey w\nwait 2\n"
                       "shot protected.png\nclick 325 267\nwait 2\nkey Esc\n"),
              0);
    const uitest::Picture shot = uitest::ReadShot(uitest::Shot("protected.png"));
    EXPECT_TRUE(uitest::CentredTextAt(shot, 275, 215, "Disk is write-protected", 1));
    EXPECT_TRUE(uitest::CentredTextAt(shot, 275, 230, "Retry?", 1));
    EXPECT_EQ(MarkedCount, 1);
    dos::SearchRec rec;
    EXPECT_NE(dos::FindFirst("C:\\MARKED.KOV", dos::faAnyFile, rec), dos::errOk);
}

}  // namespace
