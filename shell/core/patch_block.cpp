#include <cstring>

#include "shell/core/globals.h"
#include "shell/core/patch_block_use.h"
#include "shell/panel/entry_table.h"

namespace {

// The block as shipped. It sits in a section of its own that the build of
// KOV.PRG places at a fixed file offset, where the configuration program and
// the installer find it by its first "~~" and patch it in place.
constexpr patch::PatchBlock kShipped = [] {
    patch::PatchBlock b{};
    b.extListLen = 62;
    const char ext[] = "~~ARJZIPLZHPAKARCZOO";
    for (int i = 0; i < 63; ++i) b.extList[i] = '~';
    for (int i = 0; ext[i]; ++i) b.extList[i] = ext[i];
    b.extList[62] = 0;
    b.dirFieldLen = 45;
    const char dir[] = "%%C:\\UTILS\\";
    for (int i = 0; i < 45; ++i) b.dirField[i] = '%';
    for (int i = 0; dir[i]; ++i) b.dirField[i] = dir[i];
    b.speed = 10;
    return b;
}();

}  // namespace

extern const patch::PatchBlock PatchBlockData;
__attribute__((section(".kovpatch"), used)) const patch::PatchBlock PatchBlockData = kShipped;

const patch::PatchBlock& ThePatchBlock() {
    // The optimiser must not fold the shipped constants into the code: the
    // file may have been patched since it was built.
    const patch::PatchBlock* p = &PatchBlockData;
    asm volatile("" : "+r"(p));
    return *p;
}

std::string ReadInstallDir(const patch::PatchBlock& block) {
    // The 43 characters after "%%", up to the first '%'. A field without any
    // '%' has lost its end and gives no directory at all.
    const std::string field(block.dirField + 2, patch::kDirFieldSize);
    const size_t end = field.find('%');
    if (end == std::string::npos) return std::string();
    return field.substr(0, end);
}

bool FindArchiverSlotIn(const patch::PatchBlock& block, const std::string& ext, uint16_t& slot) {
    for (int k = 0; k < patch::kSlotCount; ++k) {
        const char* s = block.extList + 2 + 3 * k;
        if (s[0] == '~') return false;
        // A slot holds one or two letters filled up with blanks ("Z  ",
        // "7Z "): the blank-free extension is compared with what precedes them.
        size_t len = 3;
        while (len > 0 && s[len - 1] == ' ') --len;
        if (len > 0 && ext.size() == len && std::memcmp(ext.data(), s, len) == 0) {
            slot = static_cast<uint16_t>(k);
            return true;
        }
    }
    return false;
}

bool FindArchiverSlot(uint16_t& slot) {
    if (ClickedIndex < 1 || ClickedIndex > Count) return false;
    const std::string& ext = Entries[ClickedIndex].Ext;
    if (ext.size() < 2) return false;
    return FindArchiverSlotIn(ThePatchBlock(), ext.substr(1), slot);
}

uint8_t SPEED() { return ThePatchBlock().speed; }
