// The patch block of KOV.PRG as KOVCFG finds it and saves SPEED into it:
// the file is refused, or only the SPEED byte of the block changes. The input
// is the file from offset 90000, where the search starts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/patch_block.h"
#include "config/kovcfg.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_machine.h"
#include "platform/process/process.h"

namespace {

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

std::string c;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (c.empty()) {
        c = fuzz::DriveC();
        const std::vector<uint8_t> com = fuzz::ShippedLauncherImage();
        fuzz::WriteHostFile(c + "/KOV.COM", com.data(), com.size());
        proc::SetHarnessMode(true);
        if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    }
    std::vector<uint8_t> file(patch::kCfgScanStart, 0);
    file.insert(file.end(), data, data + size);
    fuzz::WriteHostFile(c + "/KOV.PRG", file.data(), file.size());

    try {
        STARTUP();
    } catch (const proc::ProgramExit&) {
        return 0;
    }
    if (ARJOFS < patch::kCfgScanStart + 2 || file[ARJOFS - 2] != '~' || file[ARJOFS - 1] != '~')
        Finding("KOVCFG found the block where no \"~~\" stands");
    SP = static_cast<uint8_t>(file.size() % 200 + 1);
    try {
        SAVE();
    } catch (const proc::ProgramExit&) {
        Finding("KOVCFG could not save into a block it found");
    }
    const std::string saved = fuzz::ReadHostFile(c + "/KOV.PRG");
    if (saved.size() != file.size()) Finding("a save changed the size of the shell file");
    const size_t speed = static_cast<size_t>(ARJOFS) + patch::kSpeedOfs;
    for (size_t i = 0; i < file.size(); ++i)
        if (static_cast<uint8_t>(saved[i]) != (i == speed ? SP : file[i]))
            Finding("a save changed the file outside the SPEED byte");
    return 0;
}
