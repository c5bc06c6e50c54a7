// The shipped forms of the launcher image and the shell file's patch block,
// for targets that take one of the two from the input and need the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

// A shell file of offset+111 bytes whose patch block, as shipped, starts at
// offset (its "~~" at offset + 1); no other '~' before it.
std::vector<uint8_t> ShellFileWithBlock(size_t offset);
// The launcher image as shipped, naming C:\UTILS\KOV.PRG.
std::vector<uint8_t> ShippedLauncherImage();

}  // namespace fuzz
