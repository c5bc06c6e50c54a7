// Short texts of the I/O results that end the configuration program and the
// installer (DOS error codes and the run-time codes of the file layer).
#pragma once

#include <cstdint>

namespace ioerr {

inline const char* Text(uint16_t code) {
    switch (code) {
        case 2: return "file not found";
        case 3: return "path not found";
        case 4: return "too many open files";
        case 5: return "file access denied";
        case 13: return "invalid data";
        case 15: return "invalid drive";
        case 100: return "disk read error";
        case 101: return "disk write error";
        case 103: return "file not open";
        case 150: return "disk is write-protected";
        case 152: return "drive not ready";
        case 160: return "device write fault";
        case 161: return "device read fault";
        default: return "I/O error";
    }
}

// The program-defined code for a shell file whose bytes hold no "~~"
// (DOS error 13, invalid data).
constexpr uint16_t kNoPatchBlock = 13;

}  // namespace ioerr
