// The real programs end to end: kov runs the shell with scripted input, the
// shell hands commands over, kov runs them and starts the shell again.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <fstream>

#include "tests/e2e/e2e_fixture.h"

namespace fs = std::filesystem;

namespace {

class LauncherShell : public e2e::ShellEndToEnd {};

std::string Name3(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "F%03d", n);
    return buf;
}

TEST_F(LauncherShell, ListPageEnterViewAndComeBackAtTheSamePage) {
    for (int i = 0; i < 100; ++i) m.Write("BIG\\" + Name3(i) + ".TXT", "line of " + Name3(i) + "\r\n");
    auto r = RunScript(
        "wait 2\n"
        "shot start.png\n"
        "click 100 46\n"          // BIG, the first directory of C:\ .
        "wait 2\n"
        "shot big.png\n"
        "click 80 20\n"           // PgDn
        "wait 2\n"
        "shot page2.png\n"
        "click 100 46 right\n"    // the first entry of the page: the viewer
        "wait 3\n"
        "key q\n"                 // which waits at the end of the file
        "wait 3\n"
        "move 300 300\n"         // the cursor came back over the entry; move it off the text
        "shot back.png\n"
        "key Esc\n");
    EXPECT_EQ(r.exitCode, 0) << r.output;

    EXPECT_EQ(Shot("start.png").TextAt(110, 11, 40), "Directory of C:\\");
    EXPECT_EQ(Shot("big.png").TextAt(110, 11, 40), "Directory of C:\\BIG");
    // Entry 1 is "..", so entry 40, the top of the second page, is F038.
    auto page2 = Shot("page2.png");
    EXPECT_EQ(page2.TextAt(80, 42, 8), "F038");
    EXPECT_EQ(page2.TextAt(153, 42, 3), "TXT");
    // The viewer printed the file, and the shell came back on the same page.
    EXPECT_NE(r.output.find("line of F038"), std::string::npos) << r.output;
    auto back = Shot("back.png");
    EXPECT_EQ(back.TextAt(110, 11, 40), "Directory of C:\\BIG");
    EXPECT_EQ(back.TextAt(80, 42, 8), "F038");
}

TEST_F(LauncherShell, ExecRunsAnInternalCommandAndTheShellReturns) {
    m.Write("HELLO.TXT", "hi\r\n");
    auto r = RunScript(
        "wait 2\n"
        "click 40 330\n"      // Exec
        "wait 1\n"
        "type dir /w\n"
        "key Enter\n"
        "wait 3\n"
        "shot after.png\n"
        "key Esc\n");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("HELLO"), std::string::npos) << r.output;
    EXPECT_EQ(Shot("after.png").TextAt(110, 11, 40), "Directory of C:\\");
}

TEST_F(LauncherShell, ClickedBatchFileRunsThroughTheInterpreter) {
    m.Write("WORK\\A.TXT", "data\r\n");
    m.Write("WORK\\GO.BAT", "@echo off\r\ncopy A.TXT B.TXT\r\nmd NEWDIR\r\n");
    // C:\ lists UTILS then WORK; WORK lists "..", A.TXT, GO.BAT.
    auto r = RunScript(
        "wait 2\n"
        "click 100 57\n"     // WORK
        "wait 2\n"
        "shot work.png\n"
        "click 100 68\n"     // GO.BAT: the arguments dialog
        "wait 1\n"
        "shot dialog.png\n"
        "click 277 260\n"    // No
        "wait 3\n"
        "shot done.png\n"
        "key Esc\n");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    auto work = Shot("work.png");
    EXPECT_EQ(work.TextAt(110, 11, 40), "Directory of C:\\WORK");
    EXPECT_EQ(work.TextAt(80, 64, 8), "GO");
    EXPECT_EQ(Shot("dialog.png").TextAt(165, 215, 30), "Arguments to GO.BAT ?");
    EXPECT_TRUE(m.Exists("WORK\\B.TXT")) << r.output;
    EXPECT_TRUE(m.Exists("WORK\\NEWDIR")) << r.output;
    auto done = Shot("done.png");
    EXPECT_EQ(done.TextAt(110, 11, 40), "Directory of C:\\WORK");
    // The list was read again after the run: NEWDIR now comes before the files.
    EXPECT_EQ(done.TextAt(80, 53, 8), "NEWDIR");
}

TEST_F(LauncherShell, ScriptThatEndsTooEarlyEndsTheLauncherWithCodeThree) {
    auto r = RunScript("wait 2\n");
    EXPECT_EQ(r.exitCode, 3) << r.output;
    EXPECT_NE(r.output.find("script ended"), std::string::npos) << r.output;
}

}  // namespace
