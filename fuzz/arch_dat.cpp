// KOV_ARCH.DAT: three lines per archiver slot. Whatever the file holds, the
// line of a slot is the file's line, and the command lines built from it
// stay within the bounds the hand-over has.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/patch_block.h"
#include "fuzz/fuzz_machine.h"
#include "shell/core/globals.h"
#include "shell/programs/archives.h"
#include "shell/programs/text_lines.h"

namespace {

// The abort is what makes the fuzzer record the input as a failure; a plain return would count as
// a pass.
[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string c = fuzz::DriveC();
    InstallDir = "C:\\";
    fuzz::WriteHostFile(c + "/KOV_ARCH.DAT", data, size);

    std::vector<std::string> lines;
    if (ReadTextLines("C:\\KOV_ARCH.DAT", lines, kExtractKeep) != 0) Finding("the file cannot be read");
    // Line numbers count from 1, and a line past the end of the file is expected to be empty, not
    // an error.
    const auto lineOf = [&](int number, size_t keep) {
        return number <= static_cast<int>(lines.size()) ? lines[number - 1].substr(0, keep) : std::string();
    };
    for (int slot = 0; slot < patch::kSlotCount; ++slot) {
        std::string extract, pack;
        if (!ReadArchLine(3 * slot + 1, kExtractKeep, extract) || !ReadArchLine(3 * slot + 2, kPackKeep, pack))
            Finding("a line of the file cannot be read");
        if (extract != lineOf(3 * slot + 1, kExtractKeep) || pack != lineOf(3 * slot + 2, kPackKeep))
            Finding("a slot's line is not the file's line");
        std::string line;
        bool namesDest = false;
        // A refusal to build a line is accepted for any input; only a line that was built is
        // measured.
        if (BuildExtractLine(extract, "C:\\PACKED\\ARCHIVE.ARJ", "C:\\OUT\\", line, &namesDest) &&
            line.size() > kExtractKeep)
            Finding("an extract line is longer than its bound");
        PackPlan plan;
        if (BuildPackPlan(pack, "C:\\NEW.ARJ", plan) && plan.line.size() + plan.before.size() + plan.after.size() > kPackKeep)
            Finding("a pack line is longer than its bound");
        if (3 * slot + 3 > static_cast<int>(lines.size())) break;
    }
    return 0;
}
