// The directory tree of a drive: the per-drive cache file, the Tree window,
// the Mdir prompt and the destination picker of Copy, Move and extraction.
// Every routine works on the drive of CurrentDir and leaves the current
// directory as it was, unless it says otherwise.
#pragma once

#include <cstdint>
#include <string>

#include "shell/ui/mouse.h"

struct TreeRec {
    uint8_t Level = 0;
    std::string Name;  // up to 12 characters; the root record holds "C:\"
};

// Scans the current drive, writes its cache file and fills the tree; the
// record count (directories found + 1).
int BuildTree();
// Reads the cache file of the current drive into the tree; -1 when there is
// no cache.
int LoadTree();
// Rebuilds the cache of the current drive when one exists.
void RefreshTree();
// A directory was just created / removed (path as typed or built by the
// caller, absolute or relative to the current directory); only an existing
// cache is updated.
void TreeInsert(const std::string& path);
void TreeRemove(const std::string& path);

// Mode 0 opens the Tree window; mode 1 is RefreshTree and shows nothing.
// cursor is put back after a scan under the busy cursor.
void TreeWindow(int mode, const CursorShape& cursor);
// The Mdir prompt; true when a directory was created.
bool MakeDirectory();
// Lets the user walk to a target directory; result is empty when the user
// cancelled. The panel's own drive and directory are current afterwards;
// DirsOnly is left true (the caller rereads the panel).
void PickDestination(std::string& result, const CursorShape& cursor);
