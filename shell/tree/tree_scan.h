// The scan of a drive's directories for the tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/find_dirs.h"

struct ScanPath {
    uint8_t Level = 0;
    bool Link = false;  // a host link to a directory: listed, never entered
    std::string Path;   // full DOS path, up to 79 characters
    dos::SubdirEntry Found;  // what the layer reported, to list it in turn
};

// Every directory of the drive of root ("C:\"), breadth first, then sorted
// so that each directory is followed by its own subtree and siblings come
// in the byte order of their names. Record 0 is the root. Hidden and system
// directories are not found; a directory whose path would not fit is left
// out with its subtree. Stops adding at limit records; full tells so.
// False when the root itself could not be read.
bool ScanDrive(const std::string& root, int limit, std::vector<ScanPath>& out, bool& full);
