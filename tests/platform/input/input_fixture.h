// A private machine and fresh input state for each input test.
#pragma once

#include <gtest/gtest.h>

#include "platform/input/input.h"
#include "platform/input/script.h"
#include "platform/machine/machine.h"
#include "platform/process/process.h"

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine::MachineConfig config;
        machine::Install(config);
        proc::SetHarnessMode(true);
        input::ResetInput();
        input::SetCountPauses(true);
    }
    void TearDown() override { input::ResetInput(); }

    machine::SharedState& State() { return *machine::Current().state; }

    // Loads a script from the start.
    void Script(const std::string& text) {
        State().scriptLine = 0;
        State().scriptSubStep = 0;
        input::LoadScriptText(text, "t.kov", "/tmp");
    }

    struct Mouse {
        int x, y, buttons;
    };
    static Mouse Poll() {
        Mouse m{};
        input::MouseGetState(m.x, m.y, m.buttons);
        return m;
    }
    // The exit code when the call ends the program, -1 when it returns.
    template <typename F>
    static int ExitCodeOf(F f) {
        try {
            f();
        } catch (const proc::ProgramExit& e) {
            return e.code;
        }
        return -1;
    }
};
