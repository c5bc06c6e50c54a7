// Copies whose bytes go to worker threads while the walk runs ahead: what
// the user sees comes at the item it always came at, and a stop leaves the
// disk as a copy of one file at a time would have left it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/copy_ahead.h"
#include "platform/dos/dos.h"
#include "platform/dos/walk.h"
#include "shell/core/globals.h"
#include "shell/fileops/copy_move.h"
#include "shell/fileops/work_list.h"
#include "tests/harness/harness.h"
#include "tests/shell/fileops_test_support.h"
#include "tests/shell/test_ui_support.h"

namespace fs = std::filesystem;
using namespace fileopstest;

namespace {

using FileopsCopyAhead = TwoDriveTest;

constexpr int kFiles = 40;
constexpr size_t kBigAt = 20;  // the place of the file that fails, in the walk's order

// A file grows past the host's limit as on a full disk (SIGXFSZ ignored:
// the write fails with EFBIG).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        const rlimit limit{bytes, old_.rlim_max};
        set_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, oldHandler_);
    }
    bool Set() const { return set_; }

private:
    rlimit old_{};
    sighandler_t oldHandler_ = SIG_DFL;
    bool set_ = false;
};

// The names of a directory in the order the walk of a copy takes them.
std::vector<std::string> WalkOrder(const std::string& dosDir) {
    std::vector<dos::WalkEntry> entries;
    EXPECT_EQ(dos::ListForWalk(dosDir, entries), dos::errOk);
    std::vector<std::string> names;
    for (const dos::WalkEntry& e : entries) names.push_back(e.name);
    return names;
}

// A tree T of kFiles small files on drive, the one at kBigAt in the walk's
// order made larger than limit; the names in the walk's order.
std::vector<std::string> TreeWithABigFile(harness::TempMachine& m, const std::string& drive, size_t big) {
    for (int i = 0; i < kFiles; ++i)
        m.WriteFile(drive + "\\T\\F" + std::to_string(i) + ".TXT", Pattern(300 + i, i));
    std::vector<std::string> order = WalkOrder(drive + "\\T");
    EXPECT_EQ(order.size(), static_cast<size_t>(kFiles));
    m.WriteFile(drive + "\\T\\" + order[kBigAt], Pattern(big, 99));
    return order;
}

// A write that fails in a worker at the kBigAt-th file of many: one box, the
// files before it complete, none after it, however far the walk had gone.
TEST_F(FileopsCopyAhead, AWriteFailureAtOneFileLeavesNothingPastIt) {
    machine_.Install();
    ASSERT_GT(dos::CopyAheadWorkers(), 0) << "a single processor copies on the spot";
    const std::vector<std::string> order = TreeWithABigFile(machine_, "C:", 300000);
    const long long before = dos::CopyAheadJobsStarted();
    const std::string shot = OwnShot("full.png");
    {
        const FileSizeLimit limit(100000);
        ASSERT_TRUE(limit.Set());
        EXPECT_EQ(Run("C:\\", "shot " + shot + "\n" + kDismiss, [&] {
                      FillWorkList({"T\\"});
                      CopyFiles("D:\\");
                      EXPECT_TRUE(Aborted);
                  }),
                  0);
    }
    EXPECT_GT(dos::CopyAheadJobsStarted() - before, static_cast<long long>(kBigAt)) << "the workers copied";
    EXPECT_TRUE(ShotShowsAnyColour(uitest::ReadShot(uitest::Shot(shot)), "Disk full"));
    for (size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(order[i]);
        const std::string target = "D:\\T\\" + order[i];
        if (i < kBigAt)
            EXPECT_EQ(machine_.ReadFile(target), machine_.ReadFile("C:\\T\\" + order[i]));
        else
            EXPECT_FALSE(Exists(target));
    }
    // Nothing of the tree is left behind under another name either.
    size_t left = 0;
    for (const auto& e : fs::directory_iterator(machine_.HostPath("D:\\T"))) left += e.is_regular_file();
    EXPECT_EQ(left, kBigAt);
}

// The same on a move to another file system: each source goes only with
// its complete copy, and none past the failing file.
TEST_F(FileopsCopyAhead, AMoveStoppedByAWriteFailureKeepsEverySourceNotCopied) {
    char tmpl[] = "/dev/shm/kov-ahead-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) GTEST_SKIP() << "no /dev/shm";
    const std::string other = tmpl;
    struct stat a {}, b {};
    if (::stat(other.c_str(), &a) != 0 || ::stat(machine_.root.c_str(), &b) != 0 || a.st_dev == b.st_dev) {
        fs::remove_all(other);
        GTEST_SKIP() << "/dev/shm is no other file system here";
    }
    machine_.config.drives[4] = {true, other, false, false};
    machine_.Install();
    const std::vector<std::string> order = TreeWithABigFile(machine_, "E:", 300000);
    std::vector<std::string> contents;
    for (const std::string& n : order) contents.push_back(machine_.ReadFile("E:\\T\\" + n));
    const long long before = dos::CopyAheadJobsStarted();
    {
        const FileSizeLimit limit(100000);
        ASSERT_TRUE(limit.Set());
        EXPECT_EQ(Run("E:\\", kDismiss, [&] {
                      FillWorkList({"T\\"});
                      MoveFiles("D:\\");
                      EXPECT_TRUE(Aborted);
                  }),
                  0);
    }
    EXPECT_GT(dos::CopyAheadJobsStarted() - before, static_cast<long long>(kBigAt)) << "the workers copied";
    // The kernel cannot copy from tmpfs to another file system: the command
    // found that out once and went through a buffer from then on.
    EXPECT_TRUE(dos::KernelCopyFails(4, 3));
    for (size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(order[i]);
        const bool moved = i < kBigAt;
        EXPECT_EQ(Exists("D:\\T\\" + order[i]), moved);
        EXPECT_EQ(Exists("E:\\T\\" + order[i]), !moved);
        EXPECT_EQ(machine_.ReadFile((moved ? "D:\\T\\" : "E:\\T\\") + order[i]), contents[i]);
    }
    fs::remove_all(other);
}

// An existing target at the j-th of many marked files: the question comes
// with the work list's letter at j and every item before it done, before
// anything of j or past it is written.
TEST_F(FileopsCopyAhead, TheQuestionComesAtItsItemOnceAllBeforeItAreDone) {
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i) {
        names.push_back("F" + std::to_string(i) + ".TXT");
        machine_.WriteFile("C:\\S\\" + names.back(), Pattern(500 + i, i));
    }
    const size_t j = 17;
    machine_.WriteFile("D:\\" + names[j], "old");
    const std::string shot = OwnShot("ask.png");
    const long long before = dos::CopyAheadJobsStarted();
    EXPECT_EQ(Run("C:\\S", "shot " + shot + "\n" + kYes, [&] {
                  FillWorkList(names);
                  CopyFiles("D:\\");
                  EXPECT_FALSE(Aborted);
              }),
              0);
    EXPECT_GT(dos::CopyAheadJobsStarted() - before, static_cast<long long>(j)) << "the workers copied";
    const uitest::Picture p = uitest::ReadShot(uitest::Shot(shot));
    EXPECT_TRUE(uitest::TextNear(p, 215, 161, "Overwrite?", 1));
    // The letters of the work list: done, at work, not begun.
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const int x = static_cast<int>(i) / 39 * 135 + 67, y = static_cast<int>(i) % 39 * 11 + 42;
        EXPECT_EQ(uitest::TextDrawnAt(p, x, y, i < j ? "." : "C", 1), i <= j);
    }
    for (const std::string& n : names) EXPECT_EQ(machine_.ReadFile("D:\\" + n), machine_.ReadFile("C:\\S\\" + n)) << n;
}

// The copy made by a worker is what a copy on the spot makes: bytes, host
// times, the execute bits and the attribute record a file server reads.
TEST_F(FileopsCopyAhead, AWorkersCopyHasTheTimesModeAndAttributeRecord) {
    machine_.WriteFile("C:\\S\\RUN.SH", "#!/bin/sh\n");
    machine_.WriteFile("C:\\S\\DATA.BIN", Pattern(200000, 3));
    ::chmod(machine_.HostPath("C:\\S\\RUN.SH").c_str(), 0755);
    Age("C:\\S\\DATA.BIN", 300);
    const long long before = dos::CopyAheadJobsStarted();
    EXPECT_EQ(Run("C:\\", "", [&] {
                  FillWorkList({"S\\"});
                  CopyFiles("D:\\");
              }),
              0);
    EXPECT_GE(dos::CopyAheadJobsStarted() - before, 2);
    for (const char* n : {"RUN.SH", "DATA.BIN"}) {
        SCOPED_TRACE(n);
        const std::string from = machine_.HostPath(std::string("C:\\S\\") + n);
        const std::string to = machine_.HostPath(std::string("D:\\S\\") + n);
        EXPECT_EQ(machine_.ReadFile(std::string("D:\\S\\") + n), machine_.ReadFile(std::string("C:\\S\\") + n));
        struct stat sf {}, st {};
        ASSERT_EQ(::stat(from.c_str(), &sf), 0);
        ASSERT_EQ(::stat(to.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, sf.st_mtim.tv_sec);
        EXPECT_EQ(st.st_mtim.tv_nsec, sf.st_mtim.tv_nsec);
        EXPECT_EQ(st.st_mode & 0111, sf.st_mode & 0111);
        char record[64];
        EXPECT_GT(::getxattr(to.c_str(), "user.DOSATTRIB", record, sizeof record), 0);
    }
}

}  // namespace

// A drive kov serves (an image, a remote folder) gets its writes one file at
// a time in the command's own order; reads from one may run ahead, as the
// server's order of writes does not change. Either way the copy is whole.
TEST_F(FileopsCopyAhead, ReadsFromAServedDriveRunAheadAndWritesToOneDoNot) {
    machine_.MapDrive('E');
    const struct {
        const char* what;
        char served;
        const char *from, *to;
        bool ahead;
    } cases[] = {
        {"from the served drive", 'E', "E:", "D:", true},
        {"onto the served drive", 'E', "D:", "E:", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        machine_.config.drives[c.served - 'A'].source = machine_.root + "/served.img";
        machine_.Install();
        ASSERT_GT(dos::CopyAheadWorkers(), 0) << "a single processor copies on the spot";
        for (int i = 0; i < 12; ++i)
            machine_.WriteFile(std::string(c.from) + "\\T\\F" + std::to_string(i) + ".BIN", Pattern(5000 + i, i));
        const long long before = dos::CopyAheadJobsStarted();
        EXPECT_EQ(Run(std::string(c.from) + "\\", "", [&] {
                      FillWorkList({"T\\"});
                      CopyFiles(std::string(c.to) + "\\");
                      EXPECT_FALSE(Aborted);
                  }),
                  0);
        EXPECT_EQ(dos::CopyAheadJobsStarted() - before > 0, c.ahead);
        for (int i = 0; i < 12; ++i) {
            const std::string name = "\\T\\F" + std::to_string(i) + ".BIN";
            EXPECT_EQ(machine_.ReadFile(std::string(c.to) + name), Pattern(5000 + i, i)) << name;
        }
        fs::remove_all(machine_.HostPath(std::string(c.from) + "\\T"));
        fs::remove_all(machine_.HostPath(std::string(c.to) + "\\T"));
        machine_.config.drives[c.served - 'A'].source.clear();
    }
}
