/*
 * Checks the bytes the text-screen calls put on standard output and the lines ReadLn takes from
 * standard input. Output is collected either by gtest's capture, which is not a terminal, or by
 * OnTerminal on a pseudo terminal, so colours and clearing are seen both suppressed and as ANSI
 * sequences. The ReadLn tests write a temporary file, reopen the process's stdin on it and point
 * stdin at /dev/null afterwards, since that stream is shared by the whole test program.
 */
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "platform/textscreen/textscreen.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

TEST(TextScreen, WriteConvertsThePcCharacterSet) {
    CaptureStdout();
    txt::Write("Caf\x82 \xC9\xCD\xBB");  // é and a double frame corner, line, corner
    txt::WriteLn(" ok");
    txt::WriteLn();
    std::fflush(stdout);
    EXPECT_EQ(GetCapturedStdout(), "Caf\xC3\xA9 \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 ok\n\n");
}

TEST(TextScreen, WithoutATerminalColoursAndClearingWriteNothing) {
    CaptureStdout();
    txt::TextColor(14);
    txt::TextBackground(1);
    txt::ClrScr();
    txt::NormVideo();
    txt::Write("x");
    std::fflush(stdout);
    EXPECT_EQ(GetCapturedStdout(), "x");
}

// Runs f with standard output on a pseudo terminal and returns what came out.
template <typename F>
std::string OnTerminal(F f) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "no pty";
    // Text buffered before the switch belongs to the old output; unflushed, it would come out on
    // the pseudo terminal and be returned as f's.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(slave, STDOUT_FILENO);
    f();
    // What f printed may still be in the stdio buffer, so it is flushed while descriptor 1 is
    // still the terminal.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(slave);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) {
        out.append(buf, static_cast<size_t>(n));
        // A read that does not fill the buffer is taken as the end of the output; after a full one
        // there may be more.
        if (n < static_cast<ssize_t>(sizeof buf)) break;
    }
    close(master);
    return out;
}

struct ColourCase {
    int colour;
    bool background;
    const char* ansi;
};

// The PC and ANSI number red and blue the other way round: PC 1 is ANSI 34 and PC 4 is 31. Colours
// from 8 up use the bright range, so background 12, which is 8 + 4, becomes 100 + 1 = 101.
const ColourCase kColourCases[] = {
    {0, false, "\x1b[30m"},  {1, false, "\x1b[34m"},  {4, false, "\x1b[31m"},  {6, false, "\x1b[33m"},
    {7, false, "\x1b[37m"},  {8, false, "\x1b[90m"},  {14, false, "\x1b[93m"}, {15, false, "\x1b[97m"},
    {1, true, "\x1b[44m"},   {3, true, "\x1b[46m"},   {12, true, "\x1b[101m"},
};

class TerminalColour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(TerminalColour, IsTheAnsiSequence) {
    const ColourCase& c = GetParam();
    const std::string out = OnTerminal([&] {
        if (c.background) {
            txt::TextBackground(c.colour);
        } else {
            txt::TextColor(c.colour);
        }
    });
    EXPECT_EQ(out, c.ansi);
}

INSTANTIATE_TEST_SUITE_P(TextScreen, TerminalColour, ::testing::ValuesIn(kColourCases));

TEST(TextScreen, OnATerminalClearingAndNormalVideoAreAnsi) {
    EXPECT_EQ(OnTerminal([] { txt::ClrScr(); }), "\x1b[2J\x1b[H");
    EXPECT_EQ(OnTerminal([] { txt::NormVideo(); }), "\x1b[0m");
}

TEST(TextScreen, ReadLnEchoesLinesFromAFileAndEndsAtItsEnd) {
    const std::string path = ::testing::TempDir() + "/readln_input.txt";
    // One line ends in CR LF, one holds a UTF-8 letter, and the last has no line end but still
    // counts as a line.
    std::ofstream(path, std::ios::binary) << "first\r\nna\xC3\xAFve\nlast";
    ASSERT_NE(std::freopen(path.c_str(), "r", stdin), nullptr);
    CaptureStdout();
    std::string a, b, c, d;
    EXPECT_TRUE(txt::ReadLn(a));
    EXPECT_TRUE(txt::ReadLn(b));
    EXPECT_TRUE(txt::ReadLn(c));
    EXPECT_FALSE(txt::ReadLn(d));
    std::fflush(stdout);
    const std::string echo = GetCapturedStdout();
    std::freopen("/dev/null", "r", stdin);
    EXPECT_EQ(a, "first");
    EXPECT_EQ(b, "na\x8Bve");  // ï in the PC character set
    EXPECT_EQ(c, "last");
    EXPECT_TRUE(d.empty());
    EXPECT_EQ(echo, "first\nna\xC3\xAFve\nlast\n");
}

TEST(TextScreen, ReadLnLeavesWhatFollowsTheLineInTheInput) {
    // A program started after the line was read (the installer starts the
    // configuration program) reads on from there.
    const std::string path = ::testing::TempDir() + "/readln_rest.txt";
    std::ofstream(path, std::ios::binary) << "c:\\kov\n9\n";
    ASSERT_NE(std::freopen(path.c_str(), "r", stdin), nullptr);
    CaptureStdout();
    std::string line;
    EXPECT_TRUE(txt::ReadLn(line));
    const off_t at = lseek(STDIN_FILENO, 0, SEEK_CUR);
    GetCapturedStdout();
    std::freopen("/dev/null", "r", stdin);
    EXPECT_EQ(line, "c:\\kov");
    // Six characters and the line end make 7. Reading ahead through a buffer would have moved the
    // shared file offset to the end, at 9.
    EXPECT_EQ(at, 7);
}

}  // namespace
