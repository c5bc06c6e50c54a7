// Links in copied and moved trees, and targets that are links or further
// names of a file: a link is carried as a link, never followed, and an
// existing target is replaced as a name, never written through.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "shell/core/globals.h"
#include "shell/fileops/copy_move.h"
#include "shell/fileops/work_list.h"
#include "tests/harness/harness.h"
#include "tests/shell/fileops_test_support.h"
#include "tests/shell/test_ui_support.h"

namespace fs = std::filesystem;
using namespace fileopstest;

namespace {

using FileopsLinks = TwoDriveTest;

struct TreeCase {
    const char* what;
    bool move;
    const char* target;
};

// Links that lead out of the drive or nowhere are not listed, so no DOS
// listing finds them; they are part of the tree all the same.
TEST_F(FileopsLinks, TreesKeepTheLinksTheDriveDoesNotList) {
    const std::string outside = machine_.root + "/outside";
    for (const TreeCase& c : {TreeCase{"copy", false, "D:\\"}, TreeCase{"move", true, "C:\\DST"},
                              TreeCase{"move across drives", true, "D:\\"}}) {
        fs::create_directories(outside);
        machine_.WriteFile("C:\\SRC\\X\\A.TXT", "a");
        machine_.MakeDir("C:\\DST");
        std::ofstream(outside + "/KEEP.TXT") << "keep";
        fs::create_directory_symlink(outside, machine_.HostPath("C:\\SRC\\X\\out"));
        machine_.MakeDir("C:\\SRC\\X\\SUB");
        fs::create_symlink("no/such/file", machine_.HostPath("C:\\SRC\\X\\SUB\\gone"));
        const auto before = TreeListing(machine_.HostPath("C:\\SRC\\X"));
        EXPECT_EQ(Run("C:\\SRC", "", [&] {
                      FillWorkList({"X\\"});
                      if (c.move)
                          MoveFiles(c.target);
                      else
                          CopyFiles(c.target);
                  }),
                  0)
            << c.what;
        const std::string made = std::string(c.target) + (std::string(c.target).back() == '\\' ? "X" : "\\X");
        EXPECT_EQ(TreeListing(machine_.HostPath(made)), before) << c.what;
        EXPECT_EQ(Exists("C:\\SRC\\X"), !c.move) << c.what;
        // Never entered: what lies outside is as it was.
        EXPECT_EQ(TreeListing(outside), (std::vector<std::pair<std::string, std::string>>{{"KEEP.TXT", "keep"}}))
            << c.what;
        for (const char* dir : {"C:\\SRC", "C:\\DST", "D:\\X"}) fs::remove_all(machine_.HostPath(dir));
    }
}

struct OtherFileSystemCase {
    const char* what;
    bool roomForTheLink;
};

// A move to another host file system goes entry by entry: the unlisted
// link is made anew there and the source goes, or, on a disk with room for
// no further entry, the move keeps the source directory with it and says so.
TEST_F(FileopsLinks, AMoveToAnotherFileSystemCarriesTheLinkOrKeepsTheDirectory) {
    const std::string folder = machine_.MapDrive('E');
    for (const OtherFileSystemCase& c : {OtherFileSystemCase{"room", true}, OtherFileSystemCase{"full", false}}) {
        if (::mount("kovtest", folder.c_str(), "tmpfs", 0, "size=1m,nr_inodes=16") != 0)
            GTEST_SKIP() << "no file system can be mounted here: " << std::strerror(errno);
        // Fill every free entry, then free room for X and A.TXT only, or
        // plenty.
        int filler = 0;
        while (filler < 100 && ::mkdir((folder + "/F" + std::to_string(filler)).c_str(), 0755) == 0) ++filler;
        const int freed = c.roomForTheLink ? 10 : 2;
        for (int i = 1; i <= freed && filler - i >= 0; ++i)
            ::rmdir((folder + "/F" + std::to_string(filler - i)).c_str());
        machine_.WriteFile("C:\\SRC\\X\\A.TXT", "a");
        fs::create_symlink("no/such/file", machine_.HostPath("C:\\SRC\\X\\gone"));
        EXPECT_EQ(Run("C:\\SRC", c.roomForTheLink ? "" : "shot kept.png\n" + std::string(kDismiss), [&] {
                      FillWorkList({"X\\"});
                      MoveFiles("E:\\");
                  }),
                  0)
            << c.what;
        const bool moved = Exists("E:\\X\\A.TXT");
        std::error_code ec;
        const fs::path carried = fs::read_symlink(machine_.HostPath("E:\\X\\gone"), ec);
        ::umount2(folder.c_str(), MNT_DETACH);
        EXPECT_TRUE(moved) << c.what;
        if (c.roomForTheLink) {
            EXPECT_EQ(carried, "no/such/file");
            EXPECT_FALSE(Exists("C:\\SRC\\X"));
        } else {
            EXPECT_TRUE(ShotShowsAnyColour(uitest::ReadShot(uitest::Shot("kept.png")), "Links kept in X"));
            EXPECT_EQ(fs::read_symlink(machine_.HostPath("C:\\SRC\\X\\gone")), "no/such/file");
        }
        fs::remove_all(machine_.HostPath("C:\\SRC"));
    }
}

struct OverwriteLinkCase {
    const char* what;
    bool hardLink;
    std::string answers;  // for A.TXT and then B.TXT, the linked target
};

// All replaces the later targets without a question as Yes does: the name,
// never the file a link or a further name leads to.
TEST_F(FileopsLinks, AnOverwriteReplacesALinkedTargetAsAName) {
    const std::vector<OverwriteLinkCase> cases = {
        {"symbolic link, Yes", false, std::string(kYes) + kYes},
        {"symbolic link, All", false, kAll},
        {"hard link, Yes", true, std::string(kYes) + kYes},
        {"hard link, All", true, kAll},
    };
    for (const OverwriteLinkCase& c : cases) {
        machine_.WriteFile("C:\\A.TXT", "new a");
        machine_.WriteFile("C:\\B.TXT", "new b");
        machine_.WriteFile("D:\\A.TXT", "old a");
        machine_.WriteFile("D:\\KEEP\\REAL.TXT", "real");
        const std::string real = machine_.HostPath("D:\\KEEP\\REAL.TXT");
        const std::string b = machine_.HostPath("D:\\B.TXT");
        if (c.hardLink)
            fs::create_hard_link(real, b);
        else
            fs::create_symlink("KEEP/REAL.TXT", b);
        EXPECT_EQ(Run("C:\\", c.answers, [&] {
                      FillWorkList({"A.TXT", "B.TXT"});
                      CopyFiles("D:\\");
                  }),
                  0)
            << c.what;
        EXPECT_EQ(machine_.ReadFile("D:\\KEEP\\REAL.TXT"), "real") << c.what;
        EXPECT_EQ(machine_.ReadFile("D:\\B.TXT"), "new b") << c.what;
        EXPECT_EQ(machine_.ReadFile("D:\\A.TXT"), "new a") << c.what;
        EXPECT_FALSE(fs::is_symlink(fs::symlink_status(b))) << c.what;
        EXPECT_EQ(fs::hard_link_count(real), 1u) << c.what;
        fs::remove_all(machine_.HostPath("D:\\KEEP"));
        fs::remove(b);
    }
}

// A move on one drive puts the file in the old one's place in one step.
TEST_F(FileopsLinks, AMoveOntoAFurtherNameOfAFileLeavesTheOtherNames) {
    machine_.WriteFile("C:\\SRC\\B.TXT", "new b");
    machine_.WriteFile("C:\\KEEP\\REAL.TXT", "real");
    machine_.MakeDir("C:\\DST");
    fs::create_hard_link(machine_.HostPath("C:\\KEEP\\REAL.TXT"), machine_.HostPath("C:\\DST\\B.TXT"));
    EXPECT_EQ(Run("C:\\SRC", kAll, [&] {
                  FillWorkList({"B.TXT"});
                  MoveFiles("C:\\DST");
              }),
              0);
    EXPECT_EQ(machine_.ReadFile("C:\\DST\\B.TXT"), "new b");
    EXPECT_EQ(machine_.ReadFile("C:\\KEEP\\REAL.TXT"), "real");
    EXPECT_FALSE(Exists("C:\\SRC\\B.TXT"));
}

}  // namespace
