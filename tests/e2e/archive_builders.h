// Small archives made byte by byte for the tests: the formats Debian only
// extracts (LZH, PAK, ZOO), and ZIP archives with members no packer would
// write (names that climb with "..", links).
#pragma once

#include <string>
#include <vector>

namespace e2e {

struct Member {
    std::string name;
    std::string data;
    std::string linkTo;  // ZIP only: not empty for a link member leading there
};

// A text file and a binary file.
std::vector<Member> Members();

// Level 0 headers, method -lh0- (stored).
std::string LzhArchive(const std::vector<Member>& members);
// Entries of method 2 (stored), as the PAK and ARC packers write them.
std::string PakArchive(const std::vector<Member>& members);
// Directory entries of type 1, method 0 (stored), ended by an empty entry.
std::string ZooArchive(const std::vector<Member>& members);
// Stored members made on a Unix host, links as link members.
std::string ZipArchive(const std::vector<Member>& members);

}  // namespace e2e
