// The one way the programs end: leave graphics, flush, exit with a code. The
// in-process test harness turns the end into an exception it catches.
#pragma once

namespace proc {

struct ProgramExit {
    int code;
};

[[noreturn]] void ExitProgram(int code);

// When set, ExitProgram throws ProgramExit instead of ending the process.
void SetHarnessMode(bool on);
bool HarnessMode();

}  // namespace proc
