// Files and folders dropped onto the window: the Copy command copies them
// into the current directory, from a drive or from outside every drive; a
// drop under a dialog is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "shell/core/globals.h"
#include "tests/harness/harness.h"
#include "tests/shell/test_launcher_support.h"
#include "tests/shell/test_ui_support.h"

namespace fs = std::filesystem;

namespace {

using uitest::RunShell;

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void Write(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// The text of a message box over the list, in any of its lines.
bool BoxSays(const uitest::Picture& p, const std::string& text) {
    for (int y = 200; y <= 250; ++y)
        if (uitest::CentredTextAt(p, 320, y, text, 1)) return true;
    return false;
}

class FileopsDrop : public ::testing::Test {
protected:
    void SetUp() override {
        tm.MakeDir("C:\\UTILS");
        driveD = tm.MapDrive('D');
        tm.config.lastDrive = 5;  // A: to E:, E: free
        outside = tm.root + "/outside";
        fs::create_directories(outside);
        tm.Install();
        launchertest::FakeLauncher(0x01);
    }
    void TearDown() override { ResetShellState(); }
    std::string C(const std::string& name) const { return tm.HostPath("C:\\") + "/" + name; }

    harness::TempMachine tm;
    std::string driveD, outside;
};

TEST_F(FileopsDrop, FilesAndFoldersOfADriveAreCopiedByTheirDosNames) {
    Write(driveD + "/Data/Long name file.txt", "long");
    Write(driveD + "/Data/Pics/inner.txt", "inner");
    Write(driveD + "/Data/left.txt", "not dropped");
    EXPECT_EQ(RunShell("wait 2\ndrop " + driveD + "/Data/Long name file.txt\nwait 4\ndrop " + driveD +
                       "/Data/Pics\nwait 4\nshot list.png\n"),
              3);
    EXPECT_EQ(Read(C("Long name file.txt")), "long");
    EXPECT_EQ(Read(C("Pics/inner.txt")), "inner");
    EXPECT_FALSE(fs::exists(C("left.txt")));
    // The sources stay, and the list shows what came in.
    EXPECT_EQ(Read(driveD + "/Data/Long name file.txt"), "long");
    EXPECT_TRUE(uitest::TextNear(uitest::ReadShot(uitest::Shot("list.png")), 80, 42, "PICS", 0));
}

TEST_F(FileopsDrop, WhatLiesOutsideEveryDriveIsReadFromTheHostAsItIs) {
    Write(outside + "/Report 2024.txt", "report");
    Write(outside + "/tree/a/b.txt", "deep");
    EXPECT_EQ(RunShell("wait 2\ndrop " + outside + "/Report 2024.txt\nwait 4\ndrop " + outside + "/tree/\nwait 4\n"),
              3);
    EXPECT_EQ(Read(C("Report 2024.txt")), "report");
    EXPECT_EQ(Read(C("tree/a/b.txt")), "deep");
    // Read only: the sources are as they were, and nothing was left beside them.
    EXPECT_EQ(Read(outside + "/Report 2024.txt"), "report");
    int entries = 0;
    for (const auto& e : fs::directory_iterator(outside)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 2);
}

TEST_F(FileopsDrop, DropsFromTwoOutsideFoldersEachReadTheirOwn) {
    // The second drop's folder takes the letter the first one gave back.
    Write(outside + "/one/first.txt", "first");
    Write(outside + "/two/second.txt", "second");
    Write(outside + "/two/first.txt", "not this one");
    EXPECT_EQ(RunShell("wait 2\ndrop " + outside + "/one/first.txt\nwait 4\ndrop " + outside +
                       "/two/second.txt\nwait 4\n"),
              3);
    EXPECT_EQ(Read(C("first.txt")), "first");
    EXPECT_EQ(Read(C("second.txt")), "second");
}

TEST_F(FileopsDrop, AnExistingTargetIsAskedAboutAsTheCopyCommandAsks) {
    Write(outside + "/SAME.TXT", "new");
    const struct { const char* answer; const char* kept; } cases[] = {
        {"click 310 200\n", "old"},  // No
        {"click 240 200\n", "new"},  // Yes
    };
    for (const auto& c : cases) {
        Write(C("SAME.TXT"), "old");
        EXPECT_EQ(RunShell("wait 2\ndrop " + outside + "/SAME.TXT\nwait 3\nshot asked.png\n" + c.answer + "wait 4\n"), 3);
        EXPECT_EQ(Read(C("SAME.TXT")), c.kept) << c.answer;
        EXPECT_EQ(Read(outside + "/SAME.TXT"), "new");
    }
}

TEST_F(FileopsDrop, ADropUnderADialogIsRefusedWithAMessage) {
    Write(outside + "/late.txt", "late");
    // The volume label's line editor is open when the files come; the
    // message follows as soon as the shell polls the mouse again.
    EXPECT_EQ(RunShell("wait 2\nclick 500 70\nwait 2\ndrop " + outside +
                       "/late.txt\nwait 3\nkey Esc\nwait 3\nshot refused.png\nclick 300 300\nwait 4\n"),
              3);
    EXPECT_TRUE(BoxSays(uitest::ReadShot(uitest::Shot("refused.png")), "A command runs: drop not copied"));
    EXPECT_FALSE(fs::exists(C("late.txt")));
}

TEST_F(FileopsDrop, APathThatIsGoneIsReported) {
    EXPECT_EQ(RunShell("wait 2\ndrop " + outside + "/nothing.txt\nwait 3\nshot gone.png\nclick 300 300\nwait 2\n"), 3);
    EXPECT_TRUE(BoxSays(uitest::ReadShot(uitest::Shot("gone.png")), "A dropped file was not found"));
}

}  // namespace
