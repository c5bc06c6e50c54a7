// Del through the real launcher and shell: a marked directory tree and a
// marked file go, and the tree cache no longer lists the directories.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/e2e_util.h"

namespace fs = std::filesystem;

namespace {

class DeleteEndToEnd : public e2e::ShellEndToEnd {};

TEST_F(DeleteEndToEnd, AMarkedTreeAndFileGoAndTheCacheForgetsTheDirectories) {
    m.Write("PROJ\\SRC\\DEEP\\MAIN.C", "int main;\r\n");
    m.Write("PROJ\\README.TXT", "read me\r\n");
    m.Write("JUNK.TXT", "junk\r\n");
    // C:\ lists PROJ, UTILS, COMMAND.COM, JUNK.TXT; the tree: C:\, PROJ, SRC,
    // DEEP, UTILS.
    auto r = RunScript(
        "wait 2\n"
        "click 40 80\n"          // Tree: scans the drive and writes the cache
        "wait 2\n"
        "click 110 45\n"         // C:\ back in the panel
        "wait 2\n"
        "move 300 300\n"
        "shot list.png\n"
        "move 100 46\n"          // PROJ
        "down middle\n"
        "up\n"
        "move 100 79\n"          // JUNK.TXT
        "down middle\n"
        "up\n"
        "wait 1\n"
        "shot marked.png\n"
        "click 40 180\n"         // Del
        "wait 1\n"
        "shot sure.png\n"
        "click 240 155\n"        // Yes
        "wait 2\n"
        "shot after.png\n"
        "key Esc\n");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const e2e::Screen list = Shot("list.png");
    EXPECT_EQ(list.TextAt(80, 42, 4), "PROJ");
    EXPECT_EQ(list.TextAt(80, 75, 4), "JUNK");
    const e2e::Screen marked = Shot("marked.png");
    EXPECT_EQ(marked.TextAt(67, 42, 1), ">");
    EXPECT_EQ(marked.TextAt(67, 75, 1), ">");
    EXPECT_EQ(Shot("sure.png").TextAt(213, 112, 13), "Are you sure?");
    EXPECT_FALSE(m.Exists("PROJ"));
    EXPECT_FALSE(m.Exists("JUNK.TXT"));
    EXPECT_TRUE(m.Exists("COMMAND.COM"));
    // The list shows what is left: UTILS and COMMAND.COM.
    const e2e::Screen after = Shot("after.png");
    EXPECT_EQ(after.TextAt(80, 42, 5), "UTILS");
    EXPECT_EQ(after.TextAt(80, 53, 7), "COMMAND");
    EXPECT_EQ(after.TextAt(80, 64, 4), "");
    const std::string cache = Cache();
    ASSERT_EQ(cache.size(), 2u * 14);
    EXPECT_EQ(cache[0], 0);
    EXPECT_EQ(cache[14], 1);
    EXPECT_EQ(cache.substr(14 + 1, 6), std::string("\x05UTILS"));
}

// A date set in the shell is the machine's date for as long as kov runs:
// the shell shows it at once and again after a program has run.
TEST_F(DeleteEndToEnd, ASetDateHoldsAcrossAHandOver) {
    // OPTIONS bit 4 of the launcher file: the date and time window is shown.
    {
        std::fstream f(m.driveC + "/UTILS/KOV.COM", std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(3);
        const char options = static_cast<char>(f.get() | 0x10);
        f.seekp(3);
        f.put(options);
    }
    auto r = RunScript(
        "wait 2\n"
        "click 540 434\n"        // the date line
        "wait 1\n"
        "type 1:2:99\n"
        "key Enter\n"
        "move 300 300\n"
        "wait 1\n"
        "shot set.png\n"
        "click 40 330\n"         // Exec
        "wait 1\n"
        "type dir\n"
        "key Enter\n"
        "wait 3\n"
        "move 300 300\n"
        "shot back.png\n"
        "key Esc\n");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("UTILS"), std::string::npos) << r.output;  // dir ran in between
    EXPECT_EQ(Shot("set.png").TextAt(502, 430, 10), "01-02-1999");
    EXPECT_EQ(Shot("back.png").TextAt(502, 430, 10), "01-02-1999");
    EXPECT_EQ(Shot("back.png").TextAt(110, 11, 40), "Directory of C:\\");
}

}  // namespace

namespace {

// ESC at "Are you sure?" is no answer: the question stays until a press.
TEST_F(DeleteEndToEnd, EscAtTheQuestionLeavesItWaitingForAPress) {
    m.Write("JUNK.TXT", "junk\r\n");
    // C:\ lists UTILS, COMMAND.COM, JUNK.TXT.
    auto r = RunScript(
        "wait 2\n"
        "move 100 68\n"          // JUNK.TXT
        "down middle\n"
        "up\n"
        "wait 1\n"
        "click 40 180\n"         // Del
        "wait 1\n"
        "key Esc\n"
        "wait 1\n"
        "shot esc.png\n"
        "click 240 155\n"        // Yes
        "wait 2\n"
        "key Esc\n");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Shot("esc.png").TextAt(213, 112, 13), "Are you sure?");
    EXPECT_FALSE(m.Exists("JUNK.TXT"));
    EXPECT_TRUE(m.Exists("COMMAND.COM"));
}

}  // namespace
