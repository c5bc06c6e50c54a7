// Input from a real SDL window under an X server: Xvfb is started here when
// no DISPLAY is set, and xdotool plays the user.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "platform/graphics/graph.h"
#include "platform/input/input.h"
#include "platform/input/script.h"
#include "platform/machine/machine.h"
#include "platform/process/process.h"

// SDL's start-up leaves an allocation of the system's message bus library
// behind; it is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

pid_t Spawn(const std::vector<std::string>& argv, bool quiet) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (quiet) {
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

int RunTool(const std::vector<std::string>& argv) {
    const pid_t pid = Spawn(argv, true);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SdlWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* d = std::getenv("DISPLAY");
        if (d && *d) return;
        if (!OnPath("Xvfb")) return;
        // Xvfb picks a free display number and writes it to the pipe once it
        // accepts clients, so parallel test processes never share a server.
        int fds[2];
        if (pipe(fds) != 0) return;
        xvfb_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten",
                       "tcp"},
                      true);
        close(fds[1]);
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) {
            TearDownTestSuite();
            return;
        }
        setenv("DISPLAY", (":" + number).c_str(), 1);
    }
    static void TearDownTestSuite() {
        if (xvfb_ > 0) {
            kill(xvfb_, SIGTERM);
            waitpid(xvfb_, nullptr, 0);
            xvfb_ = -1;
            unsetenv("DISPLAY");
        }
    }

    void SetUp() override {
        const char* d = std::getenv("DISPLAY");
        if (!d || !*d) GTEST_SKIP() << "no DISPLAY and no Xvfb to start: the SDL window is not tested";
        if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed: the SDL window is not tested";
        setenv("KOV_DISPLAY", "sdl", 1);
        unsetenv("KOV_SCRIPT");
        machine::Install(machine::MachineConfig{});
        proc::SetHarnessMode(true);
        input::ResetInput();
        // Graphics left open by an earlier test keep their headless display.
        if (gfx::GraphActive()) gfx::CloseGraph();
        display::Close();
        int driver = gfx::Detect, mode = 0;
        gfx::InitGraph(driver, mode, "");
        display::Backend* b = display::Current();
        if (!b || std::string(b->Name()) != "sdl") {
            gfx::CloseGraph();
            GTEST_SKIP() << "no SDL window could be opened on " << d;
        }
        opened_ = true;
        gfx::SetFillStyle(gfx::SolidFill, 11);
        gfx::Bar(0, 0, 639, 479);
        input::MouseReset();
        input::MouseShow();
        input::MouseSetPos(200, 100);
        // Let the window map and the pointer arrive in it.
        PollFor(450);
        input::MouseSetPos(200, 100);
        PollFor(150);
    }
    void TearDown() override {
        if (opened_) gfx::CloseGraph();
        setenv("KOV_DISPLAY", "headless", 1);
        input::ResetInput();
    }

    static void PollTimes(int n) {
        int x = 0, y = 0, b = 0;
        for (int i = 0; i < n; ++i) input::MouseGetState(x, y, b);
    }
    // Polls for at least ms milliseconds. A poll wakes for an event or the
    // clock's next second, so the time, not a count of polls, is the measure.
    static void PollFor(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) PollTimes(1);
    }
    // Reads up to count key codes, polling for at most ms milliseconds.
    static std::vector<int> ReadKeys(size_t count, int ms) {
        std::vector<int> keys;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end && keys.size() < count) {
            PollTimes(1);
            while (keys.size() < count && input::KeyPressed()) keys.push_back(input::ReadKey());
        }
        return keys;
    }

    static pid_t xvfb_;
    bool opened_ = false;
};

pid_t SdlWindow::xvfb_ = -1;

TEST_F(SdlWindow, AClickArrivesAtThePositionTheDriverSet) {
    ASSERT_EQ(RunTool({"xdotool", "click", "1"}), 0);
    bool pressed = false;
    int x = 0, y = 0, buttons = 0, seen = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end && seen < 2) {
        input::MouseGetState(x, y, buttons);
        if (buttons & 1) {
            pressed = true;
            EXPECT_EQ(x, 200);
            EXPECT_EQ(y, 100);
        }
        if (pressed && buttons == 0) ++seen;
    }
    EXPECT_TRUE(pressed) << "the press never reached the mouse model";
    EXPECT_EQ(buttons, 0) << "the release never came";
}

TEST_F(SdlWindow, KeysArriveWithDosCodesAndInsFlipsTheToggle) {
    const bool insertBefore = (input::ShiftFlags() & 0x80) != 0;
    ASSERT_EQ(RunTool({"xdotool", "key", "a", "Home", "Insert", "Return"}), 0);
    const std::vector<int> keys = ReadKeys(6, 5000);
    EXPECT_EQ(keys, (std::vector<int>{'a', 0, 71, 0, 82, 13}));
    EXPECT_NE((input::ShiftFlags() & 0x80) != 0, insertBefore);
}

TEST_F(SdlWindow, WithAScriptTheWindowsOwnEventsAreIgnored) {
    input::LoadScriptText("wait 60\n", "window.kov", "");
    ASSERT_EQ(RunTool({"xdotool", "key", "b"}), 0);
    PollTimes(60);
    EXPECT_FALSE(input::KeyPressed());
    // After the script, the key is not delivered late either.
    input::ResetInput();
    EXPECT_TRUE(ReadKeys(1, 300).empty());
}

// The bell without a sound device: a flash of the border, counted in the
// window's property, and over once the window has been presented after it.
TEST_F(SdlWindow, TheBellWithoutSoundFlashesTheBorderBriefly) {
    if (!OnPath("xprop")) GTEST_SKIP() << "needs xprop";
    setenv("SDL_AUDIODRIVER", "none", 1);
    FILE* p = popen("xdotool search --name '^KOV$' 2>/dev/null", "r");
    char line[64] = {};
    const bool found = p && fgets(line, sizeof line, p) != nullptr;
    if (p) pclose(p);
    ASSERT_TRUE(found) << "the window was not found";
    const std::string wid = std::string(line).substr(0, std::string(line).find('\n'));
    auto flashes = [&wid] {
        FILE* q = popen(("xprop -id " + wid + " _KOV_BELL_FLASHES 2>/dev/null").c_str(), "r");
        char out[256] = {};
        const bool got = q && fgets(out, sizeof out, q) != nullptr;
        if (q) pclose(q);
        const char* eq = got ? std::strstr(out, "= ") : nullptr;
        return eq ? std::atoi(eq + 2) : -1;
    };
    display::Backend* b = display::Current();
    EXPECT_EQ(b->PresentDueMs(), -1) << "nothing due before a bell";
    b->Bell();
    EXPECT_EQ(flashes(), 1);
    EXPECT_GE(b->PresentDueMs(), 0) << "the end of the flash is due";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (b->PresentDueMs() >= 0 && std::chrono::steady_clock::now() < end) PollTimes(1);
    b->Present(input::CurrentCursor());
    EXPECT_EQ(b->PresentDueMs(), -1) << "the flash is over";
    b->Bell();
    EXPECT_EQ(flashes(), 2);
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
