// Random use of the whole shell: clicks anywhere, both buttons, keys, typing
// into whatever prompt is open. Every run must end the way the shell ends
// (quit, a hand-over, or the script running out), never by a crash, and the
// table must stay consistent. Fixed seeds keep the runs repeatable.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "shell/core/globals.h"
#include "shell/core/shell_main.h"
#include "shell/panel/entry_table.h"
#include "tests/harness/harness.h"
#include "tests/shell/test_launcher_support.h"

namespace {

const char* const kKeys[] = {"Esc", "Enter", "Backspace", "Tab", "Home", "End", "PgUp", "PgDn", "Left",
                             "Right", "Up", "Down", "Ins", "Del", "CtrlLeft", "CtrlRight", "CtrlEnd",
                             "1", "2", "\\", "a", "n", "e", "f", "m", "w"};

std::string RandomScript(std::mt19937& rng, int steps) {
    std::string script;
    std::uniform_int_distribution<int> kind(0, 9), x(0, 639), y(0, 479), key(0, std::size(kKeys) - 1);
    for (int i = 0; i < steps; ++i) {
        switch (kind(rng)) {
            case 0: case 1: case 2: case 3:
                script += "click " + std::to_string(x(rng)) + " " + std::to_string(y(rng)) + "\n";
                break;
            case 4:
                script += "click " + std::to_string(x(rng)) + " " + std::to_string(y(rng)) + " right\n";
                break;
            case 5: script += "move " + std::to_string(x(rng)) + " " + std::to_string(y(rng)) + "\n"; break;
            case 6: script += "type ab.c d\n"; break;
            case 7: script += "wait 2\n"; break;
            default: {
                std::string k = kKeys[key(rng)];
                // ESC in the main loop quits: keep it rarer than the rest.
                if (k == "Esc" && rng() % 4 != 0) k = "Enter";
                script += "key " + k + "\n";
            }
        }
    }
    return script;
}

class CoreRandomRuns : public ::testing::Test {
protected:
    void SetUp() override {
        tm.MapDrive('D');
        tm.config.drives[4].mapped = true;  // E: maps to a folder that is not there: not ready
        tm.config.drives[4].folder = tm.root + "/missing";
        tm.WriteFile("C:\\README.TXT", "hello");
        tm.WriteFile("C:\\GO.BAT", "@echo off\r\n");
        tm.WriteFile("C:\\TOOL.COM", "x");
        tm.WriteFile("C:\\DATA.ZIP", "PK");
        tm.MakeDir("C:\\SUB");
        for (int i = 0; i < 90; ++i) tm.WriteFile("C:\\SUB\\F" + std::to_string(i) + ".TXT", std::string(i, 'x'));
        tm.WriteFile("D:\\ON_D.TXT", "d");
        tm.SetEnv("COMSPEC", "C:\\COMMAND.COM");
        tm.SetEnv("PATH", "C:\\;D:\\");
        tm.Install();
    }
    void TearDown() override { ResetShellState(); }

    harness::TempMachine tm;
};

TEST_F(CoreRandomRuns, EveryRunEndsAsTheShellEndsAndTheTableStaysSound) {
    std::mt19937 rng(20261220);
    for (int run = 0; run < 120; ++run) {
        const bool launcher = run % 2 == 0;
        if (launcher)
            launchertest::FakeLauncher(run % 4 == 0 ? 0x11 : 0x3A, 0x03);  // jumps, explosions
        else
            launchertest::NoLauncher();
        const std::string script = RandomScript(rng, 120);
        const int code = harness::RunProgram(
            [] {
                ResetShellState();
                return ShellMain();
            },
            script);
        // Without a launcher every hand-over is refused, so only quit and the
        // end of the script remain.
        if (launcher)
            EXPECT_TRUE(code == 0 || code == 1 || code == 2 || code == 3) << "run " << run << ": " << code;
        else
            EXPECT_TRUE(code == 0 || code == 3) << "run " << run << ": " << code << "\n" << script;
        EXPECT_LE(Count, kMaxEntries) << "run " << run;
        // A run that ends in a destination picker ends with the directories
        // alone in the table, while the marked figures still count the
        // panel's marks: they belong to the pending command.
        if (!DirsOnly) {
            EXPECT_LE(MarkedCount, Count) << "run " << run;
        }
        EXPECT_GE(TopIndex, 1) << "run " << run;
        EXPECT_EQ((TopIndex - 1) % 39, 0) << "run " << run;
        EXPECT_LE(InputLine.size(), 255u) << "run " << run;
        if (::testing::Test::HasFailure()) break;
        ResetShellState();
    }
}

}  // namespace
