// The Arch and Util buttons and the click on an archive in the running
// shell: what the main loop hands to the archive and Util routines.
#include <gtest/gtest.h>

#include <string>

#include "common/launcher_block.h"
#include "shell/core/globals.h"
#include "shell/core/shell_main.h"
#include "tests/harness/harness.h"
#include "tests/shell/test_ui_support.h"
#include "tests/shell/test_launcher_support.h"

namespace {

using uitest::RunShell;

std::string ProgPath(const uint8_t* seg) { return reinterpret_cast<const char*>(seg + lblock::kProgPath); }
std::string Tail(const uint8_t* seg) {
    return std::string(reinterpret_cast<const char*>(seg + lblock::kCmdTail + 1), seg[lblock::kCmdTail]);
}

class ProgramsShell : public ::testing::Test {
protected:
    void SetUp() override {
        tm.SetEnv("COMSPEC", "C:\\COMMAND.COM");
        tm.WriteFile("C:\\UTILS\\KOV_UTIL.DAT", "ver\r\ndir /w\r\n");
        tm.WriteFile("C:\\UTILS\\KOV_ARCH.DAT",
                     "arj x -y ARCH DEST\r\narj a ARCH !C:\\KOV.DAT\r\n\r\nunzip -o ARCH -d DEST\r\nzip -r ARCH FILE\r\n");
        tm.WriteFile("C:\\DATA.ZIP", "z");
        tm.WriteFile("C:\\ONE.TXT", "1");
        tm.Install();
        seg = launchertest::FakeLauncher(0x01);  // name order, two columns, no date window
    }
    void TearDown() override { ResetShellState(); }

    harness::TempMachine tm;
    uint8_t* seg = nullptr;
};

// C:\ lists UTILS, DATA.ZIP, ONE.TXT: rows 0, 1, 2 from y 40.
TEST_F(ProgramsShell, UtilButtonOpensTheWindowAndEscClosesIt) {
    ASSERT_EQ(RunShell("wait 2\nclick 40 380\nwait 2\nshot util.png\n"), 3);
    EXPECT_EQ(harness::TextAt(90, 55), "ver");
    EXPECT_EQ(harness::TextAt(90, 68), "dir /w");

    // ESC closes the window and the list is back; a second ESC quits.
    ASSERT_EQ(RunShell("wait 2\nclick 40 380\nwait 2\nkey Esc\nwait 2\n"), 3);
    EXPECT_EQ(harness::TextAt(110, 11, 40), "Directory of C:\\");
    EXPECT_EQ(harness::TextAt(80, 53, 8), "DATA");
}

TEST_F(ProgramsShell, ClickedUtilLineRunsAfterTheWindowCloses) {
    ASSERT_EQ(RunShell("wait 2\nclick 40 380\nwait 2\nclick 100 58\nwait 2\nkey Enter\nwait 2\n"),
              lblock::kExitProgram);
    EXPECT_EQ(ProgPath(seg), "C:\\COMMAND.COM");
    EXPECT_EQ(Tail(seg), " /C VER");
}

TEST_F(ProgramsShell, ArchWithoutMarksOnlyShowsThePress) {
    ASSERT_EQ(RunShell("wait 2\nclick 40 305\nwait 2\nkey Esc\n"), 0);
    EXPECT_EQ(seg[lblock::kProgPath], 0);
}

TEST_F(ProgramsShell, ArchPacksTheMarkedEntries) {
    // A marks every entry, the directory UTILS too; ZIP is the second row of the menu (y 318 to 332).
    ASSERT_EQ(RunShell("wait 2\nkey a\nwait 1\nclick 40 305\nwait 2\nclick 230 325\nwait 2\n"
                       "type NEW.ZIP\nkey Enter\nwait 2\n"),
              lblock::kExitProgram);
    EXPECT_EQ(ProgPath(seg), "C:\\COMMAND.COM");
    EXPECT_EQ(Tail(seg), " /C KOV$$$$$.BAT");
    EXPECT_EQ(tm.ReadFile("C:\\KOV$$$$$.BAT"),
              "@echo off\r\nzip -r NEW.ZIP UTILS\r\nzip -r NEW.ZIP DATA.ZIP\r\nzip -r NEW.ZIP ONE.TXT\r\n");
}

TEST_F(ProgramsShell, ClickOnAnArchiveExtractsIntoThePickedDirectory) {
    // The picker lists UTILS alone; M makes and enters C:\DATA, Go picks it.
    ASSERT_EQ(RunShell("wait 2\nclick 100 56\nwait 2\nkey m\nwait 2\nclick 40 250\nwait 2\n"),
              lblock::kExitProgram);
    EXPECT_EQ(ProgPath(seg), "unzip");
    EXPECT_EQ(Tail(seg), " -o DATA.ZIP -d C:\\DATA\\");
    EXPECT_FALSE(ArcOpened);
}

TEST_F(ProgramsShell, CancelledExtractionComesBackToTheList) {
    ASSERT_EQ(RunShell("wait 2\nclick 100 56\nwait 2\nkey Esc\nwait 2\n"), 3);
    EXPECT_EQ(harness::TextAt(80, 53, 8), "DATA");
    EXPECT_EQ(harness::TextAt(80, 42, 8), "UTILS");
    EXPECT_EQ(seg[lblock::kProgPath], 0);
}

}  // namespace
