// The patch block of KOV.PRG: as the installer finds and patches it, as an
// update of the programs carries it over, and as the shell reads its install
// directory and archiver extensions. The input is the file from offset
// 90000, where the configuration program starts to look.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/patch_block.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_machine.h"
#include "installer/install.h"
#include "launcher/default_machine.h"
#include "platform/process/process.h"
#include "shell/core/patch_block_use.h"

namespace {

constexpr size_t kInputStart = patch::kCfgScanStart;
const char kTarget[] = "C:\\KOV\\";

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

std::string c;

void Setup() {
    c = fuzz::DriveC();
    std::filesystem::create_directories(c + "/KOV");
    proc::SetHarnessMode(true);
    // The installer's messages go nowhere.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
}

// What the shell makes of a block.
void CheckShellReading(const patch::PatchBlock& b) {
    const std::string dir = ReadInstallDir(b);
    if (dir.size() > patch::kDirFieldSize || dir.find('%') != std::string::npos)
        Finding("the install directory runs past its field");
    for (int k = 0; k < patch::kSlotCount; ++k) {
        const char* s = b.extList + 2 + 3 * k;
        if (s[0] == '~') break;
        std::string ext(s, 3);
        while (!ext.empty() && ext.back() == ' ') ext.pop_back();
        if (ext.empty()) continue;
        uint16_t slot = 0xFFFF;
        if (!FindArchiverSlotIn(b, ext, slot) || slot > k ||
            std::memcmp(b.extList + 2 + 3 * slot, ext.data(), ext.size()) != 0)
            Finding("an archiver's extension does not find its slot");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (c.empty()) Setup();
    std::vector<uint8_t> file(kInputStart, 0);
    file.insert(file.end(), data, data + size);
    fuzz::WriteHostFile(c + "/KOV.PRG", file.data(), file.size());

    int32_t ofs = -1;
    try {
        ofs = FindBlockOffset();
    } catch (const proc::ProgramExit&) {
    }
    const size_t start = static_cast<size_t>(ofs) + patch::kExtListLenOfs;
    const bool whole = ofs >= 0 && start + patch::kBlockSize <= file.size();
    if (whole) {
        patch::PatchBlock b;
        std::memcpy(&b, file.data() + start, sizeof b);
        CheckShellReading(b);
    }

    if (ofs >= 0) {
        // The installed copy gets the target directory in its field, and
        // nothing else of the file changes.
        fuzz::WriteHostFile(c + "/KOV/KOV.PRG", file.data(), file.size());
        const std::vector<uint8_t> com = fuzz::ShippedLauncherImage();
        fuzz::WriteHostFile(c + "/KOV/KOV.COM", com.data(), com.size());
        try {
            PatchInstalledFiles(kTarget, ofs);
        } catch (const proc::ProgramExit&) {
            Finding("the installer could not patch a block it found");
        }
        const std::string patched = fuzz::ReadHostFile(c + "/KOV/KOV.PRG");
        if (patched.size() != file.size()) Finding("patching changed the size of the shell file");
        const size_t from = static_cast<size_t>(ofs) + patch::kDirOfs, to = from + patch::kDirMax;
        for (size_t i = 0; i < file.size(); ++i)
            if ((i < from || i >= to) && static_cast<uint8_t>(patched[i]) != file[i])
                Finding("patching changed the file outside the directory field");
        if (whole) {
            patch::PatchBlock b;
            std::memcpy(&b, patched.data() + start, sizeof b);
            if (ReadInstallDir(b) != kTarget) Finding("the shell reads another directory than the installer wrote");
        }
    }

    // An update of the programs carries the block over, whole or not at all.
    const std::vector<uint8_t> fresh = fuzz::ShellFileWithBlock(95000);
    const std::vector<uint8_t> kept = launcher::KeepPatchBlock(fresh, file);
    if (kept.size() != fresh.size()) Finding("an update changed the size of the new shell file");
    if (kept != fresh) {
        if (!whole || std::memcmp(kept.data() + 95000, file.data() + start, patch::kBlockSize) != 0)
            Finding("an update took bytes that are not the old block");
    }
    return 0;
}
