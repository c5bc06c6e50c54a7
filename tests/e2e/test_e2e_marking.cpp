// Marks across a hand-over: kov runs the shell, the shell hands the viewer
// over and comes back with the same entries marked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/e2e/e2e_util.h"

namespace fs = std::filesystem;

namespace {

class MarkingLauncher : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(e2e::DistDir() + "/kov") || !fs::exists(e2e::DistDir() + "/KOV.PRG"))
            GTEST_SKIP() << "the distribution has no kov or KOV.PRG";
        m.InstallDistribution();
        m.WriteMachineFile();
    }
    e2e::ProcessResult RunScript(const std::string& script) {
        const std::string path = m.root + "/run.script";
        std::ofstream(path) << script;
        return e2e::Run({e2e::DistDir() + "/kov"},
                        {{"KOV_MACHINE", m.machineFile}, {"KOV_SCRIPT", path}, {"KOV_DISPLAY", "headless"}},
                        m.root, 120);
    }
    e2e::Screen Shot(const std::string& name) {
        e2e::Screen s;
        EXPECT_TRUE(s.Load(m.root + "/" + name)) << name;
        return s;
    }
    e2e::Machine m;
};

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
