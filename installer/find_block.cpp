// The source directory and the patch block of its shell file.
#include <vector>

#include "common/io_errors.h"
#include "common/patch_block.h"
#include "installer/install.h"
#include "platform/dos/dos.h"
#include "platform/dos/files.h"

std::string SourceDirectory() {
    std::string dir;
    if (dos::GetDir(0, dir) != dos::errOk) dir.clear();
    if (dir.empty() || dir.back() != '\\') dir += '\\';
    return dir;
}

int32_t FindBlockOffset() {
    // Read only: the distribution may lie on a write-protected disk.
    files::File f;
    files::Assign(f, "KOV.PRG");
    const uint8_t mode = files::FileMode;
    files::FileMode = dos::omRead;
    files::Reset(f);
    files::FileMode = mode;
    files::IOResult();  // a file that is not there is caught by the seek
    files::Seek(f, patch::kInstallScanStart);
    if (const uint16_t code = files::IOResult()) InstallError(code);
    std::vector<char> bytes(patch::kInstallScanSize);
    uint32_t done = 0;
    files::BlockRead(f, bytes.data(), patch::kInstallScanSize, done);  // a shorter read is no error
    if (const uint16_t code = files::IOResult()) InstallError(code);
    files::Close(f);
    if (const uint16_t code = files::IOResult()) InstallError(code);
    for (uint32_t k = 0; k + 1 < done; ++k) {
        if (bytes[k] != '~' || bytes[k + 1] != '~') continue;
        // The directory field must lie inside the file.
        if (k + 2 + patch::kDirOfs + patch::kDirMax > done) InstallError(100);
        return patch::kInstallScanStart + static_cast<int32_t>(k) + 2;
    }
    InstallError(ioerr::kNoPatchBlock);
}
