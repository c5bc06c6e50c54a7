// Running a script: one step (or one part of a click, type or wait) a poll,
// the position kept in the machine state so that it survives a hand-over.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/input/input.h"
#include "platform/input/input_internal.h"
#include "platform/input/script.h"
#include "platform/process/printable.h"
#include "platform/process/process.h"

namespace input {

namespace {

// Between polls, index names a step that still has polls to take, or equals steps.size() when the
// script is used up. Active stays true at the end, so input does not fall back to the window.
struct Runner {
    bool tried = false;   // KOV_SCRIPT looked at
    bool active = false;
    std::string name;
    std::vector<ScriptStep> steps;
    size_t index = 0;     // next step
    int sub = 0;          // polls of that step already taken
};

Runner& R() {
    static Runner runner;
    return runner;
}

void SkipEmptySteps(Runner& r) {
    while (r.index < r.steps.size() && StepPolls(r.steps[r.index]) == 0) ++r.index;
}

// The place is kept as a line number, not an index, because the next process parses the script
// anew. A finished script stores the line after its last step, which makes RestorePosition pass
// over all of them.
void SavePosition(const Runner& r) {
    machine::SharedState& s = detail::State();
    if (r.index < r.steps.size()) {
        s.scriptLine = static_cast<uint32_t>(r.steps[r.index].line);
        s.scriptSubStep = static_cast<uint32_t>(r.sub);
    } else {
        s.scriptLine = r.steps.empty() ? 1u : static_cast<uint32_t>(r.steps.back().line + 1);
        s.scriptSubStep = 0;
    }
}

// Finds the step the machine state points at: the first step on or after the
// line kept there, part way through it when the line is the step's own.
void RestorePosition(Runner& r) {
    const machine::SharedState& s = detail::State();
    r.index = 0;
    r.sub = 0;
    while (r.index < r.steps.size() && static_cast<uint32_t>(r.steps[r.index].line) < s.scriptLine)
        ++r.index;
    if (r.index < r.steps.size() && static_cast<uint32_t>(r.steps[r.index].line) == s.scriptLine) {
        const int polls = StepPolls(r.steps[r.index]);
        // A kept count that reaches the step's polls means nothing of it is left. This also keeps
        // sub inside the text of a type step when the script has become shorter.
        if (s.scriptSubStep >= static_cast<uint32_t>(polls)) {
            ++r.index;  // the step was finished
        } else {
            r.sub = static_cast<int>(s.scriptSubStep);
        }
    }
    SkipEmptySteps(r);
}

[[noreturn]] void StopWith(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    proc::ExitProgram(3);
}

// Returns whether the step gave the program new input; Pump passes this on, so wait and shot
// report false. The parameter sub says which poll of the step this is, counted from 0.
bool Apply(const Runner& r, const ScriptStep& step, int sub) {
    detail::MouseModel& m = detail::Mouse();
    switch (step.kind) {
    case ScriptStep::Move:
        detail::MoveMouseTo(step.x, step.y);
        return true;
    case ScriptStep::Down:
        m.buttons |= step.buttons;
        return true;
    case ScriptStep::Up:
        m.buttons = 0;
        return true;
    case ScriptStep::Click:
        // Move, press and release fall in three separate polls, so a program that reads the mouse
        // once a poll sees the button down.
        if (sub == 0) {
            detail::MoveMouseTo(step.x, step.y);
        } else if (sub == 1) {
            m.buttons |= step.buttons;
        } else {
            m.buttons &= ~step.buttons;
        }
        return true;
    case ScriptStep::Key:
        detail::PushKey(step.ch, step.scan, step.insertKey);
        return true;
    case ScriptStep::Type:
        // The cast keeps codes above 127 as the byte they are. The index is in range because
        // StepPolls gives a type step as many polls as it has bytes.
        detail::PushKey(static_cast<uint8_t>(step.text[static_cast<size_t>(sub)]), 0, false);
        return true;
    case ScriptStep::Shift:
        detail::State().shiftHeld = step.on ? 1 : 0;
        return true;
    case ScriptStep::Wheel:
        m.wheel += step.count;
        return true;
    case ScriptStep::Drop:
        detail::KeepDrop({step.text}, false);
        return true;
    case ScriptStep::Wait:
        return false;
    case ScriptStep::Shot: {
        const display::CursorImage cursor = CurrentCursor();
        // A screenshot that cannot be written is a failed step like any other:
        // the run ends here instead of going on without it.
        if (!display::WritePng(step.text, &cursor))
            StopWith(r.name + ":" + std::to_string(step.line) + ": cannot write " + step.text);
        return false;
    }
    }
    return false;
}

}  // namespace

int StepPolls(const ScriptStep& step) {
    switch (step.kind) {
    case ScriptStep::Click:
        return 3;
    case ScriptStep::Type:
        return static_cast<int>(step.text.size());
    case ScriptStep::Wait:
        return step.count;
    default:
        return 1;
    }
}

void LoadScriptText(const std::string& text, const std::string& name, const std::string& baseDir) {
    Runner& r = R();
    // Parsed into a local first, so that a ScriptError leaves the script already loaded as it was.
    std::vector<ScriptStep> steps = ParseScript(text, name, baseDir);
    r.tried = true;
    r.active = true;
    r.name = name;
    r.steps = std::move(steps);
    RestorePosition(r);
}

void LoadScriptFromEnv() {
    Runner& r = R();
    // Set before the variable is read, so a process without a script looks it up just once and
    // then takes its input from the window.
    r.tried = true;
    const char* path = std::getenv("KOV_SCRIPT");
    if (!path || !*path) return;
    std::ifstream in(path, std::ios::binary);
    if (!in) StopWith(proc::Printable(path, 4096) + ": cannot read the script");
    std::ostringstream text;
    text << in.rdbuf();
    std::string dir = std::filesystem::path(path).parent_path().string();
    if (dir.empty()) dir = ".";
    try {
        LoadScriptText(text.str(), path, dir);
    } catch (const ScriptError& e) {
        StopWith(e.message);
    }
}

bool ScriptActive() {
    if (!R().tried) LoadScriptFromEnv();
    return R().active;
}

namespace detail {

bool TakeScriptStep(bool keysOnly) {
    Runner& r = R();
    // A key check finds no key once the script is used up; only a full poll ends the program.
    if (r.index >= r.steps.size()) {
        if (keysOnly) return false;
        StopWith("script ended");
    }
    const ScriptStep& step = r.steps[r.index];
    // A key check must not use up a mouse step, a wait or a shot, so it leaves any other kind in
    // place for Pump.
    if (keysOnly && step.kind != ScriptStep::Key && step.kind != ScriptStep::Type) return false;
    const bool fresh = Apply(r, step, r.sub);
    // A click goes through here with sub 0, 1 and 2, and the third time moves on to the next step.
    // Steps of zero polls are skipped at once, or each would cost a poll.
    if (++r.sub >= StepPolls(step)) {
        ++r.index;
        r.sub = 0;
        SkipEmptySteps(r);
    }
    // Saved after every poll, so a process that takes over can go on in the middle of a step.
    SavePosition(r);
    return fresh;
}

// Clears tried as well, so the next ScriptActive reads KOV_SCRIPT again. The position in the
// machine state is left alone.
void ForgetScript() { R() = Runner{}; }

// Pump calls this only when no script is active; without the stop a program waiting for a key
// would loop forever.
void CheckInputSource(display::Backend* backend) {
    if (!backend || std::string_view(backend->Name()) != "headless") return;
    StopWith("The headless display takes no input and KOV_SCRIPT names no script, so nothing "
             "could ever answer. Run where a window can open, or name a script in KOV_SCRIPT.");
}

}  // namespace detail

}  // namespace input
