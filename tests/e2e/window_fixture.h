// The shell started by kov in a window of a private X server (Xvfb),
// driven by xdotool and read back from screenshots of the X screen; shared
// by the tests of the real window.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_util.h"

namespace e2e::window {

namespace fs = std::filesystem;


inline std::string Which(const std::string& name) {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        std::string p = std::string(dir) + "/" + name;
        if (access(p.c_str(), X_OK) == 0) return p;
    }
    return {};
}

inline pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& logPath, const std::map<std::string, std::string>& more = {}) {
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        FILE* log = std::fopen(logPath.c_str(), "w");
        if (log) {
            dup2(fileno(log), 1);
            dup2(fileno(log), 2);
        }
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        for (const auto& [k, v] : more) setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

inline bool WaitExit(pid_t pid, int seconds, int& code) {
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

inline bool ParseGeometry(const std::string& text, Geometry& g) {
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
// A private X server (Xvfb) of the given screen size: it picks a free
// display number and writes it to the pipe once it accepts clients, so
// parallel tests never share or collide on a server. The display's name
// (":N"), or "" when the server could not start.
inline std::string StartXServer(const std::string& xvfb, const std::string& screen, const std::string& log,
                                pid_t& pid) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid = Spawn({xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"}, {}, log);
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    return number.empty() ? std::string() : ":" + number;
}

// A window manager on the display, started and waited for: it owns the
// screen once its own window is there.
inline pid_t StartWindowManager(const std::string& wm, const std::string& xdotool,
                                const std::map<std::string, std::string>& env, const std::string& root) {
    const pid_t pid = Spawn({wm}, env, root + "/wm.log");
    for (int i = 0; i < 100; ++i) {
        auto r = e2e::Run({xdotool, "search", "--class", "openbox"}, env, root, 5);
        if (fs::exists("/proc/" + std::to_string(pid)) && !r.output.empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return pid;
}

// kov in a window of the display at the given scale, on the machine file.
// In a sanitizer build a report must not pass for one of the shell's exit
// codes, and the window's system libraries keep buffers until the end.
inline pid_t StartKovWindow(const std::string& display, const std::string& scale, const std::string& machineFile,
                            const std::string& log, const std::map<std::string, std::string>& more = {}) {
    std::map<std::string, std::string> env = {
        {"DISPLAY", display},
        {"KOV_DISPLAY", "sdl"},
        {"KOV_MACHINE", machineFile},
        {"ASAN_OPTIONS", "exitcode=86"},
        {"LSAN_OPTIONS", std::string("suppressions=") + KOV_SOURCE_DIR + "/tests/lsan.supp"}};
    if (!scale.empty()) env["KOV_SCALE"] = scale;
    return Spawn({e2e::DistDir() + "/kov"}, env, log, more);
}

// Ends a process group started by Spawn.
inline void StopGroup(pid_t& pid) {
    if (pid <= 0) return;
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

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
        const std::string display = StartXServer(xvfb_, "1024x768x24", m_.root + "/xvfb.log", xpid_);
        if (display.empty()) return false;
        env_ = {{"DISPLAY", display}};
        kov_ = StartKovWindow(display, "", m_.machineFile, m_.root + "/kov.log", extraEnv_);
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

    // The window's title as the X server has it.
    std::string Title() {
        const e2e::ProcessResult r = e2e::Run({xdotool_, "getwindowname", wid_}, env_, m_.root, 10);
        if (r.exitCode != 0) return "";  // the window is gone
        std::string t = r.output;
        while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
        return t;
    }

    e2e::Machine m_;
    std::map<std::string, std::string> extraEnv_;  // more of kov's environment
    std::string xvfb_, xdotool_, import_;
    std::map<std::string, std::string> env_;
    pid_t xpid_ = -1, kov_ = -1;
    std::string wid_;
    Geometry g_;
    int scale_ = 0;
};

}  // namespace e2e::window
