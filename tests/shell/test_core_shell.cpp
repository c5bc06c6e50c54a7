// The shell run as a whole: start-up, the main loop, the hand-over to the
// launcher and the state it brings back at the next start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/launcher_block.h"
#include "platform/input/input.h"
#include "platform/machine/machine.h"
#include "shell/core/globals.h"
#include "shell/core/shell_main.h"
#include "shell/panel/entry_table.h"
#include "tests/harness/harness.h"
#include "tests/shell/test_launcher_support.h"
#include "tests/shell/test_ui_support.h"

namespace {

using uitest::RunShell;

using launchertest::FakeLauncher;

// Reads the program path as text ending in a zero byte, straight out of the launcher segment.
std::string ProgPath(const uint8_t* seg) {
    return reinterpret_cast<const char*>(seg + lblock::kProgPath);
}
// The command tail is a length byte followed by that many characters. The length has to come from
// the first byte, because the carriage return behind the text is not counted.
std::string Tail(const uint8_t* seg) {
    return std::string(reinterpret_cast<const char*>(seg + lblock::kCmdTail + 1), seg[lblock::kCmdTail]);
}

// The shell keeps its state in globals that outlive a run, so tests can look at TopIndex, Marks or
// CurrentDir after RunShell returns. For the same reason TearDown has to reset them before the
// next test.
class CoreShell : public ::testing::Test {
protected:
    void SetUp() override { tm.Install(); }
    void TearDown() override { ResetShellState(); }

    // count files F001.TXT ... in C:\ (sorted by name they keep this order).
    void Files(int count) {
        // File number i is i bytes long, so sizes differ while all of them stay far below 2048
        // bytes. StateComesBackAfterARestart relies on this when it checks MarkedBytes.
        for (int i = 1; i <= count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "C:\\F%03d.TXT", i);
            tm.WriteFile(name, std::string(static_cast<size_t>(i), 'x'));
        }
    }

    harness::TempMachine tm;
};

TEST_F(CoreShell, StartScreenAndEscQuits) {
    tm.WriteFile("C:\\README.TXT", "hello");
    tm.MakeDir("C:\\DOCS");
    const int code = RunShell("wait 3\nshot start.png\nkey Esc");
    EXPECT_EQ(code, 0);
    const uitest::Picture shot = uitest::ReadShot(uitest::Shot("start.png"));
    // Stops the test here if the picture has the wrong size, since the checks below read fixed
    // pixel positions.
    ASSERT_EQ(shot.width, 640);
    EXPECT_TRUE(uitest::TextDrawnAt(shot, 110, 11, "Directory of C:\\", 0));
    EXPECT_TRUE(uitest::CentredTextAt(shot, 40, 51, "Quit", 15));
    // Command buttons are 25 pixels apart from y = 42, with the caption centred 9 lower: Quit is
    // button 0 at 51, Util is button 13 at 376.
    EXPECT_TRUE(uitest::CentredTextAt(shot, 40, 42 + 25 * 13 + 9, "Util", 15));
    EXPECT_TRUE(uitest::TextDrawnAt(shot, 475, 57, "Volume is :", 1));
    EXPECT_EQ(shot.At(3, 3), 0);
    EXPECT_EQ(shot.At(636, 476), 1);
    // The shipped options show the date and time window with its clock.
    EXPECT_EQ(shot.At(470, 410), 12);
    // The time shown differs from run to run, so only the amount of ink is checked. The box is 64
    // by 8 pixels, room for eight characters of the 8 x 8 font.
    int clockInk = 0;
    for (int y = 445; y <= 452; ++y)
        for (int x = 510; x <= 573; ++x) clockInk += shot.At(x, y) == 0;
    EXPECT_GT(clockInk, 20);
    // Palette of the shell: background 44,44,44 in six bits.
    uint8_t r, g, b;
    gfx::GetDAC(59, r, g, b);
    EXPECT_EQ(r, 44);
    EXPECT_EQ(g, 44);
    EXPECT_EQ(b, 44);
    gfx::GetDAC(20, r, g, b);
    EXPECT_EQ(b, 60);
}

// The wait after the click matters: if the button did not quit, the script would run out there and
// the code would be 3 instead of 0.
TEST_F(CoreShell, QuitButtonEndsWithCodeZero) {
    EXPECT_EQ(RunShell("click 40 55\nwait 2"), 0);
}

TEST_F(CoreShell, UnbuiltCommandsOnlyPressTheirButton) {
    // Tree .. Util except Exec: pressed and released, the shell stays.
    std::string script;
    // The clicks go to y = 80, 105 and so on to 380, leaving out 330 (k = 11). Code 3 at the end
    // means that the shell was still running when the script ran out.
    for (int k = 1; k <= 13; ++k)
        if (k != 11) script += "click 40 " + std::to_string(55 + 25 * k) + "\n";
    script += "click 40 420\nclick 540 70\nclick 540 430\nwait 2";
    EXPECT_EQ(RunShell(script), 3);
}

TEST_F(CoreShell, RightClickHandsTheViewerCommandOver) {
    tm.WriteFile("C:\\README.TXT", "hello");
    uint8_t* seg = FakeLauncher(0x80 | 0x11);
    // The text-mode wait needs a button, then the right click on row 0.
    const int code = RunShell("click 5 5\nwait 2\nclick 100 45 right\nwait 2");
    EXPECT_EQ(code, 1);
    EXPECT_EQ(ProgPath(seg), "C:\\UTILS\\V.COM");
    EXPECT_EQ(Tail(seg), " README.TXT");
    // The tail " README.TXT" has 11 characters. With the length byte at offset 0 they fill offsets
    // 1 to 11, so the carriage return must be at 12.
    EXPECT_EQ(seg[lblock::kCmdTail + 12], 0x0D);
    EXPECT_EQ(seg[lblock::kOptions], 0x11);  // the wait bit goes back clear
    // From here on the checks cover the state stored for the next start: page, entry count, marks
    // and mouse position. StateComesBackAfterARestart fills the same fields by hand and tests the
    // way back.
    EXPECT_EQ(seg[lblock::kBlockTop], 1);
    EXPECT_EQ(lblock::Get16(seg, lblock::kBlockCount), 1);
    EXPECT_EQ(lblock::Get16(seg, lblock::kBlockMarked), 0);
    EXPECT_EQ(lblock::Get16(seg, lblock::kBlockMouseX), 100);
    EXPECT_EQ(lblock::Get16(seg, lblock::kBlockMouseY), 45);
}

TEST_F(CoreShell, WaitBitPromptsAndTakesAWholeClickBeforeGraphics) {
    tm.WriteFile("C:\\README.TXT", "hello");
    const struct { uint8_t options; int code; bool prompt; } cases[] = {
        {0x80 | 0x11, 3, true},   // the right click only ends the wait
        {0x11, 1, false},         // without the bit it hands the viewer over
    };
    // Both cases run the same script, so the difference in exit code comes from the wait bit
    // alone: either the click is used up by the prompt, or it reaches the list.
    for (const auto& c : cases) {
        FakeLauncher(c.options);
        ::testing::internal::CaptureStdout();
        const int code = RunShell("click 100 45 right\nwait 2");
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, c.code) << int(c.options);
        const std::string prompt = "\n" + std::string(21, ' ') + "*****  Press any Button  *****";
        // rfind with position 0 is a prefix test: the prompt must be the very first output, not
        // merely appear somewhere.
        EXPECT_EQ(out.rfind(prompt, 0) == 0, c.prompt) << "[" << out << "]";
    }
}

TEST_F(CoreShell, RightClickOnDirectoryOrBelowTheListDoesNothing) {
    tm.MakeDir("C:\\DOCS");
    // A launcher is present so that a hand-over would be possible and would show as code 1.
    FakeLauncher(0x11);
    EXPECT_EQ(RunShell("click 100 45 right\nclick 100 100 right\nclick 300 45 right\nwait 2"), 3);
}

TEST_F(CoreShell, RightClickWithoutLauncherShowsABoxAndRunsNothing) {
    tm.WriteFile("C:\\README.TXT", "hello");
    const int code = RunShell("click 100 45 right\nshot refused.png\nclick 300 300\nwait 2");
    EXPECT_EQ(code, 3);
    const uitest::Picture shot = uitest::ReadShot(uitest::Shot("refused.png"));
    ASSERT_EQ(shot.width, 640);
    EXPECT_TRUE(uitest::CentredTextAt(shot, 260, 215, "No launcher to run programs", 1));
}

TEST_F(CoreShell, LeftClickOnDirectoryEntersIt) {
    tm.MakeDir("C:\\DOCS");
    tm.WriteFile("C:\\DOCS\\INSIDE.TXT", "x");
    EXPECT_EQ(RunShell("click 100 45\nwait 2"), 3);
    EXPECT_EQ(CurrentDir, "C:\\DOCS");
    bool found = false;
    // Searches the whole table instead of a fixed index, because a subdirectory also lists "..".
    for (int i = 1; i <= Count; ++i) found = found || Entries[i].Name == "INSIDE";
    EXPECT_TRUE(found);
}

TEST_F(CoreShell, PagingByButtonAndKeys) {
    Files(100);
    // Pages start 39 entries apart: 1, 40, 79. One column shows 39 entries, so from 40 the view
    // ends at 78 and PgDn may still go on to 79; two columns already reach the end from 40.
    const struct { const char* script; int top; } cases[] = {
        {"click 80 20\nwait 2", 40},             // PgDn button, two columns
        {"click 80 20\nclick 80 20\nwait 2", 40},  // 40 + 77 >= 100: no further
        {"click 80 20\nclick 40 20\nwait 2", 1},   // and PgUp back
        {"key PgDn\nwait 2", 40},
        {"key End\nwait 2", 40},
        {"key End\nkey Home\nwait 2", 1},
        {"key 1\nkey End\nwait 2", 79},
        {"key 1\nkey PgDn\nkey PgDn\nkey PgUp\nwait 2", 40},
        {"click 40 20\nwait 2", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunShell(c.script), 3) << c.script;
        EXPECT_EQ(TopIndex, c.top) << c.script;
        // Compares the first row on the screen with the table, so a page that changed TopIndex
        // without being redrawn fails too.
        EXPECT_EQ(harness::TextAt(80, 42, 4), Entries[TopIndex].Name) << c.script;
    }
}

TEST_F(CoreShell, TheWheelPagesTheListUnderThePointerOnly) {
    Files(100);
    const struct { const char* script; int top; } cases[] = {
        {"move 200 200\nwheel down\nwait 2", 40},
        {"move 200 200\nwheel down\nwheel down\nwait 2", 40},  // 40 + 77 >= 100: no further
        {"move 200 200\nwheel down\nwheel up\nwait 2", 1},
        {"key 1\nmove 100 400\nwheel down\nwheel down\nwait 2", 79},
        {"key 1\nmove 100 400\nwheel down\nwheel down\nwheel up\nwait 2", 40},
        {"move 500 300\nwheel down\nwait 2", 1},  // the status panel
        {"move 40 200\nwheel down\nwait 2", 1},   // the command column
        {"move 40 20\nwheel down\nwait 2", 1},    // the PgUp button
        // Under the volume label's line editor the wheel does nothing, then or later.
        {"click 500 70\nwait 2\nmove 200 200\nwheel down\nwait 2\nkey Esc\nwait 3", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunShell(c.script), 3) << c.script;
        EXPECT_EQ(TopIndex, c.top) << c.script;
        EXPECT_EQ(harness::TextAt(80, 42, 4), Entries[TopIndex].Name) << c.script;
    }
}

// Key 1 sets bit 0x20 of the options (0x11 becomes 0x31) and key 2 clears it. Pressing 2 twice
// shows that it sets a state and does not toggle; the other bits must survive.
TEST_F(CoreShell, ColumnKeysKeepTheOptionByte) {
    Files(5);
    uint8_t* seg = FakeLauncher(0x11);
    EXPECT_EQ(RunShell("key 1\nwait 1\nclick 100 45 right\nwait 2"), 1);
    EXPECT_EQ(seg[lblock::kOptions], 0x31);
    seg = FakeLauncher(0x31);
    EXPECT_EQ(RunShell("key 2\nkey 2\nwait 1\nclick 100 45 right\nwait 2"), 1);
    EXPECT_EQ(seg[lblock::kOptions], 0x11);
}

TEST_F(CoreShell, BackslashGoesToTheRoot) {
    tm.MakeDir("C:\\A\\B");
    tm.SetCurrent("C:\\A\\B");
    EXPECT_EQ(RunShell("type \\\nwait 2"), 3);
    EXPECT_EQ(CurrentDir, "C:\\");
}

// The first three values go into the launcher block before the start; the last two are what the
// shell must make of them.
struct RestoreCase {
    int blockTop, blockCount, blockMarked;
    int top, markedCount;
};

TEST_F(CoreShell, StateComesBackAfterARestart) {
    Files(100);
    const RestoreCase cases[] = {
        {40, 100, 2, 40, 2},     // same count: page and marks
        {40, 99, 2, 40, 0},      // the count changed: no marks
        {40, 100, 0, 40, 0},     // nothing marked before
        {79, 100, 2, 79, 2},
        {157, 100, 2, 1, 2},     // beyond Count: back to 1
        {7, 100, 2, 1, 2},       // no page start has that low byte
    };
    for (const auto& c : cases) {
        uint8_t* seg = FakeLauncher(0x01);  // one column off, no date window
        seg[lblock::kBlockTop] = static_cast<uint8_t>(c.blockTop);
        lblock::Put16(seg, lblock::kBlockCount, static_cast<uint16_t>(c.blockCount));
        lblock::Put16(seg, lblock::kBlockMarked, static_cast<uint16_t>(c.blockMarked));
        // Marks are stored one bit per entry, lowest bit first, with entry 1 in bit 0 of byte 0.
        // Byte 5 therefore starts at entry 5 * 8 + 1 = 41.
        seg[lblock::kMarkBits + 5] = 0x03;  // entries 41 and 42
        lblock::Put16(seg, lblock::kBlockMouseX, 500);
        lblock::Put16(seg, lblock::kBlockMouseY, 300);
        int x = -1, y = -1;
        EXPECT_EQ(RunShell("wait 2"), 3);
        x = input::CurrentCursor().x;
        y = input::CurrentCursor().y;
        EXPECT_EQ(TopIndex, c.top) << c.blockTop << "/" << c.blockCount;
        EXPECT_EQ(MarkedCount, c.markedCount) << c.blockTop << "/" << c.blockCount;
        EXPECT_EQ(Marks[41] != 0, c.markedCount == 2);
        if (c.markedCount) {
            // F041.TXT and F042.TXT hold 41 and 42 bytes, but each counts as a full 2048 byte
            // unit.
            EXPECT_EQ(MarkedBytes, 2 * 2048);
        }
        EXPECT_EQ(x, 500);
        EXPECT_EQ(y, 300);
    }
}

TEST_F(CoreShell, NonsenseInEveryFieldOfTheLauncherSegment) {
    Files(20);
    for (uint8_t fill : {0xFF, 0x00, 0x5A, 0xA7}) {
        uint8_t* seg = FakeLauncher(0);
        std::memset(seg, fill, 65536);
        // The fill also wiped the signature, which is put back so that the block is still
        // recognised and its nonsense gets read.
        std::memcpy(seg + lblock::kImage, lblock::kSignature, sizeof lblock::kSignature);
        // Marks come back only when the stored count equals the real one, here 20 files. The plain
        // fill would give 0x5A5A and the mark bits would be ignored.
        if (fill == 0x5A) lblock::Put16(seg, lblock::kBlockCount, 20);  // marks from nonsense bits
        // A button ends the wait that bit 7 may ask for; then the list runs.
        const int code = RunShell("click 5 5\nwait 2\nclick 100 45\nkey End\nkey Home\nwait 2");
        EXPECT_EQ(code, 3) << int(fill);
        EXPECT_GE(TopIndex, 1);
        EXPECT_LE(TopIndex, 20);
        EXPECT_LE(MarkedCount, Count);
        // The stored mouse position can be as large as 0xFFFF, so it has to be brought back onto
        // the screen.
        EXPECT_LE(input::CurrentCursor().x, 630);
        EXPECT_LE(input::CurrentCursor().y, 470);
    }
}

}  // namespace
