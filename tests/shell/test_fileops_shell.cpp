// Del, Ren and Attr from the command buttons, the volume box and the date
// and time window in the running shell: what the main loop hands over and
// the list read again afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/dos/dos.h"
#include "shell/core/globals.h"
#include "shell/core/shell_main.h"
#include "tests/harness/harness.h"
#include "tests/shell/test_ui_support.h"
#include "tests/shell/test_launcher_support.h"

namespace fs = std::filesystem;

namespace {

using uitest::RunShell;

// C:\ lists UTILS, A.TXT, B.TXT at first: rows 0, 1, 2 from y 40; after
// the rename B.TXT is row 1 and NEW.TXT row 2.
const char* const kMarkRow1 = "move 100 57\ndown middle\nup\n";
const char* const kMarkRow2 = "move 100 68\ndown middle\nup\n";

class FileopsShell : public ::testing::Test {
protected:
    void SetUp() override {
        tm.WriteFile("C:\\UTILS\\KOV_UTIL.DAT", "ver\r\n");
        tm.WriteFile("C:\\A.TXT", "a");
        tm.WriteFile("C:\\B.TXT", "b");
        tm.Install();
        seg = launchertest::FakeLauncher(0x01 | 0x10);  // name order, the date and time window
    }
    void TearDown() override { ResetShellState(); }
    bool Exists(const std::string& dosPath) { return fs::exists(tm.HostPath(dosPath)); }

    harness::TempMachine tm;
    uint8_t* seg = nullptr;
};

TEST_F(FileopsShell, ButtonsWithoutMarksOnlyPressAndWithMarksWork) {
    // Nothing marked: Del, Ren and Attr leave everything as it was.
    ASSERT_EQ(RunShell("wait 2\nclick 40 180\nwait 1\nclick 40 205\nwait 1\nclick 40 255\nwait 2\n"), 3);
    EXPECT_TRUE(Exists("C:\\A.TXT"));
    EXPECT_EQ(harness::TextAt(80, 57 - 4, 1), "A");

    ASSERT_EQ(RunShell(std::string("wait 2\n") + kMarkRow1 + "click 40 205\nwait 1\ntype NEW.TXT\nkey Enter\nwait 2\n"),
              3);
    EXPECT_FALSE(Exists("C:\\A.TXT"));
    EXPECT_EQ(tm.ReadFile("C:\\NEW.TXT"), "a");
    EXPECT_EQ(harness::TextAt(80, 64, 3), "NEW");  // the list was read again: B.TXT, NEW.TXT
    EXPECT_EQ(harness::TextAt(67, 64, 1), "");     // with no mark left

    ASSERT_EQ(RunShell(std::string("wait 2\n") + kMarkRow1 + "click 40 255\nwait 1\nclick 250 234\nclick 250 278\nwait 2\n"),
              3);
    uint8_t attr = 0;
    ASSERT_EQ(dos::GetFAttr("C:\\B.TXT", attr), dos::errOk);
    EXPECT_TRUE(attr & dos::faHidden);

    ASSERT_EQ(RunShell(std::string("wait 2\n") + kMarkRow2 + "click 40 180\nwait 1\nclick 240 155\nwait 2\n"), 3);
    EXPECT_FALSE(Exists("C:\\NEW.TXT"));
    EXPECT_TRUE(Exists("C:\\B.TXT"));
    EXPECT_EQ(harness::TextAt(80, 53, 1), "B");
}

TEST_F(FileopsShell, TheVolumeBoxAndTheDateLineAskForNewValues) {
    ASSERT_EQ(RunShell("wait 2\nclick 500 65\nwait 1\ntype disk one\nkey Enter\n"
                       "click 540 434\nwait 1\ntype 1:2:99\nkey Enter\nmove 300 300\nwait 2\n"),
              3);
    std::string label;
    ASSERT_EQ(dos::GetVolumeLabel(2, label), dos::errOk);
    EXPECT_EQ(label, "DISK ONE");
    EXPECT_EQ(harness::TextAt(485, 70, 15), "DISK ONE");
    const dos::Date d = dos::GetDate();
    EXPECT_EQ(d.year, 1999);
    EXPECT_EQ(d.month, 1);
    EXPECT_EQ(d.day, 2);
    EXPECT_EQ(harness::TextAt(502, 430, 10), "01-02-1999");
}

}  // namespace
