// Batch files, the program search and programs run by the interpreter.
#include <filesystem>

#include "tests/tools/command_fixture.h"

namespace {

namespace fs = std::filesystem;
using testutil::Lines;

// T.BAT has a line for each rule: %0 gives the name as typed, a parameter that was not given is
// empty, and a % before a blank stays.
TEST_F(CommandTest, BatchFileParametersAndEcho) {
    std::string longLine = "echo " + std::string(123, 'x');  // 128 characters
    File("T.BAT",
         "@echo off\r\n"
         "echo first %1 and %2\r\n"
         "echo name %0, none [%9]\r\n"
         "echo 100%% sure\r\n"
         "echo 50% off\r\n"
         "rem echo hidden\r\n"
         "nosuchcommand\r\n" +
         longLine + "\r\n" + "echo " + std::string(122, 'y') + "\r\n" +
         "echo after\r\n");
    // An unknown command and an overlong line each print a message and the batch goes on. The y
    // line, 5 + 122 = 127 characters, still runs.
    auto out = Run("T one two");
    std::vector<std::string> expected = {"first one and two", "name T, none []", "100% sure", "50% off",
                                         "Bad command or file name", "Line too long",
                                         std::string(122, 'y'), "after"};
    EXPECT_EQ(Lines(out.text), expected);
}

TEST_F(CommandTest, BatchEchoOnShowsTheLinesExceptAt) {
    // Echo is on when a batch file starts, so each line shows after the prompt before it runs; an
    // @ hides only its own line.
    File("E.BAT", "echo visible\n@echo quiet\ncd\n");
    auto out = Run("E.BAT");
    std::vector<std::string> expected = {"C:\\>echo visible", "visible", "quiet", "C:\\>cd", "C:\\"};
    EXPECT_EQ(Lines(out.text), expected);
}

TEST_F(CommandTest, BatchGotoAndChaining) {
    // The label matches whatever the case of its letters. A batch file named without CALL replaces
    // the running one, so the last line is not reached, but %1 is filled in first and hands x on.
    File("G.BAT", "@echo off\ngoto skip\necho not here\n:SKIP\necho here\nsecond %1\necho not after chain\n");
    File("SECOND.BAT", "@echo second got %1\n");
    auto out = Run("G x");
    std::vector<std::string> expected = {"here", "second got x"};
    EXPECT_EQ(Lines(out.text), expected);
}

TEST_F(CommandTest, SearchTriesEachExtensionOverTheWholePath) {
    File("TOOL.EXE", "");
    File("BIN/TOOL.COM", "");
    File("BIN/TOOL.BAT", "");
    File("ONLY.BAT", "");
    File("UTILS/LIST.EXE", "");
    File("BIN/LIST.EXE", "");
    fs::create_directories(m.OnC("UTILS/DIRNAME.COM"));
    struct Case {
        std::string word, found;
    } cases[] = {
        {"TOOL", "C:\\BIN\\TOOL.COM"},         // .COM on the path before .EXE here
        {"tool.exe", "tool.exe"},             // with extension: the name itself first
        {"TOOL.BAT", "C:\\BIN\\TOOL.BAT"},
        {"ONLY", "ONLY.BAT"},
        {"LIST", "C:\\UTILS\\LIST.EXE"},      // the path in its order
        {"DIRNAME", ""},                      // a directory is no program
        {"C:\\BIN\\TOOL", "C:\\BIN\\TOOL.COM"},
        {"C:\\NONE\\TOOL", ""},               // a path is not searched along PATH
        {"MISSING", ""},
    };
    // Extensions are the outer step, directories the inner one: LIST has no .COM anywhere, so the
    // search for .EXE meets UTILS before BIN. A name found in the current directory comes back
    // without a path.
    for (const auto& c : cases) EXPECT_EQ(cmd::FindCommand(c.word), c.found) << c.word;
}

TEST_F(CommandTest, ProgramsOnThePathRunWithTheirArgumentsAsText) {
    m.CopyExecutable(KOV_ECHO_ARGS, m.OnC("BIN/ECHOARGS.COM"));
    m.CopyExecutable(KOV_ECHO_ARGS, m.OnC("ECHOARGS.EXE"));
    ::setenv("ECHO_ARGS_EXIT", "5", 1);
    // These characters must arrive unchanged, split only at blanks. If a host shell read the line,
    // touch would run, with ${IFS} as its blank, and leave a file PWNED.
    auto out = Run("echoargs a&b $(touch${IFS}PWNED) x;y 'q' C:\\TMP\\");
    ::unsetenv("ECHO_ARGS_EXIT");
    EXPECT_EQ(out.code, 5);
    auto runs = ArgRuns();
    ASSERT_EQ(runs.size(), 1u);
    std::vector<std::string> expected = {"cwd=" + m.c, "arg=a&b", "arg=$(touch${IFS}PWNED)", "arg=x;y",
                                         "arg='q'", "arg=C:\\TMP\\"};
    EXPECT_EQ(runs[0], expected);
    EXPECT_FALSE(fs::exists(m.OnC("PWNED")));
    EXPECT_FALSE(fs::exists(m.root + "/PWNED"));
}

TEST_F(CommandTest, HostProgramThroughABatchFile) {
    std::string bin = m.root + "/hostbin";
    m.CopyExecutable(KOV_ECHO_ARGS, bin + "/kovechoargs");
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    File("UTILS/EDIT.BAT", "@echo off\nkovechoargs %1 C:\\UTILS\\ ;rm\n");
    fs::create_directories(m.OnC("DOCS"));
    Run("CD DOCS");
    auto out = Run("edit readme.txt");
    ::setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(out.text, "");
    auto runs = ArgRuns();
    ASSERT_EQ(runs.size(), 1u);
    std::vector<std::string> expected = {"cwd=" + m.OnC("DOCS"), "arg=readme.txt", "arg=" + m.OnC("UTILS") + "/",
                                         "arg=;rm"};
    EXPECT_EQ(runs[0], expected);
}

// Nothing in a drive folder runs as a host program: a folder of the host
// PATH inside a drive, or a relative one, which names the current
// directory, is passed over, and the name is not found.
TEST_F(CommandTest, AHostProgramInADriveFolderNeverRuns) {
    m.CopyExecutable(KOV_ECHO_ARGS, m.OnC("UTILS/kovinside"));
    m.CopyExecutable(KOV_ECHO_ARGS, m.OnC("kovhere"));
    m.CopyExecutable(KOV_ECHO_ARGS, m.root + "/hostbin/kovoutside");
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (m.OnC("UTILS") + ":.::" + m.root + "/hostbin").c_str(), 1);
    // The interpreter's process works in the drive folder, as kov starts it.
    const fs::path before = fs::current_path();
    // Now the "." and the empty entry between the two colons of PATH mean the C: folder, where
    // kovhere lies. From elsewhere kovhere would not be found anyway, and the check would prove
    // nothing.
    fs::current_path(m.c);
    auto inside = Run("kovinside one");
    auto here = Run("kovhere two");
    auto outside = Run("kovoutside three");
    // Directory and PATH belong to the whole test process, so both are put back before an ASSERT
    // can leave the test early.
    fs::current_path(before);
    ::setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(inside.text, "Bad command or file name\n");
    EXPECT_EQ(here.text, "Bad command or file name\n");
    EXPECT_EQ(outside.text, "");
    auto runs = ArgRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], (std::vector<std::string>{"cwd=" + m.c, "arg=three"}));
}

}  // namespace
