// The shell in a real window: the sdl display under Xvfb, xdotool moving the
// mouse and clicking a directory, a screenshot of the X screen.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "tests/e2e/e2e_util.h"

namespace fs = std::filesystem;

namespace {

std::string Which(const std::string& name) {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        std::string p = std::string(dir) + "/" + name;
        if (access(p.c_str(), X_OK) == 0) return p;
    }
    return {};
}

pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& logPath) {
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        FILE* log = std::fopen(logPath.c_str(), "w");
        if (log) {
            dup2(fileno(log), 1);
            dup2(fileno(log), 2);
        }
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

bool WaitExit(pid_t pid, int seconds, int& code) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

bool ParseGeometry(const std::string& text, Geometry& g) {
    std::istringstream in(text);
    std::string line;
    int found = 0;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string k = line.substr(0, eq);
        int v = std::atoi(line.c_str() + eq + 1);
        if (k == "X") g.x = v, ++found;
        if (k == "Y") g.y = v, ++found;
        if (k == "WIDTH") g.width = v, ++found;
        if (k == "HEIGHT") g.height = v, ++found;
    }
    return found == 4;
}

// The shell started by kov in a window of a private X server.
class ShellWindow : public ::testing::Test {
protected:
    void SetUp() override {
        xvfb_ = Which("Xvfb");
        xdotool_ = Which("xdotool");
        import_ = Which("import");
        if (xvfb_.empty() || xdotool_.empty() || import_.empty())
            GTEST_SKIP() << "needs Xvfb, xdotool and import (imagemagick) to drive a real window";
        if (!fs::exists(e2e::DistDir() + "/kov") || !fs::exists(e2e::DistDir() + "/KOV.PRG"))
            GTEST_SKIP() << "the distribution has no kov or KOV.PRG";
        m_.InstallDistribution();
    }

    void TearDown() override {
        if (kov_ > 0) {
            int code = 0;
            if (!WaitExit(kov_, 1, code)) {
                kill(-kov_, SIGKILL);
                waitpid(kov_, nullptr, 0);
            }
        }
        if (xpid_ > 0) {
            kill(xpid_, SIGTERM);
            waitpid(xpid_, nullptr, 0);
        }
    }

    // Starts the X server and kov; false (with the test skipped) when the
    // server cannot run here.
    bool Start() {
        m_.WriteMachineFile();
        // Xvfb picks a free display number and writes it to the pipe once it
        // accepts clients, so parallel tests never share or collide on a server.
        int fds[2];
        if (pipe(fds) != 0) return false;
        xpid_ = Spawn({xvfb_, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                      {}, m_.root + "/xvfb.log");
        close(fds[1]);
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return false;
        env_ = {{"DISPLAY", ":" + number}};
        kov_ = Spawn({e2e::DistDir() + "/kov"},
                     {{"DISPLAY", ":" + number},
                      {"KOV_DISPLAY", "sdl"},
                      {"KOV_MACHINE", m_.machineFile},
                      // In a sanitizer build: a report must not pass for one of the shell's exit
                      // codes, and the window's system libraries keep buffers until the end.
                      {"ASAN_OPTIONS", "exitcode=86"},
                      {"LSAN_OPTIONS", std::string("suppressions=") + KOV_SOURCE_DIR + "/tests/lsan.supp"}},
                     m_.root + "/kov.log");
        return true;
    }

    // The shell's window (a new one after every restart by the launcher).
    bool FindWindow() {
        auto search = e2e::Run({xdotool_, "search", "--sync", "--onlyvisible", "--name", "KOV"}, env_, m_.root, 20);
        wid_ = search.output.substr(0, search.output.find('\n'));
        if (wid_.empty()) return false;
        auto geo = e2e::Run({xdotool_, "getwindowgeometry", "--shell", wid_}, env_, m_.root, 10);
        if (!ParseGeometry(geo.output, g_)) return false;
        scale_ = g_.width / 640;
        return scale_ >= 1;
    }

    // Text at (x, y) of the shell's screen, read from a screenshot of the X
    // screen, tried until it reads want or the time is up (the sanitizer
    // build is slow).
    std::string TextWhen(int x, int y, const std::string& want) {
        std::string text;
        const std::string shot = m_.root + "/xscreen.png";
        for (int i = 0; i < 60; ++i) {
            e2e::Run({import_, "-window", "root", shot}, env_, m_.root, 20);
            e2e::Screen screen;
            if (screen.Load(shot) && scale_ == 1) text = screen.TextAt(g_.x + x, g_.y + y, 60);
            if (text == want) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        std::error_code ec;
        fs::create_directories(e2e::DistDir() + "/../test-output", ec);
        fs::copy_file(shot, e2e::DistDir() + "/../test-output/" +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png",
                      fs::copy_options::overwrite_existing, ec);
        return text;
    }

    // True once a row of the window's text screen holds want, read from
    // screenshots of the X screen until the time is up.
    bool TextScreenShows(const std::string& want, std::string* rows = nullptr) {
        const std::string shot = m_.root + "/xtext.png";
        std::string all;
        for (int i = 0; i < 60; ++i) {
            e2e::Run({import_, "-window", "root", shot}, env_, m_.root, 20);
            e2e::Screen screen;
            all.clear();
            if (screen.Load(shot) && scale_ == 1)
                for (int r = 0; r < 25; ++r) all += screen.TextRow(r, 80, g_.x, g_.y) + "\n";
            if (all.find(want) != std::string::npos) {
                if (rows) *rows = all;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        if (rows) *rows = all;
        return false;
    }

    void Click(int x, int y, const char* button = "1") {
        e2e::Run({xdotool_, "mousemove", "--window", wid_, std::to_string(x * scale_), std::to_string(y * scale_)},
                 env_, m_.root, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        e2e::Run({xdotool_, "click", button}, env_, m_.root, 10);
    }

    // The window is where it was when the test began, under the same id.
    void ExpectTheSameWindow(const std::string& id, const Geometry& at) {
        ASSERT_TRUE(FindWindow());
        EXPECT_EQ(wid_, id) << "the shell came back in another window";
        EXPECT_EQ(g_.x, at.x);
        EXPECT_EQ(g_.y, at.y);
        EXPECT_EQ(g_.width, at.width);
    }

    // Keys go to the focused window through the XTEST extension, as typed.
    void Keys(const std::vector<std::string>& args) {
        e2e::Run({xdotool_, "windowfocus", "--sync", wid_}, env_, m_.root, 10);
        std::vector<std::string> argv = {xdotool_};
        argv.insert(argv.end(), args.begin(), args.end());
        e2e::Run(argv, env_, m_.root, 20);
    }

    // ESC in the main loop ends the shell and with it the launcher.
    void QuitAndExpectTheLauncherToEnd() {
        Keys({"key", "Escape"});
        int code = -1;
        const bool ended = WaitExit(kov_, 20, code);
        if (ended) kov_ = -1;
        EXPECT_TRUE(ended) << "kov did not end after Escape";
        EXPECT_EQ(code, 0);
    }

    e2e::Machine m_;
    std::string xvfb_, xdotool_, import_;
    std::map<std::string, std::string> env_;
    pid_t xpid_ = -1, kov_ = -1;
    std::string wid_;
    Geometry g_;
    int scale_ = 0;
};

TEST_F(ShellWindow, ClickingADirectoryInTheRealWindowEntersIt) {
    m_.Write("ALPHA\\INSIDE.TXT", "x\r\n");
    if (!Start()) GTEST_SKIP() << "Xvfb could not start here";
    ASSERT_TRUE(FindWindow());
    ASSERT_EQ(TextWhen(110, 11, "Directory of C:\\"), "Directory of C:\\");
    Click(100, 46);  // ALPHA is the first entry of C:\ ; its row starts at y 42.
    EXPECT_EQ(TextWhen(110, 11, "Directory of C:\\ALPHA"), "Directory of C:\\ALPHA");
    QuitAndExpectTheLauncherToEnd();
}

TEST_F(ShellWindow, ExecTypedInTheWindowRunsAndTheWindowComesBack) {
    m_.Write("A.TXT", "data\r\n");
    if (!Start()) GTEST_SKIP() << "Xvfb could not start here";
    ASSERT_TRUE(FindWindow());
    ASSERT_EQ(TextWhen(110, 11, "Directory of C:\\"), "Directory of C:\\");
    Click(40, 330);  // Exec
    // The prompt of the editor at (50 + 13, 200 + 12).
    ASSERT_EQ(TextWhen(63, 212, "Enter program + arguments :"), "Enter program + arguments :");
    Keys({"type", "--delay", "30", "copy a.txt b.txt"});
    EXPECT_EQ(TextWhen(63, 230, "copy a.txt b.txt"), "copy a.txt b.txt");
    const std::string window = wid_;
    const Geometry before = g_;
    Keys({"key", "Return"});
    // kov runs the interpreter on the window's text screen; the shell waits
    // for a button there before its graphics come back in the same window.
    for (int i = 0; i < 100 && !m_.Exists("B.TXT"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(m_.Exists("B.TXT"));
    EXPECT_TRUE(TextScreenShows("*****  Press any Button  *****")) << "no prompt on the text screen";
    Click(320, 240);
    EXPECT_EQ(TextWhen(110, 11, "Directory of C:\\"), "Directory of C:\\");
    ExpectTheSameWindow(window, before);
    QuitAndExpectTheLauncherToEnd();
}

TEST_F(ShellWindow, WhenTheXServerGoesAwayTheShellEndsAndSaysWhy) {
    if (!Start()) GTEST_SKIP() << "Xvfb could not start here";
    ASSERT_TRUE(FindWindow());
    ASSERT_EQ(TextWhen(110, 11, "Directory of C:\\"), "Directory of C:\\");
    kill(xpid_, SIGTERM);
    waitpid(xpid_, nullptr, 0);
    xpid_ = -1;
    int code = -1;
    const bool ended = WaitExit(kov_, 20, code);
    if (ended) kov_ = -1;
    ASSERT_TRUE(ended) << "the shell went on without its display";
    std::ifstream log(m_.root + "/kov.log");
    const std::string said((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find("the connection to the display was lost"), std::string::npos) << said;
    EXPECT_NE(code, 0) << "a lost display is no quit";
    EXPECT_NE(code, 1) << said;
    EXPECT_NE(code, 2) << said;
}

TEST_F(ShellWindow, HoldingTheMiddleButtonOverThreeRowsMarksThem) {
    for (const char* f : {"A.TXT", "B.TXT", "C.TXT", "D.TXT"}) m_.Write(f, "x\r\n");
    if (!Start()) GTEST_SKIP() << "Xvfb could not start here";
    ASSERT_TRUE(FindWindow());
    ASSERT_EQ(TextWhen(110, 11, "Directory of C:\\"), "Directory of C:\\");
    // C:\ lists UTILS, then A.TXT to D.TXT: rows 1 to 3 are A, B and C.
    auto moveTo = [&](int x, int y) {
        e2e::Run({xdotool_, "mousemove", "--window", wid_, std::to_string(x * scale_), std::to_string(y * scale_)},
                 env_, m_.root, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    moveTo(100, 57);
    e2e::Run({xdotool_, "mousedown", "2"}, env_, m_.root, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    moveTo(100, 68);
    moveTo(100, 79);
    e2e::Run({xdotool_, "mouseup", "2"}, env_, m_.root, 10);
    moveTo(300, 300);  // the cursor off the markers
    // Three markers and the marked figures: 3 files, 3 x 2,048 bytes.
    EXPECT_EQ(TextWhen(555 - 8, 170, "3"), "3");
    EXPECT_EQ(TextWhen(555 - 40, 180, "6,144"), "6,144");
    EXPECT_EQ(TextWhen(67, 53, ">"), ">");
    EXPECT_EQ(TextWhen(67, 64, ">"), ">");
    EXPECT_EQ(TextWhen(67, 75, ">"), ">");
    EXPECT_EQ(TextWhen(67, 86, ""), "");
    QuitAndExpectTheLauncherToEnd();
}

}  // namespace

namespace {

std::string LongText() {
    std::string text;
    for (int i = 1; i <= 60; ++i) text += "row " + std::to_string(100 + i) + " of the long file\r\n";
    return text;
}

}  // namespace

TEST_F(ShellWindow, ARightClickShowsTheViewerInTheWindowAndAKeyBringsTheShellBack) {
    m_.Write("LONG.TXT", LongText());
    if (!Start()) GTEST_SKIP() << "Xvfb could not start here";
    ASSERT_TRUE(FindWindow());
    const std::string window = wid_;
    const Geometry before = g_;
    ASSERT_EQ(TextWhen(110, 11, "Directory of C:\\"), "Directory of C:\\");
    // C:\ lists UTILS, COMMAND.COM, then LONG.TXT at y 64.
    Click(100, 68, "3");
    std::string rows;
    EXPECT_TRUE(TextScreenShows("-- more --", &rows)) << rows;
    EXPECT_NE(rows.find("row 101 of the long file"), std::string::npos) << rows;
    EXPECT_NE(rows.find("row 124 of the long file"), std::string::npos) << rows;
    EXPECT_EQ(rows.find("row 125 of the long file"), std::string::npos) << rows;
    Keys({"key", "space"});  // the next page
    EXPECT_TRUE(TextScreenShows("row 148 of the long file", &rows)) << rows;
    Keys({"key", "q"});
    EXPECT_EQ(TextWhen(110, 11, "Directory of C:\\"), "Directory of C:\\");
    ExpectTheSameWindow(window, before);
    QuitAndExpectTheLauncherToEnd();
}

TEST_F(ShellWindow, ExecOfDirLeavesItsOutputOnTheTextScreenUntilAClick) {
    m_.Write("NOTES.TXT", "some notes\r\n");
    if (!Start()) GTEST_SKIP() << "Xvfb could not start here";
    ASSERT_TRUE(FindWindow());
    ASSERT_EQ(TextWhen(110, 11, "Directory of C:\\"), "Directory of C:\\");
    Click(40, 330);  // Exec
    ASSERT_EQ(TextWhen(63, 212, "Enter program + arguments :"), "Enter program + arguments :");
    Keys({"type", "--delay", "30", "dir"});
    Keys({"key", "Return"});
    std::string rows;
    EXPECT_TRUE(TextScreenShows("NOTES    TXT", &rows)) << rows;
    EXPECT_NE(rows.find("UTILS        <DIR>"), std::string::npos) << rows;
    // Still there a while later: the shell waits for a button.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(TextScreenShows("*****  Press any Button  *****", &rows)) << rows;
    EXPECT_NE(rows.find("NOTES    TXT"), std::string::npos) << rows;
    Click(320, 240);
    EXPECT_EQ(TextWhen(110, 11, "Directory of C:\\"), "Directory of C:\\");
    QuitAndExpectTheLauncherToEnd();
}

#ifdef KOV_X_CLOSE
TEST_F(ShellWindow, ClosingTheWindowWhileAProgramRunsHangsItUpAndEndsKov) {
    m_.Write("LONG.TXT", LongText());
    if (!Start()) GTEST_SKIP() << "Xvfb could not start here";
    ASSERT_TRUE(FindWindow());
    ASSERT_EQ(TextWhen(110, 11, "Directory of C:\\"), "Directory of C:\\");
    Click(100, 68, "3");  // the viewer, waiting at its first page
    ASSERT_TRUE(TextScreenShows("-- more --"));
    e2e::Run({KOV_X_CLOSE, wid_}, env_, m_.root, 10);
    int code = -1;
    const bool ended = WaitExit(kov_, 20, code);
    if (ended) kov_ = -1;
    ASSERT_TRUE(ended) << "kov went on after its window was closed";
    EXPECT_EQ(code, 0);
    // The shell did not come back: nothing asked it to be started again.
    std::ifstream log(m_.root + "/kov.log");
    const std::string said((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_EQ(said.find("exit code"), std::string::npos) << said;
}
#endif

#ifdef KOV_DOS_PROGRAMS
// A real DOS program clicked in the window: DOSBox opens its own window over
// kov's (DOSBox's SDL 1.2 draws into a foreign window but takes no keys
// there), the program gets the keys typed into it, and its last screen
// stays on kov's text screen until a click.
class DosProgramWindow : public ShellWindow {
protected:
    void SetUp() override {
        ShellWindow::SetUp();
        if (IsSkipped()) return;
        if (Which("dosbox").empty()) GTEST_SKIP() << "dosbox is not installed (scripts/deps.sh installs it)";
    }
    // C:\ lists UTILS, then ZDOS; ZDOS lists "..", then the program.
    void ClickProgram(const std::string& name) {
        fs::create_directories(m_.driveC + "/ZDOS");
        fs::copy_file(std::string(KOV_DOS_PROGRAMS) + "/" + name, m_.driveC + "/ZDOS/" + name);
        ASSERT_TRUE(Start());
        ASSERT_TRUE(FindWindow());
        ASSERT_EQ(TextWhen(110, 11, "Directory of C:\\"), "Directory of C:\\");
        Click(100, 57);
        ASSERT_EQ(TextWhen(110, 11, "Directory of C:\\ZDOS"), "Directory of C:\\ZDOS");
        Click(100, 57);   // the program: the arguments question
        Click(270, 260);  // No
    }
    // DOSBox's window, found by its title (which names the program once it
    // runs); "" when none shows.
    std::string DosboxWindow(int seconds, const std::string& title = "^DOSBox") {
        auto search = e2e::Run({xdotool_, "search", "--sync", "--onlyvisible", "--name", title}, env_, m_.root,
                               seconds);
        return search.output.substr(0, search.output.find('\n'));
    }
    bool DosboxGone() {
        for (int i = 0; i < 80; ++i) {
            auto search = e2e::Run({xdotool_, "search", "--onlyvisible", "--name", "^DOSBox"}, env_, m_.root, 5);
            if (search.output.find_first_of("0123456789") == std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return false;
    }
};

TEST_F(DosProgramWindow, DosboxOpensOverKovsWindowAndTakesTheKeys) {
    ClickProgram("KEY.COM");
    const std::string dosbox = DosboxWindow(30);
    ASSERT_FALSE(dosbox.empty()) << "no DOSBox window";
    Geometry at;
    ASSERT_TRUE(ParseGeometry(e2e::Run({xdotool_, "getwindowgeometry", "--shell", dosbox}, env_, m_.root, 10).output, at));
    EXPECT_EQ(at.x, g_.x);
    EXPECT_EQ(at.y, g_.y);
    e2e::Run({xdotool_, "windowfocus", "--sync", dosbox}, env_, m_.root, 10);
    // DOSBox may still be starting its program: type until the key is taken.
    std::string key;
    for (int i = 0; i < 40 && key.empty(); ++i) {
        e2e::Run({xdotool_, "key", "k"}, env_, m_.root, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        std::ifstream f(m_.driveC + "/ZDOS/KEY.TXT");
        std::getline(f, key);
    }
    EXPECT_EQ(key, "k");
    EXPECT_TRUE(DosboxGone());
    std::string rows;
    EXPECT_TRUE(TextScreenShows("*****  Press any Button  *****", &rows)) << rows;
    EXPECT_NE(rows.find("Press a key"), std::string::npos) << rows;
    Click(320, 240);
    EXPECT_EQ(TextWhen(110, 11, "Directory of C:\\ZDOS"), "Directory of C:\\ZDOS");
    QuitAndExpectTheLauncherToEnd();
}

TEST_F(DosProgramWindow, CtrlCInKovsWindowEndsAHangingDosProgram) {
    ClickProgram("HANG.COM");
    ASSERT_FALSE(DosboxWindow(30, "^DOSBox.*Program: *HANG").empty()) << "no DOSBox window running HANG";
    Keys({"key", "ctrl+c"});
    EXPECT_TRUE(DosboxGone());
    std::string rows;
    EXPECT_TRUE(TextScreenShows("*****  Press any Button  *****", &rows)) << rows;
    EXPECT_NE(rows.find("HANG.COM did not end: DOSBox was closed first"), std::string::npos) << rows;
    Click(320, 240);
    EXPECT_EQ(TextWhen(110, 11, "Directory of C:\\ZDOS"), "Directory of C:\\ZDOS");
    QuitAndExpectTheLauncherToEnd();
}
#endif
