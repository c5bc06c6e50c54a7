// kovdosview mounted for real: a drive's folder seen through it has the
// layer's 8.3 names and nothing else, links that lead out of the drive are
// absent, and the layer's read-only marks and write-protected drives refuse
// writing as DOS does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/machine/machine.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own tree under /tmp, with C as a writable drive and E as a write-protected
// one. The same folders go to the DOS layer in this process and to the kovdosview child, so a test
// can compare the names the two give.
class DosView : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = std::string(KOV_DIST_DIR) + "/kovdosview";
        if (::access(server_.c_str(), X_OK) != 0) GTEST_SKIP() << "kovdosview is not built";
        if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no FUSE on this system";
        char tmpl[] = "/tmp/kov-dosview-test-XXXXXX";
        root_ = ::mkdtemp(tmpl);
        ::setenv("XDG_STATE_HOME", (root_ + "/state").c_str(), 1);
        c_ = root_ + "/c";
        e_ = root_ + "/e";
        view_ = root_ + "/view";
        fs::create_directories(c_ + "/Sub Folder");
        fs::create_directories(e_);
        fs::create_directories(root_ + "/outside");
        fs::create_directories(view_);
        // Each file holds its own name as text, so plain.txt is 9 bytes long and begins with 'p',
        // which later tests rely on. The two longfilename names share their first letters and so
        // need different 8.3 names.
        for (const char* name : {"longfilename one.htm", "longfilename two.htm", "naïve café.md", "plain.txt"})
            std::ofstream(c_ + "/" + name) << name;
        std::ofstream(e_ + "/KEEP.TXT") << "keep";
        // Both links lie in C, but away leads outside the drive's folder and inside.txt to a file
        // within it, so only the second belongs in the view.
        fs::create_directory_symlink(root_ + "/outside", c_ + "/away");
        fs::create_symlink(c_ + "/plain.txt", c_ + "/inside.txt");
        machine::MachineConfig config;
        for (auto [letter, folder, ro] : {std::tuple{'C', c_, false}, std::tuple{'E', e_, true}}) {
            machine::DriveMap& map = config.drives[letter - 'A'];
            map.mapped = true;
            map.folder = folder;
            map.readonly = ro;
        }
        machine::Install(config);
        Mount();
    }

    void TearDown() override {
        machine::Reset();
        // A test that has ended the server itself sets pid_ to -1. Without this check, kill with
        // -1 would signal every process this user may signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (!root_.empty()) {
            ::rmdir(view_.c_str());
            std::error_code ec;
            // While the view is still mounted the rmdir above fails, and remove_all would walk
            // through the mount and delete by way of the server. The tree is therefore removed
            // only once the view is gone.
            if (!fs::exists(view_)) fs::remove_all(root_, ec);
        }
    }

    // Starts the server and waits until it is up. The pipe's write end becomes descriptor 3 in the
    // child, the number passed to it as an argument, and one byte arriving there means ready.
    void Mount() {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(ready[1], 3);
            ::execl(server_.c_str(), "kovdosview", view_.c_str(), "3", "C", "rw", c_.c_str(), "E", "ro", e_.c_str(),
                    nullptr);
            ::_exit(127);
        }
        ::close(ready[1]);
        char byte = 0;
        // Blocks until the byte comes. If the server dies first, the last write end closes and
        // read returns 0, which works only because the parent has closed its own write end above.
        ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "kovdosview did not come up";
        ::close(ready[0]);
    }

    std::vector<std::string> ViewNames(const std::string& folder) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(view_ + "/" + folder)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // The directory iterator in ViewNames leaves out . and .., so they are dropped here too; both
    // lists are sorted so that they can be compared directly.
    std::vector<std::string> LayerNames(const std::string& pattern) {
        std::vector<std::string> out;
        dos::SearchRec rec;
        for (uint16_t e = dos::FindFirst(pattern, 0x37, rec); e == dos::errOk; e = dos::FindNext(rec))
            if (rec.name != "." && rec.name != "..") out.push_back(rec.name);
        std::sort(out.begin(), out.end());
        return out;
    }

    std::string server_, root_, c_, e_, view_;
    pid_t pid_ = -1;
};

TEST_F(DosView, AFolderHasTheLayersNamesAndNoLinkOutOfTheDrive) {
    const std::vector<std::string> names = ViewNames("C");
    EXPECT_EQ(names, LayerNames("C:\\*.*"));
    EXPECT_EQ(names.size(), 6u);  // the folder, four files, the link inside the drive
    EXPECT_EQ(std::count(names.begin(), names.end(), "INSIDE.TXT"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "AWAY"), 0);
    EXPECT_EQ(ViewNames(""), (std::vector<std::string>{"C", "E"}));
}

// Only the DOS names name entries: not the host's own names, not lower case,
// not a link out of the drive.
TEST_F(DosView, NamesOtherThanTheDosNamesNameNothing) {
    struct stat st{};
    for (const char* name : {"longfilename one.htm", "plain.txt", "PLAIN.TXT ", "AWAY", "away", "PLAIN.*", "NUL"}) {
        // Cleared each round, so that an ENOENT left by the previous name cannot pass for this
        // one's.
        errno = 0;
        EXPECT_NE(::stat((view_ + "/C/" + name).c_str(), &st), 0) << name;
        EXPECT_EQ(errno, ENOENT) << name;
    }
    EXPECT_EQ(::stat((view_ + "/C/PLAIN.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 9);
}

TEST_F(DosView, ReadOnlyMarksAndWriteProtectedDrivesRefuseWriting) {
    ASSERT_EQ(dos::SetFAttr("C:\\PLAIN.TXT", dos::faReadOnly), dos::errOk);
    struct stat st{};
    ASSERT_EQ(::stat((view_ + "/C/PLAIN.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    errno = 0;
    EXPECT_LT(::open((view_ + "/C/PLAIN.TXT").c_str(), O_WRONLY), 0);
    EXPECT_EQ(errno, EACCES);
    errno = 0;
    EXPECT_LT(::open((view_ + "/E/NEW.TXT").c_str(), O_WRONLY | O_CREAT, 0644), 0);
    EXPECT_EQ(errno, EROFS);
    errno = 0;
    EXPECT_NE(::unlink((view_ + "/E/KEEP.TXT").c_str()), 0);
    EXPECT_EQ(errno, EROFS);
    EXPECT_TRUE(fs::exists(e_ + "/KEEP.TXT"));
    EXPECT_EQ(std::ifstream(c_ + "/plain.txt").get(), 'p');
}

// Ended (as when the program that started it ends), it unmounts and takes
// its mount point with it; the drive stays as it was.
TEST_F(DosView, EndedItLeavesNoMountPoint) {
    ASSERT_EQ(::kill(pid_, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid_, &status, 0), pid_);
    // The process is already reaped, so TearDown must not signal this id, which the system may
    // have given to another process.
    pid_ = -1;
    EXPECT_FALSE(fs::exists(view_));
    EXPECT_TRUE(fs::exists(c_ + "/plain.txt"));
}

}  // namespace
