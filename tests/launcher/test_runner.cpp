// The command runner in this process: splitting, argument translation and
// finding programs on a temporary machine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launcher/launcher.h"
#include "launcher/run_command.h"
#include "common/launcher_block.h"
#include "platform/machine/machine.h"
#include "tests/launcher/process_util.h"

namespace {

namespace fs = std::filesystem;

struct RunnerTest : ::testing::Test {
    testutil::DiskMachine m;
    void SetUp() override {
        fs::create_directories(m.OnC("TMP"));
        fs::create_directories(m.OnC("WORK"));
        machine::Install(machine::ParseMachineText(
            "drive C " + m.c + "\ncurrent C:\\WORK\nenv PATH=C:\\UTILS\n", "test"));
    }
    void TearDown() override { machine::Reset(); }
};

TEST(SplitTail, BlanksSeparateArguments) {
    struct Case {
        std::string tail;
        std::vector<std::string> args;
    } cases[] = {
        {"", {}},
        {" ", {}},
        {" a", {"a"}},
        {" a  b\tc ", {"a", "b", "c"}},
        {" \"two words\"", {"\"two", "words\""}},  // no quoting, as DOS
        {" x;y&z", {"x;y&z"}},
    };
    for (const auto& c : cases) EXPECT_EQ(runner::SplitTail(c.tail), c.args) << "[" << c.tail << "]";
}

TEST_F(RunnerTest, DrivePathsBecomeHostPaths) {
    struct Case {
        std::string arg, expected;
    } cases[] = {
        {"C:\\TMP\\", m.OnC("TMP") + "/"},
        {"C:\\TMP", m.OnC("TMP")},
        {"c:\\tmp\\", m.OnC("TMP") + "/"},
        {"C:\\", m.c + "/"},
        {"@C:\\KOV.DAT", "@" + m.OnC("KOV.DAT")},      // a new file, through its parent
        {"!C:\\TMP\\LIST.TXT", "!" + m.OnC("TMP/LIST.TXT")},
        {"-w=C:\\TMP\\", "-w=" + m.OnC("TMP") + "/"},
        {"plain", "plain"},
        {"/C", "/C"},
        {"a&b$(c)'d!e%f^g;h", "a&b$(c)'d!e%f^g;h"},
        {"Z:\\X", "Z:\\X"},                                // no such drive: as typed
        {"C:\\NO\\SUCH\\DIR", "C:\\NO\\SUCH\\DIR"},        // no parent: as typed
        {"AB:\\X", "AB:\\X"},
        {"C:REL", "C:REL"},
    };
    for (const auto& c : cases) EXPECT_EQ(runner::TranslateArgument(c.arg), c.expected) << c.arg;
}

TEST_F(RunnerTest, FindsDosProgramsByExtensionAndBareNamesOnTheHostOnly) {
    m.CopyExecutable(KOV_ECHO_ARGS, m.OnC("WORK/TOOL.COM"));
    m.CopyExecutable(KOV_ECHO_ARGS, m.OnC("WORK/SH"));  // a DOS file named like a host program
    runner::Program p;
    std::string error;
    ASSERT_TRUE(runner::FindProgram("TOOL.COM", p, error)) << error;
    EXPECT_EQ(p.where, runner::Where::Dos);
    EXPECT_EQ(p.hostPath, m.OnC("WORK/TOOL.COM"));
    ASSERT_TRUE(runner::FindProgram("C:\\WORK\\TOOL.COM", p, error)) << error;
    EXPECT_EQ(p.dosPath, "C:\\WORK\\TOOL.COM");
    // A DOS file named like a host program, without a program extension,
    // never stands in for it.
    ASSERT_TRUE(runner::FindProgram("sh", p, error)) << error;
    EXPECT_EQ(p.where, runner::Where::Host);
    EXPECT_NE(p.hostPath, m.OnC("WORK/SH"));
    EXPECT_FALSE(runner::FindProgram("no-such-host-program", p, error));
    ASSERT_TRUE(runner::FindProgram("true", p, error)) << error;
    EXPECT_EQ(p.where, runner::Where::Host);
    EXPECT_TRUE(fs::path(p.hostPath).is_absolute());
    // A name with a directory is never looked up on the host.
    EXPECT_FALSE(runner::FindProgram("C:\\true", p, error));
    EXPECT_FALSE(runner::FindProgram("..\\..\\bin\\true", p, error));
    EXPECT_FALSE(runner::FindProgram("/bin/true", p, error));
    EXPECT_FALSE(runner::FindProgram("", p, error));
    EXPECT_EQ(error, "No command interpreter is set (COMSPEC)");
}

// A bare name is looked up along the host's PATH: a file of that name that
// may not be executed, or a directory of that name, is passed over for the
// real program further on, which is the one that runs.
TEST_F(RunnerTest, TheHostPathSkipsWhatCannotBeExecuted) {
    for (const char* dir : {"plain", "folder/kovprobe", "real"}) fs::create_directories(m.root + "/" + dir);
    std::ofstream(m.root + "/plain/kovprobe") << "#!/bin/sh\necho not this one\n";
    fs::permissions(m.root + "/plain/kovprobe", fs::perms(0644));
    m.CopyExecutable(KOV_ECHO_ARGS, m.root + "/real/kovprobe");
    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    const std::string path = m.root + "/plain:" + m.root + "/folder:" + m.root + "/real:" + saved;
    ::setenv("PATH", path.c_str(), 1);
    const std::string log = m.root + "/args.log";
    ::setenv("ECHO_ARGS_LOG", log.c_str(), 1);
    const std::string found = runner::FindOnHostPath("kovprobe");
    runner::Program p;
    std::string error;
    const bool program = runner::FindProgram("kovprobe", p, error);
    const runner::Result r = runner::RunCommand("kovprobe", " one");
    ::unsetenv("ECHO_ARGS_LOG");
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(found, m.root + "/real/kovprobe");
    ASSERT_TRUE(program) << error;
    EXPECT_EQ(p.where, runner::Where::Host);
    EXPECT_EQ(p.hostPath, m.root + "/real/kovprobe");
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exitCode, 0);
    const std::vector<std::string> expected = {"cwd=" + m.OnC("WORK"), "arg=one", "end"};
    EXPECT_EQ(testutil::Lines(testutil::DiskMachine::ReadFile(log)), expected);
}

TEST_F(RunnerTest, RunKeepsTheExitCodeAndRunsInTheCurrentDirectory) {
    std::string log = m.root + "/args.log";
    ::setenv("ECHO_ARGS_LOG", log.c_str(), 1);
    ::setenv("ECHO_ARGS_EXIT", "42", 1);
    m.CopyExecutable(KOV_ECHO_ARGS, m.OnC("UTILS/E.EXE"));
    runner::Result r = runner::RunCommand("C:\\UTILS\\E.EXE", " one two");
    ::unsetenv("ECHO_ARGS_EXIT");
    ::unsetenv("ECHO_ARGS_LOG");
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exitCode, 42);
    std::vector<std::string> expected = {"cwd=" + m.OnC("WORK"), "arg=one", "arg=two", "end"};
    EXPECT_EQ(testutil::Lines(testutil::DiskMachine::ReadFile(log)), expected);
}

TEST(LauncherBlock, ProgPathAndCmdTailReadBack) {
    std::vector<uint8_t> seg(65536, 0);
    std::vector<uint8_t> image(256, 0);
    launcher::InitSegment(seg.data(), image);
    EXPECT_EQ(launcher::ReadProgPath(seg.data()), "");
    EXPECT_EQ(launcher::ReadCmdTail(seg.data()), "");
    EXPECT_EQ(seg[lblock::kCmdTail + 1], '\r');
    const std::string path = "C:\\UTILS\\V.COM", tail = " README.TXT";
    std::copy(path.begin(), path.end(), seg.begin() + lblock::kProgPath);
    seg[lblock::kCmdTail] = static_cast<uint8_t>(tail.size());
    std::copy(tail.begin(), tail.end(), seg.begin() + lblock::kCmdTail + 1);
    seg[lblock::kCmdTail + 1 + tail.size()] = '\r';
    EXPECT_EQ(launcher::ReadProgPath(seg.data()), path);
    EXPECT_EQ(launcher::ReadCmdTail(seg.data()), tail);
    // Without its zero byte and with a length beyond 126 both stay in their fields.
    std::fill_n(seg.begin() + lblock::kProgPath, 200, 'A');
    seg[lblock::kCmdTail] = 200;
    EXPECT_EQ(launcher::ReadProgPath(seg.data()).size(), 127u);
    EXPECT_EQ(launcher::ReadCmdTail(seg.data()).size(), 126u);
}

}  // namespace
