// Moving files and trees on one drive (renames) and across drives (a copy,
// then the source goes), and the floppy probe.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/input/input.h"
#include "shell/core/globals.h"
#include "shell/fileops/copy_move.h"
#include "shell/fileops/work_list.h"
#include "shell/panel/entry_table.h"
#include "tests/harness/harness.h"
#include "tests/shell/fileops_test_support.h"
#include "tests/shell/test_ui_support.h"

namespace fs = std::filesystem;
using namespace fileopstest;

namespace {

using FileopsMove = TwoDriveTest;

TEST_F(FileopsMove, OnOneDriveFilesAndTreesAreRenamedIntoTheTarget) {
    machine_.WriteFile("C:\\SRC\\A.TXT", "a");
    machine_.WriteFile("C:\\SRC\\RO.TXT", "read-only");
    machine_.WriteFile("C:\\SRC\\X\\IN.TXT", "in");
    machine_.WriteFile("C:\\SRC\\X\\SUB\\DEEP.TXT", "deep");
    machine_.MakeDir("C:\\DST");
    machine_.Install();
    // A rename does not open the file, so a read-only one moves too.
    ASSERT_EQ(dos::SetFAttr("C:\\SRC\\RO.TXT", dos::faReadOnly), dos::errOk);
    const auto before = TreeListing(machine_.HostPath("C:\\SRC\\X"));
    EXPECT_EQ(Run("C:\\SRC", "", [&] {
                  FillWorkList({"X\\", "A.TXT", "RO.TXT"});
                  EXPECT_TRUE(MoveFiles("C:\\DST"));
                  EXPECT_EQ(harness::TextAt(166, 18), "Moving files to C:\\DST");
              }),
              0);
    EXPECT_EQ(machine_.ReadFile("C:\\DST\\A.TXT"), "a");
    EXPECT_EQ(machine_.ReadFile("C:\\DST\\RO.TXT"), "read-only");
    EXPECT_EQ(TreeListing(machine_.HostPath("C:\\DST\\X")), before);
    EXPECT_FALSE(Exists("C:\\SRC\\X"));
    EXPECT_FALSE(Exists("C:\\SRC\\A.TXT"));
    EXPECT_FALSE(Exists("C:\\SRC\\RO.TXT"));
}

TEST_F(FileopsMove, IntoTheShownDirectoryNothingHappens) {
    machine_.WriteFile("C:\\SRC\\A.TXT", "a");
    EXPECT_EQ(Run("C:\\SRC", "", [&] {
                  FillWorkList({"A.TXT"});
                  EXPECT_TRUE(MoveFiles("C:\\SRC"));
              }),
              0);
    EXPECT_EQ(machine_.ReadFile("C:\\SRC\\A.TXT"), "a");
}

TEST_F(FileopsMove, ADirectoryIsNeverMovedInsideItself) {
    struct Case {
        const char* target;
        bool refused;
    };
    for (const Case& c : std::vector<Case>{{"C:\\A\\X\\SUB", true},
                                           {"C:\\A\\XY", true},
                                           {"C:\\B", false},
                                           {"C:\\A\\Y", false}}) {
        machine_.WriteFile("C:\\A\\X\\F.TXT", "f");
        machine_.MakeDir("C:\\A\\X\\SUB");
        machine_.MakeDir("C:\\A\\XY");
        machine_.MakeDir("C:\\A\\Y");
        machine_.MakeDir("C:\\B");
        EXPECT_EQ(Run("C:\\A", c.refused ? kDismiss : "", [&] {
                      FillWorkList({"X\\"});
                      MoveFiles(c.target);
                  }),
                  0)
            << c.target;
        EXPECT_EQ(Exists("C:\\A\\X\\F.TXT"), c.refused) << c.target;
        EXPECT_EQ(Exists(std::string(c.target) + "\\X\\F.TXT"), !c.refused) << c.target;
        fs::remove_all(machine_.HostPath("C:\\A"));
        fs::remove_all(machine_.HostPath("C:\\B"));
    }
}

TEST_F(FileopsMove, AcrossDrivesTheSourceGoesOnlyAfterACompleteCopy) {
    machine_.WriteFile("C:\\A.TXT", "moved");
    machine_.WriteFile("C:\\RO.TXT", "stays");
    machine_.WriteFile("C:\\T\\ONE.TXT", "one");
    machine_.WriteFile("C:\\T\\SUB\\TWO.TXT", "two");
    machine_.Install();
    ASSERT_EQ(dos::SetFAttr("C:\\RO.TXT", dos::faReadOnly), dos::errOk);
    const uint32_t stamp = TimeOf("C:\\A.TXT");
    const auto tree = TreeListing(machine_.HostPath("C:\\T"));
    // The copy only reads, so the read-only file is copied; it cannot be
    // erased, so it stays ("Access denied") and nothing is lost.
    EXPECT_EQ(Run("C:\\", "shot " + OwnShot("denied.png") + "\n" + kDismiss, [&] {
                  FillWorkList({"T\\", "A.TXT", "RO.TXT"});
                  MoveFiles("D:\\");
              }),
              0);
    EXPECT_EQ(machine_.ReadFile("D:\\A.TXT"), "moved");
    EXPECT_EQ(TimeOf("D:\\A.TXT"), stamp);
    EXPECT_FALSE(Exists("C:\\A.TXT"));
    EXPECT_EQ(machine_.ReadFile("C:\\RO.TXT"), "stays");
    EXPECT_EQ(machine_.ReadFile("D:\\RO.TXT"), "stays");
    EXPECT_TRUE(ShotShowsAnyColour(uitest::ReadShot(uitest::Shot(OwnShot("denied.png"))), "Access denied"));
    EXPECT_EQ(TreeListing(machine_.HostPath("D:\\T")), tree);
    EXPECT_FALSE(Exists("C:\\T"));
}

// Both drives on one host file system: a marked tree moves in one step,
// everything in it keeping its host name, its alias and its links, also a
// link that leads out of the drive and that DOS does not list.
TEST_F(FileopsMove, AcrossDrivesOnOneHostFileSystemATreeMovesWhole) {
    machine_.WriteFile("C:\\T\\ONE.TXT", "one");
    machine_.Install();
    const std::string t = machine_.HostPath("C:\\T");
    std::ofstream(t + "/Long Name 2.txt") << "two";
    const std::string outside = machine_.root + "/outside.txt";
    std::ofstream(outside) << "outside";
    fs::create_symlink(outside, t + "/out.lnk");
    dos::SearchRec rec;
    ASSERT_EQ(dos::FindFirst("C:\\T\\LONGNA~1.TXT", 0, rec), dos::errOk);
    std::ofstream(t + "/Long Name 1.txt") << "one again";  // sorts first: ~2 for a fresh listing
    ASSERT_EQ(dos::FindFirst("C:\\T\\LONGNA~2.TXT", 0, rec), dos::errOk);
    EXPECT_EQ(Run("C:\\", "", [&] {
                  FillWorkList({"T\\"});
                  MoveFiles("D:\\");
              }),
              0);
    EXPECT_FALSE(Exists("C:\\T"));
    const std::string d = machine_.HostPath("D:\\T");
    EXPECT_TRUE(fs::is_symlink(d + "/out.lnk"));
    EXPECT_EQ(fs::read_symlink(d + "/out.lnk"), outside);
    int h = -1;
    char buf[16];
    uint32_t done = 0;
    ASSERT_EQ(dos::Open("D:\\T\\LONGNA~1.TXT", dos::omRead, h), dos::errOk);
    dos::Read(h, buf, sizeof buf, done);
    dos::Close(h);
    EXPECT_EQ(std::string(buf, done), "two");
}

TEST_F(FileopsMove, AFullTargetDiskKeepsTheSource) {
    machine_.WriteFile("C:\\A.BIN", Pattern(100000, 7));
    machine_.WriteFile("C:\\B.TXT", "b");
    machine_.Install();
    machine_.M().faults[3].failWritesAfter = 5000;
    EXPECT_EQ(Run("C:\\", kDismiss, [&] {
                  FillWorkList({"A.BIN", "B.TXT"});
                  MoveFiles("D:\\");
              }),
              0);
    EXPECT_EQ(machine_.ReadFile("C:\\A.BIN"), Pattern(100000, 7));
    EXPECT_EQ(machine_.ReadFile("C:\\B.TXT"), "b");
    EXPECT_FALSE(Exists("D:\\A.BIN"));
    EXPECT_FALSE(Exists("D:\\B.TXT"));
}

// A directory moved to another drive: a file inside it whose copy fails
// (a full target disk, a read fault on the source) keeps its source, and so
// does the directory that holds it; a file copied whole before the failure
// is moved.
TEST_F(FileopsMove, AFailedCopyInsideAMovedDirectoryKeepsThatSource) {
    struct Case {
        const char* what;
        bool fullDisk;      // else every read of the source drive fails
        const char* script; // the boxes the failures show
    };
    machine_.MapDrive('E');
    machine_.Install();
    // A full disk stops the command at its box: the rest of the tree stays
    // where it is, and nothing more is tried or asked. A read fault goes on,
    // and the directories that keep a file say so.
    for (const Case& c : std::vector<Case>{{"full disk", true, "key Esc\n"},
                                           {"read fault", false, "key Esc\nkey Esc\nkey Esc\nkey Esc\n"}}) {
        machine_.WriteFile("E:\\T\\BIG.BIN", Pattern(100000, 11));
        machine_.WriteFile("E:\\T\\SUB\\IN.BIN", Pattern(3000, 12));
        if (c.fullDisk) {
            machine_.M().faults[3].failWritesAfter = 5000;
        } else {
            machine_.M().faults[4].failReads = true;
        }
        EXPECT_EQ(Run("E:\\", c.script, [&] {
                      FillWorkList({"T\\"});
                      MoveFiles("D:\\");
                  }),
                  0)
            << c.what;
        machine_.M().faults[3].failWritesAfter = -1;
        machine_.M().faults[4].failReads = false;
        EXPECT_EQ(machine_.ReadFile("E:\\T\\BIG.BIN"), Pattern(100000, 11)) << c.what;
        EXPECT_FALSE(Exists("D:\\T\\BIG.BIN")) << c.what;
        // The small file either moved whole or stayed whole, never both nor
        // neither.
        const bool moved = Exists("D:\\T\\SUB\\IN.BIN");
        EXPECT_NE(moved, Exists("E:\\T\\SUB\\IN.BIN")) << c.what;
        EXPECT_EQ(machine_.ReadFile(moved ? "D:\\T\\SUB\\IN.BIN" : "E:\\T\\SUB\\IN.BIN"), Pattern(3000, 12))
            << c.what;
        // Nothing past the failing file is made on the full disk.
        if (c.fullDisk) {
            EXPECT_FALSE(Exists("D:\\T\\SUB")) << c.what;
        }
        fs::remove_all(machine_.HostPath("E:\\T"));
        fs::remove_all(machine_.HostPath("D:\\T"));
    }
}

// A file smaller than one copy buffer that reaches a full disk is written
// short by its first and only write: the move fails, the short target goes,
// the source stays.
TEST_F(FileopsMove, ASmallFileWrittenShortOntoAFullDiskKeepsItsSource) {
    machine_.WriteFile("C:\\S.BIN", Pattern(3000, 13));
    machine_.Install();
    machine_.M().faults[3].failWritesAfter = 1000;
    EXPECT_EQ(Run("C:\\", "shot " + OwnShot("full.png") + "\n" + kDismiss, [&] {
                  FillWorkList({"S.BIN"});
                  MoveFiles("D:\\");
                  EXPECT_TRUE(Aborted);
              }),
              0);
    EXPECT_TRUE(ShotShowsAnyColour(uitest::ReadShot(uitest::Shot(OwnShot("full.png"))), "Disk full"));
    EXPECT_EQ(machine_.ReadFile("C:\\S.BIN"), Pattern(3000, 13));
    EXPECT_TRUE(fs::is_empty(machine_.HostPath("D:\\"))) << "no target, whole or short";
}

TEST_F(FileopsMove, AnOverwriteAnsweredNoLeavesBothFiles) {
    machine_.WriteFile("C:\\SRC\\A.TXT", "new");
    machine_.WriteFile("C:\\DST\\A.TXT", "old");
    machine_.WriteFile("D:\\A.TXT", "old d");
    EXPECT_EQ(Run("C:\\SRC", kNo, [&] {
                  FillWorkList({"A.TXT"});
                  MoveFiles("C:\\DST");
              }),
              0);
    EXPECT_EQ(machine_.ReadFile("C:\\SRC\\A.TXT"), "new");
    EXPECT_EQ(machine_.ReadFile("C:\\DST\\A.TXT"), "old");
    EXPECT_EQ(Run("C:\\SRC", kNo, [&] {
                  FillWorkList({"A.TXT"});
                  MoveFiles("D:\\");
              }),
              0);
    EXPECT_EQ(machine_.ReadFile("C:\\SRC\\A.TXT"), "new");
    EXPECT_EQ(machine_.ReadFile("D:\\A.TXT"), "old d");
    EXPECT_EQ(Run("C:\\SRC", kYes, [&] {
                  FillWorkList({"A.TXT"});
                  MoveFiles("C:\\DST");
              }),
              0);
    EXPECT_EQ(machine_.ReadFile("C:\\DST\\A.TXT"), "new");
    EXPECT_FALSE(Exists("C:\\SRC\\A.TXT"));
}

// A link to the shown directory is the same place: the "old" file there is
// the source itself and must not be erased before the rename.
TEST_F(FileopsMove, NeverMovesAFileOntoItself) {
    machine_.WriteFile("C:\\SRC\\A.TXT", "precious");
    fs::create_directory_symlink(machine_.HostPath("C:\\SRC"), machine_.HostPath("C:\\LNK"));
    EXPECT_EQ(Run("C:\\SRC", kDismiss, [&] {
                  FillWorkList({"A.TXT"});
                  MoveFiles("C:\\LNK");
              }),
              0);
    EXPECT_EQ(machine_.ReadFile("C:\\SRC\\A.TXT"), "precious");
}

TEST_F(FileopsMove, AWriteProtectedFloppyOffersRetryAndNoMovesNothing) {
    machine_.MapDrive('A', true, true);
    machine_.WriteFile("C:\\A.TXT", "a");
    // Retry once, then give up.
    EXPECT_EQ(Run("C:\\", std::string("shot probe.png\n") + kRetryYes + kRetryNo, [&] {
                  FillWorkList({"A.TXT"});
                  MoveFiles("A:\\");
                  EXPECT_TRUE(Aborted);
              }),
              0);
    EXPECT_TRUE(ShotShowsAnyColour(uitest::ReadShot(uitest::Shot("probe.png")),
                                   "Disk is write-protected"));
    EXPECT_EQ(machine_.ReadFile("C:\\A.TXT"), "a");
    EXPECT_FALSE(Exists("A:\\A.TXT"));
    EXPECT_FALSE(Exists("A:\\@#$KOV%&.!!!"));
}

}  // namespace
