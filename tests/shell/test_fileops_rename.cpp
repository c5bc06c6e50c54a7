// Ren: a new name asked for every marked item, the *. and .* shorthand, a
// path on the same drive moving the file, and "Error renaming" on refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/input/input.h"
#include "shell/core/globals.h"
#include "shell/fileops/delete_rename.h"
#include "shell/fileops/work_list.h"
#include "shell/panel/entry_table.h"
#include "shell/tree/tree.h"
#include "shell/tree/tree_cache.h"
#include "tests/harness/harness.h"
#include "tests/shell/fileops_test_support.h"
#include "tests/shell/test_tree_support.h"
#include "tests/shell/test_ui_support.h"

namespace fs = std::filesystem;
using namespace fileopstest;

namespace {

// Drives RenameFiles with scripted keys against a temporary machine and checks the screen and the
// files left on the host. A test puts its files under C:\W first, then hands Run a script and a
// body; Run makes C:\W the current directory, and the body fills the work list and starts the
// command. The table test rebuilds C:\W for each case, while the other two check a list of several
// items and the tree cache. RenameFiles takes its answers from the script in the order of the
// list, so keys and items must line up.
class FileopsRename : public ::testing::Test {
protected:
    // D: is mapped ahead of Install, so the answer D:\NAME.TXT names a drive that exists and is
    // refused for crossing drives.
    void SetUp() override { machine_.MapDrive('D'); }

    // C:\W must exist by now, or the ChDir assertion leaves the lambda and the body never runs.
    // The machine is installed on the first call only, so a test may call Run again on the same
    // files. The closing Z detects a wrong number of prompts: one too few leaves an earlier key in
    // front of it, one too many swallows it.
    int Run(const std::string& script, const std::function<void()>& body) {
        if (!machine_.installed) machine_.Install();
        return uitest::RunWithScreen(script + "wait 1\nkey Z\n", [&] {
            ASSERT_EQ(dos::ChDir("C:\\W"), dos::errOk);
            dos::GetDir(0, CurrentDir);
            body();
            EXPECT_EQ(input::ReadKey(), 'Z');  // every scripted answer was taken
        });
    }
    bool Exists(const std::string& dosPath) { return fs::exists(machine_.HostPath(dosPath)); }
    std::string Shot(const std::string& name) { return treetest::ShotPrefix() + name; }

    harness::TempMachine machine_;
};

struct RenameCase {
    const char* item;     // the marked item ("X\" for a directory)
    const char* answer;   // what the user types ("" for Enter on an empty line)
    // For a directory this is the path of the file inside it; for a refusal it is the old place.
    const char* result;   // where its content is afterwards
    // An empty answer leaves the name alone without an error, so it counts as not refused.
    bool refused;         // "Error renaming" shown
};

TEST_F(FileopsRename, AnswersRenameMoveOrRefuse) {
    // A star takes its part from the item: for NAME.TXT, *.BAK gives NAME.BAK and NEW.* gives
    // NEW.TXT.
    const RenameCase cases[] = {
        {"NAME.TXT", "*.BAK", "C:\\W\\NAME.BAK", false},
        {"NAME.TXT", "NEW.*", "C:\\W\\NEW.TXT", false},
        {"NAME.TXT", "*.*", "C:\\W\\NAME.TXT", true},   // its own name exists
        {"NAME.TXT", "other.txt", "C:\\W\\OTHER.TXT", false},
        {"NAME.TXT", "SUB\\NAME.TXT", "C:\\W\\SUB\\NAME.TXT", false},
        {"NAME.TXT", "..\\UP.TXT", "C:\\UP.TXT", false},
        {"NAME.TXT", "", "C:\\W\\NAME.TXT", false},
        {"NAME.TXT", "TAKEN.TXT", "C:\\W\\NAME.TXT", true},
        {"NAME.TXT", "taken.txt", "C:\\W\\NAME.TXT", true},
        {"NAME.TXT", "SUB", "C:\\W\\NAME.TXT", true},
        {"NAME.TXT", "D:\\NAME.TXT", "C:\\W\\NAME.TXT", true},
        {"NAME.TXT", "NODIR\\NAME.TXT", "C:\\W\\NAME.TXT", true},
        {"NAME.TXT", "A?B.TXT", "C:\\W\\NAME.TXT", true},
        {"NAME.TXT", "NUL", "C:\\W\\NAME.TXT", true},
        {"SUB\\", "NEWSUB", "C:\\W\\NEWSUB\\IN.TXT", false},
        {"SUB\\", "SUB\\INNER", "C:\\W\\SUB\\IN.TXT", true},  // never inside itself
        {"GONE.TXT", "NEW.TXT", "C:\\W\\NAME.TXT", true},      // vanished since the listing
    };
    for (const RenameCase& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " -> " + c.answer);
        // Earlier cases have moved these files, so each starts afresh; UP.TXT lands outside C:\W
        // and needs its own removal.
        fs::remove_all(machine_.HostPath("C:\\W"));
        fs::remove(machine_.HostPath("C:\\UP.TXT"));
        machine_.WriteFile("C:\\W\\NAME.TXT", "name");
        machine_.WriteFile("C:\\W\\TAKEN.TXT", "taken");
        machine_.WriteFile("C:\\W\\SUB\\IN.TXT", "in");
        const std::string shot = Shot("answer.png");
        // The shot comes before any typing, to catch the prompt while it is still up.
        std::string script = "shot " + shot + "\n";
        if (*c.answer) script += std::string("type ") + c.answer + "\n";
        script += "key Enter\n";
        // Only a refusal gets a key to close its box.
        if (c.refused) script += "shot " + Shot("refused.png") + "\n" + kDismiss;
        EXPECT_EQ(Run(script, [&] {
                      FillWorkList({c.item});
                      RenameFiles();
                      EXPECT_EQ(harness::TextAt(166, 18), "Renaming files");
                  }),
                  0);
        // The trailing backslash marks a directory in the work list, but the prompt and the error
        // show the name without it.
        std::string plain = c.item;
        if (plain.back() == '\\') plain.pop_back();
        EXPECT_TRUE(ShotShowsAnyColour(uitest::ReadShot(uitest::Shot(shot)), "Rename " + plain + " to :"));
        if (c.refused) {
            EXPECT_TRUE(ShotShowsAnyColour(uitest::ReadShot(uitest::Shot(Shot("refused.png"))),
                                           "Error renaming " + plain));
        }
        const bool isDir = std::string(c.item).back() == '\\';
        EXPECT_EQ(machine_.ReadFile(c.result), isDir ? "in" : "name");
        // Checked in every case, so a rename that replaced an existing file would show.
        EXPECT_EQ(machine_.ReadFile("C:\\W\\TAKEN.TXT"), "taken");
        EXPECT_FALSE(Exists("D:\\NAME.TXT"));
    }
}

// ESC leaves an item as it was and the next one is still asked for.
TEST_F(FileopsRename, EveryItemIsAskedForAndEscLeavesOneAlone) {
    machine_.WriteFile("C:\\W\\A.TXT", "a");
    machine_.WriteFile("C:\\W\\B.TXT", "b");
    machine_.WriteFile("C:\\W\\C.TXT", "c");
    // The three answers go to A, B and C in turn: X.TXT, Esc, then *.NEW, which makes C.NEW.
    EXPECT_EQ(Run("type X.TXT\nkey Enter\nkey Esc\ntype *.NEW\nkey Enter\n", [&] {
                  FillWorkList({"A.TXT", "B.TXT", "C.TXT"});
                  RenameFiles();
                  // The row of B shows the dot too, although Esc skipped it.
                  for (int y : {42, 53, 64}) EXPECT_EQ(harness::TextAt(67, y, 1), ".");
              }),
              0);
    EXPECT_EQ(machine_.ReadFile("C:\\W\\X.TXT"), "a");
    EXPECT_EQ(machine_.ReadFile("C:\\W\\B.TXT"), "b");
    EXPECT_EQ(machine_.ReadFile("C:\\W\\C.NEW"), "c");
    EXPECT_FALSE(Exists("C:\\W\\A.TXT"));
    EXPECT_FALSE(Exists("C:\\W\\C.TXT"));
}

// A renamed directory is found in the tree cache under its new name, with
// its subtree; without a cache none is made.
TEST_F(FileopsRename, ARenamedDirectoryIsRenamedInTheTreeCache) {
    machine_.MakeDir("C:\\UTILS");
    machine_.MakeDir("C:\\W\\OLD\\SUB");
    EXPECT_EQ(Run("type NEW\nkey Enter\n", [&] {
                  InstallDir = "C:\\UTILS\\";
                  FillWorkList({"OLD\\"});
                  RenameFiles();  // no cache yet: the rename alone
              }),
              0);
    EXPECT_FALSE(Exists("C:\\UTILS\\KOVTREEC.DAT"));
    EXPECT_EQ(Run("type LATER\nkey Enter\n", [&] {
                  InstallDir = "C:\\UTILS\\";
                  // The cache has to exist before the rename, which here starts from the NEW left
                  // by the first run.
                  BuildTree();
                  ASSERT_EQ(treetest::Records(TreeRecs), "0 C:\\|1 UTILS|1 W|2 NEW|3 SUB");
                  FillWorkList({"NEW\\"});
                  RenameFiles();
                  // Loading again keeps the comparison from resting on the records BuildTree left
                  // in memory.
                  ASSERT_GE(LoadTree(), 0);
                  EXPECT_EQ(treetest::Records(TreeRecs), "0 C:\\|1 UTILS|1 W|2 LATER|3 SUB");
              }),
              0);
    EXPECT_TRUE(Exists("C:\\W\\LATER\\SUB"));
}

}  // namespace
