// The Tree window: its page with the connecting lines, paging, the change
// to a clicked directory, ReRead Tree; the Tree and Mdir buttons of the
// command bar.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "shell/core/globals.h"
#include "shell/core/main_loop.h"
#include "shell/panel/entry_table.h"
#include "shell/panel/file_list.h"
#include "shell/panel/read_directory.h"
#include "shell/tree/tree.h"
#include "shell/tree/tree_cache.h"
#include "shell/ui/panels.h"
#include "tests/shell/test_tree_support.h"
#include "tests/shell/test_ui_support.h"

namespace fs = std::filesystem;
using treetest::kCache;
using treetest::Records;

namespace {

std::string Name(const char* prefix, int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%03d", prefix, i);
    return buf;
}

// A record of level L on row r: the horizontal strokes of its corner
// characters (a line of the level may run through their vertical one) and
// its name after them.
bool RecordAt(const uitest::Picture& p, int level, int row, const std::string& name) {
    const int x = 32 * level + 80, y = 42 + 11 * row;
    return p.At(x + 5, y + 4) == 0 && p.At(x + 15, y + 4) == 0 && p.At(x + 15, y + 3) == 11 &&
           uitest::TextDrawnAt(p, x + 16, y, name, 0);
}

// True when both pixel columns of the line of a level are ink from y1 to
// y2 and the background below it: below the corner of its last record (the
// corner's stroke reaches 4 pixels below the top of its row), or right
// below y2 at the bottom of the page, where no record follows.
bool LineRuns(const uitest::Picture& p, int level, int y1, int y2) {
    const int x = 32 * level + 83;
    for (int y = y1; y <= y2; ++y)
        if (p.At(x, y) != 0 || p.At(x + 1, y) != 0) return false;
    const int below = y2 == 460 ? 461 : y2 + 5;
    return p.At(x, below) == 11 && p.At(x + 1, below) == 11;
}

// The rest of a script (its shots) runs after the routine under test has
// returned; the run ends with the script.
[[noreturn]] void PollUntilTheScriptEnds() {
    int x = 0, y = 0, b = 0;
    for (;;) PollMouse(x, y, b);
}

class TreeWindowTest : public ::testing::Test {
protected:
    void TearDown() override {
        TreeLimit = kTreeRecLimit;
        TreeRecs.clear();
    }
    // Runs the Tree window from C:\ (or the given directory) with the script;
    // the current directory afterwards.
    std::string Run(const std::string& script, const std::string& from = "C:\\") {
        std::string after;
        uitest::RunWithScreen(treetest::UniqueShots(script + "\nwait 1"), [&] {
            InstallDir = installDir;
            dos::ChDir(from);
            ReadDirectory(false);
            TreeWindow(0, ArrowCursor);
            std::string dir;
            dos::GetDir(0, dir);
            after = dir;
            afterRecs = TreeRecs.size();
            PollUntilTheScriptEnds();
        });
        return after;
    }
    // The install directory on a drive of its own, so that C: holds only
    // the directories a test makes.
    void Prepare(const std::vector<std::string>& dirs) {
        tm.MapDrive('D');
        tm.MakeDir("D:\\UTILS");
        for (const std::string& d : dirs) tm.MakeDir(d);
        tm.Install();
        installDir = "D:\\UTILS\\";
    }
    std::string CacheC() const { return tm.HostPath("D:\\UTILS\\KOVTREEC.DAT"); }
    uitest::Picture Shot(const char* name) { return uitest::ReadShot(treetest::ShotPath(name)); }

    harness::TempMachine tm;
    std::string installDir;
    size_t afterRecs = 0;
};

TEST_F(TreeWindowTest, FirstPageOfASmallTree) {
    Prepare({"C:\\A\\X\\DEEP", "C:\\A\\Y", "C:\\B"});
    EXPECT_EQ(Run("wait 2\nshot page.png\nkey Esc"), "C:\\");
    const uitest::Picture p = Shot("page.png");
    EXPECT_TRUE(uitest::TextDrawnAt(p, 104, 42, "C:\\", 0));
    EXPECT_TRUE(RecordAt(p, 1, 1, "A"));
    EXPECT_TRUE(RecordAt(p, 2, 2, "X"));
    EXPECT_TRUE(RecordAt(p, 3, 3, "DEEP"));
    EXPECT_TRUE(RecordAt(p, 2, 4, "Y"));
    EXPECT_TRUE(RecordAt(p, 1, 5, "B"));
    // Level 1 joins A and B, level 2 joins X and Y; DEEP has no sibling.
    EXPECT_TRUE(LineRuns(p, 1, 53, 97));
    EXPECT_TRUE(LineRuns(p, 2, 64, 86));
    EXPECT_EQ(p.At(32 * 3 + 83, 76), 0);  // the corner of DEEP itself
    EXPECT_EQ(p.At(32 * 3 + 83, 86), 11);
    // The six buttons and the background of the tree.
    for (const char* label : {"PgUp", "Half PgUp", "Half PgDn", "PgDn", "Cancel", "ReRead Tree"}) {
        bool found = false;
        for (int x = 80; x < 560 && !found; ++x) found = uitest::TextNear(p, x, 21, label, 15);
        EXPECT_TRUE(found) << label;
    }
    EXPECT_TRUE(harness::RectIs(0, 0, 0, 0, harness::PixelAt(0, 0)));
    EXPECT_EQ(p.At(300, 300), 11);
    EXPECT_EQ(p.At(30, 200), 11);  // the command bar is covered
    // The first opening scanned the drive and wrote its cache.
    EXPECT_TRUE(fs::exists(CacheC()));
    EXPECT_EQ(fs::file_size(CacheC()), 6u * kTreeRecSize);
    // The window gave its records back.
    EXPECT_EQ(afterRecs, 0u);
}

TEST_F(TreeWindowTest, RunOfSiblingsContinuesOnTheNextPage) {
    std::vector<std::string> dirs;
    for (int i = 0; i < 50; ++i) dirs.push_back("C:\\" + Name("D", i));
    Prepare(dirs);
    Run("wait 2\nshot first.png\nclick 310 25\nwait 2\nshot second.png\nkey Esc");
    const uitest::Picture first = Shot("first.png");
    EXPECT_TRUE(RecordAt(first, 1, 37, "D036"));
    // D037 follows below the page: the line runs on to y = 460.
    EXPECT_TRUE(LineRuns(first, 1, 53, 460));
    const uitest::Picture second = Shot("second.png");
    // Record 38 (D037) on the top row; the tree ends with D049 on row 12.
    EXPECT_TRUE(RecordAt(second, 1, 0, "D037"));
    EXPECT_TRUE(RecordAt(second, 1, 12, "D049"));
    EXPECT_TRUE(LineRuns(second, 1, 42, 42 + 11 * 12));
    EXPECT_FALSE(uitest::TextDrawnAt(second, 104, 42, "C:\\", 0));
}

TEST_F(TreeWindowTest, LinesOfAllLevelsOnAFullPage) {
    // A subtree that ends on the page and one that runs on below it.
    std::vector<std::string> dirs{"C:\\A\\X1", "C:\\A\\X2"};
    for (int i = 0; i < 40; ++i) dirs.push_back("C:\\B\\" + Name("Y", i));
    dirs.push_back("C:\\C");
    Prepare(dirs);
    Run("wait 2\nshot full.png\nkey Esc");
    const uitest::Picture p = Shot("full.png");
    // Rows: 0 root, 1 A, 2 X1, 3 X2, 4 B, 5.. Y000..Y032.
    EXPECT_TRUE(RecordAt(p, 1, 4, "B"));
    EXPECT_TRUE(RecordAt(p, 2, 37, "Y032"));
    EXPECT_TRUE(LineRuns(p, 2, 64, 75));      // X1 to X2
    EXPECT_TRUE(LineRuns(p, 2, 97, 460));     // the Y run goes on
    EXPECT_TRUE(LineRuns(p, 1, 53, 460));     // C follows after the page
}

TEST_F(TreeWindowTest, PagingThroughAHundredDirectories) {
    std::vector<std::string> dirs;
    for (int i = 0; i < 100; ++i) dirs.push_back("C:\\" + Name("D", i));
    Prepare(dirs);
    Run("wait 2\n"
        "click 310 25\nwait 1\nshot p38.png\n"    // PgDn
        "click 310 25\nwait 1\nshot p76.png\n"    // PgDn
        "click 310 25\nwait 1\nshot still.png\n"  // 76 + 38 >= 101: nothing
        "click 150 25\nwait 1\nshot p57.png\n"    // Half PgUp
        "click 250 25\nwait 1\nshot p76b.png\n"   // Half PgDn
        "click 100 25\nwait 1\nshot p38b.png\n"   // PgUp
        "click 100 25\nwait 1\nshot p0.png\n"     // PgUp
        "click 150 25\nwait 1\nshot p0b.png\n"    // Half PgUp at the top: nothing
        "key Esc");
    // Record t is D(t - 1).
    EXPECT_TRUE(RecordAt(Shot("p38.png"), 1, 0, "D037"));
    EXPECT_TRUE(RecordAt(Shot("p76.png"), 1, 0, "D075"));
    const uitest::Picture still = Shot("still.png");
    EXPECT_TRUE(RecordAt(still, 1, 0, "D075"));
    EXPECT_TRUE(RecordAt(still, 1, 24, "D099"));
    EXPECT_TRUE(RecordAt(Shot("p57.png"), 1, 0, "D056"));
    EXPECT_TRUE(RecordAt(Shot("p76b.png"), 1, 0, "D075"));
    EXPECT_TRUE(RecordAt(Shot("p38b.png"), 1, 0, "D037"));
    EXPECT_TRUE(uitest::TextDrawnAt(Shot("p0.png"), 104, 42, "C:\\", 0));
    EXPECT_TRUE(uitest::TextDrawnAt(Shot("p0b.png"), 104, 42, "C:\\", 0));
}

TEST_F(TreeWindowTest, TheWheelOverTheWindowPagesItAsPgUpAndPgDnDo) {
    std::vector<std::string> dirs;
    for (int i = 0; i < 100; ++i) dirs.push_back("C:\\" + Name("D", i));
    Prepare(dirs);
    Run("wait 2\nmove 200 200\n"
        "wheel down\nwait 1\nshot w38.png\n"
        "wheel down\nwait 1\nshot w76.png\n"
        "wheel down\nwait 1\nshot wstill.png\n"  // 76 + 38 >= 101: nothing
        "wheel up\nwait 1\nshot w38b.png\n"
        "move 600 300\nwheel up\nwait 1\nshot outside.png\n"  // beside the window: nothing
        "key Esc");
    EXPECT_TRUE(RecordAt(Shot("w38.png"), 1, 0, "D037"));
    EXPECT_TRUE(RecordAt(Shot("w76.png"), 1, 0, "D075"));
    EXPECT_TRUE(RecordAt(Shot("wstill.png"), 1, 0, "D075"));
    EXPECT_TRUE(RecordAt(Shot("w38b.png"), 1, 0, "D037"));
    EXPECT_TRUE(RecordAt(Shot("outside.png"), 1, 0, "D037"));
}

struct ClickCase {
    const char* what;
    const char* script;
    const char* dir;  // current afterwards
};

class TreeWindowClick : public TreeWindowTest, public ::testing::WithParamInterface<ClickCase> {};

// Rows: 0 C:\, 1 A, 2 B, 3 C, 4 D, 5 E; from C:\E.
TEST_P(TreeWindowClick, ClosesAndChanges) {
    Prepare({"C:\\A\\B\\C", "C:\\A\\D", "C:\\E"});
    const ClickCase& c = GetParam();
    EXPECT_EQ(Run(std::string("wait 2\n") + c.script + "\nwait 1\nshot after.png", "C:\\E"), c.dir);
    // Closed: the command bar is back, the tree is gone.
    const uitest::Picture p = Shot("after.png");
    EXPECT_TRUE(uitest::CentredTextAt(p, 40, 51, "Quit", 15));
    EXPECT_TRUE(uitest::CentredTextAt(p, 40, 42 + 25 * 13 + 9, "Util", 15));
    EXPECT_FALSE(uitest::TextDrawnAt(p, 104, 42, "C:\\", 0));
    EXPECT_EQ(afterRecs, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, TreeWindowClick,
    ::testing::Values(ClickCase{"root", "click 120 45", "C:\\"},
                      ClickCase{"level 3", "click 200 78", "C:\\A\\B\\C"},
                      ClickCase{"last row of a record", "click 200 94", "C:\\A\\D"},
                      ClickCase{"left edge", "click 80 57", "C:\\A"},
                      ClickCase{"below the last record", "click 200 300", "C:\\E"},
                      ClickCase{"last row of the page", "click 200 457", "C:\\E"},
                      ClickCase{"escape", "key Esc", "C:\\E"},
                      ClickCase{"cancel", "click 390 25", "C:\\E"}),
    [](const auto& test) {
        std::string n = test.param.what;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST_F(TreeWindowTest, ClicksOutsideTheTreeKeepItOpen) {
    Prepare({"C:\\A"});
    // Right of the tree, left of it and in the gap between the buttons.
    EXPECT_EQ(Run("wait 2\nclick 500 300\nclick 79 60\nclick 350 25\nclick 200 39\nwait 1\n"
                  "shot open.png\nclick 120 56"),
              "C:\\A");
    EXPECT_TRUE(RecordAt(Shot("open.png"), 1, 1, "A"));
}

TEST_F(TreeWindowTest, LaterOpeningsReadTheCacheUntilReReadTree) {
    Prepare({"C:\\A"});
    Run("wait 2\nkey Esc");
    tm.MakeDir("C:\\B");
    Run("wait 2\nshot cached.png\nclick 480 25\nwait 2\nshot reread.png\nkey Esc");
    const uitest::Picture cached = Shot("cached.png");
    EXPECT_TRUE(RecordAt(cached, 1, 1, "A"));
    EXPECT_FALSE(RecordAt(cached, 1, 2, "B"));
    EXPECT_TRUE(RecordAt(Shot("reread.png"), 1, 2, "B"));
    EXPECT_EQ(fs::file_size(CacheC()), 3u * kTreeRecSize);
}

TEST_F(TreeWindowTest, UnsoundCacheIsRebuilt) {
    Prepare({"C:\\A"});
    tm.WriteFile("D:\\UTILS\\KOVTREEC.DAT", treetest::RawRecord(0, "C:\\") + treetest::RawRecord(5, "A"));
    Run("wait 2\nshot rebuilt.png\nkey Esc");
    EXPECT_TRUE(RecordAt(Shot("rebuilt.png"), 1, 1, "A"));
    EXPECT_EQ(fs::file_size(CacheC()), 2u * kTreeRecSize);
}

TEST_F(TreeWindowTest, DeepLevelsStayOnTheTreeBar) {
    std::string deep = "C:";
    for (int i = 1; i <= 14; ++i) deep += "\\L" + std::to_string(i);
    Prepare({deep, "C:\\Z"});
    Run("wait 2\nshot deep.png\nkey Esc");
    const uitest::Picture p = Shot("deep.png");
    EXPECT_TRUE(RecordAt(p, 1, 1, "L1"));
    EXPECT_TRUE(RecordAt(p, 9, 9, "L9"));  // x = 368, fits
    // Level 11 at x = 432: its corner and the first letter, cut at the bar.
    EXPECT_TRUE(uitest::TextDrawnAt(p, 432 + 16, 42 + 11 * 11, "L", 0));
    EXPECT_EQ(p.At(432 + 15, 42 + 11 * 11 + 4), 0);
    // Nothing of the tree right of its bar; the level-1 line reaches Z.
    for (int y = 40; y <= 470; ++y)
        for (int x = 456; x <= 459; ++x) ASSERT_EQ(p.At(x, y), 11) << x << "," << y;
    EXPECT_TRUE(LineRuns(p, 1, 53, 42 + 11 * 15));
    EXPECT_TRUE(RecordAt(p, 1, 15, "Z"));
}

// ---- The command bar's Tree and Mdir ------------------------------------

class TreeButtons : public TreeWindowTest {
protected:
    // One press on the command bar as the main loop dispatches it.
    std::string Press(int y, const std::string& script, const std::string& from) {
        std::string after;
        uitest::RunWithScreen(treetest::UniqueShots("move 40 " + std::to_string(y) + "\ndown\nup\n" + script + "\nwait 1"), [&] {
            InstallDir = installDir;
            LastDriveLetter = 'E';
            dos::ChDir(from);
            DrawScreen();
            ReadDirectory(false);
            ShowDirectory(1);
            int x = 0, yy = 0, b = 0;
            while (b == 0) PollMouse(x, yy, b);
            MouseX = x;
            MouseY = yy;
            Buttons = b;
            DispatchClick();
            after = CurrentDir;
            PollUntilTheScriptEnds();
        });
        return after;
    }
};

TEST_F(TreeButtons, TreeButtonChangesAndTheListShowsTheDirectory) {
    Prepare({"C:\\A\\B"});
    EXPECT_EQ(Press(80, "wait 2\nclick 150 64\nwait 1\nshot list.png", "C:\\"), "C:\\A\\B");
    const uitest::Picture p = Shot("list.png");
    EXPECT_TRUE(uitest::TextDrawnAt(p, 110, 11, "Directory of C:\\A\\B", 0));
    EXPECT_FALSE(DirsOnly);
}

TEST_F(TreeButtons, TreeButtonOnAFloppyDoesNothing) {
    Prepare({});
    tm.MapDrive('A', true);
    tm.MakeDir("A:\\SUB");
    EXPECT_EQ(Press(80, "wait 2\nshot floppy.png", "A:\\"), "A:\\");
    EXPECT_TRUE(uitest::TextDrawnAt(Shot("floppy.png"), 110, 11, "Directory of A:\\", 0));
    EXPECT_FALSE(fs::exists(tm.HostPath("D:\\UTILS\\KOVTREEA.DAT")));
}

TEST_F(TreeButtons, MdirMakesTheDirectoryAndTheCacheGainsIt) {
    Prepare({"C:\\A", "C:\\Z"});
    Run("wait 2\nkey Esc");  // the cache exists
    EXPECT_EQ(Press(105, "wait 2\ntype new\nkey Enter\nwait 2\nshot made.png", "C:\\"), "C:\\");
    EXPECT_TRUE(fs::is_directory(tm.HostPath("C:\\NEW")));
    std::vector<TreeRec> recs;
    CurrentDir = "C:\\";
    InstallDir = installDir;
    ASSERT_TRUE(ReadTreeCache(recs));
    EXPECT_EQ(Records(recs), "0 C:\\|1 A|1 NEW|1 Z");
    // The list was read again: NEW is in it.
    const uitest::Picture p = Shot("made.png");
    bool listed = false;
    for (int row = 0; row < 39 && !listed; ++row) listed = uitest::TextNear(p, 80, 42 + 11 * row, "NEW", 0);
    EXPECT_TRUE(listed);
}

// The new directory goes after the whole subtree of the sibling before it,
// never inside it: M after A and A's B, before UTILS.
TEST_F(TreeButtons, MdirBesideADirectoryWithASubtreeLandsAfterThatSubtree) {
    Prepare({"C:\\A\\B", "C:\\UTILS"});
    Run("wait 2\nkey Esc");  // the cache exists
    EXPECT_EQ(Press(105, "wait 2\ntype M\nkey Enter\nwait 2", "C:\\"), "C:\\");
    ASSERT_TRUE(fs::is_directory(tm.HostPath("C:\\M")));
    std::vector<TreeRec> recs;
    CurrentDir = "C:\\";
    InstallDir = installDir;
    ASSERT_TRUE(ReadTreeCache(recs));
    EXPECT_EQ(Records(recs), "0 C:\\|1 A|2 B|1 M|1 UTILS");
}

TEST_F(TreeButtons, MdirOfAnExistingNameShowsTheErrorAndAsksAgain) {
    Prepare({"C:\\A"});
    EXPECT_EQ(Press(105,
                    "wait 2\ntype A\nkey Enter\nwait 2\nshot error.png\nclick 260 230\nwait 2\n"
                    "shot again.png\ntype B\\C\nkey Enter\nwait 2\nshot error2.png\nclick 260 230\n"
                    "wait 2\nkey Enter\nwait 1",
                    "C:\\"),
              "C:\\");
    bool denied = false, notFound = false;
    const uitest::Picture e1 = Shot("error.png"), e2 = Shot("error2.png");
    for (int x = 120; x < 400 && !denied; ++x)
        for (int y = 200; y < 255 && !denied; ++y) denied = uitest::TextDrawnAt(e1, x, y, "Access denied", 1);
    for (int x = 120; x < 400 && !notFound; ++x)
        for (int y = 200; y < 255 && !notFound; ++y) notFound = uitest::TextDrawnAt(e2, x, y, "Path not found", 1);
    EXPECT_TRUE(denied);
    EXPECT_TRUE(notFound);
    bool prompt = false;
    const uitest::Picture again = Shot("again.png");
    for (int x = 190; x < 300 && !prompt; ++x)
        for (int y = 195; y < 240 && !prompt; ++y) prompt = uitest::TextDrawnAt(again, x, y, "Directory name :", 1);
    EXPECT_TRUE(prompt);
    // No cache existed, and none was made.
    EXPECT_FALSE(fs::exists(CacheC()));
    EXPECT_FALSE(fs::exists(tm.HostPath("C:\\B")));
}

}  // namespace
