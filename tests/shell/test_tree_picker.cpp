// The destination picker of Copy, Move and extraction, and the keys F and M
// that work inside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/input/input.h"
#include "shell/core/globals.h"
#include "shell/panel/entry_table.h"
#include "shell/panel/file_list.h"
#include "shell/panel/read_directory.h"
#include "shell/tree/tree.h"
#include "shell/tree/tree_cache.h"
#include "shell/ui/key_command.h"
#include "shell/ui/panels.h"
#include "tests/shell/test_tree_support.h"
#include "tests/shell/test_ui_support.h"

namespace fs = std::filesystem;
using treetest::Records;

namespace {

// PollMouse is what plays the script, and the run is left from inside it when the script is used
// up, so this loop needs no exit. Shots that a test asks for after the picker has closed are taken
// here.
[[noreturn]] void PollUntilTheScriptEnds() {
    int x = 0, y = 0, b = 0;
    for (;;) PollMouse(x, y, b);
}

// A shape matches when its hot spot and all 32 mask words agree: Masks holds the 16 rows of the
// screen mask first, then the 16 of the cursor mask. The driver's own default cursor never
// matches.
bool CursorIs(const CursorShape& shape) {
    const display::CursorImage c = input::CurrentCursor();
    if (c.driverDefault || c.hotX != shape.HotX || c.hotY != shape.HotY) return false;
    for (int r = 0; r < 16; ++r)
        if (c.screenMask[r] != shape.Masks[r] || c.cursorMask[r] != shape.Masks[16 + r]) return false;
    return true;
}

// True when the list shows the name in its left column on some row.
bool Listed(const uitest::Picture& p, const std::string& name) {
    // The list has 39 rows, 11 pixels apart from y 42, so the last one tried is at y 460.
    for (int row = 0; row < 39; ++row)
        if (uitest::TextNear(p, 80, 42 + 11 * row, name, 0)) return true;
    return false;
}

// Screen positions of the picker.
const char* const kGo = "click 40 250\n";
const char* const kQuit = "click 40 55\n";
const char* const kTree = "click 40 80\n";
const char* const kMdir = "click 40 105\n";
// Rows count from 0 and the press lands 3 pixels below the top of the text: Row(1) clicks at y 56.
// In a subdirectory row 0 is "..", in a root it is the first entry.
std::string Row(int r) { return "click 100 " + std::to_string(45 + 11 * r) + "\n"; }
// The drive buttons are 25 pixels apart from x 110 and the press goes near the middle of one: 'D'
// gives 110 + 75 + 12 = 197.
std::string Drive(char letter) { return "click " + std::to_string(110 + 25 * (letter - 'A') + 12) + " 30\n"; }

// Pick carries most tests: it sets up the panel as Copy would find it, runs PickDestination under
// a script, and copies the globals into members before the script ends. Tests compare the returned
// path, those members, the shots taken on the way and the directories really made on the host.
class TreePicker : public ::testing::Test {
protected:
    void SetUp() override {
        tm.MakeDir("C:\\UTILS");
        tm.MakeDir("C:\\DATA\\OLD");
        tm.MakeDir("C:\\SUB");
        tm.WriteFile("C:\\DATA\\FILE.TXT", "x");
        tm.WriteFile("C:\\README.TXT", "x");
        tm.MapDrive('D');
        tm.MakeDir("D:\\BACKUP");
        // A: is the drive mapped as a floppy, which TreeWorksOnAFloppyToo relies on.
        tm.MapDrive('A', true);
        tm.MakeDir("A:\\FLOP");
        tm.Install();
    }
    // TreeRecs is a global, so a tree built by one test would otherwise still be there in the
    // next.
    void TearDown() override { TreeRecs.clear(); }

    // Runs the picker from the directory with the script; result and the
    // panel's state afterwards.
    std::string Pick(const std::string& script, const std::string& from = "C:\\DATA",
                     const std::function<void()>& before = [] {}) {
        // The start value differs from "", so a cancelled pick is told apart from a result that
        // was never written.
        std::string result = "unset";
        // The closing "wait 1" is glued straight onto the script, so the script passed in must end
        // with a line break.
        uitest::RunWithScreen(treetest::UniqueShots("wait 1\n" + script + "wait 1"), [&] {
            InstallDir = "C:\\UTILS\\";
            LastDriveLetter = 'E';
            dos::ChDir(from);
            DrawScreen();
            ReadDirectory(false);
            ShowDirectory(1);
            before();
            SetCursorShape(CopyCursor);
            // The shape passed in is the one the picker must leave behind. It is also set just
            // before, as the caller's cursor would be, and copyCursorAfter checks it on return.
            PickDestination(result, CopyCursor);
            // All values are taken here because the polling below never returns. CurrentDir is the
            // panel's idea of the directory and GetDir asks the DOS layer; both are kept since the
            // picker moves through directories and must bring the two back together.
            after = CurrentDir;
            dos::GetDir(0, current);
            dirsOnlyAfter = DirsOnly;
            markedAfter = MarkedCount;
            bytesAfter = MarkedBytes;
            copyCursorAfter = CursorIs(CopyCursor);
            PollUntilTheScriptEnds();
        });
        return result;
    }
    uitest::Picture Shot(const char* name) { return uitest::ReadShot(treetest::ShotPath(name)); }

    harness::TempMachine tm;
    std::string after, current;
    bool dirsOnlyAfter = false, copyCursorAfter = false;
    // -1 cannot be a real figure, so it shows up if the picker never came back to fill these in.
    int markedAfter = -1, bytesAfter = -1;
};

TEST_F(TreePicker, ScreenOfThePicker) {
    // The pointer is moved to 630,470 before the second shot, so that it does not cover a pixel of
    // the list area checked below.
    EXPECT_EQ(Pick("shot picker.png\nkey Esc\nmove 630 470\nwait 1\nshot after.png\n"), "");
    const uitest::Picture p = Shot("picker.png");
    // The Go button over the command column, Quit, Tree and Mdir above it.
    EXPECT_EQ(p.At(40, 300), 13);
    // Column 40 is colour 13 at y 130 as well as at y 300, so one Go button covers the whole
    // stretch where the other commands stand.
    EXPECT_EQ(p.At(40, 130), 13);
    EXPECT_TRUE(uitest::CentredTextAt(p, 40, 251, "Go", 1));
    EXPECT_TRUE(uitest::CentredTextAt(p, 40, 51, "Quit", 15));
    EXPECT_TRUE(uitest::CentredTextAt(p, 40, 76, "Tree", 15));
    EXPECT_TRUE(uitest::CentredTextAt(p, 40, 101, "Mdir", 15));
    // Directories only.
    EXPECT_TRUE(Listed(p, "OLD"));
    // FILE.TXT is in C:\DATA, so it is missing because files are filtered out and not because the
    // list is empty.
    EXPECT_FALSE(Listed(p, "FILE"));
    // Afterwards: the list area cleared, the whole command bar back.
    const uitest::Picture a = Shot("after.png");
    // Every fourth pixel each way is enough, about 11,000 samples. ASSERT stops at the first wrong
    // one instead of reporting thousands.
    for (int y = 8; y <= 472; y += 4)
        for (int x = 75; x <= 457; x += 4) ASSERT_EQ(a.At(x, y), 11) << x << "," << y;
    // Copy is the fourth button of the column, 25 pixels each: its caption is at 42 + 75 + 9 =
    // 126.
    EXPECT_TRUE(uitest::CentredTextAt(a, 40, 42 + 25 * 3 + 9, "Copy", 15));
    EXPECT_EQ(after, "C:\\DATA");
    EXPECT_EQ(current, "C:\\DATA");
}

TEST_F(TreePicker, EscAndQuitGiveAnEmptyResult) {
    // The press on ".." has already moved to the root, so cancelling must also undo that move and
    // not merely return "".
    EXPECT_EQ(Pick(Row(0) + "wait 1\nkey Esc\n"), "");
    EXPECT_FALSE(EscHit);
    EXPECT_EQ(current, "C:\\DATA");
    EXPECT_EQ(Pick(Row(0) + "wait 1\n" + kQuit), "");
    EXPECT_EQ(after, "C:\\DATA");
    EXPECT_EQ(current, "C:\\DATA");
}

TEST_F(TreePicker, GoGivesTheDirectoryWalkedTo) {
    // C:\DATA lists "..", OLD: up to the root, then Go.
    EXPECT_EQ(Pick(Row(0) + "wait 1\nshot root.png\n" + kGo), "C:\\");
    EXPECT_TRUE(uitest::TextDrawnAt(Shot("root.png"), 110, 11, "Directory of C:\\", 0));
    EXPECT_EQ(current, "C:\\DATA");
    // DirsOnly is still set on return, so a caller that wants files listed again has to clear it
    // before the next read.
    EXPECT_TRUE(dirsOnlyAfter);
    // Into OLD, then Go.
    EXPECT_EQ(Pick(Row(1) + kGo), "C:\\DATA\\OLD");
    // A click below the last entry changes nothing.
    EXPECT_EQ(Pick(Row(20) + kGo), "C:\\DATA");
}

TEST_F(TreePicker, OtherDriveThenGoAndThePanelsDriveIsCurrentAgain) {
    EXPECT_EQ(Pick(Drive('D') + "wait 1\n" + Row(0) + kGo), "D:\\BACKUP");
    // Drive numbers start with A: as 0, so 2 is C:. The result names D:, yet the current drive
    // must be the panel's again.
    EXPECT_EQ(dos::GetCurrentDrive(), 2);
    EXPECT_EQ(current, "C:\\DATA");
    EXPECT_EQ(after, "C:\\DATA");
    EXPECT_TRUE(copyCursorAfter);
}

TEST_F(TreePicker, TreeWorksOnAFloppyToo) {
    // Rows of the tree of A:: 0 A:\, 1 FLOP.
    EXPECT_EQ(Pick(Drive('A') + "wait 1\n" + kTree + "wait 1\nshot tree.png\nclick 130 56\nwait 1\nshot back.png\n" + kGo),
              "A:\\FLOP");
    EXPECT_TRUE(uitest::TextDrawnAt(Shot("tree.png"), 104, 42, "A:\\", 0));
    const uitest::Picture back = Shot("back.png");
    EXPECT_TRUE(uitest::TextDrawnAt(back, 110, 11, "Directory of A:\\FLOP", 0));
    EXPECT_EQ(back.At(40, 300), 13);  // the Go button came back
    // The cache is named after the drive it describes but is stored in InstallDir on C:, not on
    // the floppy.
    EXPECT_TRUE(fs::exists(tm.HostPath("C:\\UTILS\\KOVTREEA.DAT")));
    EXPECT_EQ(current, "C:\\DATA");
}

TEST_F(TreePicker, MdirInThePickerListsTheNewDirectory) {
    // Mdir makes the directory and stays where it was, so Go still gives C:\DATA. The key M, by
    // contrast, enters what it makes.
    EXPECT_EQ(Pick(std::string(kMdir) + "wait 1\ntype NEW\nkey Enter\nwait 1\nshot made.png\n" + kGo), "C:\\DATA");
    EXPECT_TRUE(Listed(Shot("made.png"), "NEW"));
    EXPECT_TRUE(fs::is_directory(tm.HostPath("C:\\DATA\\NEW")));
}

TEST_F(TreePicker, PagingButtons) {
    // Numbers of three digits make the order by name the same as the order by number. With ".."
    // there are 91 entries, more than two pages of 39.
    for (int i = 0; i < 90; ++i) tm.MakeDir("C:\\MANY\\D" + std::to_string(100 + i));
    // Entries: "..", D100..D189 (91): PgDn to 40, where D138 is on top.
    EXPECT_EQ(Pick("click 80 20\nwait 1\nshot down.png\nclick 40 20\nwait 1\nshot up.png\n" + Row(1) + kGo,
                   "C:\\MANY"),
              "C:\\MANY\\D100");
    // Entry 1 is ".." and entry 2 is D100, so entry 40, the first after a page of 39, is D138.
    EXPECT_TRUE(uitest::TextNear(Shot("down.png"), 80, 42, "D138", 0));
    EXPECT_TRUE(uitest::TextNear(Shot("up.png"), 80, 42, "..", 0));
}

TEST_F(TreePicker, TheWheelOverTheListPagesItAsItsButtonsDo) {
    for (int i = 0; i < 90; ++i) tm.MakeDir("C:\\MANY\\D" + std::to_string(100 + i));
    EXPECT_EQ(Pick("move 200 200\nwheel down\nwait 1\nshot wdown.png\n"
                   "move 600 300\nwheel up\nwait 1\nshot wbeside.png\n"
                   "move 200 200\nwheel up\nwait 1\nshot wup.png\n" + Row(1) + kGo,
                   "C:\\MANY"),
              "C:\\MANY\\D100");
    EXPECT_TRUE(uitest::TextNear(Shot("wdown.png"), 80, 42, "D138", 0));
    // The pointer was beside the list for this turn of the wheel, so the second page must still be
    // there. The next turn, over the list, goes back.
    EXPECT_TRUE(uitest::TextNear(Shot("wbeside.png"), 80, 42, "D138", 0));
    EXPECT_TRUE(uitest::TextNear(Shot("wup.png"), 80, 42, "..", 0));
}

TEST_F(TreePicker, MarkedFiguresOfThePanelAreKept) {
    EXPECT_EQ(Pick(std::string("key F\nwait 1\nclick 300 300\nwait 1\nshot kept.png\n") + kQuit, "C:\\DATA",
                   [] {
                       // The figures are invented and set after the list was read, so they match
                       // nothing in it. They hold only if the full view and the return to
                       // directories do not recount them.
                       MarkedCount = 3;
                       MarkedBytes = 12345;
                   }),
              "");
    EXPECT_EQ(markedAfter, 3);
    EXPECT_EQ(bytesAfter, 12345);
}

TEST_F(TreePicker, FullViewShowsEverythingUntilAButton) {
    // The press at 300,300 is spent on ending the full view. Go is pressed after that, once the
    // button works again.
    EXPECT_EQ(Pick(std::string("key f\nwait 1\nshot full.png\nkey Esc\nkey \\\nwait 1\nshot still.png\n") +
                       "click 300 300\nwait 1\nshot dirs.png\n" + kGo,
                   "C:\\DATA"),
              "C:\\DATA");
    const uitest::Picture full = Shot("full.png");
    EXPECT_TRUE(Listed(full, "FILE"));
    EXPECT_TRUE(uitest::TextDrawnAt(full, 477, 223, "Press any button", 1));
    EXPECT_TRUE(uitest::TextDrawnAt(full, 490, 238, "to return to", 1));
    EXPECT_TRUE(uitest::TextDrawnAt(full, 490, 253, "dir-only mode", 1));
    // ESC and \ do nothing during the full view.
    const uitest::Picture still = Shot("still.png");
    EXPECT_TRUE(Listed(still, "FILE"));
    EXPECT_TRUE(uitest::TextDrawnAt(still, 110, 11, "Directory of C:\\DATA", 0));
    const uitest::Picture dirs = Shot("dirs.png");
    EXPECT_FALSE(Listed(dirs, "FILE"));
    EXPECT_TRUE(Listed(dirs, "OLD"));
    EXPECT_FALSE(uitest::TextDrawnAt(dirs, 477, 223, "Press any button", 1));
}

TEST_F(TreePicker, MMakesTheArchivesDirectoryAndEntersIt) {
    // With a cache of C:, the new directory joins it.
    uitest::RunWithScreen("wait 1", [&] {
        InstallDir = "C:\\UTILS\\";
        dos::ChDir("C:\\");
        ReadDirectory(false);
        // The cache has to exist before M is pressed, so that the test can see the new directory
        // being added to it.
        BuildTree();
    });
    EXPECT_EQ(Pick("key m\nwait 1\nshot inside.png\n" + std::string(kGo), "C:\\DATA", [] {
                  ArcOpened = true;
                  ArcName = "PACK";
              }),
              "C:\\DATA\\PACK");
    EXPECT_TRUE(fs::is_directory(tm.HostPath("C:\\DATA\\PACK")));
    EXPECT_TRUE(uitest::TextDrawnAt(Shot("inside.png"), 110, 11, "Directory of C:\\DATA\\PACK", 0));
    std::vector<TreeRec> recs;
    // ReadTreeCache is called outside the picker's run, so the two globals are set here to name
    // the drive and the place of the cache.
    CurrentDir = "C:\\";
    InstallDir = "C:\\UTILS\\";
    ASSERT_TRUE(ReadTreeCache(recs));
    // The numbers are depths: the root is 0, DATA is 1, and OLD and PACK below it are 2. PACK must
    // come after OLD, within DATA's branch and not at the end.
    EXPECT_EQ(Records(recs), "0 C:\\|1 DATA|2 OLD|2 PACK|1 SUB|1 UTILS");
    // Again: the name exists, the error is shown and the picker goes on.
    EXPECT_EQ(Pick("key M\nwait 1\nshot error.png\nclick 300 300\nwait 1\n" + std::string(kGo), "C:\\DATA", [] {
                  ArcOpened = true;
                  ArcName = "PACK";
              }),
              "C:\\DATA");
    bool denied = false;
    const uitest::Picture e = Shot("error.png");
    // The exact place of the message is not fixed, so the area is searched and both loops stop at
    // the first match.
    for (int x = 120; x < 400 && !denied; ++x)
        for (int y = 200; y < 255 && !denied; ++y) denied = uitest::TextDrawnAt(e, x, y, "Access denied", 1);
    EXPECT_TRUE(denied);
}

TEST_F(TreePicker, MWithoutAnArchiveDoesNothing) {
    EXPECT_EQ(Pick("key M\nwait 1\n" + std::string(kGo), "C:\\DATA", [] {
                  ArcOpened = false;
                  // The name is left filled in, which shows that ArcOpened decides and not whether
                  // ArcName holds something.
                  ArcName = "PACK";
              }),
              "C:\\DATA");
    EXPECT_FALSE(fs::exists(tm.HostPath("C:\\DATA\\PACK")));
}

TEST_F(TreePicker, FAndMDoNothingOutsideThePicker) {
    std::string dir;
    int count = 0;
    uint64_t drawn = 0, before = 0;
    uitest::RunWithScreen("wait 1", [&] {
        dos::ChDir("C:\\DATA");
        ReadDirectory(false);
        ShowDirectory(1);
        // An open archive with a name is all that M needs within the picker, so being outside it
        // is the one thing that holds the key back here.
        ArcOpened = true;
        ArcName = "PACK";
        // Taken after ShowDirectory, whose own drawing would change the number. An equal number
        // afterwards means that neither key drew anything.
        before = gfx::Generation();
        KeyCommand('F', 0);
        KeyCommand('m', 0);
        drawn = gfx::Generation();
        dos::GetDir(0, dir);
        count = Count;
    });
    EXPECT_EQ(drawn, before);
    EXPECT_EQ(dir, "C:\\DATA");
    // The three are "..", OLD and FILE.TXT: the list has neither lost its file nor gained a
    // directory.
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(fs::exists(tm.HostPath("C:\\DATA\\PACK")));
}

}  // namespace
