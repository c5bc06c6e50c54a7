// The shell in a real window: the sdl display under Xvfb, xdotool moving the
// mouse and clicking a directory, a screenshot of the X screen.
#include "tests/e2e/window_fixture.h"

#include "common/options.h"

namespace fs = std::filesystem;
using e2e::window::ShellWindow;
using e2e::window::WaitExit;
using e2e::window::Geometry;
using e2e::window::Which;
using e2e::window::ParseGeometry;

namespace {

TEST_F(ShellWindow, ClickingADirectoryInTheRealWindowEntersIt) {
    m_.Write("ALPHA\\INSIDE.TXT", "x\r\n");
    if (!Start()) GTEST_SKIP() << "Xvfb could not start here";
    ASSERT_TRUE(FindWindow());
    ASSERT_EQ(TextWhen(110, 11, "Directory of C:\\"), "Directory of C:\\");
    Click(100, 46);  // ALPHA is the first entry of C:\ ; its row starts at y 42.
    EXPECT_EQ(TextWhen(110, 11, "Directory of C:\\ALPHA"), "Directory of C:\\ALPHA");
    QuitAndExpectTheLauncherToEnd();
}

// Pixels of the 12 x 12 square at (x, y) of the window that differ between
// two screenshots of the X screen.
int DifferentPixels(const e2e::Screen& a, const e2e::Screen& b, const Geometry& g, int x, int y) {
    int n = 0;
    for (int dy = 0; dy < 12; ++dy)
        for (int dx = 0; dx < 12; ++dx)
            if (a.Pixel(g.x + x + dx, g.y + y + dy) != b.Pixel(g.x + x + dx, g.y + y + dy)) ++n;
    return n;
}

TEST_F(ShellWindow, TheCursorFollowsTheMouseAndAClickWhereItStoppedLandsThere) {
    m_.Write("ALPHA\\INSIDE.TXT", "x\r\n");
    // Without the clock nothing but the moves can change the picture: the
    // cursor must follow them by itself.
    {
        std::fstream launcher(m_.driveC + "/UTILS/KOV.COM", std::ios::in | std::ios::out | std::ios::binary);
        char options = 0;
        launcher.seekg(3);
        ASSERT_TRUE(launcher.get(options));
        launcher.seekp(3);
        launcher.put(static_cast<char>(options & ~opt::kDateWindow));
    }
    if (!Start()) GTEST_SKIP() << "Xvfb could not start here";
    ASSERT_TRUE(FindWindow());
    ASSERT_EQ(TextWhen(110, 11, "Directory of C:\\"), "Directory of C:\\");
    const auto shot = [&](const std::string& name, e2e::Screen& screen) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        e2e::Run({import_, "-window", "root", m_.root + "/" + name}, env_, m_.root, 20);
        return screen.Load(m_.root + "/" + name);
    };
    e2e::Run({xdotool_, "mousemove", "--window", wid_, "500", "300"}, env_, m_.root, 10);
    e2e::Screen far, near;
    ASSERT_TRUE(shot("far.png", far));
    // A run of moves that ends over ALPHA, the first entry of C:\.
    e2e::Run({xdotool_, "mousemove", "--window", wid_, "400", "250", "mousemove", "--window", wid_, "300", "200",
              "mousemove", "--window", wid_, "200", "100", "mousemove", "--window", wid_, "100", "46"},
             env_, m_.root, 10);
    ASSERT_TRUE(shot("near.png", near));
    EXPECT_GT(DifferentPixels(far, near, g_, 100, 46), 10) << "the cursor is where the mouse stopped";
    EXPECT_GT(DifferentPixels(far, near, g_, 500, 300), 10) << "and no longer where it was";
    EXPECT_EQ(DifferentPixels(far, near, g_, 300, 200), 0) << "nor anywhere on the way";
    // The shell saw where the mouse stopped: a click without a move enters ALPHA.
    e2e::Run({xdotool_, "click", "1"}, env_, m_.root, 10);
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
