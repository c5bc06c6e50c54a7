// The keys of the window turned into what the PC's keyboard gives: scan
// codes, the BIOS shift flags, characters of code page 437.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace display {

// PC scan codes of the keys that type characters (and of the function keys).
uint8_t ScanOf(SDL_Scancode sc);
// Keys that read as 0 and a scan code; 0 for the others. Keypad keys with
// NumLock off are their grey twins.
uint8_t ExtendedScan(SDL_Scancode sc, bool numLock);
// The scan codes that Ctrl turns into others.
uint8_t WithCtrl(uint8_t scan);
// The BIOS shift flags (bits 0-3: right Shift, left Shift, Ctrl, Alt).
uint8_t ShiftFlagsOf(SDL_Keymod mod);
// The code points of UTF-8 text.
std::vector<char32_t> DecodeUtf8(const char* s);
// The code page 437 character of a code point, false when it has none.
bool Cp437Of(const char32_t* cp437Unicode, char32_t u, uint8_t& c);

}  // namespace display
