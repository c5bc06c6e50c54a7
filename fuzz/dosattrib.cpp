// user.DOSATTRIB values as other programs leave them: the word read from any
// value, and the value written back for new attribute bits, which must read
// as those bits and keep every bit the DOS layer does not own.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/dos/dosattrib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte is the attribute byte to store, the rest the value found.
    const uint8_t attr = data[0];
    const std::string_view old(reinterpret_cast<const char*>(data + 1), size - 1);
    using namespace dos::detail;
    uint32_t before = 0;
    const bool had = ParseDosAttrib(old, before);
    const std::string value = UpdateDosAttrib(old, attr);
    uint32_t after = 0;
    if (!ParseDosAttrib(value, after)) {
        std::fprintf(stderr, "the updated value holds no attribute word\n");
        std::abort();
    }
    if ((after & kOwnedAttrBits) != (attr & kOwnedAttrBits)) {
        std::fprintf(stderr, "stored %02x, read back %08x\n", attr & kOwnedAttrBits, after);
        std::abort();
    }
    // 80h ("normal") goes whenever another bit is set; every other bit stays.
    constexpr uint32_t kKept = ~(kOwnedAttrBits | 0x80u);
    if (had && (after & kKept) != (before & kKept)) {
        std::fprintf(stderr, "the word %08x became %08x\n", before, after);
        std::abort();
    }
    return 0;
}
