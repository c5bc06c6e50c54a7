/*
 * Checks how a program ends: by a ProgramExit exception in harness mode, by a real process exit
 * with the same code outside it. Script errors and a used-up script end with code 3 by the same
 * route. The real exits run as gtest death tests in a child process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "input_fixture.h"

namespace {

using ProcessEnd = InputTest;

TEST_F(ProcessEnd, InHarnessModeTheEndIsAnException) {
    proc::SetHarnessMode(true);
    EXPECT_TRUE(proc::HarnessMode());
    for (int code : {0, 1, 2, 3, 255}) {
        try {
            proc::ExitProgram(code);
            ADD_FAILURE() << "returned";
        } catch (const proc::ProgramExit& e) {
            EXPECT_EQ(e.code, code);
        }
    }
}

TEST_F(ProcessEnd, OutsideTheHarnessTheProcessEndsWithTheCodeAndFlushes) {
    proc::SetHarnessMode(false);
    EXPECT_EXIT(
        {
            std::fputs("unflushed", stderr);
            proc::ExitProgram(2);
        },
        ::testing::ExitedWithCode(2), "unflushed");
    // The flag belongs to the whole process. Left off, the next ExitProgram would end the test
    // binary itself.
    proc::SetHarnessMode(true);
}

TEST_F(ProcessEnd, AUsedUpScriptEndsTheProcessWithCode3AndAMessage) {
    proc::SetHarnessMode(false);
    EXPECT_EXIT(
        {
            Script("move 1 1\n");
            Poll();
            Poll();
        },
        ::testing::ExitedWithCode(3), "script ended");
    proc::SetHarnessMode(true);
}

TEST_F(ProcessEnd, AMalformedScriptFileStopsAtOnceNamingItsLine) {
    const std::string path = ::testing::TempDir() + "/bad_script.kov";
    std::ofstream(path) << "move 1 1\n\nclick 3\nmove 2 2\n";
    proc::SetHarnessMode(false);
    EXPECT_EXIT(
        {
            setenv("KOV_SCRIPT", path.c_str(), 1);
            input::ResetInput();
            input::LoadScriptFromEnv();
        },
        ::testing::ExitedWithCode(3), "bad_script.kov:3: ");
    proc::SetHarnessMode(true);
}

TEST_F(ProcessEnd, AScriptFileIsReadFromKovScript) {
    const std::string dir = ::testing::TempDir();
    std::ofstream(dir + "/good_script.kov") << "move 11 12\n";
    setenv("KOV_SCRIPT", (dir + "/good_script.kov").c_str(), 1);
    input::ResetInput();
    // No load is called here: after a reset the script named in the environment is picked up by
    // itself.
    EXPECT_TRUE(input::ScriptActive());
    EXPECT_EQ(Poll().x, 11);
    unsetenv("KOV_SCRIPT");
    input::ResetInput();
    EXPECT_FALSE(input::ScriptActive());
}

}  // namespace
