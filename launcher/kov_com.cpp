/*
 * Builds, checks and reads launcher images as plain byte vectors. MakeImage writes a minimum-size
 * image, CheckImage tests size and signature, and ShellPath extracts the path field. The layout
 * constants mix two origins, segment offsets and file offsets, and kFileOffset converts the first
 * into the second.
 */
#include "launcher/kov_com.h"

#include <algorithm>

#include "common/launcher_block.h"

namespace kovcom {

namespace {
constexpr int kFileOffset = lblock::kImage;  // segment offset of file offset 0
}

std::vector<uint8_t> MakeImage(uint8_t options, uint8_t options2, std::string_view shellPath) {
    std::vector<uint8_t> image(lblock::kImageMinSize, 0);
    std::copy(std::begin(lblock::kSignature), std::end(lblock::kSignature), image.begin());
    image[lblock::kOptions - kFileOffset] = options;
    image[lblock::kOptions2 - kFileOffset] = options2;
    image[lblock::kBlockTop - kFileOffset] = 1;
    lblock::Put16(image.data() - kFileOffset, lblock::kBlockMouseX, 320);
    lblock::Put16(image.data() - kFileOffset, lblock::kBlockMouseY, 240);
    // The last byte of the field stays zero so the path is always terminated.
    size_t n = std::min<size_t>(shellPath.size(), lblock::kShellPathSize - 1);
    std::copy_n(shellPath.begin(), n, image.begin() + lblock::kShellPathFileOffset);
    return image;
}

std::string CheckImage(const std::vector<uint8_t>& image) {
    if (image.size() < static_cast<size_t>(lblock::kImageMinSize))
        return "it is shorter than " + std::to_string(lblock::kImageMinSize) + " bytes";
    // The image is loaded at kImage in a 64 KiB segment, so with kImage at 100h the limit is 65280
    // bytes.
    if (image.size() > 65536 - static_cast<size_t>(lblock::kImage))
        return "it does not fit into the launcher's segment";
    if (!std::equal(std::begin(lblock::kSignature), std::end(lblock::kSignature), image.begin()))
        return "it has no launcher signature";
    return "";
}

std::string ShellPath(const std::vector<uint8_t>& image) {
    std::string path;
    for (int i = 0; i < lblock::kShellPathSize; ++i) {
        size_t at = static_cast<size_t>(lblock::kShellPathFileOffset + i);
        // Checking the size as well lets a short image yield whatever part of the path it holds,
        // or an empty string.
        if (at >= image.size() || image[at] == 0) break;
        path += static_cast<char>(image[at]);
    }
    return path;
}

}  // namespace kovcom
