// Full screen in a real window: F11 and Alt+Enter under Xvfb with a window
// manager (full screen is the window manager's to grant), xdotool as the
// hand, the X screen read back. KOV_SCALE=1 keeps the window small, and the
// full screen shows the picture at the largest whole-number scale, centred.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/window_fixture.h"

namespace fs = std::filesystem;

namespace {

using e2e::window::Which;

class Fullscreen : public ::testing::Test {
protected:
    void SetUp() override {
        xvfb_ = Which("Xvfb");
        xdotool_ = Which("xdotool");
        import_ = Which("import");
        wm_ = Which("openbox");
        if (xvfb_.empty() || xdotool_.empty() || import_.empty() || wm_.empty())
            GTEST_SKIP() << "needs Xvfb, openbox, xdotool and import (imagemagick)";
        if (!fs::exists(e2e::DistDir() + "/kov") || !fs::exists(e2e::DistDir() + "/KOV.PRG"))
            GTEST_SKIP() << "the distribution has no kov or KOV.PRG";
        m_.InstallDistribution();
        m_.WriteMachineFile();
    }
    void TearDown() override {
        e2e::window::StopGroup(kov_);
        e2e::window::StopGroup(wm_pid_);
        e2e::window::StopGroup(xpid_);
    }

    bool Start() {
        const std::string display = e2e::window::StartXServer(xvfb_, "1600x1100x24", m_.root + "/xvfb.log", xpid_);
        if (display.empty()) return false;
        env_ = {{"DISPLAY", display}};
        wm_pid_ = e2e::window::StartWindowManager(wm_, xdotool_, env_, m_.root);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kov_ = e2e::window::StartKovWindow(display, "1", m_.machineFile, m_.root + "/kov.log");
        auto search = e2e::Run({xdotool_, "search", "--sync", "--onlyvisible", "--name", "KOV"}, env_, m_.root, 20);
        wid_ = search.output.substr(0, search.output.find('\n'));
        return !wid_.empty();
    }

    // The window's size, once it is want or the time is up.
    std::string SizeWhen(const std::string& want) {
        std::string size;
        for (int i = 0; i < 80; ++i) {
            auto geo = e2e::Run({xdotool_, "getwindowgeometry", "--shell", wid_}, env_, m_.root, 10);
            std::istringstream in(geo.output);
            std::string line, w, h;
            while (std::getline(in, line)) {
                if (line.rfind("WIDTH=", 0) == 0) w = line.substr(6);
                if (line.rfind("HEIGHT=", 0) == 0) h = line.substr(7);
            }
            size = w + "x" + h;
            if (size == want) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return size;
    }

    // The heading of the shell's list, read from the X screen where the
    // picture lies at (offX, offY) and the given scale.
    std::string HeadingWhen(int offX, int offY, int scale, const std::string& want) {
        std::string text;
        const std::string shot = m_.root + "/x.png";
        for (int i = 0; i < 60; ++i) {
            e2e::Run({import_, "-window", "root", shot}, env_, m_.root, 20);
            e2e::Screen screen, picture;
            if (screen.Load(shot)) {
                picture.width = 640;
                picture.height = 480;
                picture.rgb.assign(640 * 480 * 3, 0);
                // Every screen pixel of one picture pixel must agree: the scale is whole.
                bool whole = true;
                for (int y = 0; y < 480; ++y)
                    for (int x = 0; x < 640; ++x) {
                        const uint32_t p = screen.Pixel(offX + x * scale, offY + y * scale);
                        if (screen.Pixel(offX + x * scale + scale - 1, offY + y * scale + scale - 1) != p)
                            whole = false;
                        uint8_t* out = &picture.rgb[(static_cast<size_t>(y) * 640 + x) * 3];
                        out[0] = static_cast<uint8_t>(p >> 16);
                        out[1] = static_cast<uint8_t>(p >> 8);
                        out[2] = static_cast<uint8_t>(p);
                    }
                text = whole ? picture.TextAt(110, 11, 40) : "(not a whole scale)";
            }
            if (text == want) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return text;
    }

    // Text in the window's own picture (scale 1) once it is want, or
    // differs from it (differ), or the time is up.
    std::string WindowTextWhen(int x, int y, int chars, const std::string& want, bool differ = false) {
        std::string text;
        const std::string shot = m_.root + "/w.png";
        for (int i = 0; i < 60; ++i) {
            e2e::Run({import_, "-window", wid_, shot}, env_, m_.root, 20);
            e2e::Screen screen;
            if (screen.Load(shot)) text = screen.TextAt(x, y, chars);
            if (!text.empty() && (text == want) != differ) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return text;
    }

    void Key(const std::string& key) {
        e2e::Run({xdotool_, "windowfocus", "--sync", wid_}, env_, m_.root, 10);
        e2e::Run({xdotool_, "key", key}, env_, m_.root, 10);
    }

    e2e::Machine m_;
    std::string xvfb_, xdotool_, import_, wm_, wid_;
    std::map<std::string, std::string> env_;
    pid_t xpid_ = -1, wm_pid_ = -1, kov_ = -1;
};

TEST_F(Fullscreen, F11AndAltEnterSwitchAndTheScaleStaysWhole) {
    if (!Start()) GTEST_SKIP() << "Xvfb could not start here";
    // KOV_SCALE=1: 640 x 480, though twice that would fit the screen.
    ASSERT_EQ(SizeWhen("640x480"), "640x480");
    // The window can stand on the screen before kov takes its keys (a slow
    // start under the sanitizers): a first F11 that changed nothing after
    // seconds was never taken, and is pressed again.
    std::string size;
    for (int tries = 0; tries < 3 && size != "1600x1100"; ++tries) {
        Key("F11");
        size = SizeWhen("1600x1100");
    }
    ASSERT_EQ(size, "1600x1100");
    // Twice 640 x 480 fits 1600 x 1100, three times does not: 1280 x 960, centred.
    EXPECT_EQ(HeadingWhen(160, 70, 2, "Directory of C:\\"), "Directory of C:\\");
    Key("alt+Return");
    EXPECT_EQ(SizeWhen("640x480"), "640x480");
    Key("alt+KP_Enter");
    EXPECT_EQ(SizeWhen("1600x1100"), "1600x1100");
    Key("F11");
    EXPECT_EQ(SizeWhen("640x480"), "640x480");
    // The keys belong to the window: the shell saw none of them and still runs.
    Key("Escape");
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 200 && (ended = ::waitpid(kov_, &status, WNOHANG)) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(ended, kov_) << "kov did not end after Escape";
    kov_ = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The wheel in a real window: X buttons 4 and 5 over the list page it as
// PgUp and PgDn do.
TEST_F(Fullscreen, TheWheelOverTheListPagesIt) {
    for (int i = 1; i <= 120; ++i) m_.Write("F" + std::to_string(1000 + i) + ".TXT", "x");
    if (!Start()) GTEST_SKIP() << "Xvfb could not start here";
    ASSERT_EQ(WindowTextWhen(110, 11, 40, "Directory of C:\\"), "Directory of C:\\");
    const std::string first = WindowTextWhen(80, 42, 8, "");
    ASSERT_FALSE(first.empty());
    e2e::Run({xdotool_, "mousemove", "--window", wid_, "200", "200"}, env_, m_.root, 10);
    // The window can stand before kov takes its input: a notch that changed
    // nothing is turned again.
    std::string paged;
    for (int tries = 0; tries < 3 && (paged.empty() || paged == first); ++tries) {
        e2e::Run({xdotool_, "click", "--window", wid_, "5"}, env_, m_.root, 10);
        paged = WindowTextWhen(80, 42, 8, first, true);
    }
    ASSERT_NE(paged, first);
    e2e::Run({xdotool_, "click", "--window", wid_, "4"}, env_, m_.root, 10);
    EXPECT_EQ(WindowTextWhen(80, 42, 8, first), first);
    // PgDn pages to where the notch did.
    Key("Next");
    EXPECT_EQ(WindowTextWhen(80, 42, 8, paged), paged);
    Key("Escape");
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 200 && (ended = ::waitpid(kov_, &status, WNOHANG)) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(ended, kov_) << "kov did not end after Escape";
    kov_ = -1;
}

#ifdef KOV_XDND_SOURCE
// Files dropped onto the real window by the X drag and drop protocol reach
// the shell, whose Copy command copies them into the current directory.
TEST_F(Fullscreen, FilesDroppedOntoTheWindowAreCopiedIntoTheCurrentDirectory) {
    const std::string outside = m_.root + "/outside";
    fs::create_directories(outside + "/Some folder");
    std::ofstream(outside + "/Dropped file.txt") << "dropped";
    std::ofstream(outside + "/Some folder/inner.txt") << "inner";
    if (!Start()) GTEST_SKIP() << "Xvfb could not start here";
    ASSERT_EQ(WindowTextWhen(110, 11, 40, "Directory of C:\\"), "Directory of C:\\");
    const auto run = e2e::Run({KOV_XDND_SOURCE, wid_, outside + "/Dropped file.txt", outside + "/Some folder"}, env_,
                              m_.root, 30);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string copied = m_.driveC + "/Dropped file.txt", inner = m_.driveC + "/Some folder/inner.txt";
    for (int i = 0; i < 200 && !(fs::exists(copied) && fs::exists(inner)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(copied));
    ASSERT_TRUE(fs::exists(inner));
    std::ifstream in(copied);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "dropped");
    EXPECT_TRUE(fs::exists(outside + "/Dropped file.txt")) << "a copy leaves its source";
    Key("Escape");
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 200 && (ended = ::waitpid(kov_, &status, WNOHANG)) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(ended, kov_) << "kov did not end after Escape";
    kov_ = -1;
}
#endif

}  // namespace
