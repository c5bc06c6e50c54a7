// COMMAND.COM and V.COM as processes.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>

#include "platform/machine/machine.h"
#include "tests/launcher/process_util.h"

namespace {

namespace fs = std::filesystem;
using testutil::DiskMachine;
using testutil::Lines;

// Runs the command interpreter and the viewer as real child processes against a throwaway disk and
// checks exit codes and exact output. Each test builds a DiskMachine, places files on its drive C,
// and passes the program and its arguments to RunTool. The path of the machine file is set after
// the caller's variables, so a caller's own KOV_MACHINE would be overwritten. Files that a run
// leaves behind are read back from the host directory.
testutil::ProcResult RunTool(const DiskMachine& m, std::vector<std::string> argv, const std::string& input = "",
                         std::map<std::string, std::optional<std::string>> env = {}) {
    testutil::RunOptions options;
    options.env = std::move(env);
    options.env["KOV_MACHINE"] = m.machineFile;
    options.input = input;
    return testutil::Run(argv, options);
}

TEST(CommandProcess, SlashCJoinsItsArgumentsAndKeepsTheExitCode) {
    DiskMachine m;
    m.CopyExecutable(KOV_ECHO_ARGS, m.OnC("UTILS/RC.COM"));
    auto echo = RunTool(m, {KOV_COMMAND_COM, "/C", "ECHO", "one", "two"});
    EXPECT_EQ(echo.exitCode, 0);
    EXPECT_EQ(echo.output, "one two\n");
    // RC is typed without directory or extension, though the program lies in UTILS, so this also
    // covers the lookup. The variable tells the copied program to exit with 9, which must pass
    // through unchanged.
    EXPECT_EQ(RunTool(m, {KOV_COMMAND_COM, "/c", "RC"}, "", {{"ECHO_ARGS_EXIT", "9"}}).exitCode, 9);
    auto bad = RunTool(m, {KOV_COMMAND_COM, "/C", "NOSUCH"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.output, "Bad command or file name\n");
}

TEST(CommandProcess, ReadsLinesUntilExit) {
    DiskMachine m;
    auto r = RunTool(m, {KOV_COMMAND_COM}, "ECHO a\nEXIT\nECHO b\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "a\n");
    EXPECT_EQ(RunTool(m, {KOV_COMMAND_COM}, "ECHO c\n").output, "c\n");  // end of input ends it too
}

TEST(CommandProcess, CdChangesTheSharedStateOfTheLauncher) {
    DiskMachine m;
    fs::create_directories(m.OnC("WORK"));
    machine::MachineConfig config = machine::ParseMachineFile(m.machineFile);
    machine::SharedState* state = nullptr;
    int fd = machine::CreateSharedState(config, &state);
    ASSERT_GE(fd, 0);
    // The child finds the mapped state through the descriptor number in its environment, so the
    // descriptor has to stay open across the run.
    auto r = RunTool(m, {KOV_COMMAND_COM, "/C", "CD", "WORK"}, "", {{"KOV_STATE_FD", std::to_string(fd)}});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // Index 2 is drive C, counting from A as 0. The directory is held without drive or leading
    // backslash.
    EXPECT_STREQ(state->curDir[2], "WORK");
    ::munmap(state, sizeof *state);
    ::close(fd);
}

// CON is the interpreter's own input and output.
TEST(CommandProcess, ConIsTheConsole) {
    DiskMachine m;
    m.WriteFile(m.OnC("A.TXT"), "alpha\r\n");
    auto out = RunTool(m, {KOV_COMMAND_COM, "/C", "COPY", "A.TXT", "CON"});
    EXPECT_EQ(out.exitCode, 0);
    EXPECT_EQ(out.output, "alpha\r\n        1 file(s) copied\n");
    // The 0x1A byte ends the typed input, so what follows it must not reach the file.
    auto in = RunTool(m, {KOV_COMMAND_COM, "/C", "COPY", "CON", "TYPED.TXT"}, "typed\nline\n\x1A" "ignored\n");
    EXPECT_EQ(in.exitCode, 0) << in.output;
    EXPECT_EQ(DiskMachine::ReadFile(m.OnC("TYPED.TXT")), "typed\nline\n");
    EXPECT_FALSE(fs::exists(m.OnC("CON")));
}

TEST(ViewerProcess, TextIsPrintedAsUtf8WithoutATerminal) {
    DiskMachine m;
    fs::create_directories(m.OnC("DOCS"));
    // Byte 0x82 is é in code page 437. The last literal is split because the a of "after" is a hex
    // digit and would be taken into the escape.
    m.WriteFile(m.OnC("DOCS/NOTE.TXT"), "caf\x82\r\n\ta\tb\r\nlast\x1A" "after");
    m.WriteMachine("current C:\\DOCS\n");
    auto r = RunTool(m, {KOV_VIEWER_COM, "NOTE.TXT"});
    EXPECT_EQ(r.exitCode, 0);
    // The first tab fills columns 0 to 7, and the second runs from 9 to 16. The unfinished last
    // line still gets a line feed.
    EXPECT_EQ(r.output, "caf\xC3\xA9\n        a       b\nlast\n");
    auto missing = RunTool(m, {KOV_VIEWER_COM, "NONE.TXT"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.output, "File not found - NONE.TXT\n");
}

TEST(ViewerProcess, BinaryIsAHexDump) {
    DiskMachine m;
    // The length 4 is given because the data holds a NUL. The 18 bytes make one full row and one
    // of two bytes, padded so that the text columns line up.
    std::string data = std::string("AB\0\x01", 4) + std::string(14, 'z');
    m.WriteFile(m.OnC("DATA.BIN"), data);
    auto r = RunTool(m, {KOV_VIEWER_COM, "C:\\DATA.BIN"});
    EXPECT_EQ(r.exitCode, 0);
    std::vector<std::string> expected = {
        "00000000  41 42 00 01 7A 7A 7A 7A 7A 7A 7A 7A 7A 7A 7A 7A  |AB..zzzzzzzzzzzz|",
        "00000010  7A 7A                                            |zz|"};
    EXPECT_EQ(Lines(r.output), expected);
}

}  // namespace
