// The machine file: a text that parses must give the same machine once it
// has been formatted and parsed again; anything else may only be refused.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/machine/machine.h"

namespace {

// The source name makes relative folders absolute the same way both times.
constexpr const char* kSource = "/fuzz/machine";

bool SameMachine(const machine::MachineConfig& a, const machine::MachineConfig& b) {
    for (int d = 0; d < 26; ++d) {
        const machine::DriveMap &x = a.drives[d], &y = b.drives[d];
        if (x.mapped != y.mapped) return false;
        if (!x.mapped) continue;
        if (x.folder != y.folder || x.source != y.source || x.remote != y.remote || x.removable != y.removable ||
            x.readonly != y.readonly)
            return false;
    }
    return a.lastDrive == b.lastDrive && a.current == b.current && a.launcher == b.launcher && a.env == b.env;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    machine::MachineConfig first;
    try {
        first = machine::ParseMachineText(text, kSource);
    } catch (const machine::MachineFileError&) {
        return 0;
    }
    const std::string formatted = machine::FormatMachineFile(first);
    try {
        const machine::MachineConfig second = machine::ParseMachineText(formatted, kSource);
        if (SameMachine(first, second)) return 0;
        std::fprintf(stderr, "%sthe formatted machine file above parses as another machine\n", formatted.c_str());
    } catch (const machine::MachineFileError& e) {
        std::fprintf(stderr, "%sthe formatted machine file above is refused: %s\n", formatted.c_str(), e.what());
    }
    std::abort();
}
