// The hand-over to the launcher and the state that travels with it.
#pragma once

#include <string>

// Fills the launcher block from the command line and the shell's state.
// Returns false (and writes nothing) when the line does not fit the block.
bool HandOver(const std::string& commandLine);
void SaveMarks();
void RestoreMarks();
// Names the one directory the next handed-over command, an archiver, may
// create and change files in (the launcher runs it confined to it); with
// runThere, an extraction whose line names no destination, the archiver
// unpacks in it. Kept in the launcher's shared state, not in its block.
void ConfineHandOver(const std::string& dosFolder, bool runThere = false);
// HandOver, leave graphics and end with the exit code; a line that does not
// fit is refused with a message box and the function returns.
// title: what the window's title says while the command runs (plain when
// empty).
void HandOverAndExit(const std::string& commandLine, int exitCode, const std::string& title = "");
// Finds the launcher's segment (LauncherSeg, LauncherPresent). Without a
// launcher the shell runs on a private segment made from the KOV.COM in its
// own folder, or from the shipped option bytes when there is none.
void AttachLauncher();
