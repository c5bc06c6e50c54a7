// Pipes in the drive through the real launcher and shell: nothing opens one
// as a file, so nothing waits on it for ever. A run that hung would end by
// the run's time limit, with no exit code.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/e2e_util.h"

namespace fs = std::filesystem;

namespace {

using e2e::ReadHost;

class SpecialFilesEndToEnd : public e2e::ShellEndToEnd {};

// True when the text stands anywhere in the message box of the file
// commands, (150,200)-(490,250).
bool MessageShows(const e2e::Screen& s, const std::string& text) {
    for (int y = 200; y < 250; ++y)
        for (int x = 150; x < 490; ++x)
            if (s.TextAt(x, y, static_cast<int>(text.size())) == text) return true;
    return false;
}

TEST_F(SpecialFilesEndToEnd, ATreeCopySkipsAPipeByNameAndCopiesTheRest) {
    m.Write("T\\A.TXT", "a\r\n");
    m.Write("T\\SUB\\B.TXT", "b\r\n");
    fs::create_directories(m.driveC + "/DST");
    ASSERT_EQ(::mkfifo((m.driveC + "/T/PIPE").c_str(), 0644), 0);
    // C:\ lists DST, T, UTILS, then COMMAND.COM.
    const e2e::ProcessResult r = RunScript(
        "wait 2\n"
        "shift on\n"
        "click 100 57\n"    // T
        "shift off\n"
        "click 40 130\n"    // Copy
        "wait 2\n"
        "click 100 46\n"    // DST, in the picker
        "wait 2\n"
        "click 40 250\n"    // Go
        "wait 2\n"
        "shot skipped.png\n"
        "key Esc\n"         // the message
        "wait 2\n"
        "key Esc\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(MessageShows(Shot("skipped.png"), "Skipped PIPE: not a file"));
    EXPECT_EQ(ReadHost(m.driveC + "/DST/T/A.TXT"), "a\r\n");
    EXPECT_EQ(ReadHost(m.driveC + "/DST/T/SUB/B.TXT"), "b\r\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(m.driveC + "/DST/T/PIPE")));
}

TEST_F(SpecialFilesEndToEnd, TheViewerSaysItCannotShowAPipe) {
    ASSERT_EQ(::mkfifo((m.driveC + "/PIPE").c_str(), 0644), 0);
    // C:\ lists UTILS, then COMMAND.COM and PIPE.
    const e2e::ProcessResult r = RunScript(
        "wait 2\n"
        "click 100 68 right\n"  // PIPE, into the viewer
        "wait 4\n"
        "shot back.png\n"
        "key Esc\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Not a file: cannot show it - PIPE"), std::string::npos) << r.output;
    EXPECT_EQ(Shot("back.png").TextAt(110, 11, 40), "Directory of C:\\");
}

TEST_F(SpecialFilesEndToEnd, ATreeCacheThatIsAPipeIsPassedOver) {
    m.Write("PROJ\\SRC\\MAIN.C", "int main;\r\n");
    const std::string cache = m.driveC + "/UTILS/KOVTREEC.DAT";
    ASSERT_EQ(::mkfifo(cache.c_str(), 0644), 0);
    const e2e::ProcessResult r = RunScript(
        "wait 2\n"
        "click 40 80\n"  // Tree
        "wait 2\n"
        "shot tree.png\n"
        "click 170 67\n"  // SRC
        "wait 2\n"
        "shot list.png\n"
        "key Esc\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Shot("tree.png").TextAt(160, 64, 3), "SRC");
    EXPECT_EQ(Shot("list.png").TextAt(110, 11, 40), "Directory of C:\\PROJ\\SRC");
    struct stat st {};
    ASSERT_EQ(::lstat(cache.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));  // the user's pipe is left as it is
}

}  // namespace
