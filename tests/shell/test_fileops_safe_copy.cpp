// A copy reads its source only, an overwrite keeps the old file until the
// new one is complete, and pipes, devices and sockets are skipped by name.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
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

using FileopsSafeCopy = TwoDriveTest;

std::vector<std::string> NamesIn(const std::string& hostDir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(hostDir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The layer keeps a read-only file from being opened for writing even for
// root, so this holds whoever runs it.
TEST_F(FileopsSafeCopy, AReadOnlyFileIsCopied) {
    machine_.WriteFile("C:\\RO.TXT", "read-only");
    ::chmod(machine_.HostPath("C:\\RO.TXT").c_str(), 0444);
    EXPECT_EQ(Run("C:\\", "", [&] {
                  FillWorkList({"RO.TXT"});
                  CopyFiles("D:\\");
              }),
              0);
    EXPECT_EQ(machine_.ReadFile("D:\\RO.TXT"), "read-only");
    EXPECT_EQ(fs::status(machine_.HostPath("C:\\RO.TXT")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

// A read-only mount refuses writes to everyone, root included.
TEST_F(FileopsSafeCopy, FilesOnAReadOnlyMountAreCopied) {
    const std::string folder = machine_.MapDrive('E');
    if (::mount("kovtest", folder.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "no file system can be mounted here: " << std::strerror(errno);
    machine_.WriteFile("E:\\A.TXT", "from a read-only disk");
    machine_.WriteFile("E:\\T\\B.TXT", "in a tree");
    const bool remounted = ::mount("kovtest", folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m") == 0;
    if (remounted) {
        EXPECT_EQ(Run("E:\\", "", [&] {
                      FillWorkList({"T\\", "A.TXT"});
                      CopyFiles("D:\\");
                  }),
                  0);
    }
    ::umount2(folder.c_str(), MNT_DETACH);
    ASSERT_TRUE(remounted);
    EXPECT_EQ(machine_.ReadFile("D:\\A.TXT"), "from a read-only disk");
    EXPECT_EQ(machine_.ReadFile("D:\\T\\B.TXT"), "in a tree");
}

struct FailedOverwriteCase {
    const char* what;
    bool fullDisk;  // else the source cannot be read
    const char* message;
};

// An overwrite that fails leaves the old file as it was and nothing beside
// it: the new copy went into a file of its own until it was complete.
TEST_F(FileopsSafeCopy, AFailedOverwriteKeepsTheOldFile) {
    machine_.MapDrive('E');
    for (const FailedOverwriteCase& c : {FailedOverwriteCase{"full disk", true, "Disk full"},
                                         FailedOverwriteCase{"read error", false, "Read fault"}}) {
        machine_.WriteFile("E:\\BIG.BIN", Pattern(1500000, 1));
        machine_.WriteFile("D:\\BIG.BIN", Pattern(400000, 2));
        machine_.Install();
        if (c.fullDisk)
            machine_.M().faults[3].failWritesAfter = 1048576;
        else
            machine_.M().faults[4].failReads = true;
        EXPECT_EQ(Run("E:\\", std::string(kYes) + "shot failed.png\n" + kDismiss, [&] {
                      FillWorkList({"BIG.BIN"});
                      CopyFiles("D:\\");
                  }),
                  0)
            << c.what;
        machine_.M().faults[3].failWritesAfter = -1;
        machine_.M().faults[4].failReads = false;
        EXPECT_TRUE(ShotShowsAnyColour(uitest::ReadShot(uitest::Shot("failed.png")), c.message)) << c.what;
        EXPECT_EQ(machine_.ReadFile("D:\\BIG.BIN"), Pattern(400000, 2)) << c.what;
        EXPECT_EQ(NamesIn(machine_.HostPath("D:\\")), std::vector<std::string>{"BIG.BIN"}) << c.what;
    }
}

TEST_F(FileopsSafeCopy, AnOverwriteLeavesOnlyTheNewFile) {
    machine_.WriteFile("C:\\BIG.BIN", Pattern(300000, 3));
    machine_.WriteFile("D:\\big.bin", Pattern(1000, 4));
    Age("C:\\BIG.BIN", 30);
    EXPECT_EQ(Run("C:\\", kYes, [&] {
                  FillWorkList({"BIG.BIN"});
                  CopyFiles("D:\\");
              }),
              0);
    EXPECT_EQ(machine_.ReadFile("D:\\big.bin"), Pattern(300000, 3));
    EXPECT_EQ(TimeOf("D:\\BIG.BIN"), TimeOf("C:\\BIG.BIN"));
    // The old file's host name stays.
    EXPECT_EQ(NamesIn(machine_.HostPath("D:\\")), std::vector<std::string>{"big.bin"});

    // A typed name may lead into another directory: the new copy waits there.
    machine_.WriteFile("C:\\SUB\\BIG.BIN", "old");
    EXPECT_EQ(Run("C:\\", std::string("type SUB\\BIG.BIN\nkey Enter\n") + kYes, [&] {
                  FillWorkList({"BIG.BIN"});
                  CopyFiles("C:\\");
              }),
              0);
    EXPECT_EQ(machine_.ReadFile("C:\\SUB\\BIG.BIN"), Pattern(300000, 3));
    EXPECT_EQ(NamesIn(machine_.HostPath("C:\\SUB")), std::vector<std::string>{"BIG.BIN"});
    EXPECT_EQ(NamesIn(machine_.HostPath("C:\\")), (std::vector<std::string>{"BIG.BIN", "SUB"}));
}

// The special entries a folder may hold; a character device needs root.
std::vector<std::string> MakeSpecialFiles(const std::string& dir) {
    std::vector<std::string> made;
    if (::mkfifo((dir + "/PIPE").c_str(), 0644) == 0) made.push_back("PIPE");
    if (::mknod((dir + "/ZERO").c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0) made.push_back("ZERO");
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock = dir + "/SOCK";
    if (s >= 0 && sock.size() < sizeof addr.sun_path) {
        std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
        if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) made.push_back("SOCK");
    }
    if (s >= 0) ::close(s);
    return made;
}

// A pipe would hold the copy up for ever and a device like /dev/zero fill
// the disk: each is skipped with a message naming it, the rest is copied.
TEST_F(FileopsSafeCopy, PipesDevicesAndSocketsAreSkippedByName) {
    machine_.WriteFile("C:\\T\\A.TXT", "a");
    machine_.WriteFile("C:\\T\\SUB\\B.TXT", "b");
    const std::vector<std::string> special = MakeSpecialFiles(machine_.HostPath("C:\\T"));
    ASSERT_GE(special.size(), 2u);
    std::string script;
    for (size_t i = 0; i < special.size(); ++i) script += "shot skip" + std::to_string(i) + ".png\n" + kDismiss;
    EXPECT_EQ(Run("C:\\", script, [&] {
                  FillWorkList({"T\\"});
                  CopyFiles("D:\\");
                  EXPECT_FALSE(Aborted);
              }),
              0);
    for (const std::string& name : special) {
        bool shown = false;
        for (size_t i = 0; i < special.size(); ++i)
            shown |= ShotShowsAnyColour(uitest::ReadShot(uitest::Shot("skip" + std::to_string(i) + ".png")),
                                        "Skipped " + name + ": not a file");
        EXPECT_TRUE(shown) << name;
    }
    EXPECT_EQ(NamesIn(machine_.HostPath("D:\\T")), (std::vector<std::string>{"A.TXT", "SUB"}));
    EXPECT_EQ(machine_.ReadFile("D:\\T\\SUB\\B.TXT"), "b");
}

}  // namespace
