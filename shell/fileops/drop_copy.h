// Files and folders dropped onto the window: the Copy command copies them
// into the current directory; a drop that comes while a command works is
// refused.
#pragma once

#include <string>
#include <vector>

// Copies the dropped host paths into the current directory with CopyFiles,
// one run of the command for each folder they come from. Paths inside a
// drive are taken by their DOS names; a folder outside every drive becomes
// a drive of its own for the copy, which only reads.
void CopyDropped(const std::vector<std::string>& paths);
// Tells the user that dropped files were not copied.
void RefuseDrop();
