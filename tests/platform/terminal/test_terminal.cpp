// The text screen: what programs print lands in the right cells with the
// right colours, keys are sent as a terminal sends them, the drawing uses
// the 8 x 16 font, and a program on the pseudo-terminal sees a terminal.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <string>

#include "platform/graphics/font_tables.h"
#include "platform/graphics/graph.h"
#include "platform/terminal/terminal.h"

namespace {

void FeedText(term::Screen& s, const std::string& text) { s.Feed(text.data(), text.size()); }

TEST(TextScreen, PrintedLinesLandInTheirRowsAndMoveTheCursor) {
    term::Screen s;
    FeedText(s, "Hello\r\n world");
    EXPECT_EQ(s.RowText(0), "Hello");
    EXPECT_EQ(s.RowText(1), " world");
    EXPECT_EQ(s.RowText(2), "");
    EXPECT_EQ(s.CursorRow(), 1);
    EXPECT_EQ(s.CursorCol(), 6);
}

TEST(TextScreen, BellCharactersAreCountedAndLeaveNoMark) {
    term::Screen s;
    EXPECT_EQ(s.Bells(), 0u);
    s.Feed("ab\a\acd\a", 7);
    EXPECT_EQ(s.Bells(), 3u);
    EXPECT_EQ(s.RowText(0), "abcd");
}

TEST(TextScreen, TheTwentySixthLineScrollsTheScreen) {
    term::Screen s;
    for (int i = 0; i < 26; ++i) FeedText(s, "line " + std::to_string(i) + "\r\n");
    EXPECT_EQ(s.RowText(0), "line 2");
    EXPECT_EQ(s.RowText(23), "line 25");
    EXPECT_EQ(s.CursorRow(), 24);
}

// UTF-8 output shows its characters as the PC font has them; one the code
// page lacks shows a stand-in marked in reversed colours, as the viewer
// shows it.
TEST(TextScreen, Utf8TextShowsTheCodePagesGlyphsAndMarksTheOthers) {
    term::Screen s;
    FeedText(s, "\xc3\x89t\xc3\xa9 \xe2\x82\xac \xe2\x98\xba");  // "Ete EUR smiley", accented
    EXPECT_EQ(s.RowText(0), "\x90t\x82 ? \x01");
    EXPECT_EQ(s.At(0, 0).attr, 0x07);
    EXPECT_EQ(s.At(0, 4).ch, '?');
    EXPECT_EQ(s.At(0, 4).attr, 0x70);  // the stand-in, marked
    EXPECT_EQ(s.At(0, 6).attr, 0x07);
    // A question mark the program printed is no stand-in.
    FeedText(s, "\r\n?");
    EXPECT_EQ(s.At(1, 0).attr, 0x07);
}

// The attribute holds the background in its high four bits and the foreground in the low four:
// 0x61 is brown (6) behind blue (1).
struct ColourCase {
    const char* sequence;
    uint8_t attr;
};

TEST(TextScreen, TerminalColoursBecomeTheSixteenPcColours) {
    const ColourCase cases[] = {
        {"", 0x07},                     // default: light grey on black
        {"\x1b[31m", 0x04},             // red
        {"\x1b[33m", 0x06},             // yellow of the terminal: the PC's brown
        {"\x1b[34;43m", 0x61},          // blue on brown
        {"\x1b[1;34m", 0x09},           // bold blue: light blue
        {"\x1b[94m", 0x09},             // bright blue
        {"\x1b[7m", 0x70},              // reverse
        {"\x1b[38;2;255;255;85m", 0x0E},  // RGB: the nearest, yellow
        {"\x1b[48;5;196m", 0x47},       // 256 colours: pure red, nearest the PC's red
    };
    for (const ColourCase& c : cases) {
        // Colours last until they are changed, so each case needs a screen of its own.
        term::Screen s;
        FeedText(s, std::string(c.sequence) + "X");
        // Drops the leading escape byte, so that a failure message shows the sequence as text
        // instead of colouring the terminal it is printed on. The default case is empty and has
        // nothing to drop.
        const std::string name = std::string(c.sequence).substr(std::string(c.sequence).empty() ? 0 : 1);
        EXPECT_EQ(s.At(0, 0).ch, 'X') << name;
        EXPECT_EQ(s.At(0, 0).attr, c.attr) << name;
    }
}

TEST(TextScreen, UnicodeTextShowsAsCp437AndWhatItLacksAsAQuestionMark) {
    term::Screen s;
    FeedText(s, "\xC3\xA9\xE2\x94\x80\xE2\x82\xAC\xE2\x96\x91");  // é ─ € ░
    EXPECT_EQ(s.At(0, 0).ch, 0x82);
    EXPECT_EQ(s.At(0, 1).ch, 0xC4);
    EXPECT_EQ(s.At(0, 2).ch, '?');
    EXPECT_EQ(s.At(0, 3).ch, 0xB0);
}

TEST(TextScreen, AFullScreenProgramLeavesTheScreenAsItFoundIt) {
    term::Screen s;
    FeedText(s, "before\r\n");
    // Sequence 1049 switches to a second screen buffer and back, so the clearing in between does
    // not touch the first text.
    FeedText(s, "\x1b[?1049h\x1b[2J\x1b[Hediting");
    EXPECT_EQ(s.RowText(0), "editing");
    FeedText(s, "\x1b[?1049l");
    EXPECT_EQ(s.RowText(0), "before");
}

TEST(TextScreen, ACursorQueryIsAnsweredToTheProgram) {
    term::Screen s;
    std::string sent;
    s.SetSend([&](const char* b, size_t n) { sent.append(b, n); });
    FeedText(s, "ab\x1b[6n");
    // The answer counts from 1 while the screen's own methods count from 0: after "ab" the cursor
    // is in row 0, column 2, reported as 1;3.
    EXPECT_EQ(sent, "\x1b[1;3R");
}

TEST(TextScreen, ChangesAreReportedOnce) {
    term::Screen s;
    // Takes whatever a new screen reports at first, so the checks below see just the change made
    // here. Asking also clears the mark.
    s.TakeChanged();
    EXPECT_FALSE(s.TakeChanged());
    FeedText(s, "x");
    EXPECT_TRUE(s.TakeChanged());
    EXPECT_FALSE(s.TakeChanged());
}

// A key as the PC keyboard gives it: ch is the character, or 0 for a key without one, which scan
// then identifies.
struct KeyCase {
    uint8_t ch, scan;
    const char* bytes;
};

// Characters above ASCII are converted from the PC set to UTF-8, so 0x82 is sent as two bytes.
// Backspace, character 8, goes out as 0x7F, and Ctrl with the left arrow, scan code 115, carries
// the modifier 5.
TEST(TextScreen, PcKeysAreSentAsATerminalSendsThem) {
    const KeyCase cases[] = {
        {'a', 30, "a"},       {13, 28, "\r"},      {8, 14, "\x7f"},     {27, 1, "\x1b"},
        {9, 15, "\t"},        {3, 46, "\x03"},      {0x82, 0, "\xC3\xA9"}, {0, 72, "\x1b[A"},
        {0, 80, "\x1b[B"},    {0, 75, "\x1b[D"},    {0, 77, "\x1b[C"},   {0, 71, "\x1b[H"},
        {0, 83, "\x1b[3~"},   {0, 73, "\x1b[5~"},   {0, 81, "\x1b[6~"},  {0, 59, "\x1bOP"},
        {0, 115, "\x1b[1;5D"},
    };
    for (const KeyCase& k : cases) {
        term::Screen s;
        std::string sent;
        s.SetSend([&](const char* b, size_t n) { sent.append(b, n); });
        s.Key(k.ch, k.scan);
        EXPECT_EQ(sent, k.bytes) << int(k.ch) << "/" << int(k.scan);
    }
}

TEST(TextScreen, IsDrawnWithTheEightBySixteenFontBetweenBlackBands) {
    term::Screen s;
    // Foreground 33 is the PC's colour 6, and bold adds 8, so the A is drawn in 14 on the blue
    // background 1. The final reset makes the following cell plain again, which the cursor check
    // relies on.
    FeedText(s, "\x1b[2J\x1b[H\x1b[1;33;44mA\x1b[m");
    gfx::ResetPalette();
    term::Render(s, true);
    const uint8_t* fb = gfx::Framebuffer();
    // A glyph takes 16 bytes, one for each pixel row from the top, and the highest bit is the
    // leftmost pixel.
    const uint8_t* glyph = gfx::fonts::kFont8x16 + 'A' * 16;
    int lit = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool on = glyph[y] & (0x80 >> x);
            lit += on;
            EXPECT_EQ(fb[(term::kTop + y) * gfx::kWidth + x], on ? 14 : 1) << x << "," << y;
        }
    EXPECT_GT(lit, 20);  // the glyph is a real letter, not a blank
    for (int x = 0; x < gfx::kWidth; ++x) {
        EXPECT_EQ(fb[(term::kTop - 1) * gfx::kWidth + x], 0);
        // 25 rows of 16 pixels make 400, so this is the first pixel row below the text, as kTop -
        // 1 is the last one above it.
        EXPECT_EQ(fb[(term::kTop + 400) * gfx::kWidth + x], 0);
    }
    // The cursor after the A: an underline in light grey in the cell's last two rows.
    for (int x = 8; x < 16; ++x) {
        // Row 14 is the first of the underline's two rows; row 13, just above it, has to stay
        // black.
        EXPECT_EQ(fb[(term::kTop + 14) * gfx::kWidth + x], 7);
        EXPECT_EQ(fb[(term::kTop + 13) * gfx::kWidth + x], 0);
    }
    uint8_t r, g, b;
    gfx::IndexToRGB(14, r, g, b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(b, 85);
}

TEST(TextScreen, TheFontHasTheBoxLinesOfThePcCharacterSet) {
    // Double and single lines differ: a font that lacks one would show the other.
    const uint8_t* single = gfx::fonts::kFont8x16 + 0xC4 * 16;
    const uint8_t* dbl = gfx::fonts::kFont8x16 + 0xCD * 16;
    int differ = 0, singleLit = 0;
    for (int y = 0; y < 16; ++y) {
        differ += single[y] != dbl[y];
        singleLit += single[y] != 0;
    }
    EXPECT_GT(differ, 0);
    // Counts pixel rows, not pixels: the single line fills exactly one row of its cell.
    EXPECT_EQ(singleLit, 1);
}

// Collects output until want bytes have come, the other end closes, or 100 polls of up to 50 ms
// have passed, about five seconds of silence. The result can therefore be shorter than want, and
// the caller's comparison shows that.
std::string ReadAll(int fd, size_t want) {
    std::string out;
    for (int tries = 0; tries < 100 && out.size() < want; ++tries) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

TEST(Pty, AProgramOnItHasATerminalOfEightyByTwentyFive) {
    term::Pty pty;
    ASSERT_TRUE(term::OpenPty(pty));
    const pid_t pid = ::fork();
    // The child leaves through _exit, so it does not run the test program's exit handlers or flush
    // copied buffers. Its exit code tells which step failed: 10 attaching, 11 the window size, 12
    // the terminal check, 13 writing.
    if (pid == 0) {
        ::close(pty.master);
        if (!term::AttachChildToPty(pty.slave)) ::_exit(10);
        winsize size{};
        if (::ioctl(0, TIOCGWINSZ, &size) != 0) ::_exit(11);
        if (!::isatty(0) || !::isatty(1)) ::_exit(12);
        const std::string text = std::to_string(size.ws_col) + "x" + std::to_string(size.ws_row) + "\n";
        if (::write(1, text.data(), text.size()) < 0) ::_exit(13);
        ::_exit(0);
    }
    ::close(pty.slave);
    // Marks the descriptor as closed, since its number may be given to another file before
    // ClosePty is called with this struct.
    pty.slave = -1;
    // 7 is the length of "80x25" with CR LF, one more than the child writes.
    const std::string got = ReadAll(pty.master, 7);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(got, "80x25\r\n");  // the terminal turns the line end into CR LF
    term::ClosePty(pty);
}

}  // namespace
