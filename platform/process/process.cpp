#include "platform/process/process.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "platform/graphics/graph.h"

namespace proc {

namespace {
bool g_harnessMode = false;
}

void SetHarnessMode(bool on) { g_harnessMode = on; }
bool HarnessMode() { return g_harnessMode; }

void ExitProgram(int code) {
    // The harness inspects the screen after the run, so graphics stay up.
    if (g_harnessMode) throw ProgramExit{code};
    if (gfx::GraphActive()) gfx::CloseGraph();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}

}  // namespace proc
