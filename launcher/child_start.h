// Starting the process of a program (see child_start.cpp).
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace proc {
class WriteConfinement;
}

namespace runner {

// What the child needs between its start and the program, made ready by
// the parent.
struct ChildStart {
    pid_t parent = 0;
    const struct sigaction* oldInt = nullptr;
    const struct sigaction* oldQuit = nullptr;
    int terminalFd = -1;          // its controlling terminal, or -1
    const char* workDir = nullptr;
    const proc::WriteConfinement* confinement = nullptr;
    const char* path = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    int report = -1;              // where it writes why it could not run
};

// Starts the child, which runs the program or writes two ints (what failed:
// 1 chdir, 2 exec, 3 terminal, 4 confinement; and errno) to start.report;
// the child's pid, or -1. Without a copy of kov's memory for a process that
// replaces itself at once (under the sanitizers, whose run-time cannot
// follow that, with one).
__attribute__((noinline)) pid_t StartChild(const ChildStart& start);

}  // namespace runner
