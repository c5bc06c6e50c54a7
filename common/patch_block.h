// The settings patched into the shell's own program file: the archiver
// extensions, the install directory and SPEED. Offsets are relative to
// ARJOFS, the file offset of the first letter of the first extension.
//
// The configuration program reads 40000 bytes from file offset 90000, the
// installer 30000 bytes from 95000; each takes the first "~~" it finds and
// sets ARJOFS to its offset + 2. The block must therefore lie between file
// offsets 95000 and 124999 with no "~~" from 90000 up to its marker.
#pragma once

#include <cstdint>

namespace patch {

constexpr int kBlockSize = 111;          // length byte of ExtList .. SPEED
constexpr int kExtListLenOfs = -3;
constexpr int kSlotsOfs = 0;             // 20 slots of 3 characters
constexpr int kSlotCount = 20;
constexpr int kDirFieldLenOfs = 61;
constexpr int kDirOfs = 64;              // 43 characters, filled with '%'
constexpr int kDirFieldSize = 43;
constexpr int kDirMax = 42;
constexpr int kSpeedOfs = 107;

constexpr int kCfgScanStart = 90000, kCfgScanSize = 40000;
constexpr int kInstallScanStart = 95000, kInstallScanSize = 30000;
constexpr int kWindowStart = 95000, kWindowEnd = 124999;

// Byte layout of the block as it stands in the shell's data.
struct PatchBlock {
    uint8_t extListLen;        // 62
    char extList[63];          // "~~" + 60 slot bytes + spare
    uint8_t dirFieldLen;       // 45
    char dirField[45];         // "%%" + 43 characters
    uint8_t speed;             // 10
};
static_assert(sizeof(PatchBlock) == kBlockSize);

}  // namespace patch
