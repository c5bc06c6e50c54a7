// Running a program's main inside the test process, and the test output.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/display/display.h"
#include "platform/graphics/graph.h"
#include "platform/input/input.h"
#include "platform/input/script.h"
#include "platform/process/process.h"
#include "tests/harness/harness.h"

namespace fs = std::filesystem;

namespace harness {

namespace {

bool g_ranProgram = false;  // in the current test

// A failing test gets its screen saved when it called RunProgram or still has graphics open at its
// end. The flag is cleared at each test's start, so a program run by an earlier test does not
// count.
class FailureScreenshots : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { g_ranProgram = false; }
    void OnTestEnd(const ::testing::TestInfo& info) override {
        if (!info.result()->Failed() || !(g_ranProgram || gfx::GraphActive())) return;
        const std::string path = SaveScreen(std::string(info.test_suite_name()) + "." + info.name());
        if (!path.empty()) std::fprintf(stderr, "screen of the failed test: %s\n", path.c_str());
    }
};

// File names from test names ("Suite/Param.Name/0").
std::string SafeFileName(const std::string& name) {
    // A slash in a parameterized test's name would otherwise point into a subdirectory:
    // "Suite/Param.Name/0" becomes "Suite_Param.Name_0".
    std::string out = name;
    for (char& c : out) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '-' || c == '_';
        if (!ok) c = '_';
    }
    return out.empty() ? "screen" : out;
}

// The comma expression runs the registration while the program's statics are initialized, so a
// test program need not call it.
const bool kScreenshotsRegistered = (InstallFailureScreenshots(), true);

}  // namespace

void InstallFailureScreenshots() {
    // Several files of the harness register from their own initializers; this flag keeps the
    // listener, which gtest then owns and deletes, from being appended twice.
    static bool installed = false;
    if (installed) return;
    installed = true;
    ::testing::UnitTest::GetInstance()->listeners().Append(new FailureScreenshots);
}

std::string OutputDir() {
    const char* env = std::getenv("KOV_TEST_OUTPUT");
    // A variable that is set but empty counts as unset.
    const std::string dir = (env && *env) ? std::string(env) : std::string(KOV_BINARY_DIR) + "/test-output";
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

std::string SaveScreen(const std::string& name) {
    const std::string path = OutputDir() + "/" + SafeFileName(name) + ".png";
    const display::CursorImage cursor = input::CurrentCursor();
    return display::WritePng(path, &cursor) ? path : std::string();
}

int RunProgram(const std::function<int()>& main, const std::string& script) {
    (void)kScreenshotsRegistered;
    // Set before the script is loaded, so a malformed script also leaves a screen to save.
    g_ranProgram = true;
    proc::SetHarnessMode(true);
    setenv("KOV_DISPLAY", "headless", 1);
    // A window left open by an earlier test gives way to the headless display.
    if (display::Backend* d = display::Current(); d && std::string(d->Name()) != "headless") {
        display::Close();
        display::Open();
    }
    input::ResetInput();
    input::SetCountPauses(true);
    // These fields outlive a single run, so they go back to zero before the new script is loaded.
    if (machine::SharedState* s = machine::Current().state) {
        s->scriptLine = 0;
        s->scriptSubStep = 0;
        s->shiftHeld = 0;
    }
    try {
        input::LoadScriptText(script, "script", OutputDir());
    } catch (const input::ScriptError& e) {
        ADD_FAILURE() << "malformed script: " << e.message;
        return 3;
    }
    // An exit deep inside the program arrives here as an exception, which unwinds main's frames;
    // an exception of another type passes on to the test.
    try {
        return main();
    } catch (const proc::ProgramExit& e) {
        return e.code;
    }
}

}  // namespace harness
