// The shell in a real window: the sdl display under Xvfb, xdotool moving the
// mouse and clicking a directory, a screenshot of the X screen.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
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

TEST(ShellWindow, ClickingADirectoryInTheRealWindowEntersIt) {
    std::string xvfb = Which("Xvfb"), xdotool = Which("xdotool"), import = Which("import");
    if (xvfb.empty() || xdotool.empty() || import.empty())
        GTEST_SKIP() << "needs Xvfb, xdotool and import (imagemagick) to drive a real window";
    if (!fs::exists(e2e::DistDir() + "/kov") || !fs::exists(e2e::DistDir() + "/KOV.PRG"))
        GTEST_SKIP() << "the distribution has no kov or KOV.PRG";

    e2e::Machine m;
    m.InstallDistribution();
    m.Write("ALPHA\\INSIDE.TXT", "x\r\n");
    m.WriteMachineFile();

    // Xvfb picks a free display number and writes it to the pipe once it
    // accepts clients, so parallel tests never share or collide on a server.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t xpid = Spawn({xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                       {}, m.root + "/xvfb.log");
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        kill(xpid, SIGKILL);
        waitpid(xpid, nullptr, 0);
        GTEST_SKIP() << "Xvfb could not start here";
    }
    const std::string display = ":" + number;
    std::map<std::string, std::string> env = {{"DISPLAY", display}};

    pid_t kov = Spawn({e2e::DistDir() + "/kov"},
                      {{"DISPLAY", display},
                       {"KOV_DISPLAY", "sdl"},
                       {"KOV_MACHINE", m.machineFile},
                       // In a sanitizer build: a report must not pass for one of the shell's exit
                       // codes, and the window's system libraries keep buffers until the end.
                       {"ASAN_OPTIONS", "exitcode=86"},
                       {"LSAN_OPTIONS", std::string("suppressions=") + KOV_SOURCE_DIR + "/tests/lsan.supp"}},
                      m.root + "/kov.log");

    auto search = e2e::Run({xdotool, "search", "--sync", "--onlyvisible", "--name", "KOV"}, env, m.root, 20);
    std::string wid = search.output.substr(0, search.output.find('\n'));
    ASSERT_FALSE(wid.empty()) << search.output;
    Geometry g;
    auto geo = e2e::Run({xdotool, "getwindowgeometry", "--shell", wid}, env, m.root, 10);
    ASSERT_TRUE(ParseGeometry(geo.output, g)) << geo.output;
    int scale = g.width / 640;
    ASSERT_GE(scale, 1);

    // Reads the title line of the window from a screenshot of the X screen,
    // trying until it reads want or the time is up (the sanitizer build is slow).
    std::string shot = m.root + "/xscreen.png";
    auto titleWhen = [&](const std::string& want) {
        std::string title;
        for (int i = 0; i < 60; ++i) {
            e2e::Run({import, "-window", "root", shot}, env, m.root, 20);
            e2e::Screen screen;
            if (screen.Load(shot) && scale == 1) title = screen.TextAt(g.x + 110, g.y + 11, 40);
            if (title == want) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return title;
    };
    ASSERT_EQ(titleWhen("Directory of C:\\"), "Directory of C:\\");

    // ALPHA is the first entry of C:\ ; its row starts at y 42.
    e2e::Run({xdotool, "mousemove", "--window", wid, std::to_string(100 * scale), std::to_string(46 * scale)}, env,
             m.root, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    e2e::Run({xdotool, "click", "1"}, env, m.root, 10);
    EXPECT_EQ(titleWhen("Directory of C:\\ALPHA"), "Directory of C:\\ALPHA");
    std::error_code ec;
    fs::create_directories(e2e::DistDir() + "/../test-output", ec);
    fs::copy_file(shot, e2e::DistDir() + "/../test-output/ShellWindow.png", fs::copy_options::overwrite_existing, ec);

    // Keys go to the focused window through the XTEST extension, as typed.
    e2e::Run({xdotool, "windowfocus", "--sync", wid}, env, m.root, 10);
    e2e::Run({xdotool, "key", "Escape"}, env, m.root, 10);
    int code = -1;
    bool ended = WaitExit(kov, 20, code);
    if (!ended) {
        kill(-kov, SIGKILL);
        waitpid(kov, nullptr, 0);
    }
    kill(xpid, SIGTERM);
    waitpid(xpid, nullptr, 0);
    EXPECT_TRUE(ended) << "kov did not end after Escape";
    EXPECT_EQ(code, 0);
}

}  // namespace
