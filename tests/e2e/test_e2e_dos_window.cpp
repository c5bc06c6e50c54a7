// DOSBox's window takes the place of kov's: under Xvfb with a window
// manager, at kov's corner and whole-number scale, above kov's window even
// after a click on it, with the keys and the mouse reaching the DOS program;
// kov's text screen says what runs in DOSBox. xdotool is the hand, the X
// screen is read back.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/window_fixture.h"

namespace fs = std::filesystem;
using e2e::window::Geometry;
using e2e::window::Which;

namespace {

#ifdef KOV_DOS_PROGRAMS
std::string Programs() { return KOV_DOS_PROGRAMS; }
#else
std::string Programs() { return ""; }
#endif

class DosWindow : public ::testing::Test {
protected:
    void SetUp() override {
        xvfb_ = Which("Xvfb");
        xdotool_ = Which("xdotool");
        import_ = Which("import");
        wm_ = Which("openbox");
        xprop_ = Which("xprop");
        xwininfo_ = Which("xwininfo");
        if (xvfb_.empty() || xdotool_.empty() || import_.empty() || wm_.empty() || xprop_.empty() || xwininfo_.empty())
            GTEST_SKIP() << "needs Xvfb, openbox, xdotool, xprop, xwininfo and import (imagemagick)";
        if (!fs::exists(e2e::DistDir() + "/kov") || !fs::exists(e2e::DistDir() + "/KOV.PRG"))
            GTEST_SKIP() << "the distribution has no kov or KOV.PRG";
        if (Programs().empty() || !fs::exists(Programs() + "/MOUSE.COM"))
            GTEST_SKIP() << "nasm did not assemble the DOS test programs";
        if (Which("dosbox").empty()) GTEST_SKIP() << "dosbox is not installed (scripts/deps.sh installs it)";
        m_.InstallDistribution();
        m_.WriteMachineFile();
        // C:\ lists UTILS, then ZDOS; ZDOS lists "..", then the program.
        fs::create_directories(m_.driveC + "/ZDOS");
        fs::copy_file(Programs() + "/MOUSE.COM", m_.driveC + "/ZDOS/MOUSE.COM");
    }
    void TearDown() override {
        e2e::window::StopGroup(kov_);
        e2e::window::StopGroup(wmPid_);
        e2e::window::StopGroup(xpid_);
    }

    bool Start() {
        const std::string display = e2e::window::StartXServer(xvfb_, "1600x1100x24", m_.root + "/xvfb.log", xpid_);
        if (display.empty()) return false;
        env_ = {{"DISPLAY", display}};
        wmPid_ = e2e::window::StartWindowManager(wm_, xdotool_, env_, m_.root);
        kov_ = e2e::window::StartKovWindow(display, "2", m_.machineFile, m_.root + "/kov.log");
        auto search = e2e::Run({xdotool_, "search", "--sync", "--onlyvisible", "--name", "^KOV"}, env_, m_.root, 20);
        wid_ = search.output.substr(0, search.output.find('\n'));
        return !wid_.empty() && GeometryOf(wid_, g_);
    }

    // Where the window's inside lies on the screen (xwininfo's absolute
    // corner: xdotool counts a frame's offset twice).
    bool GeometryOf(const std::string& id, Geometry& g) {
        const std::string text = e2e::Run({xwininfo_, "-id", id}, env_, m_.root, 10).output;
        int found = 0;
        auto take = [&](const char* key, int& v) {
            const size_t at = text.find(key);
            if (at == std::string::npos) return;
            v = std::atoi(text.c_str() + at + std::strlen(key));
            ++found;
        };
        take("Absolute upper-left X:", g.x);
        take("Absolute upper-left Y:", g.y);
        take("Width:", g.width);
        take("Height:", g.height);
        return found == 4;
    }

    // kov's picture of 640 x 480, read from the X screen at kov's scale.
    bool Picture(e2e::Screen& picture) { return Picture(picture, g_.x + offX_, g_.y + offY_); }

    // The picture of 640 x 480 at scale 2 whose corner is at (ox, oy).
    bool Picture(e2e::Screen& picture, int ox, int oy) {
        const std::string shot = m_.root + "/x.png";
        e2e::Run({import_, "-window", "root", shot}, env_, m_.root, 20);
        std::error_code ec;
        fs::create_directories(e2e::DistDir() + "/../test-output", ec);
        fs::copy_file(shot, e2e::DistDir() + "/../test-output/DosWindow.png", fs::copy_options::overwrite_existing, ec);
        e2e::Screen screen;
        if (!screen.Load(shot)) return false;
        picture.width = 640;
        picture.height = 480;
        picture.rgb.assign(640 * 480 * 3, 0);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const int sx = ox + x * 2, sy = oy + y * 2;
                if (sx >= screen.width || sy >= screen.height) continue;
                for (int k = 0; k < 3; ++k)
                    picture.rgb[(y * 640 + x) * 3 + k] = screen.rgb[(static_cast<size_t>(sy) * screen.width + sx) * 3 + k];
            }
        return true;
    }

    std::string HeadingWhen(const std::string& want) {
        std::string text;
        for (int i = 0; i < 60 && text != want; ++i) {
            e2e::Screen picture;
            if (Picture(picture)) text = picture.TextAt(110, 11, 40);
            if (text != want) std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return text;
    }

    bool TextScreenShows(const std::string& want, std::string& rows) {
        for (int i = 0; i < 60; ++i) {
            e2e::Screen picture;
            rows.clear();
            if (Picture(picture))
                for (int r = 0; r < 25; ++r) rows += picture.TextRow(r, 80) + "\n";
            if (rows.find(want) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return false;
    }

    // A click at a point of kov's picture.
    void Click(int x, int y) {
        e2e::Run({xdotool_, "mousemove", std::to_string(g_.x + offX_ + x * 2), std::to_string(g_.y + offY_ + y * 2)},
                 env_, m_.root, 10);
        e2e::Run({xdotool_, "click", "1"}, env_, m_.root, 10);
    }

    // The X windows from the bottom of the stack to its top, as the window
    // manager has them.
    std::vector<std::string> Stacking() {
        auto r = e2e::Run({xprop_, "-root", "_NET_CLIENT_LIST_STACKING"}, env_, m_.root, 10);
        std::vector<std::string> ids;
        std::istringstream in(r.output.substr(r.output.find('#') == std::string::npos ? 0 : r.output.find('#') + 1));
        std::string id;
        while (in >> id) {
            if (id.back() == ',') id.pop_back();
            ids.push_back(std::to_string(std::stoul(id, nullptr, 16)));
        }
        return ids;
    }

    // The X window that has the focus, as the window manager says.
    std::string Active() {
        auto r = e2e::Run({xdotool_, "getactivewindow"}, env_, m_.root, 10);
        return r.output.substr(0, r.output.find('\n'));
    }

    e2e::Machine m_;
    std::string xvfb_, xdotool_, import_, wm_, xprop_, xwininfo_;
    std::map<std::string, std::string> env_;
    pid_t xpid_ = -1, kov_ = -1, wmPid_ = -1;
    std::string wid_;
    Geometry g_;
    int offX_ = 0, offY_ = 0;  // where kov's picture lies in its window

    // Into C:\ZDOS and a click on the program there, No to its arguments.
    void StartTheProgram() {
        ASSERT_EQ(HeadingWhen("Directory of C:\\"), "Directory of C:\\");
        Click(100, 57);
        ASSERT_EQ(HeadingWhen("Directory of C:\\ZDOS"), "Directory of C:\\ZDOS");
        Click(100, 57);   // the program: the arguments question
        Click(270, 260);  // No
    }

    std::string DosboxWindow() {
        auto search = e2e::Run({xdotool_, "search", "--sync", "--onlyvisible", "--name", "^DOSBox"}, env_, m_.root, 30);
        return search.output.substr(0, search.output.find('\n'));
    }
};

TEST_F(DosWindow, DosboxTakesKovsPlaceStaysAboveAndGetsTheMouseAndKeys) {
    ASSERT_TRUE(Start()) << "no X server or no kov window";
    ASSERT_EQ(g_.width, 1280) << g_.x << "," << g_.y << " " << g_.width << "x" << g_.height;
    StartTheProgram();
    const std::string dosbox = DosboxWindow();
    ASSERT_FALSE(dosbox.empty()) << "no DOSBox window";
    // The program's text screen of 640 x 400 at kov's scale, at kov's corner.
    Geometry at;
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(GeometryOf(dosbox, at));
        if (at.width == 1280 && at.x == g_.x && at.y == g_.y) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    EXPECT_EQ(at.x, g_.x);
    EXPECT_EQ(at.y, g_.y);
    EXPECT_EQ(at.width, 1280);
    EXPECT_EQ(at.height, 800);

    // A click on the part of kov's window below DOSBox's gives kov the
    // focus; DOSBox's window stays above it.
    Click(320, 450);
    for (int i = 0; i < 40 && Active() != wid_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<std::string> stack = Stacking();
    auto kovAt = std::find(stack.begin(), stack.end(), wid_), boxAt = std::find(stack.begin(), stack.end(), dosbox);
    ASSERT_NE(kovAt, stack.end());
    ASSERT_NE(boxAt, stack.end());
    EXPECT_GT(boxAt - stack.begin(), kovAt - stack.begin()) << "kov's window came over DOSBox's";

    // The mouse driver reports the button (the first click may only take
    // the mouse into DOSBox's window), then the program reads a key.
    std::string got;
    for (int i = 0; i < 120 && got.rfind("pressed", 0) != 0; ++i) {
        e2e::Run({xdotool_, "mousemove", std::to_string(at.x + 640), std::to_string(at.y + 400)}, env_, m_.root, 10);
        e2e::Run({xdotool_, "click", "1"}, env_, m_.root, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        got = e2e::ReadHost(m_.driveC + "/ZDOS/MOUSE.TXT");
    }
    e2e::Run({xdotool_, "windowfocus", "--sync", dosbox}, env_, m_.root, 10);
    for (int i = 0; i < 120 && got != "pressed m"; ++i) {
        e2e::Run({xdotool_, "key", "m"}, env_, m_.root, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        got = e2e::ReadHost(m_.driveC + "/ZDOS/MOUSE.TXT");
    }
    EXPECT_EQ(got, "pressed m");

    // Once DOSBox is gone kov's text screen still tells what ran.
    std::string rows;
    EXPECT_TRUE(TextScreenShows("*****  Press any Button  *****", rows)) << rows;
    EXPECT_NE(rows.find("MOUSE.COM runs in DOSBox"), std::string::npos) << rows;
}

}  // namespace

namespace {

// kov full screen: DOSBox is full screen too, at kov's scale.
TEST_F(DosWindow, DosboxIsFullScreenWhenKovIs) {
    ASSERT_TRUE(Start()) << "no X server or no kov window";
    e2e::Run({xdotool_, "windowfocus", "--sync", wid_}, env_, m_.root, 10);
    e2e::Run({xdotool_, "key", "F11"}, env_, m_.root, 10);
    for (int i = 0; i < 80 && !(g_.width == 1600 && g_.height == 1100); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(GeometryOf(wid_, g_));
    }
    ASSERT_EQ(g_.width, 1600);
    ASSERT_EQ(g_.height, 1100);
    // The picture at scale 2, in the middle of the screen.
    offX_ = (1600 - 1280) / 2;
    offY_ = (1100 - 960) / 2;
    StartTheProgram();
    ASSERT_FALSE(DosboxWindow().empty()) << "no DOSBox window";
    // The program's screen at kov's scale in the middle of the screen, once
    // the mouse reached it (a click may first take the mouse, and DOSBox
    // takes a while to switch to full screen).
    std::string got;
    for (int i = 0; i < 120 && got.rfind("pressed", 0) != 0; ++i) {
        e2e::Run({xdotool_, "mousemove", "800", "550"}, env_, m_.root, 10);
        e2e::Run({xdotool_, "click", "1"}, env_, m_.root, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        got = e2e::ReadHost(m_.driveC + "/ZDOS/MOUSE.TXT");
    }
    EXPECT_EQ(got, "pressed");
    e2e::Screen dos;
    ASSERT_TRUE(Picture(dos, (1600 - 1280) / 2, (1100 - 800) / 2));
    EXPECT_EQ(dos.TextRow(0, 80, 0, -40), "Click, then press a key");
}

// Without a window the text screen says it too, before what the program
// printed.
TEST(DosRunHeadless, TheTextScreenSaysWhatRunsInDosbox) {
    if (!fs::exists(e2e::DistDir() + "/kov") || !fs::exists(e2e::DistDir() + "/KOV.PRG"))
        GTEST_SKIP() << "the distribution has no kov or KOV.PRG";
    if (Programs().empty() || !fs::exists(Programs() + "/HELLO.COM"))
        GTEST_SKIP() << "nasm did not assemble the DOS test programs";
    if (Which("dosbox").empty()) GTEST_SKIP() << "dosbox is not installed (scripts/deps.sh installs it)";
    e2e::Machine m;
    m.InstallDistribution();
    m.WriteMachineFile();
    fs::create_directories(m.driveC + "/ZDOS");
    fs::copy_file(Programs() + "/HELLO.COM", m.driveC + "/ZDOS/HELLO.COM");
    const std::string script = m.root + "/run.script";
    std::ofstream(script) << "wait 2\n"
                             "click 100 57\n"   // ZDOS
                             "wait 2\n"
                             "click 100 57\n"   // HELLO.COM
                             "wait 1\n"
                             "click 270 260\n"  // No
                             "wait 3\n"
                             "key Esc\n";
    auto r = e2e::Run({e2e::DistDir() + "/kov"},
                      {{"KOV_MACHINE", m.machineFile}, {"KOV_SCRIPT", script}, {"KOV_DISPLAY", "headless"}}, m.root,
                      120);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(fs::exists(m.driveC + "/ZDOS/OUT.TXT")) << r.output;
    const size_t said = r.output.find("HELLO.COM runs in DOSBox"), printed = r.output.find("Hello from a DOS .COM");
    ASSERT_NE(said, std::string::npos) << r.output;
    ASSERT_NE(printed, std::string::npos) << r.output;
    EXPECT_LT(said, printed) << r.output;
}

}  // namespace
