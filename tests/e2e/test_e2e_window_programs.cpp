// Programs the shell hands over, in the real window: one that floods its
// terminal with queries, one that spins and is ended by Ctrl+C or by closing
// the window, one that cannot run; and Shift held at a click.
#include <fstream>

#include "tests/e2e/window_fixture.h"

namespace fs = std::filesystem;
using e2e::window::ShellWindow;
using e2e::window::WaitExit;

namespace {

// True once the process no longer runs (gone, or a zombie), tried for up to
// `seconds`.
bool EndsWithin(pid_t pid, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        if (!std::getline(stat, text)) return true;
        const size_t close = text.rfind(')');
        if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z') return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

class WindowPrograms : public ShellWindow {
protected:
    // Ready for another Start: the X server of the last one gone, C:\ as
    // the distribution left it.
    void Restart() {
        TearDown();
        xpid_ = kov_ = -1;
        for (const char* name : {"SPIN.COM", "SPIN.PID", "JAM.COM", "JAM.PID"}) fs::remove(m_.driveC + "/" + name);
    }

    // The test program under `name` on C:, the third entry of C:\ (after
    // UTILS and COMMAND.COM); `mode` its permissions.
    void Put(const std::string& name, fs::perms mode = fs::perms::owner_all) {
        const std::string target = m_.driveC + "/" + name;
        fs::copy_file(KOV_UNRULY_PROGRAM, target, fs::copy_options::overwrite_existing);
        fs::permissions(target, mode);
    }

    // A click on the third entry and No to the question of arguments.
    void RunThird(const std::string& name) {
        Click(100, 68);
        ASSERT_EQ(TextWhen(165, 215, "Arguments to " + name + " ?"), "Arguments to " + name + " ?");
        Click(277, 260);
    }

    // The process id a program wrote into a file of C:\, waited for.
    pid_t PidIn(const std::string& name) {
        for (int i = 0; i < 200; ++i) {
            std::ifstream in(m_.driveC + "/" + name);
            long pid = 0;
            if (in >> pid && pid > 0) return static_cast<pid_t>(pid);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

    // After the program the shell waits for a button on the text screen; a
    // click brings its graphics back.
    void ExpectTheShellBackAfterAClick() {
        std::string rows;
        EXPECT_TRUE(TextScreenShows("*****  Press any Button  *****", &rows)) << rows;
        Click(320, 240);
        EXPECT_EQ(TextWhen(110, 11, "Directory of C:\\"), "Directory of C:\\");
    }
};

TEST_F(WindowPrograms, AProgramThatFloodsItsTerminalWithQueriesGetsEveryAnswer) {
    Put("FLOOD.COM");
    if (!Start()) GTEST_SKIP() << "Xvfb could not start here";
    ASSERT_TRUE(FindWindow());
    ASSERT_EQ(TextWhen(110, 11, "Directory of C:\\"), "Directory of C:\\");
    RunThird("FLOOD.COM");
    std::string count;
    for (int i = 0; i < 600 && count.empty(); ++i) {
        std::ifstream(m_.driveC + "/FLOOD.LOG") >> count;
        if (count.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(count, "20000") << "the answers to the queries did not all come";
    ExpectTheShellBackAfterAClick();
    QuitAndExpectTheLauncherToEnd();
}

// A program that spins, and one that spins with its input full of answers
// it never read (so the key cannot pass through the terminal's input).
TEST_F(WindowPrograms, CtrlCInTheWindowEndsASpinningProgram) {
    for (const std::string program : {"SPIN", "JAM"}) {
        SCOPED_TRACE(program);
        Put(program + ".COM");
        if (!Start()) GTEST_SKIP() << "Xvfb could not start here";
        ASSERT_TRUE(FindWindow());
        ASSERT_EQ(TextWhen(110, 11, "Directory of C:\\"), "Directory of C:\\");
        RunThird(program + ".COM");
        const pid_t spin = PidIn(program + ".PID");
        ASSERT_GT(spin, 0) << "the program did not start";
        EXPECT_FALSE(EndsWithin(spin, 1)) << "it ended by itself";
        Keys({"key", "ctrl+c"});
        EXPECT_TRUE(EndsWithin(spin, 10)) << "Ctrl+C did not end the program";
        ExpectTheShellBackAfterAClick();
        QuitAndExpectTheLauncherToEnd();
        Restart();
    }
}

#ifdef KOV_X_CLOSE
TEST_F(WindowPrograms, ClosingTheWindowEndsAProgramDeafToTheHangUpAndKov) {
    Put("DEAF.COM");
    if (!Start()) GTEST_SKIP() << "Xvfb could not start here";
    ASSERT_TRUE(FindWindow());
    ASSERT_EQ(TextWhen(110, 11, "Directory of C:\\"), "Directory of C:\\");
    RunThird("DEAF.COM");
    const pid_t deaf = PidIn("DEAF.PID");
    ASSERT_GT(deaf, 0) << "the program did not start";
    ASSERT_TRUE(TextScreenShows("spinning"));
    e2e::Run({KOV_X_CLOSE, wid_}, env_, m_.root, 10);
    int code = -1;
    const bool ended = WaitExit(kov_, 20, code);
    if (ended) kov_ = -1;
    ASSERT_TRUE(ended) << "kov went on after its window was closed";
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(EndsWithin(deaf, 5)) << "the program outlived the window";
    if (!EndsWithin(deaf, 0)) ::kill(deaf, SIGKILL);
}
#endif

TEST_F(WindowPrograms, TheViewerStaysOnAShortFileUntilAKey) {
    m_.Write("SHORT.TXT", "the only line\r\n");
    if (!Start()) GTEST_SKIP() << "Xvfb could not start here";
    ASSERT_TRUE(FindWindow());
    ASSERT_EQ(TextWhen(110, 11, "Directory of C:\\"), "Directory of C:\\");
    Click(100, 68, "3");  // SHORT.TXT, after UTILS and COMMAND.COM
    std::string rows;
    ASSERT_TRUE(TextScreenShows("-- end: press a key --", &rows)) << rows;
    EXPECT_NE(rows.find("the only line"), std::string::npos) << rows;
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_TRUE(TextScreenShows("the only line", &rows)) << "the viewer went away without a key";
    Keys({"key", "space"});
    EXPECT_EQ(TextWhen(110, 11, "Directory of C:\\"), "Directory of C:\\");
    QuitAndExpectTheLauncherToEnd();
}

TEST_F(WindowPrograms, WhyAProgramCouldNotRunIsOnTheTextScreen) {
    Put("HELLO.COM", fs::perms::owner_read | fs::perms::owner_write);
    if (!Start()) GTEST_SKIP() << "Xvfb could not start here";
    ASSERT_TRUE(FindWindow());
    ASSERT_EQ(TextWhen(110, 11, "Directory of C:\\"), "Directory of C:\\");
    RunThird("HELLO.COM");
    // The reason comes before the prompt, and both stay until the click: a
    // picture with the prompt holds the reason too.
    std::string rows;
    EXPECT_TRUE(TextScreenShows("*****  Press any Button  *****", &rows)) << rows;
    EXPECT_NE(rows.find("Cannot run HELLO.COM:"), std::string::npos) << rows;
    ExpectTheShellBackAfterAClick();
    QuitAndExpectTheLauncherToEnd();
}

TEST_F(WindowPrograms, ShiftHeldAtAClickMarksInsteadOfEntering) {
    m_.Write("ALPHA\\INSIDE.TXT", "x\r\n");
    m_.Write("A.TXT", "x\r\n");
    if (!Start()) GTEST_SKIP() << "Xvfb could not start here";
    ASSERT_TRUE(FindWindow());
    ASSERT_EQ(TextWhen(110, 11, "Directory of C:\\"), "Directory of C:\\");
    // C:\ lists ALPHA, UTILS, COMMAND.COM, A.TXT.
    Keys({"keydown", "shift"});
    Click(100, 46);
    Click(100, 79);
    Keys({"keyup", "shift"});
    e2e::Run({xdotool_, "mousemove", "--window", wid_, "300", "300"}, env_, m_.root, 10);
    EXPECT_EQ(TextWhen(67, 75, ">"), ">") << "Shift+click did not mark A.TXT";
    EXPECT_EQ(TextWhen(110, 11, "Directory of C:\\"), "Directory of C:\\") << "Shift+click entered ALPHA";
    EXPECT_EQ(TextWhen(67, 42, ">"), ">") << "Shift+click did not mark ALPHA";
    QuitAndExpectTheLauncherToEnd();
}

}  // namespace

namespace {

// How often text stands on the rows of a text screen.
int Count(const std::string& rows, const std::string& text) {
    int n = 0;
    for (size_t at = rows.find(text); at != std::string::npos; at = rows.find(text, at + 1)) ++n;
    return n;
}

// Each hand-over starts on a cleared text screen, as the PC's switch from
// graphics to text mode clears it: nothing of the last program, the last
// viewed file or the shell's prompt after them stays under the next.
TEST_F(WindowPrograms, EachHandOverStartsOnAClearedTextScreen) {
    m_.Write("FIRST.BAT", "@echo off\r\necho first text\r\n");
    m_.Write("SHORT.TXT", "the only line\r\n");
    if (!Start()) GTEST_SKIP() << "Xvfb could not start here";
    ASSERT_TRUE(FindWindow());
    ASSERT_EQ(TextWhen(110, 11, "Directory of C:\\"), "Directory of C:\\");
    // C:\ lists UTILS, COMMAND.COM, FIRST.BAT, SHORT.TXT.
    RunThird("FIRST.BAT");
    std::string rows;
    ASSERT_TRUE(TextScreenShows("*****  Press any Button  *****", &rows)) << rows;
    ASSERT_NE(rows.find("first text"), std::string::npos) << rows;
    Click(320, 240);
    ASSERT_EQ(TextWhen(110, 11, "Directory of C:\\"), "Directory of C:\\");
    Click(100, 79, "3");  // SHORT.TXT in the viewer
    ASSERT_TRUE(TextScreenShows("-- end: press a key --", &rows)) << rows;
    EXPECT_EQ(rows.find("first text"), std::string::npos) << rows;
    EXPECT_EQ(rows.find("Press any Button"), std::string::npos) << rows;
    Keys({"key", "space"});
    ASSERT_EQ(TextWhen(110, 11, "Directory of C:\\"), "Directory of C:\\");
    RunThird("FIRST.BAT");
    ASSERT_TRUE(TextScreenShows("*****  Press any Button  *****", &rows)) << rows;
    EXPECT_EQ(rows.find("the only line"), std::string::npos) << rows;
    EXPECT_EQ(Count(rows, "first text"), 1) << rows;
    EXPECT_EQ(Count(rows, "Press any Button"), 1) << rows;
    Click(320, 240);
    ASSERT_EQ(TextWhen(110, 11, "Directory of C:\\"), "Directory of C:\\");
    QuitAndExpectTheLauncherToEnd();
}

// A DOS program that DOSBox cannot run: the reason stands once on the text
// screen.
TEST_F(WindowPrograms, WhyDosBoxCouldNotRunAProgramIsSaidOnce) {
    m_.Write("PROG.EXE", std::string("MZ") + std::string(510, '\x01'));
    fs::create_directories(m_.root + "/nobin");
    extraEnv_["PATH"] = m_.root + "/nobin";  // no DOSBox there
    if (!Start()) GTEST_SKIP() << "Xvfb could not start here";
    ASSERT_TRUE(FindWindow());
    ASSERT_EQ(TextWhen(110, 11, "Directory of C:\\"), "Directory of C:\\");
    RunThird("PROG.EXE");
    std::string rows;
    ASSERT_TRUE(TextScreenShows("*****  Press any Button  *****", &rows)) << rows;
    EXPECT_EQ(Count(rows, "Cannot run PROG.EXE:"), 1) << rows;
    Click(320, 240);
    ASSERT_EQ(TextWhen(110, 11, "Directory of C:\\"), "Directory of C:\\");
    QuitAndExpectTheLauncherToEnd();
}

}  // namespace

namespace {

// TOP.BAT holding "top" finds itself again and again on the window's text
// screen; Ctrl+C or Ctrl+Break there asks whether to end the batch job, and
// Y ends it.
TEST_F(WindowPrograms, CtrlCOrCtrlBreakStopsABatchLoopAndYEndsIt) {
    for (const char* keys : {"ctrl+c", "ctrl+Pause"}) {
        SCOPED_TRACE(keys);
        m_.Write("TOP.BAT", "top\r\n");
        if (!Start()) GTEST_SKIP() << "Xvfb could not start here";
        ASSERT_TRUE(FindWindow());
        ASSERT_EQ(TextWhen(110, 11, "Directory of C:\\"), "Directory of C:\\");
        RunThird("TOP.BAT");  // after UTILS and COMMAND.COM
        std::string rows;
        ASSERT_TRUE(TextScreenShows("C:\\>top", &rows)) << rows;
        Keys({"key", keys});
        ASSERT_TRUE(TextScreenShows("Terminate batch job (Y/N)?", &rows)) << rows;
        Keys({"key", "y"});
        ExpectTheShellBackAfterAClick();
        QuitAndExpectTheLauncherToEnd();
        Restart();
    }
}

}  // namespace
