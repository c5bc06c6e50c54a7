// Marks across a hand-over: kov runs the shell, the shell hands the viewer
// over and comes back with the same entries marked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/e2e_util.h"

namespace fs = std::filesystem;

namespace {

class MarkingLauncher : public e2e::ShellEndToEnd {};

TEST_F(MarkingLauncher, ThreeDragMarkedFilesStayMarkedAfterTheViewer) {
    for (const char* f : {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"})
        m.Write(std::string("WORK\\") + f, std::string("text of ") + f + "\r\n");
    // C:\ lists UTILS and WORK; WORK lists "..", A.TXT .. E.TXT.
    auto r = RunScript(
        "wait 2\n"
        "click 100 57\n"      // WORK
        "wait 2\n"
        "move 100 57\n"       // A.TXT
        "down middle\n"
        "move 100 68\n"       // B.TXT
        "move 100 79\n"       // C.TXT
        "up\n"
        "wait 1\n"
        "shot marked.png\n"
        "click 100 101 right\n"  // E.TXT in the viewer
        "wait 3\n"
        "key q\n"               // which waits at the end of the file
        "wait 3\n"
        "move 300 300\n"
        "shot back.png\n"
        "key Esc\n");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("text of E.TXT"), std::string::npos) << r.output;
    for (const char* name : {"marked.png", "back.png"}) {
        auto s = Shot(name);
        EXPECT_EQ(s.TextAt(110, 11, 40), "Directory of C:\\WORK") << name;
        EXPECT_EQ(s.TextAt(67, 42, 1), "") << name;  // ".."
        EXPECT_EQ(s.TextAt(67, 53, 1), ">") << name;
        EXPECT_EQ(s.TextAt(67, 64, 1), ">") << name;
        EXPECT_EQ(s.TextAt(67, 75, 1), ">") << name;
        EXPECT_EQ(s.TextAt(67, 86, 1), "") << name;
        EXPECT_EQ(s.TextAt(67, 97, 1), "") << name;
        EXPECT_EQ(s.TextAt(555 - 8, 170, 1), "3") << name;
        EXPECT_EQ(s.TextAt(555 - 40, 180, 5), "6,144") << name;
    }
}

}  // namespace
