// The entries of one directory for the walks of the file commands over whole
// trees (copy, move, delete), which need of an entry no more than its name
// and kind: what find-first and find-next with attribute 3Fh report, in the
// same order, without reading each entry's attributes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dos {

struct WalkEntry {
    std::string name;   // 8.3 name as DOS reports it
    bool dir = false;   // a directory, or a link to one
    bool link = false;  // a host link (to a directory or a file)
};

// The entries of dir (a DOS path of a directory, "." for the current one):
// hidden and system ones included, "." "..", and the volume label left out,
// in the order of writing as find-first gives them. Fails with the codes of
// find-first for a directory that does not exist or cannot be read.
uint16_t ListForWalk(std::string_view dir, std::vector<WalkEntry>& out);

}  // namespace dos
