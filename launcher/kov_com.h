// The KOV.COM image: the launcher's memory image with the option bytes, the
// start of the block and the DOS path of the shell at file offset 207.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kovcom {

// Builds an image of lblock::kImageMinSize bytes: signature, the option
// bytes, BlockTop 1, the mouse in the middle of the screen and shellPath
// (at most 48 characters, zero-filled to 49 bytes) at file offset 207.
std::vector<uint8_t> MakeImage(uint8_t options, uint8_t options2, std::string_view shellPath);

// Checks an image as the launcher loads it: at least 256 bytes and at most
// what fits the segment above 100h, the signature in bytes 0 to 2. Returns ""
// when it is good, else the reason.
std::string CheckImage(const std::vector<uint8_t>& image);

// The shell's DOS path stored at file offset 207 (up to the first zero byte).
std::string ShellPath(const std::vector<uint8_t>& image);

}  // namespace kovcom
