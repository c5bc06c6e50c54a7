// The shell's main program: start-up, the main loop, the end.
#pragma once

#include <cstdint>
#include <string>

int ShellMain();
[[noreturn]] void QuitShell();
void SetColors();
char LastDrive();
std::string NumStr(int32_t n);
std::string NumStr2(uint16_t n);
// Puts every shell global back to its start value (tests run the shell many
// times in one process).
void ResetShellState();
