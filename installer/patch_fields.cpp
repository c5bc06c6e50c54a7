// Writing the target directory into the copied shell file and the shell's
// path into the copied launcher file.
#include "common/launcher_block.h"
#include "common/patch_block.h"
#include "installer/install.h"
#include "platform/dos/files.h"
#include "platform/textscreen/textscreen.h"

std::string DirectoryField(const std::string& target) {
    std::string field = target.substr(0, patch::kDirMax);
    field.resize(patch::kDirMax, '%');
    return field;
}

std::string LauncherPathField(const std::string& target) {
    std::string field = (target + "KOV.PRG").substr(0, lblock::kShellPathSize);
    field.resize(lblock::kShellPathSize, '\0');
    return field;
}

namespace {

// Writes bytes at offset of an existing file. The open is not tested by
// itself: a file that did not open is caught by the seek (file not open).
void WriteAt(const std::string& path, int64_t offset, const std::string& bytes, bool sayError1) {
    files::File f;
    files::Assign(f, path);
    files::Reset(f);
    if (files::IOResult() != 0 && sayError1) txt::WriteLn("error1");
    auto check = [&f] {
        const uint16_t code = files::IOResult();
        if (code == 0) return;
        if (f.open) files::Close(f);
        files::IOResult();
        InstallError(code);
    };
    files::Seek(f, offset);
    check();
    uint32_t done = 0;
    // A write that fails (a full disk) is reported too, so that a shell file
    // left unpatched is never taken for an installed one.
    files::BlockWrite(f, bytes.data(), static_cast<uint32_t>(bytes.size()), done);
    check();
    files::Close(f);
    check();
}

}  // namespace

void PatchInstalledFiles(const std::string& target, int32_t blockOffset) {
    WriteAt(target + "KOV.PRG", blockOffset + patch::kDirOfs, DirectoryField(target), true);
    WriteAt(target + "KOV.COM", lblock::kShellPathFileOffset, LauncherPathField(target), false);
}
