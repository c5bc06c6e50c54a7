// The title of kov's window, which the PC's screen does not have: the host
// name of the entry under the mouse (so that two short names of long host
// names can be told apart) and the progress of a long file command.
#pragma once

#include <string>

// After each poll of the main loop: the title names the entry under (x, y),
// as "C:\DIR\NAME.EXT = host name" when the host calls it otherwise, and is
// plain elsewhere. Looked up only when the entry under the mouse changes.
void HoverTitle(int x, int y);
// The next HoverTitle writes the title whatever it was (after a command).
void ForgetHoverTitle();
// What the title says after "KOV - " for the entry of the current directory.
std::string EntryTitle(const std::string& currentDir, const std::string& dosName, const std::string& hostName);
