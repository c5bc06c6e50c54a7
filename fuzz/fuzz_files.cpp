/*
 * Builds a shell file and a launcher image in memory, without touching the disk, so a target can
 * pair either with fuzzed input.
 */
#include "fuzz/fuzz_files.h"

#include <cstring>

#include "common/options.h"
#include "common/patch_block.h"
#include "launcher/kov_com.h"

namespace fuzz {

std::vector<uint8_t> ShellFileWithBlock(size_t offset) {
    patch::PatchBlock b{};
    b.extListLen = 62;
    std::memset(b.extList, '~', sizeof b.extList);
    // Two tildes and six three-letter extensions make 20 bytes; the next slot keeps its '~', where
    // a reader of the slots stops.
    std::memcpy(b.extList, "~~ARJZIPLZHPAKARCZOO", 20);
    b.extList[62] = 0;
    b.dirFieldLen = 45;
    std::memset(b.dirField, '%', sizeof b.dirField);
    std::memcpy(b.dirField, "%%C:\\UTILS\\", 11);
    b.speed = 10;
    std::vector<uint8_t> file(offset + sizeof b, 0);
    std::memcpy(file.data() + offset, &b, sizeof b);
    return file;
}

std::vector<uint8_t> ShippedLauncherImage() {
    return kovcom::MakeImage(opt::kShippedOptions, opt::kShippedOptions2, "C:\\UTILS\\KOV.PRG");
}

}  // namespace fuzz
