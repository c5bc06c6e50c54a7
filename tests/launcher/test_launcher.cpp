// The launcher kov as a process, with a fake shell as KOV.PRG.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include "common/launcher_block.h"
#include "launcher/kov_com.h"
#include "tests/launcher/process_util.h"

namespace {

namespace fs = std::filesystem;
using testutil::DiskMachine;
using testutil::ProcResult;

struct LauncherTest : ::testing::Test {
    DiskMachine m;
    // Members are initialised in the order they are declared, so m has to stay above these paths,
    // which are built from its root.
    std::string plan = m.root + "/plan", shellLog = m.root + "/shell.log", argsLog = m.root + "/args.log";

    void SetUp() override {
        m.CopyExecutable(KOV_FAKE_SHELL, m.OnC("UTILS/KOV.PRG"));
        m.CopyExecutable(KOV_ECHO_ARGS, m.OnC("UTILS/ECHOARGS.COM"));
        // copy_file makes no folders and throws when the target exists, so C:\UTILS must be there
        // by now and must not hold a KOV.COM yet.
        fs::copy_file(KOV_DIST_DIR "/KOV.COM", m.OnC("UTILS/KOV.COM"));
    }

    // A step is an exit code, then, split by tabs, the program, its tail with the leading blank
    // and, if wanted, the folder to leave behind. Words such as "abort", "hang" or "exit 1" stand
    // alone. Each step takes one line, so none may contain a line break.
    void Plan(const std::vector<std::string>& steps) {
        std::string text;
        for (const auto& s : steps) text += s + "\n";
        m.WriteFile(plan, text);
    }

    // Takes the options by value and sets these four variables last, so they win over the
    // caller's. Everything else the caller chose, such as PATH or a terminal as input, goes
    // through unchanged.
    ProcResult RunKov(testutil::RunOptions options = {}) {
        options.env["KOV_MACHINE"] = m.machineFile;
        options.env["FAKE_SHELL_PLAN"] = plan;
        options.env["FAKE_SHELL_LOG"] = shellLog;
        options.env["ECHO_ARGS_LOG"] = argsLog;
        return testutil::Run({KOV_LAUNCHER}, options);
    }

    // One line per start of the shell, so the size of the result is the number of starts.
    std::vector<std::string> ShellRuns() { return testutil::Lines(DiskMachine::ReadFile(shellLog)); }

    // The argument lists the echo program logged, one list per run.
    std::vector<std::vector<std::string>> ArgRuns() {
        // One list is open from the start; "end" closes it and opens the next. The lines "cwd=A",
        // "arg=x", "end" give {cwd=A, arg=x} and an empty list.
        std::vector<std::vector<std::string>> runs(1);
        for (const auto& line : testutil::Lines(DiskMachine::ReadFile(argsLog))) {
            if (line == "end") runs.emplace_back();
            else runs.back().push_back(line);
        }
        // The list still open at the end belongs to no finished run. Dropping it makes an empty
        // log count as zero runs; a run that logged no "end" is dropped with it.
        runs.pop_back();
        return runs;
    }
};

TEST(KovCom, ShippedImageHoldsOptionsAndShellPath) {
    std::string data = DiskMachine::ReadFile(KOV_DIST_DIR "/KOV.COM");
    // Stops the test here on a short file, because the checks below index up to byte 255.
    ASSERT_GE(data.size(), 256u);
    std::vector<uint8_t> image(data.begin(), data.end());
    EXPECT_EQ(kovcom::CheckImage(image), "");
    EXPECT_EQ(image[3], 0x11);
    EXPECT_EQ(image[4], 0x01);
    EXPECT_EQ(image[5], 1);
    EXPECT_EQ(kovcom::ShellPath(image), "C:\\UTILS\\KOV.PRG");
    // The path field is the last 49 bytes, 207 to 255. The 16 characters of C:\UTILS\KOV.PRG fill
    // 207 to 222, so 223 onwards must be zero.
    for (int i = 207 + 16; i < 207 + 49; ++i) EXPECT_EQ(image[static_cast<size_t>(i)], 0) << i;
}

TEST(KovCom, CheckRefusesShortImagesAndBadSignatures) {
    auto image = kovcom::MakeImage(0x11, 0x01, "C:\\X.PRG");
    EXPECT_EQ(kovcom::CheckImage(image), "");
    auto shortImage = image;
    // One byte below the limit of 256, with the signature left intact, so only the length can be
    // the cause of the refusal.
    shortImage.resize(255);
    EXPECT_NE(kovcom::CheckImage(shortImage), "");
    auto unsigned_ = image;
    unsigned_[1] = 'X';
    EXPECT_NE(kovcom::CheckImage(unsigned_), "");
    // A path as long as the field is cut so that it stays terminated.
    auto longPath = kovcom::MakeImage(0, 0, std::string(60, 'A'));
    // The field has 49 bytes: 48 of the 60 letters fit and the last byte stays zero.
    EXPECT_EQ(kovcom::ShellPath(longPath).size(), 48u);
}

TEST_F(LauncherTest, FirstStartFindsTheBlockOfTheImage) {
    Plan({"0"});
    ProcResult r = RunKov();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    auto runs = ShellRuns();
    ASSERT_EQ(runs.size(), 1u);
    // Only this part of the log line is compared, because the line also holds the working folder,
    // which differs from run to run.
    EXPECT_NE(runs[0].find("options=11 options2=01 top=1 count=0 marked=0 mouse=320,240 launcher=1 script=0"),
              std::string::npos) << runs[0];
}

TEST_F(LauncherTest, OptionBytesComeFromTheFile) {
    // Both option bytes differ from the shipped 0x11 and 0x01, so a launcher with built-in values
    // would not pass.
    auto image = kovcom::MakeImage(0x2B, 0x03, "C:\\UTILS\\KOV.PRG");
    m.WriteFile(m.OnC("UTILS/KOV.COM"), std::string(image.begin(), image.end()));
    Plan({"0"});
    EXPECT_EQ(RunKov().exitCode, 0);
    auto runs = ShellRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NE(runs[0].find("options=2B options2=03"), std::string::npos) << runs[0];
}

// One launcher run: the plan, then what must come of it. shellRuns equals the number of steps, as
// every step is one start of the shell; commandRuns counts the steps that hand a command over. An
// empty message demands that the launcher prints nothing at all.
struct ExitCase {
    std::vector<std::string> plan;
    int exitCode;
    size_t shellRuns;
    size_t commandRuns;
    std::string message;
};

TEST_F(LauncherTest, ExitCodesOfTheShell) {
    const std::string cmd = "C:\\UTILS\\ECHOARGS.COM\t x";
    // After 1 or 2 with a command the launcher runs it and starts the shell again; any other
    // ending is passed on as its own exit code. Three commands and a final "0" thus make four
    // shell starts. A shell ended by a signal gives 128 plus its number, here 134.
    const ExitCase cases[] = {
        {{"0"}, 0, 1, 0, ""},
        {{"1\t" + cmd, "0"}, 0, 2, 1, ""},
        {{"2\t" + cmd, "0"}, 0, 2, 1, ""},
        {{"2\t" + cmd, "1\t" + cmd, "2\t" + cmd, "0"}, 0, 4, 3, ""},
        {{"3"}, 3, 1, 0, "exit code 3 (script ended)"},
        {{"2\t" + cmd, "3"}, 3, 2, 1, "exit code 3"},
        {{"7"}, 7, 1, 0, "exit code 7"},
        {{"abort"}, 128 + 6, 1, 0, "signal 6"},
    };
    for (const auto& c : cases) {
        // Without this the counts of the earlier cases would be added to this one. Removing a file
        // that does not exist is no error, so the first pass needs no special case.
        fs::remove(shellLog);
        fs::remove(argsLog);
        Plan(c.plan);
        ProcResult r = RunKov();
        SCOPED_TRACE(c.plan.front() + " ... " + c.plan.back());
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        EXPECT_EQ(ShellRuns().size(), c.shellRuns);
        EXPECT_EQ(ArgRuns().size(), c.commandRuns);
        if (!c.message.empty()) EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        else EXPECT_EQ(r.output, "");
    }
}

TEST_F(LauncherTest, DosProgramRunsInTheDirectoryTheShellLeft) {
    fs::create_directories(m.OnC("WORK"));
    // The last field is the folder the shell changes to before it ends, and the command has to run
    // there. The runs of blanks in the tail only separate arguments and make no empty ones.
    Plan({"2\tC:\\UTILS\\ECHOARGS.COM\t alpha   beta C:\\TMP\\\tWORK", "0"});
    ProcResult r = RunKov();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    auto runs = ArgRuns();
    ASSERT_EQ(runs.size(), 1u);
    // A program of the DOS drives speaks DOS paths: its arguments are as typed.
    std::vector<std::string> expected = {"cwd=" + m.OnC("WORK"), "arg=alpha", "arg=beta", "arg=C:\\TMP\\"};
    EXPECT_EQ(runs[0], expected);
    // The shell comes back in that directory.
    auto shellRuns = ShellRuns();
    ASSERT_EQ(shellRuns.size(), 2u);
    // The folder has to survive two process changes, from the shell to the command and on to the
    // next shell. The log also shows script=1 here, where a first start shows script=0.
    EXPECT_NE(shellRuns[1].find("cwd=" + m.OnC("WORK")), std::string::npos) << shellRuns[1];
    EXPECT_NE(shellRuns[1].find("script=1"), std::string::npos) << shellRuns[1];
}

TEST_F(LauncherTest, HostProgramOnPathGetsHostPaths) {
    // This folder lies outside drive C, so the program can only be found through PATH and counts
    // as a host program.
    std::string bin = m.root + "/bin";
    m.CopyExecutable(KOV_ECHO_ARGS, bin + "/kovechoargs");
    fs::create_directories(m.OnC("TMP"));
    Plan({"2\tkovechoargs\t -o C:\\TMP\\ @C:\\KOV.DAT !C:\\UTILS -w=C:\\TMP\\ plain", "0"});
    testutil::RunOptions options;
    options.env["PATH"] = bin + ":/usr/bin:/bin";
    ProcResult r = RunKov(options);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    auto runs = ArgRuns();
    ASSERT_EQ(runs.size(), 1u);
    // Only the path inside an argument is replaced: a leading @, ! or -w= stays, and a closing
    // backslash becomes a slash. The step names no folder, so the program runs in the root of C.
    std::vector<std::string> expected = {"cwd=" + m.c, "arg=-o", "arg=" + m.OnC("TMP") + "/",
                                         "arg=@" + m.OnC("KOV.DAT"), "arg=!" + m.OnC("UTILS"),
                                         "arg=-w=" + m.OnC("TMP") + "/", "arg=plain"};
    EXPECT_EQ(runs[0], expected);
}

TEST_F(LauncherTest, ShellCharactersInArgumentsArePlainText) {
    std::string bin = m.root + "/bin";
    m.CopyExecutable(KOV_ECHO_ARGS, bin + "/kovechoargs");
    // The tail is split at blanks, so no word may contain one. ${IFS} takes its place: a host
    // shell would expand it to a blank and run touch, which would leave a file named PWNED.
    const std::vector<std::string> words = {
        "a&touch${IFS}PWNED", "$(touch${IFS}PWNED)", "`touch${IFS}PWNED`", "x;touch${IFS}PWNED",
        "it's", "(sub)", "!x", "%PATH%", "^c", "a|b>c<d", "*"};
    std::string tail;
    for (const auto& w : words) tail += " " + w;
    Plan({"2\tkovechoargs\t" + tail, "0"});
    testutil::RunOptions options;
    options.env["PATH"] = bin + ":/usr/bin:/bin";
    ProcResult r = RunKov(options);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    auto runs = ArgRuns();
    ASSERT_EQ(runs.size(), 1u);
    // The first entry of a run is its cwd line, hence one more than the words and the index i + 1
    // below. The assertion also keeps that index within the list.
    ASSERT_EQ(runs[0].size(), words.size() + 1);
    for (size_t i = 0; i < words.size(); ++i) EXPECT_EQ(runs[0][i + 1], "arg=" + words[i]);
    // The command runs in the root of C, so a touch run by a shell would have left its file there.
    EXPECT_FALSE(fs::exists(m.OnC("PWNED")));
}

TEST_F(LauncherTest, CommandsThatCannotRunRestartTheShell) {
    m.WriteFile(m.OnC("UTILS/DATA.TXT"), "text\n");
    // Executable but no program: it must never be handed to a host shell.
    m.WriteFile(m.OnC("UTILS/SCRIPT.COM"), "touch PWNED\n");
    // With the execute bit set the file gets past the "not executable" check. It has neither a
    // program header nor a #! line, so the system refuses to run it; execvp would then pass it to
    // /bin/sh, which is what must not happen.
    fs::permissions(m.OnC("UTILS/SCRIPT.COM"), fs::perms::owner_all, fs::perm_options::add);
    struct Case {
        // machine holds extra lines for the machine file. Most cases leave it empty and so run
        // with the usual settings.
        std::string step, message, machine = "";
    } cases[] = {
        // The message names COMSPEC only when COMSPEC really is empty.
        {"2\t\t /C DIR", "No command interpreter is set (COMSPEC)", "env COMSPEC=\n"},
        {"2\t\t /C DIR", "Cannot run \" /C DIR\": the command names no program"},
        {"2\tC:\\NOPE.COM\t", "Cannot run C:\\NOPE.COM: file not found"},
        {"2\tnosuchprogram-kov\t", "Cannot run nosuchprogram-kov: file not found"},
        {"2\tC:\\UTILS\\DATA.TXT\t", "Cannot run C:\\UTILS\\DATA.TXT: not executable"},
        {"1\tC:\\UTILS\\SCRIPT.COM\t", "Cannot run C:\\UTILS\\SCRIPT.COM: not a program"},
    };
    for (const auto& c : cases) {
        fs::remove(shellLog);
        // Written anew for every case, so that the empty COMSPEC of the first one does not reach
        // the others.
        m.WriteMachine(c.machine);
        Plan({c.step, "0"});
        ProcResult r = RunKov();
        SCOPED_TRACE(c.step + " " + c.machine);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        // One start hands over the command that fails, the second takes the "0". A failed command
        // therefore neither ends the launcher nor changes its exit code.
        EXPECT_EQ(ShellRuns().size(), 2u);
    }
    EXPECT_FALSE(fs::exists(m.OnC("PWNED")));
    EXPECT_FALSE(fs::exists(m.OnC("UTILS/PWNED")));
}

TEST_F(LauncherTest, AnExitWithoutAHandOverEndsTheLauncher) {
    // A shell that ends with 1 or 2 but wrote no command (a crash path, or a
    // program that is no shell at all) is not started again.
    for (int code : {1, 2}) {
        SCOPED_TRACE(code);
        fs::remove(shellLog);
        // The "0" is there to expose a wrong restart: a second start would take it, and the
        // launcher would end with 0 after two runs.
        Plan({"exit " + std::to_string(code), "0"});
        ProcResult r = RunKov();
        EXPECT_EQ(r.exitCode, code) << r.output;
        EXPECT_EQ(ShellRuns().size(), 1u);
        EXPECT_NE(r.output.find("exit code " + std::to_string(code) + " without handing a command over"),
                  std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("COMSPEC"), std::string::npos) << r.output;
        // The whole output is one line, so no second message about the command that was never
        // given may follow.
        EXPECT_EQ(testutil::Lines(r.output).size(), 1u) << r.output;
    }
}

TEST_F(LauncherTest, AProgramThatIsNoShellIsStartedOnce) {
    // The viewer or any other program as the shell path: it exits 2 without
    // touching the block.
    auto image = kovcom::MakeImage(0x11, 0x01, "C:\\UTILS\\ECHOARGS.COM");
    m.WriteFile(m.OnC("UTILS/KOV.COM"), std::string(image.begin(), image.end()));
    testutil::RunOptions options;
    // 2 is also the code with which a shell asks for a command to be run, so the exit code alone
    // cannot tell the launcher that this is no shell.
    options.env["ECHO_ARGS_EXIT"] = "2";
    ProcResult r = RunKov(options);
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_EQ(ArgRuns().size(), 1u);
    EXPECT_NE(r.output.find("without handing a command over"), std::string::npos) << r.output;
}

TEST_F(LauncherTest, TheLauncherIsNeverItsOwnShell) {
    // The image names the very kov that runs.
    m.CopyExecutable(KOV_LAUNCHER, m.OnC("UTILS/KOVL.EXE"));
    auto image = kovcom::MakeImage(0x11, 0x01, "C:\\UTILS\\KOVL.EXE");
    m.WriteFile(m.OnC("UTILS/KOV.COM"), std::string(image.begin(), image.end()));
    testutil::RunOptions options;
    // Set by hand because RunKov starts the built launcher, while this run needs the copy the
    // image names.
    options.env["KOV_MACHINE"] = m.machineFile;
    ProcResult self = testutil::Run({m.OnC("UTILS/KOVL.EXE")}, options);
    EXPECT_EQ(self.exitCode, 1) << self.output;
    EXPECT_NE(self.output.find("C:\\UTILS\\KOVL.EXE named in C:\\UTILS\\KOV.COM is this launcher"),
              std::string::npos) << self.output;
    // Another copy of kov as the shell ends at once instead of nesting.
    ProcResult copy = RunKov();
    EXPECT_EQ(copy.exitCode, 1) << copy.output;
    EXPECT_NE(copy.output.find("started as the shell of a launcher"), std::string::npos) << copy.output;
    EXPECT_NE(copy.output.find("exit code 1 without handing a command over"), std::string::npos)
        << copy.output;
    // One line from each process: the copy says why it ends, the outer launcher reports its exit
    // code.
    EXPECT_EQ(testutil::Lines(copy.output).size(), 2u) << copy.output;
}

TEST_F(LauncherTest, QuickFailuresInARowStopTheLauncher) {
    std::vector<std::string> steps(8, "2\tC:\\NOPE.COM\t");
    steps.push_back("0");
    Plan(steps);
    ProcResult r = RunKov();
    EXPECT_EQ(r.exitCode, 1) << r.output;
    // The launcher gives up at the fifth failure although four more steps are left in the plan.
    EXPECT_EQ(ShellRuns().size(), 5u);
    EXPECT_NE(r.output.find("handed over 5 commands in a row that could not run"), std::string::npos)
        << r.output;
    // A command that runs between failures starts the count again.
    fs::remove(shellLog);
    const std::string bad = "2\tC:\\NOPE.COM\t", good = "2\tC:\\UTILS\\ECHOARGS.COM\t";
    // Four failures on either side stay one below the limit. If the good command did not reset the
    // count, the sixth step would be the fifth failure and end the launcher after 6 starts instead
    // of 10.
    Plan({bad, bad, bad, bad, good, bad, bad, bad, bad, "0"});
    r = RunKov();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ShellRuns().size(), 10u);
}

// The launcher ended by a signal takes its shell and the running command
// with it.
TEST_F(LauncherTest, EndingTheLauncherEndsTheShellAndTheCommand) {
    const std::string pidFile = m.root + "/pid", output = m.root + "/out";
    // Waits up to 5 seconds (200 times 25 ms) for a process number to appear. The file is opened
    // afresh each time, since it may be missing or still empty; 0 means that none came.
    auto pidIn = [&] {
        for (int i = 0; i < 200; ++i) {
            std::ifstream in(pidFile);
            int pid = 0;
            if (in >> pid && pid > 0) return pid;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return 0;
    };
    // The child may end a little after the launcher, so it gets up to 5 seconds before it counts
    // as still running.
    auto endsSoon = [](int pid) {
        for (int i = 0; i < 200 && testutil::Alive(pid); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        return !testutil::Alive(pid);
    };
    struct Case {
        int signal;
        std::string step;  // the shell hangs, or the command it handed over does
    } cases[] = {
        {SIGTERM, "hang"}, {SIGHUP, "hang"}, {SIGTERM, "2\tC:\\UTILS\\ECHOARGS.COM\t"},
        {SIGKILL, "hang"},
    };
    // SIGKILL cannot be caught, so in that case no code of the launcher runs at its end and the
    // shell has to go without its help.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.signal) + " " + c.step);
        fs::remove(pidFile);
        fs::remove(shellLog);
        Plan({c.step, "0"});
        testutil::RunOptions options;
        options.env["KOV_MACHINE"] = m.machineFile;
        options.env["FAKE_SHELL_PLAN"] = plan;
        options.env["FAKE_SHELL_LOG"] = shellLog;
        options.env["FAKE_SHELL_PID"] = pidFile;
        // The shell and the command get the same file, so pidIn watches one place whichever of
        // them hangs.
        options.env["ECHO_ARGS_HANG"] = pidFile;
        // Start does not wait for the launcher to end as RunKov does; the signal has to reach it
        // while it is still running.
        const int kov = testutil::Start({KOV_LAUNCHER}, options, output);
        const int child = pidIn();
        // The number goes to kill below, where 0 or a negative value would address a whole process
        // group instead of one process.
        ASSERT_GT(child, 0) << DiskMachine::ReadFile(output);
        ASSERT_TRUE(testutil::Alive(child));
        ::kill(kov, c.signal);
        // The same rule as for a shell ended by a signal: SIGTERM, 15, gives 143 and SIGKILL, 9,
        // gives 137.
        EXPECT_EQ(testutil::Wait(kov), 128 + c.signal);
        EXPECT_TRUE(endsSoon(child)) << "process " << child << " outlived the launcher";
        // Cleans up after a failed check, so that no hanging process outlives the test.
        if (testutil::Alive(child)) ::kill(child, SIGKILL);
    }
}

TEST_F(LauncherTest, UnusableImagesEndWithAMessage) {
    auto good = kovcom::MakeImage(0x11, 0x01, "C:\\UTILS\\KOV.PRG");
    auto badSignature = good;
    badSignature[0] = 0x90;
    auto missingShell = kovcom::MakeImage(0x11, 0x01, "C:\\UTILS\\NONE.PRG");
    auto noShell = kovcom::MakeImage(0x11, 0x01, "");
    struct Case {
        std::string name;
        std::optional<std::string> content;  // nullopt: no KOV.COM at all
        std::string message;
    } cases[] = {
        {"missing", std::nullopt, "C:\\UTILS\\KOV.COM cannot be read"},
        {"short", std::string(good.begin(), good.begin() + 100), "shorter than 256 bytes"},
        {"signature", std::string(badSignature.begin(), badSignature.end()), "no launcher signature"},
        {"shell", std::string(missingShell.begin(), missingShell.end()), "C:\\UTILS\\NONE.PRG"},
        {"empty shell path", std::string(noShell.begin(), noShell.end()), "names no shell"},
    };
    // A shell started by mistake would end with 0 at once and leave a log, so each case fails on
    // its checks instead of hanging.
    Plan({"0"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Also needed in the "missing" case, because SetUp has already put a good image there.
        fs::remove(m.OnC("UTILS/KOV.COM"));
        if (c.content) m.WriteFile(m.OnC("UTILS/KOV.COM"), *c.content);
        ProcResult r = RunKov();
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        // The log is not removed between cases: no case may create it, so it has to be absent
        // throughout.
        EXPECT_FALSE(fs::exists(shellLog));
    }
}

TEST_F(LauncherTest, WaitBitOnlyOnATerminalAfterAProgram) {
    const std::string cmd = "C:\\UTILS\\ECHOARGS.COM\t";
    for (bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "terminal" : "no terminal");
        fs::remove(shellLog);
        // The shell's second start follows a command handed over with 2, its third one handed over
        // with 1, so one run covers both kinds.
        Plan({"2\t" + cmd, "1\t" + cmd, "0"});
        testutil::RunOptions options;
        options.ptyInput = terminal;
        ProcResult r = RunKov(options);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        auto runs = ShellRuns();
        ASSERT_EQ(runs.size(), 3u);
        EXPECT_NE(runs[0].find("options=11 "), std::string::npos) << runs[0];
        // 91 is 11 with the top bit (80 hex) added. It appears after the command handed over with
        // 2, and only when the input is a terminal.
        EXPECT_NE(runs[1].find(terminal ? "options=91 " : "options=11 "), std::string::npos) << runs[1];
        // Back to 11: the bit set for the start before is not carried over.
        EXPECT_NE(runs[2].find("options=11 "), std::string::npos) << runs[2];
    }
}

TEST_F(LauncherTest, AnArgumentThatIsNoFolderIsRefused) {
    ProcResult help = testutil::Run({KOV_LAUNCHER, "--help"}, {});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("Usage: kov"), std::string::npos);
    // A DOS path is no host folder: kov names it and starts nothing.
    ProcResult other = testutil::Run({KOV_LAUNCHER, "C:\\X"}, {});
    EXPECT_EQ(other.exitCode, 1);
    EXPECT_NE(other.output.find("the folder C:\\X does not exist"), std::string::npos) << other.output;
    EXPECT_EQ(other.output.find("Usage"), std::string::npos) << other.output;
}

TEST(LauncherDefaultMachine, FirstStartInstallsTheDistribution) {
    DiskMachine m;  // only its temporary folder is used
    std::string dist = m.root + "/dist", xdg = m.root + "/xdg";
    m.CopyExecutable(KOV_LAUNCHER, dist + "/kov");
    m.CopyExecutable(KOV_FAKE_SHELL, dist + "/KOV.PRG");
    m.CopyExecutable(KOV_ECHO_ARGS, dist + "/COMMAND.COM");
    fs::copy_file(KOV_DIST_DIR "/KOV.COM", dist + "/KOV.COM");
    // One "0" for each of the two starts; neither the plan nor the log is renewed between them.
    m.WriteFile(m.root + "/plan", "0\n0\n");
    testutil::RunOptions options;
    // With no machine named, the launcher falls back to the default one below XDG_DATA_HOME. That
    // and HOME point into the temporary folder, so the data of whoever runs the tests is left
    // alone.
    options.env["KOV_MACHINE"] = std::nullopt;
    options.env["XDG_DATA_HOME"] = xdg;
    options.env["HOME"] = m.root;
    options.env["FAKE_SHELL_PLAN"] = m.root + "/plan";
    options.env["FAKE_SHELL_LOG"] = m.root + "/shell.log";
    ProcResult r = testutil::Run({dist + "/kov"}, options);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::string c = xdg + "/kov/C";
    for (const char* name : {"KOV.PRG", "KOV.COM", "COMMAND.COM"})
        EXPECT_TRUE(fs::exists(c + "/UTILS/" + name)) << name;
    // kov is a host program: it stays beside the distribution.
    EXPECT_FALSE(fs::exists(c + "/UTILS/kov"));
    EXPECT_TRUE(fs::exists(c + "/COMMAND.COM"));
    EXPECT_EQ(testutil::Lines(DiskMachine::ReadFile(m.root + "/shell.log")).size(), 1u);
    // The second start finds it installed and does not copy again.
    auto changed = kovcom::MakeImage(0x2B, 0x01, "C:\\UTILS\\KOV.PRG");
    m.WriteFile(c + "/UTILS/KOV.COM", std::string(changed.begin(), changed.end()));
    r = testutil::Run({dist + "/kov"}, options);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.find("Installing"), std::string::npos);
    auto runs = testutil::Lines(DiskMachine::ReadFile(m.root + "/shell.log"));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_NE(runs[1].find("options=2B"), std::string::npos) << runs[1];
}

// A start that finds nothing changed since the last check leaves C:\UTILS
// to a stamp of what that check saw; what the user or a build changed after
// it is still brought up to date by the rules of every start.
TEST(LauncherDefaultMachine, ChangesAfterTheLastCheckAreStillSeen) {
    DiskMachine m;
    const std::string dist = m.root + "/dist", xdg = m.root + "/xdg";
    m.CopyExecutable(KOV_LAUNCHER, dist + "/kov");
    m.CopyExecutable(KOV_FAKE_SHELL, dist + "/KOV.PRG");
    m.CopyExecutable(KOV_ECHO_ARGS, dist + "/COMMAND.COM");
    fs::copy_file(KOV_DIST_DIR "/KOV.COM", dist + "/KOV.COM");
    // Read once, so that all ages below count from the same moment and a larger age is always the
    // older file.
    const auto now = fs::file_time_type::clock::now();
    auto put = [&](const std::string& path, const std::string& text, std::chrono::seconds age) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;  // in place: the folder stays as it was
        // Writing sets the time to the present, so the date is set afterwards. The stream above is
        // a temporary, closed at the end of its statement, and cannot touch the time again.
        fs::last_write_time(path, now - age);
    };
    put(dist + "/V.COM", "viewer 1", std::chrono::seconds(100));
    testutil::RunOptions options;
    options.env["KOV_MACHINE"] = std::nullopt;
    options.env["XDG_DATA_HOME"] = xdg;
    options.env["HOME"] = m.root;
    options.env["FAKE_SHELL_PLAN"] = m.root + "/plan";  // none: each run ends as a used-up script
    options.env["FAKE_SHELL_LOG"] = m.root + "/shell.log";
    const std::string c = xdg + "/kov/C", utils = c + "/UTILS", stamp = xdg + "/kov/installed";
    // Starts until one leaves a stamp (none is kept of files changed within
    // the clock's last tick).
    auto checked = [&] {
        // Makes at least one start even when a stamp is already there, and gives up after 20.
        for (int i = 0; i < 20; ++i) {
            ProcResult r = testutil::Run({dist + "/kov"}, options);
            EXPECT_EQ(r.exitCode, lblock::kExitScriptEnded) << r.output;
            if (fs::exists(stamp)) return true;
            std::this_thread::yield();
        }
        return false;
    };
    ASSERT_TRUE(checked());
    ASSERT_EQ(DiskMachine::ReadFile(utils + "/V.COM"), "viewer 1");
    // A change made between two starts, and what the file at path must hold after the second.
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string path, want;
    } cases[] = {
        {"a copy written over in place with an older date than the build's goes back to the build's",
         [&] { put(utils + "/V.COM", "the user's old viewer", std::chrono::seconds(1000)); }, utils + "/V.COM",
         "viewer 1"},
        {"a copy the user removed comes back", [&] { fs::remove(utils + "/V.COM"); }, utils + "/V.COM", "viewer 1"},
        {"a program the build made newer in place replaces the copy",
         [&] { put(dist + "/V.COM", "viewer 2", std::chrono::seconds(50)); }, utils + "/V.COM", "viewer 2"},
        {"a copy the user changed since stays",
         [&] { put(utils + "/V.COM", "the user's viewer", std::chrono::seconds(0)); }, utils + "/V.COM",
         "the user's viewer"},
        {"COMMAND.COM removed from C:\\ comes back", [&] { fs::remove(c + "/COMMAND.COM"); }, c + "/COMMAND.COM",
         DiskMachine::ReadFile(dist + "/COMMAND.COM")},
        {"a program new in the build is put in", [&] { put(dist + "/NEW.COM", "new", std::chrono::seconds(10)); },
         utils + "/NEW.COM", "new"},
    };
    // The cases build on each other, so their order matters. Version 2 in the build is 50 seconds
    // old, newer than the 100 of version 1, and replaces the copy; the user's file after it has
    // age 0, is newer still and stays.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Brings the machine to a checked state with a stamp, so that the single start after the
        // change has to see past that stamp.
        ASSERT_TRUE(checked());
        k.change();
        ProcResult r = testutil::Run({dist + "/kov"}, options);
        EXPECT_EQ(r.exitCode, lblock::kExitScriptEnded) << r.output;
        EXPECT_EQ(DiskMachine::ReadFile(k.path), k.want);
    }
}

}  // namespace
