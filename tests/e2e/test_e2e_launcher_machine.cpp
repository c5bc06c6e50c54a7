// kov with the real distribution on machines that are wrong in some way:
// each ends at once with one message that names what is at fault.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/e2e_util.h"

namespace fs = std::filesystem;

namespace {

class LauncherMachine : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(e2e::DistDir() + "/kov") || !fs::exists(e2e::DistDir() + "/KOV.PRG"))
            GTEST_SKIP() << "the distribution has no kov or KOV.PRG";
        m.InstallDistribution();
        std::ofstream(script) << "wait 2\nkey Esc\n";
    }

    e2e::ProcessResult Kov(const std::string& machineFile) {
        return e2e::Run({e2e::DistDir() + "/kov"},
                        {{"KOV_MACHINE", machineFile}, {"KOV_SCRIPT", script}, {"KOV_DISPLAY", "headless"}},
                        m.root, 60);
    }

    e2e::Machine m;
    std::string script = m.root + "/run.script";
};

TEST_F(LauncherMachine, ProblemsOfTheMachineAreNamedByFileLineAndCause) {
    struct Case {
        std::string extra, message;
    } cases[] = {
        {"drive D " + m.root + "/gone", ":7: drive D: the folder " + m.root + "/gone does not exist"},
        {"current Q:\\FOO", ":7: current: drive Q: is not mapped"},
        {"lastdrive B", ":7: lastdrive B: drive C: is mapped beyond it"},
        {"launcher K:\\KOV.COM", ":7: launcher K:\\KOV.COM: drive K: is not mapped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        m.extraLines = {c.extra};
        m.WriteMachineFile();
        auto r = Kov(m.machineFile);
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_NE(r.output.find(m.machineFile + c.message), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("DOS error"), std::string::npos) << r.output;
    }
    // The folder of C: itself gone: named, instead of a launcher image that cannot be read.
    m.extraLines.clear();
    m.WriteMachineFile();
    fs::rename(m.driveC, m.root + "/moved");
    auto r = Kov(m.machineFile);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find(m.machineFile + ":1: drive C: the folder " + m.driveC + " does not exist"),
              std::string::npos) << r.output;
}

TEST_F(LauncherMachine, AMissingNamedMachineFileIsAnErrorAndMakesNothing) {
    const std::string named = m.root + "/nowhere/machine";
    auto r = Kov(named);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find(named + ": the machine file named by KOV_MACHINE does not exist"),
              std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(m.root + "/nowhere"));
}

TEST_F(LauncherMachine, AMachineFileNamedMachineIsNotTheDefaultOne) {
    // No C: at all, the launcher on K:; the file is called "machine" like the
    // default one, but nothing may be installed into it.
    const std::string pc = m.root + "/pc";
    fs::create_directories(pc + "/k/UTILS");
    for (const char* name : {"KOV.COM", "KOV.PRG"})
        fs::copy_file(e2e::DistDir() + "/" + name, pc + "/k/UTILS/" + name);
    std::ofstream(pc + "/machine") << "drive K " << pc << "/k\ncurrent K:\\\nlauncher K:\\UTILS\\KOV.COM\n";
    auto r = Kov(pc + "/machine");
    EXPECT_EQ(r.output.find("Installing"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("cannot create"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(pc + "/k/UTILS/V.COM"));
    EXPECT_FALSE(fs::exists(pc + "/C"));
}

TEST_F(LauncherMachine, TheViewerAsTheShellIsStartedOnce) {
    m.WriteMachineFile();
    // KOV.COM's shell path names V.COM: it exits without handing anything over.
    std::string image;
    {
        std::ifstream in(m.driveC + "/UTILS/KOV.COM", std::ios::binary);
        image.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GE(image.size(), 256u);
    const std::string viewer = "C:\\UTILS\\V.COM";
    std::fill(image.begin() + 207, image.begin() + 207 + 49, '\0');
    std::copy(viewer.begin(), viewer.end(), image.begin() + 207);
    std::ofstream(m.driveC + "/UTILS/KOV.COM", std::ios::binary | std::ios::trunc) << image;
    auto r = Kov(m.machineFile);
    EXPECT_NE(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("without handing a command over"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("COMSPEC"), std::string::npos) << r.output;
    EXPECT_LT(r.output.size(), 2000u) << r.output;
}

TEST_F(LauncherMachine, CorruptStoredPathsReachTheTerminalEscaped) {
    m.WriteMachineFile();
    std::string image;
    {
        std::ifstream in(m.driveC + "/UTILS/KOV.COM", std::ios::binary);
        image.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GE(image.size(), 256u);
    const std::string evil = "C:\\\x1B]0;owned\x07\x1B[2J.PRG";
    std::fill(image.begin() + 207, image.begin() + 207 + 49, '\0');
    std::copy(evil.begin(), evil.end(), image.begin() + 207);
    std::ofstream(m.driveC + "/UTILS/KOV.COM", std::ios::binary | std::ios::trunc) << image;
    auto r = Kov(m.machineFile);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("C:\\\\x1B]0;owned\\x07\\x1B[2J.PRG"), std::string::npos) << r.output;
    for (unsigned char c : r.output) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int(c);
}

}  // namespace

namespace {

// Headless with no script nothing could ever answer the shell: it says so
// and ends (the run is killed after 30 s otherwise, which fails the test).
TEST(HeadlessWithoutScript, TheShellSaysSoAndEnds) {
    if (!fs::exists(e2e::DistDir() + "/kov") || !fs::exists(e2e::DistDir() + "/KOV.PRG"))
        GTEST_SKIP() << "the distribution has no kov or KOV.PRG";
    e2e::Machine m;
    m.InstallDistribution();
    m.WriteMachineFile();
    const std::vector<std::string> programs = {e2e::DistDir() + "/kov", m.driveC + "/UTILS/KOV.PRG"};
    for (const auto& program : programs) {
        for (const char* script : {static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
            SCOPED_TRACE(program + (script ? " KOV_SCRIPT=" : " no KOV_SCRIPT"));
            if (!script && std::getenv("KOV_SCRIPT")) continue;  // cannot be taken away here
            std::map<std::string, std::string> env = {{"KOV_MACHINE", m.machineFile}, {"KOV_DISPLAY", "headless"}};
            if (script) env["KOV_SCRIPT"] = script;
            auto r = e2e::Run({program}, env, m.driveC, 30);
            EXPECT_EQ(r.exitCode, 3) << r.output;
            EXPECT_NE(r.output.find("The headless display takes no input and KOV_SCRIPT names no script"),
                      std::string::npos) << r.output;
        }
    }
}

}  // namespace
