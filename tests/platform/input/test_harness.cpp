/*
 * Runs small programs under harness::RunProgram with a text script as their input, then inspects
 * the screen they leave behind through TextAt, PixelAt and RectIs. EchoProgram is the usual
 * subject: it polls mouse and keyboard until the script makes it exit, and its exit code comes
 * back as the result of RunProgram. The text and rectangle tests run no program but draw directly,
 * so they open graphics themselves first. The last test covers TempMachine, which keeps DOS drives
 * as folders of a temporary directory.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/graphics/graph.h"
#include "platform/input/input.h"
#include "platform/process/process.h"
#include "tests/harness/harness.h"

namespace fs = std::filesystem;

namespace {

void OpenGraphics() {
    setenv("KOV_DISPLAY", "headless", 1);
    int driver = gfx::Detect, mode = 0;
    gfx::InitGraph(driver, mode, "");
    // A failed ASSERT leaves OpenGraphics only; the calling test or program goes on after it.
    ASSERT_EQ(gfx::GraphResult(), gfx::grOk);
}

void Fill(int x1, int y1, int x2, int y2, int colour) {
    gfx::SetFillStyle(gfx::SolidFill, colour);
    gfx::Bar(x1, y1, x2, y2);
}

// A small program in the manner of the shell: it draws a title, echoes typed
// characters, marks clicks, ends on ESC and asks to run a program on Tab.
int EchoProgram() {
    OpenGraphics();
    Fill(0, 0, 639, 479, 11);
    gfx::SetColor(0);
    gfx::OutTextXY(16, 8, "Echo");
    input::MouseReset();
    input::MouseShow();
    int column = 0;
    for (;;) {
        int x = 0, y = 0, buttons = 0;
        // The mouse poll is what takes mouse steps from the script and finds its end; KeyPressed
        // alone does neither.
        input::MouseGetState(x, y, buttons);
        if (buttons & 1) Fill(x, y, x + 3, y + 3, 4);
        if (input::KeyPressed()) {
            const uint8_t k = input::ReadKey();
            // ExitProgram does not come back, so Esc is never drawn as a character. Under the
            // harness it leaves the loop by throwing.
            if (k == 27) proc::ExitProgram(0);
            if (k == '\t') proc::ExitProgram(2);
            const char text[2] = {static_cast<char>(k), 0};
            // Glyph cells are 8 pixels wide: the first character lands at x 16, the second at 24,
            // the eighth at 72. TextAt reads in the same steps.
            gfx::OutTextXY(16 + 8 * column++, 40, text);
        }
    }
}

class Harness : public ::testing::Test {
protected:
    void SetUp() override { machine_.Install(); }
    harness::TempMachine machine_;
};

TEST_F(Harness, RunsAProgramToItsEndAndReadsTheScreenBack) {
    EXPECT_EQ(harness::RunProgram(EchoProgram, "type Hi there\nkey Esc\n"), 0);
    EXPECT_EQ(harness::TextAt(16, 8), "Echo");
    EXPECT_EQ(harness::TextAt(16, 40), "Hi there");
    EXPECT_EQ(harness::TextAt(16, 40, 2), "Hi");
    EXPECT_TRUE(harness::RectIs(0, 100, 639, 479, 11));
}

TEST_F(Harness, ReturnsTheCodeOfTheEnd) {
    EXPECT_EQ(harness::RunProgram(EchoProgram, "key Tab\n"), 2);
    EXPECT_EQ(harness::RunProgram([] { return 7; }, ""), 7);
    // The script running out ends the program with 3.
    EXPECT_EQ(harness::RunProgram(EchoProgram, "click 200 300\n"), 3);
    // The program has ended, yet its screen can still be read. The click filled x 200 to 203, so
    // 199 keeps the background.
    EXPECT_EQ(harness::PixelAt(200, 300), 4);
    EXPECT_EQ(harness::PixelAt(199, 300), 11);
    EXPECT_EQ(harness::PixelAt(-1, 0), -1);
}

TEST_F(Harness, EachRunStartsAtTheTopOfItsScript) {
    // This run stops at Tab with "key b" untaken. The next run must see neither that key nor the
    // "a" on the screen.
    EXPECT_EQ(harness::RunProgram(EchoProgram, "type a\nkey Tab\nkey b\n"), 2);
    EXPECT_EQ(harness::RunProgram(EchoProgram, "type c\nkey Esc\n"), 0);
    EXPECT_EQ(harness::TextAt(16, 40), "c");
}

TEST_F(Harness, PausesAreCounted) {
    auto pausing = [] {
        input::Delay(1500);
        input::Delay(2500);
        // 1500 + 2500 = 4000 ms, handed out as exit code 4.
        return static_cast<int>(input::PausedMs() / 1000);
    };
    EXPECT_EQ(harness::RunProgram(pausing, ""), 4);
}

TEST_F(Harness, AMalformedScriptFailsTheTest) {
    int code = 0;
    EXPECT_NONFATAL_FAILURE(code = harness::RunProgram([] { return 0; }, "move 1\n"), "script:1:");
    EXPECT_EQ(code, 3);
}

TEST_F(Harness, ShotsAndSavedScreensAreFilesInTheOutputFolder) {
    const std::string shot = harness::OutputDir() + "/harness_shot.png";
    const std::string saved = harness::OutputDir() + "/Harness_saved_screen.png";
    // Files left by an earlier run would satisfy the checks below, so they go first.
    fs::remove(shot);
    fs::remove(saved);
    EXPECT_EQ(harness::RunProgram(EchoProgram, "type x\nshot harness_shot.png\nkey Esc\n"), 0);
    EXPECT_TRUE(fs::exists(shot));
    EXPECT_GT(fs::file_size(shot), 0u);
    // The slash and the space both turn into underscores, which keeps the name a single file in
    // the folder.
    EXPECT_EQ(harness::SaveScreen("Harness/saved screen"), saved);
    EXPECT_TRUE(fs::exists(saved));
}

struct TextCase {
    const char* text;
    int fg, bg;
};

const TextCase kTextCases[] = {
    {"C:\\DOS\\*.*", 0, 11},
    {"Copy 1,234 files", 15, 1},
    {"a b  c", 14, 0},
    {"\x01\x10\xB0\xB1\xB3\xC4", 0, 13},  // PC symbols, shades and frame pieces
};

class TextReading : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextReading, ReadsTheGlyphsInAnyColours) {
    const TextCase& c = GetParam();
    OpenGraphics();
    Fill(0, 0, 639, 479, c.bg);
    gfx::SetColor(c.fg);
    gfx::OutTextXY(100, 200, c.text);
    // TextAt is told neither colour and has to find both in the pixels.
    EXPECT_EQ(harness::TextAt(100, 200), c.text);
    // One pixel off, the cells are no glyphs any more.
    EXPECT_NE(harness::TextAt(101, 200), c.text);
}

INSTANTIATE_TEST_SUITE_P(Harness, TextReading, ::testing::ValuesIn(kTextCases));

TEST(HarnessText, StopsAtTheFirstCellThatIsNoGlyph) {
    OpenGraphics();
    Fill(0, 0, 639, 479, 11);
    gfx::SetColor(0);
    gfx::OutTextXY(8, 8, "AB   CD");
    // The C is the sixth cell, x 48 to 55 and y 8 to 15; this pixel is at 51, 15. Reading stops
    // there with "AB" and three blanks, and the blanks are dropped.
    gfx::PutPixel(8 + 8 * 5 + 3, 8 + 7, 4);  // a third colour in the C cell
    EXPECT_EQ(harness::TextAt(8, 8), "AB");
    EXPECT_EQ(harness::TextAt(8, 8, 1), "A");
    EXPECT_EQ(harness::TextAt(600, 460), "");  // blank cells only: trailing blanks dropped
    EXPECT_EQ(harness::TextAt(636, 8), "") << "a cell past the screen's edge";
}

TEST(HarnessRect, ChecksEveryPixel) {
    OpenGraphics();
    Fill(0, 0, 639, 479, 11);
    Fill(10, 20, 30, 40, 5);
    EXPECT_TRUE(harness::RectIs(10, 20, 30, 40, 5));
    // Corners may come in either order.
    EXPECT_TRUE(harness::RectIs(30, 40, 10, 20, 5));
    EXPECT_FALSE(harness::RectIs(9, 20, 30, 40, 5));
    EXPECT_FALSE(harness::RectIs(10, 20, 30, 41, 5));
    gfx::PutPixel(20, 30, 6);
    EXPECT_FALSE(harness::RectIs(10, 20, 30, 40, 5));
    EXPECT_FALSE(harness::RectIs(630, 470, 640, 480, 11)) << "outside the screen";
}

TEST(HarnessMachine, DrivesAreFoldersOfATemporaryDirectory) {
    // Declared outside the block so that the path is still known once the machine has been
    // destroyed.
    std::string root;
    {
        harness::TempMachine m;
        root = m.root;
        EXPECT_TRUE(fs::is_directory(m.root + "/C"));
        EXPECT_EQ(m.HostPath("C:\\DIR\\A.TXT"), m.root + "/C/DIR/A.TXT");
        EXPECT_EQ(m.HostPath("C:\\"), m.root + "/C");
        m.WriteFile("C:\\DIR\\SUB\\A.TXT", "hello\r\n");
        EXPECT_EQ(m.ReadFile("C:\\DIR\\SUB\\A.TXT"), "hello\r\n");
        EXPECT_EQ(m.MapDrive('a', true, true), m.root + "/A");
        EXPECT_TRUE(m.config.drives[0].removable);
        EXPECT_TRUE(m.config.drives[0].readonly);
        m.MakeDir("A:\\LOCKED\\IN");
        // Without the write bit an ordinary user cannot delete IN, so a plain recursive removal
        // would leave root behind.
        fs::permissions(m.root + "/A/LOCKED", fs::perms::owner_read | fs::perms::owner_exec);
        m.SetEnv("PATH", "C:\\UTILS");
        // A second value for the same name replaces the first, hence the single entry below.
        m.SetEnv("PATH", "C:\\BIN");
        m.Install();
        m.SetCurrent("C:\\DIR\\SUB");
        EXPECT_TRUE(m.M().config.drives[0].mapped);
        ASSERT_EQ(m.M().config.env.size(), 1u);
        EXPECT_EQ(m.M().config.env[0].second, "C:\\BIN");
        // Drives are indexed from A = 0, so C is 2. The directory is stored without drive letter
        // or leading backslash.
        EXPECT_STREQ(m.M().state->curDir[2], "DIR\\SUB");
        EXPECT_EQ(m.M().state->currentDrive, 2);
    }
    EXPECT_FALSE(fs::exists(root)) << "even with a read-only folder inside";
}

}  // namespace
