// The hand-over to the launcher and the state that travels with it.
#pragma once

#include <string>

// Fills the launcher block from the command line and the shell's state.
// Returns false (and writes nothing) when the line does not fit the block.
bool HandOver(const std::string& commandLine);
void SaveMarks();
void RestoreMarks();
// HandOver, leave graphics and end with the exit code; a line that does not
// fit is refused with a message box and the function returns.
void HandOverAndExit(const std::string& commandLine, int exitCode);
