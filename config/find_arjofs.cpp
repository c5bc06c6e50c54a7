// Finding the patch block in KOV.PRG by its first "~~".
#include <vector>

#include "common/io_errors.h"
#include "common/patch_block.h"
#include "config/kovcfg.h"

int32_t FIND_ARJOFS() {
    files::Assign(F, "KOV.PRG");
    files::Reset(F);
    DROPRESULT();
    files::Seek(F, patch::kCfgScanStart);
    IOCHECK();
    std::vector<char> bytes(patch::kCfgScanSize);
    uint32_t done = 0;
    files::BlockRead(F, bytes.data(), patch::kCfgScanSize, done);  // a shorter read is no error
    IOCHECK();
    files::Close(F);
    IOCHECK();
    for (uint32_t k = 0; k + 1 < done; ++k) {
        if (bytes[k] != '~' || bytes[k + 1] != '~') continue;
        const int32_t ofs = patch::kCfgScanStart + static_cast<int32_t>(k) + 2;
        // A file that ends inside the block would be patched past its end.
        if (k + 2 + patch::kSpeedOfs >= done) FILEERROR(100);
        return ofs;
    }
    FILEERROR(ioerr::kNoPatchBlock);
}
