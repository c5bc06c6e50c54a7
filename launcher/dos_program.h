// Real DOS programs (an MZ executable, or a .COM that is not a host
// executable) run in DOSBox: the machine's drives mounted at their letters,
// the same current drive and directories, the DOS environment and the
// command tail. In kov's window DOSBox draws into it; without a window it
// runs with no picture. The program's exit code comes back as a program's
// does, and its last text screen is printed where programs print.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "launcher/run_command.h"

namespace runner {

// True when the file is a DOS program for DOSBox rather than for execv:
// it starts with the MZ signature, or its name ends in .COM and it is no
// host executable (no ELF image, no "#!" script) and no plain text.
bool IsDosProgram(const std::string& hostPath);

// The arguments joined as a command tail, one blank between them.
std::string JoinTail(const std::vector<std::string>& args);

// Runs the DOS program in DOSBox on the caller's terminal (or the child
// terminal). Not started, with a message that names the package, when
// DOSBox is not installed.
Result RunDosProgram(const Program& program, std::string_view tail);

}  // namespace runner
