// The arguments a host program gets: relative DOS names and list files
// translated into what the host file system holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/run_command.h"
#include "platform/machine/machine.h"
#include "tests/launcher/process_util.h"

namespace {

namespace fs = std::filesystem;

struct HostArguments : ::testing::Test {
    testutil::DiskMachine m;
    std::string work;
    void SetUp() override {
        work = m.OnC("WORK");
        fs::create_directories(work + "/sub");
        fs::create_directories(m.OnC("TMP"));
        m.WriteFile(work + "/data.zip", "z");          // a lower-case host name
        m.WriteFile(work + "/ONE.TXT", "1");
        m.WriteFile(work + "/sub/two.txt", "2");
        m.WriteFile(work + "/a long name.txt", "3");  // shown as an alias
        machine::Install(machine::ParseMachineText("drive C " + m.c + "\ncurrent C:\\WORK\n", "test"));
    }
    void TearDown() override { machine::Reset(); }
};

TEST_F(HostArguments, RelativeNamesOfExistingEntriesBecomeHostNames) {
    struct Case {
        std::string arg, expected;
    } cases[] = {
        {"DATA.ZIP", "data.zip"},
        {"data.zip", "data.zip"},
        {"ONE.TXT", "ONE.TXT"},
        {"SUB", "sub"},
        {"SUB\\", "sub/"},
        {"SUB\\TWO.TXT", "sub/two.txt"},
        {"ALONGN~1.TXT", "a long name.txt"},
        {"NEW.ZIP", "NEW.ZIP"},            // not there: as typed
        {"..\\TMP", "..\\TMP"},            // outside the current directory: as typed
        {"-o", "-o"},
        {"x", "x"},
        {"x//", "x//"},
        {"*.TXT", "*.TXT"},
        {"a;b$(c)", "a;b$(c)"},
    };
    for (const auto& c : cases) EXPECT_EQ(runner::TranslateRelative(c.arg, work), c.expected) << c.arg;
}

TEST_F(HostArguments, HostArgumentTakesEachKind) {
    runner::TempFiles temps;
    EXPECT_EQ(runner::HostArgument("C:\\TMP\\", work, temps), m.OnC("TMP") + "/");
    EXPECT_EQ(runner::HostArgument("-xw=C:\\TMP\\", work, temps), "-xw=" + m.OnC("TMP") + "/");
    EXPECT_EQ(runner::HostArgument("DATA.ZIP", work, temps), "data.zip");
    // A list file that does not exist is a drive path like any other.
    EXPECT_EQ(runner::HostArgument("@C:\\KOV.DAT", work, temps), "@" + m.OnC("KOV.DAT"));
    EXPECT_TRUE(temps.paths.empty());
}

TEST_F(HostArguments, ListFilesAreTranslatedCopiesRemovedAfterTheRun) {
    fs::create_directories(work + "/sub/deeper");
    m.WriteFile(m.OnC("KOV.DAT"), "DATA.ZIP\r\nSUB\r\nONE.TXT\r\nALONGN~1.TXT\r\n\r\nNEW.TXT  \r\nC:\\TMP\r\n");
    for (char prefix : {'@', '!'}) {
        std::string copy;
        {
            runner::TempFiles temps;
            std::string arg = runner::TranslateListFile(std::string(1, prefix) + "C:\\KOV.DAT", work, temps);
            ASSERT_EQ(arg.size() > 1 ? arg[0] : 0, prefix);
            copy = arg.substr(1);
            // A directory stands for its tree: it and each directory below
            // it end in '/', the form packers take for the files in it.
            EXPECT_EQ(testutil::DiskMachine::ReadFile(copy),
                      "data.zip\nsub/\nsub/deeper/\nONE.TXT\na long name.txt\nNEW.TXT\n" + m.OnC("TMP") + "/\n");
            // The file of the DOS side is left as the shell wrote it.
            EXPECT_EQ(testutil::DiskMachine::ReadFile(m.OnC("KOV.DAT")).substr(0, 10), "DATA.ZIP\r\n");
        }
        EXPECT_FALSE(fs::exists(copy)) << copy;
    }
}

TEST_F(HostArguments, OtherArgumentsAreNoListFiles) {
    runner::TempFiles temps;
    m.WriteFile(m.OnC("KOV.DAT"), "X\r\n");
    for (const char* arg : {"C:\\KOV.DAT", "#C:\\KOV.DAT", "@C:\\NONE.DAT", "@C:\\TMP", "@KOV.DAT", "@"})
        EXPECT_EQ(runner::TranslateListFile(arg, work, temps), "") << arg;
    EXPECT_TRUE(temps.paths.empty());
}

// Through a real run: the program sees the translated names and the list
// file's copy, which is gone once it has ended.
TEST_F(HostArguments, RunProgramHandsTheTranslationsToAHostProgram) {
    const std::string log = m.root + "/args.log";
    m.CopyExecutable(KOV_ECHO_ARGS, m.root + "/bin/kov_echo_args_host");
    m.WriteFile(m.OnC("KOV.DAT"), "DATA.ZIP\r\n");
    ::setenv("ECHO_ARGS_LOG", log.c_str(), 1);
    runner::Program program{runner::Where::Host, m.root + "/bin/kov_echo_args_host", "", "echo"};
    runner::Result r = runner::RunProgram(program, {"a", "DATA.ZIP", "!C:\\KOV.DAT"});
    ::unsetenv("ECHO_ARGS_LOG");
    ASSERT_TRUE(r.started) << r.error;
    std::vector<std::string> lines = testutil::Lines(testutil::DiskMachine::ReadFile(log));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "arg=a");
    EXPECT_EQ(lines[2], "arg=data.zip");
    ASSERT_EQ(lines[3].substr(0, 5), "arg=!");
    EXPECT_NE(lines[3].find("kov-list-"), std::string::npos);
    EXPECT_FALSE(fs::exists(lines[3].substr(5)));
}

}  // namespace
