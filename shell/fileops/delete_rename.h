// Del and Ren over the work list: erasing files and whole directory trees,
// and giving every marked item a new name.
#pragma once

#include <string>

// Asks once, probes a floppy, then erases every item of the work list.
void DeleteFiles();
// Removes the directory name (relative to the current directory) with all
// it holds; a link to a directory goes as a link, its target stays.
void DeleteDir(const std::string& name);
// Asks a new name for every item of the work list.
void RenameFiles();
