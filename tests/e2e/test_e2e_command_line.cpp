// kov's command line as a user meets it: --help and --version, a wrong
// option, and folders that become drives for one run, seen by the shell and
// by the programs it hands over.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/e2e_util.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// kov with a data folder of its own and no machine named, so that a run
// that must not start would create the default machine there.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(e2e::DistDir() + "/kov")) GTEST_SKIP() << "the distribution has no kov";
    }
    e2e::ProcessResult Kov(std::vector<std::string> args) {
        args.insert(args.begin(), e2e::DistDir() + "/kov");
        return e2e::Run(args, {{"XDG_DATA_HOME", xdg}, {"KOV_MACHINE", ""}, {"KOV_DISPLAY", "headless"}},
                        scratch.root, 30);
    }
    e2e::Machine scratch;  // only its folder
    std::string xdg = scratch.root + "/xdg";
};

TEST_F(CommandLine, HelpNamesTheEnvironmentTheDefaultMachineAndItsFormat) {
    for (const char* option : {"--help", "--he", "--h"}) {
        SCOPED_TRACE(option);
        auto r = Kov({option});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output.rfind("Usage: kov [OPTION]... [FOLDER]...\n", 0), 0u) << r.output;
        for (const char* text : {"KOV_MACHINE", "KOV_DISPLAY", "KOV_SCRIPT", "KOV_SCALE", "--version",
                                 "drive C /home/me/dos", "removable readonly", "lastdrive E",
                                 "current C:\\UTILS", "launcher C:\\UTILS\\KOV.COM", "env PATH=",
                                 "~/.local/share/kov/machine", "F11 or Alt+Enter"})
            EXPECT_NE(r.output.find(text), std::string::npos) << text;
        // The default machine's place on this machine.
        EXPECT_NE(r.output.find("(here " + xdg + "/kov/machine)"), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(xdg));
    }
}

TEST_F(CommandLine, VersionAnswersWithTheNameAndNumber) {
    auto r = Kov({"--version"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "kov (KOV) 2.10\n");
    // The first of --help and --version decides.
    EXPECT_EQ(Kov({"--version", "--help"}).output, "kov (KOV) 2.10\n");
    EXPECT_FALSE(fs::exists(xdg));
}

TEST_F(CommandLine, AWrongOptionIsNamedAndEndsWithCodeTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--bogus"}, "kov: unrecognized option '--bogus'\n"},
        {{"-x"}, "kov: invalid option -- 'x'\n"},
        {{"-h"}, "kov: invalid option -- 'h'\n"},
        {{"--help=yes"}, "kov: option '--help' doesn't allow an argument\n"},
        {{"folder", "--nope"}, "kov: unrecognized option '--nope'\n"},
        {{"---"}, "kov: unrecognized option '---'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        auto r = Kov(c.args);
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_EQ(r.output, c.message + "Try 'kov --help' for more information.\n");
        EXPECT_FALSE(fs::exists(xdg));
    }
    // After "--" an option's name is a folder.
    auto r = Kov({"--", "--help"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("kov: the folder --help does not exist"), std::string::npos) << r.output;
    // Checked before any machine is made.
    EXPECT_FALSE(fs::exists(xdg));
}

// Folders named on the command line, on a machine with C: and LASTDRIVE E.
class FolderDrives : public e2e::ShellEndToEnd {
protected:
    e2e::ProcessResult RunWith(const std::vector<std::string>& folders, const std::string& script) {
        const std::string path = m.root + "/run.script";
        std::ofstream(path) << script;
        std::vector<std::string> argv = {e2e::DistDir() + "/kov"};
        argv.insert(argv.end(), folders.begin(), folders.end());
        return e2e::Run(argv, {{"KOV_MACHINE", m.machineFile}, {"KOV_SCRIPT", path}, {"KOV_DISPLAY", "headless"}},
                        m.root, 120);
    }
};

TEST_F(FolderDrives, EachFolderIsADriveTheShellStartsInTheFirstAndItsProgramsSeeThemAll) {
    fs::create_directories(m.root + "/one/SUBDIR");
    std::ofstream(m.root + "/one/GO.BAT") << "@echo off\r\ndir f:\\\r\nmd e:\\made\r\n";
    fs::create_directories(m.root + "/two");
    fs::create_directories(m.root + "/three");
    std::ofstream(m.root + "/three/THIRD.TXT") << "3";
    const std::string machineBefore = ReadAll(m.machineFile);
    // "one" relative to kov's working folder; F: lies beyond LASTDRIVE E.
    auto r = RunWith({"one", m.root + "/two/", m.root + "/three"},
                     "wait 2\n"
                     "shot start.png\n"
                     "click 40 330\n"      // Exec: GO.BAT lists F: and makes a directory on E:
                     "wait 1\n"
                     "type go\n"
                     "key Enter\n"
                     "wait 3\n"
                     "move 300 300\n"
                     "shot back.png\n"
                     "key Esc\n");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    auto start = Shot("start.png");
    EXPECT_EQ(start.TextAt(110, 11, 40), "Directory of D:\\");
    EXPECT_EQ(start.TextAt(80, 42, 8), "SUBDIR");
    EXPECT_EQ(start.TextAt(80, 53, 8), "GO");
    EXPECT_NE(r.output.find("THIRD"), std::string::npos) << r.output;
    EXPECT_TRUE(fs::is_directory(m.root + "/two/MADE")) << r.output;
    // The shell started again after each program, still on D:.
    EXPECT_EQ(Shot("back.png").TextAt(110, 11, 40), "Directory of D:\\");
    EXPECT_EQ(ReadAll(m.machineFile), machineBefore);
}

TEST_F(FolderDrives, AFolderThatIsNotThereIsNamedAndNothingStarts) {
    std::ofstream(m.root + "/plain") << "x";
    fs::create_directories(m.root + "/here");
    struct Case {
        std::string folder, message;
    } cases[] = {
        {m.root + "/gone", "kov: the folder " + m.root + "/gone does not exist\n"},
        {"plain", "kov: plain is not a folder\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        auto r = RunWith({m.root + "/here", c.folder}, "shot never.png\nkey Esc\n");
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_EQ(r.output, c.message);
        EXPECT_FALSE(fs::exists(m.root + "/never.png"));
    }
}

}  // namespace
