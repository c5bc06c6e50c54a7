// Copy through the real launcher and shell: entries marked with Shift-clicks,
// the destination walked to in the picker, the work list with its progress
// letters, and the files in place byte for byte afterwards.
#include <gtest/gtest.h>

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
