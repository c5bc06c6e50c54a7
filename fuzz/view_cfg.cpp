// VIEW.CFG: whatever the file holds, the settings stay in their ranges and
// the hex dump they ask for is built.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tools/viewer/viewer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const viewer::Settings s = viewer::ParseSettings(text);
    if (s.lines < 0 || s.lines > 1000 || s.hexWidth < 4 || s.hexWidth > 32 || s.tab < 1 || s.tab > 16)
        std::abort();
    for (const std::string& row : viewer::HexLines(text.substr(0, 4096), s.hexWidth))
        if (row.find('\n') != std::string::npos) std::abort();
    return 0;
}
