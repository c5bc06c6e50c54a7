// kov with the real distribution on machines that are wrong in some way:
// each ends at once with one message that names what is at fault.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/e2e_util.h"

namespace fs = std::filesystem;

namespace {

using e2e::ReadHost;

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
            std::map<std::string, std::string> env = {{"KOV_MACHINE", m.machineFile},
                                                       {"KOV_DISPLAY", "headless"}};
            if (script) env["KOV_SCRIPT"] = script;
            auto r = e2e::Run({program}, env, m.driveC, 30);
            EXPECT_EQ(r.exitCode, 3) << r.output;
            EXPECT_NE(r.output.find("The headless display takes no input and KOV_SCRIPT names no script"),
                      std::string::npos) << r.output;
        }
    }
}

}  // namespace

namespace {

void WriteAll(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

// After a rebuild the default machine runs the new programs with the user's
// settings: kov is run from a copy of the distribution whose files are then
// replaced by newer ones.
TEST(DefaultMachineUpdate, ARebuiltDistributionReachesTheDefaultMachine) {
    if (!fs::exists(e2e::DistDir() + "/kov") || !fs::exists(e2e::DistDir() + "/KOV.PRG"))
        GTEST_SKIP() << "the distribution has no kov or KOV.PRG";
    e2e::Machine scratch;  // only its folder
    const std::string dist = scratch.root + "/dist", xdg = scratch.root + "/xdg";
    const std::string utils = xdg + "/kov/C/UTILS";
    fs::create_directories(dist);
    for (const auto& e : fs::directory_iterator(e2e::DistDir()))
        if (e.is_regular_file()) fs::copy_file(e.path(), dist + "/" + e.path().filename().string());
    const std::string script = scratch.root + "/quit.script";
    std::ofstream(script) << "wait 1\nkey Esc\n";
    const std::map<std::string, std::string> env = {
        {"XDG_DATA_HOME", xdg}, {"KOV_SCRIPT", script}, {"KOV_DISPLAY", "headless"}, {"KOV_MACHINE", ""}};
    auto first = e2e::Run({dist + "/kov"}, env, scratch.root, 60);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    ASSERT_NE(first.output.find("Installing"), std::string::npos) << first.output;

    // The user's settings: option bytes, the patched block, the data files.
    std::string com = ReadHost(utils + "/KOV.COM");
    com[3] = 0x2B;
    WriteAll(utils + "/KOV.COM", com);
    std::string prg = ReadHost(utils + "/KOV.PRG");
    const size_t marker = prg.find("~~", 95000);
    ASSERT_NE(marker, std::string::npos);
    const size_t arjofs = marker + 2;
    prg[arjofs + 107] = 3;                  // SPEED
    prg.replace(arjofs + 57, 3, "ZZZ");     // the last archiver slot
    WriteAll(utils + "/KOV.PRG", prg);
    WriteAll(utils + "/KOV_UTIL.DAT", "MY TOOLS\r\n");

    // The rebuild: every file of the distribution newer, the viewer changed.
    WriteAll(dist + "/V.COM", ReadHost(dist + "/V.COM") + "rebuilt");
    std::string newPrg = ReadHost(dist + "/KOV.PRG");
    newPrg[1000] = static_cast<char>(newPrg[1000] ^ 0x01);  // stands for new code
    WriteAll(dist + "/KOV.PRG", newPrg);
    const auto later = fs::file_time_type::clock::now() + std::chrono::seconds(30);
    for (const auto& e : fs::directory_iterator(dist)) fs::last_write_time(e.path(), later);

    auto second = e2e::Run({dist + "/kov"}, env, scratch.root, 60);
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_NE(second.output.find("Updating the programs in C:\\UTILS"), std::string::npos) << second.output;
    EXPECT_EQ(ReadHost(utils + "/V.COM"), ReadHost(dist + "/V.COM"));
    EXPECT_EQ(ReadHost(utils + "/KOV.COM")[3], 0x2B);
    EXPECT_EQ(ReadHost(utils + "/KOV_UTIL.DAT"), "MY TOOLS\r\n");
    const std::string updated = ReadHost(utils + "/KOV.PRG");
    ASSERT_EQ(updated.size(), newPrg.size());
    EXPECT_EQ(updated[1000], newPrg[1000]);
    EXPECT_EQ(updated.substr(marker - 1, 111), prg.substr(marker - 1, 111));
    EXPECT_EQ(updated.substr(0, marker - 1), newPrg.substr(0, marker - 1));
    EXPECT_EQ(updated.substr(marker + 110), newPrg.substr(marker + 110));

    // Up to date: the next start copies nothing.
    auto third = e2e::Run({dist + "/kov"}, env, scratch.root, 60);
    EXPECT_EQ(third.exitCode, 0) << third.output;
    EXPECT_EQ(third.output.find("Updating"), std::string::npos) << third.output;
}

}  // namespace
