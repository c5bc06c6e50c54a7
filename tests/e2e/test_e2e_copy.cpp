// Copy through the real launcher and shell: entries marked with Shift-clicks,
// the destination walked to in the picker, the work list with its progress
// letters, and the files in place byte for byte afterwards.
#include <gtest/gtest.h>
#include <fcntl.h>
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

using CopyEndToEnd = e2e::ShellEndToEnd;

TEST_F(CopyEndToEnd, MarkedFilesAndATreeArriveInThePickedDirectory) {
    std::string big(200000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
    m.Write("A.TXT", big);
    m.Write("B.TXT", "new b\r\n");
    m.Write("DIRX\\ONE.TXT", "one\r\n");
    m.Write("DIRX\\SUB\\TWO.TXT", "two\r\n");
    m.Write("DST\\B.TXT", "old b\r\n");
    // C:\ lists DIRX, DST, UTILS, then A.TXT, B.TXT, COMMAND.COM.
    const std::string script =
        "wait 2\n"
        "shift on\n"
        "click 100 46\n"    // DIRX
        "click 100 79\n"    // A.TXT
        "click 100 90\n"    // B.TXT
        "shift off\n"
        "wait 2\n"
        "shot marked.png\n"
        "click 40 130\n"    // Copy
        "wait 2\n"
        "click 100 57\n"    // DST, in the picker's list of directories
        "wait 2\n"
        "shot picker.png\n"
        "click 40 250\n"    // Go
        "wait 1\n"
        "shot ask.png\n"    // B.TXT exists there: the overwrite question
        "click 244 200\n"   // Yes
        "wait 2\n"
        "shot after.png\n"
        "key Esc\n";
    const e2e::ProcessResult r = RunScript(script);
    ASSERT_EQ(r.exitCode, 0) << r.output;

    const e2e::Screen picker = Shot("picker.png"), ask = Shot("ask.png"), after = Shot("after.png");
    EXPECT_EQ(picker.TextAt(110, 11, 40), "Directory of C:\\DST");
    EXPECT_EQ(ask.TextAt(166, 18, 40), "Copying files to C:\\DST");
    // The work list: DIRX and A.TXT done, B.TXT being copied.
    EXPECT_EQ(ask.TextAt(80, 42, 8), "DIRX");
    EXPECT_EQ(ask.TextAt(80, 53, 8), "A");
    EXPECT_EQ(ask.TextAt(67, 64, 1), "C");
    EXPECT_EQ(ask.TextAt(215, 148, 20), "File B.TXT exists,");
    // Back in C:\ with the marks gone.
    EXPECT_EQ(after.TextAt(110, 11, 40), "Directory of C:\\");

    EXPECT_EQ(ReadHost(m.driveC + "/DST/A.TXT"), big);
    EXPECT_EQ(ReadHost(m.driveC + "/DST/B.TXT"), "new b\r\n");
    EXPECT_EQ(ReadHost(m.driveC + "/DST/DIRX/ONE.TXT"), "one\r\n");
    EXPECT_EQ(ReadHost(m.driveC + "/DST/DIRX/SUB/TWO.TXT"), "two\r\n");
    EXPECT_EQ(ReadHost(m.driveC + "/A.TXT"), big);
}

}  // namespace

namespace {

// The times of a host file or folder as the kernel keeps them.
struct HostTimes {
    timespec atime{}, mtime{};
};

HostTimes TimesOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return {st.st_atim, st.st_mtim};
}

void SetTimes(const std::string& path, int64_t atime, int64_t mtime, long nsec) {
    const timespec times[2] = {{static_cast<time_t>(atime), 0}, {static_cast<time_t>(mtime), nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A copy between host folders keeps the source's times as they are (as
// cp -a does), of files and folders alike: odd seconds and nanoseconds, both
// of the two 02:30 of the night the clocks go back, times before 1980 and
// after 2107, which the DOS date cannot hold.
TEST_F(CopyEndToEnd, BetweenHostFoldersTheTimesStayExactlyTheSources) {
    m.Write("A.TXT", "a");
    m.Write("B.TXT", "b");
    m.Write("C.TXT", "c");
    m.Write("D.TXT", "d");
    m.Write("DIRX\\SUB\\ONE.TXT", "one");
    m.Write("DST\\KEEP.TXT", "keep");
    const struct {
        const char* name;
        int64_t mtime;
        long nsec;
    } cases[] = {
        {"A.TXT", 981173107, 123456789},  // 2001-02-03 04:05:07.123456789 UTC
        {"B.TXT", 1698539401, 0},         // 2023-10-29 02:30:01 summer time in Berlin
        {"C.TXT", 1698543001, 0},         // the same 02:30:01 an hour later, winter time
        {"D.TXT", 170000000, 500000000},  // 1975
        {"DIRX/SUB/ONE.TXT", 4102444799, 999999999},  // 2099-12-31 23:59:59 UTC
        {"DIRX/SUB", 5680281600, 1},      // 2150
        {"DIRX", 946684799, 250000000},   // 1999-12-31 23:59:59.25 UTC
    };
    for (const auto& c : cases) SetTimes(m.driveC + "/" + c.name, 1000000000, c.mtime, c.nsec);
    // C:\ lists DIRX, DST, UTILS, then A.TXT, B.TXT, C.TXT, COMMAND.COM, D.TXT.
    const std::string path = m.root + "/run.script";
    std::ofstream(path) << "wait 2\n"
                           "shift on\n"
                           "click 100 46\n"    // DIRX
                           "click 100 79\n"    // A.TXT
                           "click 100 90\n"    // B.TXT
                           "click 100 101\n"   // C.TXT
                           "click 100 123\n"   // D.TXT
                           "shift off\n"
                           "wait 2\n"
                           "click 40 130\n"    // Copy
                           "wait 2\n"
                           "click 100 57\n"    // DST, in the picker's list of directories
                           "wait 2\n"
                           "click 40 250\n"    // Go
                           "wait 2\n"
                           "key Esc\n";
    const e2e::ProcessResult r =
        e2e::Run({e2e::DistDir() + "/kov"},
                 {{"KOV_MACHINE", m.machineFile}, {"KOV_SCRIPT", path}, {"KOV_DISPLAY", "headless"}, {"TZ", "Europe/Berlin"}},
                 m.root, 120);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HostTimes copy = TimesOf(m.driveC + "/DST/" + c.name);
        EXPECT_EQ(copy.mtime.tv_sec, c.mtime);
        EXPECT_EQ(copy.mtime.tv_nsec, c.nsec);
        EXPECT_EQ(copy.atime.tv_sec, 1000000000);
    }
    EXPECT_EQ(ReadHost(m.driveC + "/DST/DIRX/SUB/ONE.TXT"), "one");
}

}  // namespace
