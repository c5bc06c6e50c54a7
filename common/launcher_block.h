// The launcher's memory as the shell sees it: the launcher file KOV.COM is a
// memory image loaded at offset 100h of the launcher's segment, so file
// offset N lies at segment offset N + 100h.
#pragma once

#include <cstdint>

namespace lblock {

// Offsets into the launcher's segment.
constexpr int kCmdTail = 0x80;      // length byte, up to 126 characters, CR
constexpr int kImage = 0x100;       // start of the KOV.COM image
constexpr int kOptions = 0x103;     // file offset 3
constexpr int kOptions2 = 0x104;    // file offset 4
constexpr int kBlockTop = 0x105;
constexpr int kBlockCount = 0x106;  // 16-bit little endian
constexpr int kBlockMarked = 0x108;
constexpr int kMarkBits = 0x10A;    // 65 bytes, to 14Ah
constexpr int kMarkBitsSize = 65;
constexpr int kBlockMouseX = 0x14B;
constexpr int kBlockMouseY = 0x14D;
constexpr int kProgPath = 0x14F;    // up to 127 characters, then 0, to 1CEh
constexpr int kProgPathMax = 127;
constexpr int kCmdTailMax = 126;
constexpr int kShellPath = 0x1CF;   // file offset 207: the shell's DOS path
constexpr int kShellPathFileOffset = 207;
constexpr int kShellPathSize = 49;  // zero-filled

// Before each start of the shell the launcher puts this length byte into
// CmdTail. A hand-over always writes a CmdTail of at most 126 characters
// ending in CR, so a length byte that is still kNoHandOver after an exit
// with code 1 or 2 means that the shell ended without handing anything over.
constexpr uint8_t kNoHandOver = 0xFF;

inline bool HandOverMade(const uint8_t* seg) {
    const int n = seg[kCmdTail];
    return n <= kCmdTailMax && seg[kCmdTail + 1 + n] == 0x0D;
}

// The image: at least 256 bytes; bytes 0 to 2 are the signature.
constexpr int kImageMinSize = 256;
constexpr uint8_t kSignature[3] = {0xEB, 'K', 'V'};

// Exit codes of the shell.
constexpr int kExitQuit = 0;
constexpr int kExitViewer = 1;
constexpr int kExitProgram = 2;
constexpr int kExitScriptEnded = 3;

inline uint16_t Get16(const uint8_t* seg, int off) {
    return static_cast<uint16_t>(seg[off] | (seg[off + 1] << 8));
}
inline void Put16(uint8_t* seg, int off, uint16_t v) {
    seg[off] = static_cast<uint8_t>(v & 0xFF);
    seg[off + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace lblock
