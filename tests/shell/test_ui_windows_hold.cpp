// Keys that redraw the list while a window that keeps nothing of the screen
// under it waits for input (the Tree window, the Util window, the work list
// of a file command): the window stays as it is, the key changes the table
// at most, and the list shows the change once the window has closed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "shell/core/globals.h"
#include "shell/panel/entry_table.h"
#include "tests/harness/harness.h"
#include "tests/shell/test_ui_support.h"

namespace {

using uitest::RunShell;

// Each key redraws the list of C:\SUB (100 files and RUN.COM) after what
// comes before it in the shell: a column count, a page, the marks, the marks
// file, the executables, the root.
struct Key {
    const char* before;  // given in the shell, before the window opens
    const char* key;
};

const Key kKeys[] = {
    {"", "type 1"},         {"type 1\n", "type 2"}, {"", "key End"},  {"key PgDn\n", "key Home"},
    {"", "key PgDn"},       {"key PgDn\n", "key PgUp"}, {"", "type a"}, {"type a\n", "type n"},
    {"", "type w"},         {"", "type e"},          {"", "type \\"},
};

// How each window is opened from the shell and closed again.
struct Window {
    const char* name;
    const char* open;
    const char* close;
};

const Window kWindows[] = {
    {"Tree window", "click 40 80\n", "key Esc\n"},
    {"Util window", "click 40 380\n", "key Esc\n"},
};

class WindowsHold : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 1; i <= 100; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "C:\\SUB\\F%03d.TXT", i);
            tm.WriteFile(name, "x");
        }
        tm.WriteFile("C:\\SUB\\RUN.COM", "program");
        tm.Install();
        tm.WriteFile("C:\\UTILS\\KOV_UTIL.DAT", "dir /w\r\nver\r\nv C:\\UTILS\\WHATS.NEW\r\n");
    }
    void TearDown() override { ResetShellState(); }
    // Screenshots named after the test, as the tests run side by side.
    static std::string Named(const std::string& name) {
        return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + name;
    }
    static uitest::Picture Shot(const std::string& name) { return uitest::ReadShot(uitest::Shot(Named(name))); }
    // The pictures are alike but for the clock, which goes on.
    static bool AlikeButTheClock(const uitest::Picture& a, const uitest::Picture& b) {
        if (a.width != b.width || a.height != b.height || a.pixels.empty()) return false;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                if (!(x >= 455 && y >= 395) && a.At(x, y) != b.At(x, y)) return false;
        return true;
    }
    harness::TempMachine tm;
};

TEST_F(WindowsHold, AKeyThatRedrawsTheListLeavesTheWindowAsItIs) {
    for (const Window& w : kWindows)
        for (const Key& k : kKeys) {
            tm.SetCurrent("C:\\SUB");
            EXPECT_EQ(RunShell(std::string("wait 2\n") + k.before + "wait 1\n" + w.open + "wait 2\nshot " + Named("before.png") + "\n" +
                               k.key + "\nwait 2\nshot " + Named("after.png") + "\n" + w.close + "wait 2\nkey Esc\n"),
                      0)
                << w.name << ", " << k.key;
            EXPECT_TRUE(AlikeButTheClock(Shot("before.png"), Shot("after.png")))
                << k.key << " drew over the " << w.name;
        }
}

// What the keys changed shows once the window is gone: one column, the
// root's list.
TEST_F(WindowsHold, TheListShowsTheChangeWhenTheWindowCloses) {
    for (const Window& w : kWindows) {
        tm.SetCurrent("C:\\SUB");
        EXPECT_EQ(RunShell(std::string("wait 2\n") + w.open + "wait 2\ntype 1\nwait 1\ntype \\\nwait 1\n" + w.close +
                           "wait 2\nshot " + Named("closed.png") + "\nkey Esc\n"),
                  0)
            << w.name;
        EXPECT_EQ(CurrentDir, "C:\\") << w.name;
        EXPECT_TRUE(OneColumn) << w.name;
        const uitest::Picture closed = Shot("closed.png");
        EXPECT_TRUE(uitest::TextDrawnAt(closed, 110, 11, "Directory of C:\\", 0)) << w.name;
        EXPECT_TRUE(uitest::TextDrawnAt(closed, 80, 42, "UTILS", 0) || uitest::TextDrawnAt(closed, 80, 42, "SUB", 0))
            << w.name;
    }
}

// Del shows the work list in place of the list and asks "Are you sure?"; a
// key there changes neither what is deleted nor where: A.TXT goes from
// C:\DEL (not from the root, which has one too), read-only B.TXT is refused,
// and at that refusal the screen is the one a run without the key shows.
TEST_F(WindowsHold, AKeyAtTheDeleteQuestionLeavesTheWorkListAndItsDirectory) {
    for (int i = 1; i <= 100; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "C:\\DEL\\F%03d.TXT", i);
        tm.WriteFile(name, "x");
    }
    tm.WriteFile("C:\\DEL\\RUN.COM", "program");
    for (const Key& k : kKeys) {
        // A and B are marked by the clicks already: N needs no A before it,
        // which would mark the whole directory for deletion.
        const std::string before = std::string(k.before) == "type a\n" ? "" : k.before;
        for (int withKey = 0; withKey < 2; ++withKey) {
            tm.WriteFile("C:\\A.TXT", "root");
            tm.WriteFile("C:\\DEL\\A.TXT", "a");
            tm.WriteFile("C:\\DEL\\B.TXT", "b");
            ASSERT_EQ(dos::SetFAttr("C:\\DEL\\B.TXT", dos::faReadOnly), dos::errOk);
            tm.SetCurrent("C:\\DEL");
            // .., A.TXT and B.TXT are the first three rows; the press on Del,
            // Yes, and the box that refuses B.TXT.
            const std::string key = withKey ? std::string(k.key) + "\nwait 2\nshot " + Named("after.png") + "\n" : "";
            EXPECT_EQ(RunShell(std::string("wait 2\nshift on\nclick 100 53\nclick 100 64\nshift off\n") + before +
                               "wait 1\nclick 40 180\nwait 2\nshot " + Named("before.png") + "\n" + key +
                               "click 240 155\nwait 2\nshot " + Named("refused" + std::to_string(withKey) + ".png") +
                               "\nkey Esc\nwait 2\nkey Esc\n"),
                      0)
                << k.key;
            if (withKey) {
                EXPECT_TRUE(AlikeButTheClock(Shot("before.png"), Shot("after.png")))
                    << k.key << " drew over the delete question";
            }
            EXPECT_EQ(tm.ReadFile("C:\\A.TXT"), "root") << k.key;
            EXPECT_FALSE(std::filesystem::exists(tm.HostPath("C:\\DEL\\A.TXT"))) << k.key;
            EXPECT_EQ(tm.ReadFile("C:\\DEL\\B.TXT"), "b") << k.key;
            dos::SetFAttr("C:\\DEL\\B.TXT", 0);
        }
        const uitest::Picture plain = Shot("refused0.png"), keyed = Shot("refused1.png");
        EXPECT_TRUE(uitest::TextDrawnAt(plain, 80, 42, "A", 0)) << "the work list is up";
        EXPECT_TRUE(AlikeButTheClock(plain, keyed)) << k.key << " drew over the work list";
    }
}

}  // namespace
