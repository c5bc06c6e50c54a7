// The Util window: its heights, paging, the long-line mark, adding and
// deleting lines in KOV_UTIL.DAT, and a clicked line offered at the Exec
// prompt.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "common/launcher_block.h"
#include "platform/graphics/graph.h"
#include "platform/input/input.h"
#include "shell/core/globals.h"
#include "shell/panel/read_directory.h"
#include "shell/programs/util_window.h"
#include "tests/harness/harness.h"
#include "tests/shell/test_ui_support.h"

namespace {

// Open points InstallDir at the same directory, so the path here and the one in Open have to
// change together.
const char* const kUtil = "C:\\UTILS\\KOV_UTIL.DAT";

// The lines "line 1" .. "line n", CR LF ended.
std::string Numbered(int n) {
    // Numbered(0) gives an empty string. Each line added ends in CR LF, the last one too, so a
    // deletion from the end can be compared with a shorter Numbered text.
    std::string s;
    for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\r\n";
    return s;
}

// Each test writes KOV_UTIL.DAT, plays a script of clicks and keys through Open, then looks at
// three things: the file, the pixels left on the screen, and the launcher block in segment. Open
// can be called several times in one test. The file carries over between calls, but the window
// starts again on its first page, so a script must repeat the clicks that lead to a later page.
class UtilWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // ClickedLineIsOfferedAtTheExecPrompt expects this very path in the launcher block,
        // because VER is a command of the interpreter itself and is run through it with /C.
        m.SetEnv("COMSPEC", "C:\\COMMAND.COM");
        m.SetEnv("PATH", "C:\\UTILS");
        m.MakeDir("C:\\UTILS");
        m.Install();
        // The fill makes an untouched block recognisable: a first path byte still at 0xEE means no
        // program was handed over. Zero would look the same as an empty path.
        segment.fill(0xEE);
    }

    // Opens the window with the script; returns the exit code (3 when the
    // script ran out with the window still open).
    int Open(const std::string& script) {
        // The lambda captures by reference, so closed and segment can be examined after the run
        // has ended, whichever way it ended.
        return uitest::RunWithScreen(script, [&] {
            InstallDir = "C:\\UTILS\\";
            LauncherSeg = segment.data();
            LauncherPresent = true;
            ReadDirectory(false);
            UtilWindow();
            // Reached only when UtilWindow returns by itself. When the script runs out first, the
            // run ends with code 3 and closed keeps its old value.
            closed = true;
        });
    }

    // Use this only after a program was handed over: it reads up to a zero byte, and the 0xEE fill
    // has none.
    std::string ProgPath() const {
        return reinterpret_cast<const char*>(segment.data() + lblock::kProgPath);
    }
    // The tail is stored as a length byte followed by that many characters, so it is cut by the
    // count and not by a terminator.
    std::string CmdTail() const {
        int n = segment[lblock::kCmdTail];
        return std::string(reinterpret_cast<const char*>(segment.data() + lblock::kCmdTail + 1), n);
    }

    // The window's lower frame: colour 1 two rows above its bottom edge, the
    // background of the test one row below it.
    static void ExpectBottomAt(int bottom) {
        // The check below the edge is skipped at 479, since the row after it would be off a screen
        // of 480 rows. The tallest window the tests expect ends at 469.
        EXPECT_EQ(harness::PixelAt(200, bottom - 2), 1) << bottom;
        if (bottom < 479) {
            EXPECT_EQ(harness::PixelAt(200, bottom + 1), 11) << bottom;
        }
    }

    // Whether text is written with its top-left corner somewhere in the box
    // (centred labels).
    static bool TextNear(const std::string& text, int x1, int x2, int y1, int y2) {
        // Every start position in the box is tried, both edges included, so a centred label needs
        // no exact coordinates. For "Add line" that is 17 columns by 9 rows, 153 positions.
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                if (harness::TextAt(x, y, static_cast<int>(text.size())) == text) return true;
        return false;
    }

    harness::TempMachine m;
    // 65536 bytes are a full real-mode segment, so any 16-bit offset into the launcher block stays
    // inside the array.
    std::array<uint8_t, 65536> segment{};
    // Open never sets this back to false. A test that opens the window again after it has closed
    // must do so itself.
    bool closed = false;
};

TEST(UtilRules, WindowBottomForLineCounts) {
    // Each line adds 13 pixel rows to a base of 63, so 30 lines give 390 + 63 = 453. From 31
    // lines, a full page, the bottom stays at 469 instead of following the sum, which would give
    // 466.
    const std::pair<int, int> cases[] = {{0, 63}, {1, 76}, {30, 453}, {31, 469}, {32, 469}, {10000, 469}};
    for (auto [lines, bottom] : cases) EXPECT_EQ(UtilWindowBottom(lines), bottom) << lines;
}

TEST(UtilRules, LongLinesEndInTheMark) {
    // 43 characters are the widest text shown whole. From 44 on, 42 characters and the mark are
    // shown, so the result is again 43 wide and never outgrows the window.
    const std::string l43(43, 'a'), l44(44, 'b'), l255(255, 'c');
    EXPECT_EQ(UtilLineText(""), "");
    EXPECT_EQ(UtilLineText(l43), l43);
    EXPECT_EQ(UtilLineText(l44), std::string(42, 'b') + "\xAF");
    EXPECT_EQ(UtilLineText(l255), std::string(42, 'c') + "\xAF");
}

TEST(UtilRules, LineUnderAPress) {
    struct Case { int x, y, n, top, line; };
    const Case cases[] = {
        {100, 53, 5, 1, 1},   {100, 65, 5, 1, 1},   {100, 66, 5, 1, 2},
        {90, 55, 5, 1, 1},    {89, 55, 5, 1, 0},    {455, 55, 5, 1, 1},   {456, 55, 5, 1, 0},
        {100, 52, 5, 1, 0},   {100, 128, 5, 1, 6},  {100, 129, 5, 1, 0},  // y < 13n + 64
        {100, 466, 40, 1, 32}, {100, 467, 40, 1, 0}, {100, 53, 40, 32, 32},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UtilLineAt(c.x, c.y, c.n, c.top), c.line) << c.x << "," << c.y << " n " << c.n;
}

TEST_F(UtilWindowTest, MissingFileOpensAnEmptyWindowAndIsCreated) {
    ASSERT_EQ(Open("wait 1\n"), 3);
    ExpectBottomAt(63);
    EXPECT_TRUE(harness::RectIs(82, 46, 448, 56, 6));
    EXPECT_EQ(m.ReadFile(kUtil), "");
    // No paging buttons: their places are filled with the background.
    EXPECT_TRUE(harness::RectIs(74, 10, 160, 37, 11));
    // The exact start of a centred label is left open here; the box just has to contain it.
    EXPECT_TRUE(TextNear("Add line", 260, 276, 16, 24));
    EXPECT_TRUE(TextNear("Delete line", 350, 370, 16, 24));
}

TEST_F(UtilWindowTest, HeightFollowsTheLineCount) {
    for (int n : {1, 5, 30, 31, 45}) {
        m.WriteFile(kUtil, Numbered(n));
        ASSERT_EQ(Open("wait 1\n"), 3) << n;
        ExpectBottomAt(UtilWindowBottom(n));
        EXPECT_EQ(harness::TextAt(90, 55), "line 1") << n;
        const int last = std::min(n, 31);
        EXPECT_EQ(harness::TextAt(90, 55 + 13 * (last - 1)), "line " + std::to_string(last)) << n;
    }
}

TEST_F(UtilWindowTest, ThirtyTwoLinesPageByThirtyOne) {
    m.WriteFile(kUtil, Numbered(31));
    ASSERT_EQ(Open("wait 1\n"), 3);
    // A paging button that does not apply is not drawn and its place keeps background colour 11.
    // That is how the tests tell whether it is there: PgUp on the left up to x 116, PgDn to the
    // right of it.
    EXPECT_TRUE(harness::RectIs(117, 10, 160, 37, 11)) << "no PgDn for 31 lines";

    m.WriteFile(kUtil, Numbered(32));
    ASSERT_EQ(Open("wait 1\n"), 3);
    EXPECT_FALSE(harness::RectIs(117, 10, 160, 37, 11)) << "PgDn for 32 lines";
    EXPECT_TRUE(harness::RectIs(74, 10, 116, 37, 11)) << "no PgUp on the first page";

    ASSERT_EQ(Open("click 140 20\nwait 1\n"), 3);
    EXPECT_EQ(harness::TextAt(90, 55), "line 32");
    EXPECT_TRUE(harness::RectIs(82, 68, 448, 80, 6)) << "line 32 alone";
    EXPECT_TRUE(harness::RectIs(118, 10, 160, 37, 11)) << "no PgDn on the last page";
    EXPECT_FALSE(harness::RectIs(74, 10, 116, 37, 11)) << "PgUp";

    // This is a new window on page one, so PgDn is pressed again before PgUp can be tried.
    ASSERT_EQ(Open("click 140 20\nwait 1\nclick 95 20\nwait 1\n"), 3);
    EXPECT_EQ(harness::TextAt(90, 55), "line 1");
    EXPECT_EQ(harness::TextAt(90, 55 + 13 * 30), "line 31");
}

TEST_F(UtilWindowTest, LongLineShownWithTheMark) {
    m.WriteFile(kUtil, std::string(43, 'a') + "\r\n" + std::string(44, 'b') + "\r\n");
    ASSERT_EQ(Open("wait 1\n"), 3);
    // Fifty characters are read although 43 are expected, which also shows that nothing is drawn
    // after the text.
    EXPECT_EQ(harness::TextAt(90, 55, 50), std::string(43, 'a'));
    EXPECT_EQ(harness::TextAt(90, 68, 50), std::string(42, 'b') + "\xAF");
}

TEST_F(UtilWindowTest, AddAppendsALineAndGrowsTheWindow) {
    m.WriteFile(kUtil, "dir /w\r\nver");  // the last line has no line end
    ASSERT_EQ(Open("click 300 20\nwait 1\ntype edit x.txt\nkey Enter\nwait 1\n"), 3);
    // The unfinished "ver" must get its CR LF before the new line is appended, or the two would
    // merge into "veredit x.txt".
    EXPECT_EQ(m.ReadFile(kUtil), "dir /w\r\nver\r\nedit x.txt\r\n");
    ExpectBottomAt(UtilWindowBottom(3));
    EXPECT_EQ(harness::TextAt(90, 81), "edit x.txt");
}

TEST_F(UtilWindowTest, AddAfterAnEndOfFileMarkReplacesIt) {
    for (const char* before : {"ver\r\n\x1a", "ver\x1a", "\x1a"}) {
        m.WriteFile(kUtil, before);
        ASSERT_EQ(Open("click 300 20\nwait 1\ntype dir\nkey Enter\nwait 1\n"), 3);
        // When the mark stands alone there is no line before it, so no CR LF may be put in front
        // of the new one; that would leave an empty first line.
        const std::string expected = std::string(before) == "\x1a" ? "dir\r\n" : "ver\r\ndir\r\n";
        EXPECT_EQ(m.ReadFile(kUtil), expected) << before;
    }
}

// The text ends at the first end-of-file mark, wherever it stands: the added
// line follows the last line shown, and the bytes after the mark, never part
// of any line, go with it.
TEST_F(UtilWindowTest, AddAfterAnEarlierEndOfFileMarkIsTheLastLine) {
    // A hex escape runs on through hex digits. It ends after 1a here because "o" is not one; text
    // starting with a to f or a digit would need a split literal.
    for (const char* before : {"ver\r\n\x1a\x1a", "ver\r\n\x1aold\r\n", "ver\x1a\r\nold"}) {
        m.WriteFile(kUtil, before);
        ASSERT_EQ(Open("click 300 20\nwait 1\ntype dir\nkey Enter\nwait 1\n"), 3);
        EXPECT_EQ(m.ReadFile(kUtil), "ver\r\ndir\r\n") << before;
        ExpectBottomAt(UtilWindowBottom(2));
        EXPECT_EQ(harness::TextAt(90, 68), "dir") << before;
    }
}

TEST_F(UtilWindowTest, MouseIsShownWhileTheWindowWaits) {
    m.WriteFile(kUtil, Numbered(3));
    ASSERT_EQ(Open("wait 1\n"), 3);
    // The cursor is read after the script ran out, so this is its state while the window was
    // waiting for input.
    EXPECT_TRUE(input::CurrentCursor().visible);
    ASSERT_EQ(Open("click 400 20\nwait 1\n"), 3);
    EXPECT_TRUE(input::CurrentCursor().visible) << "in the delete prompt";
}

TEST_F(UtilWindowTest, AddWithAnEmptyLineChangesNothing) {
    m.WriteFile(kUtil, "ver\r\n");
    ASSERT_EQ(Open("click 300 20\nwait 1\nkey Enter\nwait 1\n"), 3);
    EXPECT_EQ(m.ReadFile(kUtil), "ver\r\n");
    ExpectBottomAt(UtilWindowBottom(1));
}

TEST_F(UtilWindowTest, DeleteRemovesTheClickedLineAndKeepsTheHeight) {
    m.WriteFile(kUtil, Numbered(3));
    ASSERT_EQ(Open("click 400 20\nwait 1\nclick 100 70\nwait 1\n"), 3);
    EXPECT_EQ(m.ReadFile(kUtil), "line 1\r\nline 3\r\n");
    ExpectBottomAt(UtilWindowBottom(3));
    EXPECT_EQ(harness::TextAt(90, 68), "line 3");
    EXPECT_TRUE(harness::RectIs(82, 81, 448, 93, 6));
    // The prompt is gone again.
    EXPECT_TRUE(harness::RectIs(475, 150, 625, 230, 11));
}

TEST_F(UtilWindowTest, DeletePromptShowsItsThreeLines) {
    m.WriteFile(kUtil, Numbered(2));
    ASSERT_EQ(Open("click 400 20\nwait 1\n"), 3);
    EXPECT_EQ(harness::TextAt(495, 170), "Click on the");
    EXPECT_EQ(harness::TextAt(495, 185), "line you want");
    EXPECT_EQ(harness::TextAt(495, 200), "to delete");
}

TEST_F(UtilWindowTest, PressBesideTheLinesOrEscInThePromptChangesNothing) {
    // The first press has a column that fits but lies below the lines, as 200 is past 13 * 3 + 64
    // = 103. The second is beside the window. In the prompt these merely cancel the deletion,
    // while a press beside the window outside the prompt closes it.
    for (const char* answer : {"click 100 200\n", "click 600 300\n", "key Esc\n"}) {
        m.WriteFile(kUtil, Numbered(3));
        ASSERT_EQ(Open(std::string("click 400 20\nwait 1\n") + answer + "wait 1\n"), 3) << answer;
        EXPECT_EQ(m.ReadFile(kUtil), Numbered(3)) << answer;
        EXPECT_TRUE(harness::RectIs(475, 150, 625, 230, 11)) << answer;
        EXPECT_EQ(harness::TextAt(90, 68), "line 2") << answer;
        EXPECT_FALSE(closed) << "the window stays open: " << answer;
    }
}

TEST_F(UtilWindowTest, DeleteOnTheSecondPageOfThirtyTwoBringsBackTheFirst) {
    m.WriteFile(kUtil, Numbered(32));
    ASSERT_EQ(Open("click 140 20\nwait 1\nclick 400 20\nwait 1\nclick 100 58\nwait 1\n"), 3);
    EXPECT_EQ(m.ReadFile(kUtil), Numbered(31));
    EXPECT_EQ(harness::TextAt(90, 55), "line 1");
    EXPECT_TRUE(harness::RectIs(74, 10, 160, 37, 11)) << "neither PgUp nor PgDn";
}

TEST_F(UtilWindowTest, DeletingTheLastLineOfAThirdPageGoesBackAPage) {
    m.WriteFile(kUtil, Numbered(63));
    ASSERT_EQ(Open("click 140 20\nwait 1\nclick 140 20\nwait 1\nclick 400 20\nwait 1\n"
                   "click 100 58\nwait 1\n"),
              3);
    EXPECT_EQ(m.ReadFile(kUtil), Numbered(62));
    EXPECT_EQ(harness::TextAt(90, 55), "line 32");
}

TEST_F(UtilWindowTest, DeleteOnAnEmptyListSaysSo) {
    ASSERT_EQ(Open("click 400 20\nwait 1\n"), 3);
    // The message box (100,250)-(300,300), its text centred at x 200.
    EXPECT_EQ(harness::TextAt(200 - 9 * 8, 265, 18), "No lines to delete");
}

TEST_F(UtilWindowTest, EscClosesTheWindow) {
    m.WriteFile(kUtil, Numbered(3));
    ASSERT_EQ(Open("wait 1\nkey Esc\n"), 0);
    EXPECT_TRUE(closed);
    // EscHit must be cleared on the way out, or the key that closed the window could be taken for
    // a second ESC by the shell, where ESC quits.
    EXPECT_FALSE(EscHit);
    EXPECT_EQ(segment[lblock::kProgPath], 0xEE) << "nothing handed over";
}

TEST_F(UtilWindowTest, ClickedLineIsOfferedAtTheExecPrompt) {
    m.WriteFile(kUtil, "dir /w\r\nver\r\n");
    // The line comes as the prompt's text: Enter runs it as it stands.
    ASSERT_EQ(Open("click 100 70\nwait 1\nkey Enter\nwait 1\n"), lblock::kExitProgram);
    EXPECT_EQ(ProgPath(), "C:\\COMMAND.COM");
    EXPECT_EQ(CmdTail(), " /C VER");
}

TEST_F(UtilWindowTest, ClickedLineCanBeEditedOrDropped) {
    m.WriteFile(kUtil, "dir \r\n");
    ASSERT_EQ(Open("click 100 58\nwait 1\nkey End\ntype /w\nkey Enter\nwait 1\n"), lblock::kExitProgram);
    // The blank at the end of the stored "dir " survives into the prompt, so "/w" follows it as a
    // separate word. Only the command word is put in capitals.
    EXPECT_EQ(CmdTail(), " /C DIR /w");

    // The first run has filled the block and set closed. Both are reset so that the checks below
    // speak of the second run alone.
    segment.fill(0xEE);
    closed = false;
    ASSERT_EQ(Open("click 100 58\nwait 1\nkey Esc\nwait 1\n"), 0);
    EXPECT_TRUE(closed);
    EXPECT_EQ(segment[lblock::kProgPath], 0xEE);
}

TEST_F(UtilWindowTest, PressElsewhereClosesWithoutRunning) {
    m.WriteFile(kUtil, "ver\r\n");
    ASSERT_EQ(Open("click 600 400\n"), 0);
    EXPECT_TRUE(closed);
    EXPECT_EQ(segment[lblock::kProgPath], 0xEE);
}

// A full disk while the new file is written: the old file stays whole and
// no KOV_UTIL.NEW is left behind.
TEST_F(UtilWindowTest, DeleteOnAFullDiskKeepsEveryLine) {
    m.WriteFile(kUtil, Numbered(20));
    // Drives count from A: as 0, so index 2 is C:, where KOV_UTIL.DAT lives.
    m.M().faults[2].failWritesAfter = 30;
    ASSERT_EQ(Open("click 400 20\nwait 1\nclick 100 58\nwait 1\nclick 200 240\nwait 1\n"), 3);
    // -1 turns the simulated failure off again before the results are looked at.
    m.M().faults[2].failWritesAfter = -1;
    EXPECT_EQ(m.ReadFile(kUtil), Numbered(20));
    EXPECT_FALSE(std::filesystem::exists(m.HostPath("C:\\UTILS\\KOV_UTIL.NEW")));
    EXPECT_EQ(harness::TextAt(90, 55), "line 1");
}

TEST_F(UtilWindowTest, AddOnAFullDiskLeavesNoHalfLine) {
    m.WriteFile(kUtil, "ver\r\n");
    m.M().faults[2].failWritesAfter = 4;
    ASSERT_EQ(Open("click 300 20\nwait 1\ntype a long line to add\nkey Enter\nwait 1\n"
                   "click 200 240\nwait 1\n"),
              3);
    m.M().faults[2].failWritesAfter = -1;
    EXPECT_EQ(m.ReadFile(kUtil), "ver\r\n");
    // A failed add must not count as a line either: the window stays as high as for the one line
    // in the file.
    ExpectBottomAt(UtilWindowBottom(1));
}

TEST_F(UtilWindowTest, TenThousandLines) {
    m.WriteFile(kUtil, Numbered(10000));
    ASSERT_EQ(Open("click 140 20\nwait 1\nclick 400 20\nwait 1\nclick 100 58\nwait 1\n"), 3);
    const std::string after = m.ReadFile(kUtil);
    EXPECT_EQ(after.find("line 32\r\n"), std::string::npos);
    EXPECT_NE(after.find("line 31\r\nline 33\r\n"), std::string::npos);
    EXPECT_NE(after.find("\r\nline 10000\r\n"), std::string::npos);
    EXPECT_EQ(harness::TextAt(90, 55), "line 33");
}

// A file of a million lines, nearly all of them empty: the window shows
// the first page, pages to the second, deletes its first line and leaves
// every other line as it was.
TEST_F(UtilWindowTest, AMillionMostlyEmptyLines) {
    std::string text = "first\r\n";
    for (int i = 2; i < 32; ++i) text += "\r\n";
    text += "line 32\r\nline 33\r\n";
    // The text ends at 2,000,007 bytes, just inside the reserve, so it grows without being copied.
    // It comes to 999,992 lines.
    text.reserve(2'000'100);
    while (text.size() < 2'000'000) text += "\r\n";
    text += "last\r\n";
    m.WriteFile(kUtil, text);
    ASSERT_EQ(Open("wait 1\n"), 3);
    EXPECT_EQ(harness::TextAt(90, 55), "first");
    ExpectBottomAt(469);
    EXPECT_FALSE(harness::RectIs(117, 10, 160, 37, 11)) << "PgDn";
    ASSERT_EQ(Open("click 140 20\nwait 1\nclick 400 20\nwait 1\nclick 100 58\nwait 1\n"), 3);
    EXPECT_EQ(harness::TextAt(90, 55), "line 33");
    std::string want = text;
    want.erase(want.find("line 32\r\n"), 9);
    const std::string after = m.ReadFile(kUtil);
    EXPECT_EQ(after.size(), want.size());
    // EXPECT_TRUE is used because EXPECT_EQ would print both texts, two megabytes each, on a
    // mismatch.
    EXPECT_TRUE(after == want) << "lines other than the deleted one changed";
}

}  // namespace
