// The subdirectories of one directory in a single call: what find-first and
// find-next with attribute 10h report of a directory's subdirectories, and
// whether each is a host link. For walks over whole drives (the directory
// tree): an entry found can be listed in turn without resolving its DOS path
// again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

struct SubdirEntry {
    std::string name;   // 8.3 name as DOS reports it
    uint8_t attr = 0;   // with faDirectory
    bool link = false;  // a host link to a directory: never to be descended into
    // Where the layer found it, for listing it in turn.
    std::string hostPath;
    std::string rootReal;
};

// The subdirectories of dir ("C:\", "C:\DOS"), "." and ".." left out, in the
// sorted order of their host names. Hidden and system directories only when
// attr asks for them, as with find-first. Fails with the codes of Resolve,
// and 3 when dir is no readable directory.
uint16_t FindSubdirectories(std::string_view dir, uint8_t attr, std::vector<SubdirEntry>& out);
// The same for a directory found by an earlier call. A link is never
// listed (error 5), nor a directory that has become one since.
uint16_t FindSubdirectories(const SubdirEntry& dir, uint8_t attr, std::vector<SubdirEntry>& out);

}  // namespace dos
