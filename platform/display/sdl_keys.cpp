/*
 * Turns SDL key positions, modifier state and typed text into the numbers a PC keyboard delivers.
 * The functions keep no state between calls, so they can be called in any order. ExtendedScan
 * falls back on ScanOf for the function keys and the keypad, so both give the same numbers there.
 * WithCtrl works on a scan code already obtained, not on an SDL key. Text takes another path:
 * DecodeUtf8 yields code points, and Cp437Of maps one of them to a byte.
 */
#include "platform/display/sdl_keys.h"

namespace display {

// PC scan codes of the keys that type characters (and of the function keys).
uint8_t ScanOf(SDL_Scancode sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
        // Indexed by alphabet position, since SDL numbers A to Z in sequence, while the values
        // follow the keyboard's rows: Q, W, E are 16, 17, 18.
        static constexpr uint8_t kLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
        return kLetters[sc - SDL_SCANCODE_A];
    }
    // SDL places 0 after 9, as the keyboard does, so 1 gives 2 and 0 gives 2 + 9 = 11.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return static_cast<uint8_t>(2 + (sc - SDL_SCANCODE_1));
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return static_cast<uint8_t>(59 + (sc - SDL_SCANCODE_F1));
    switch (sc) {
        case SDL_SCANCODE_ESCAPE: return 1;
        case SDL_SCANCODE_MINUS: return 12;
        case SDL_SCANCODE_EQUALS: return 13;
        case SDL_SCANCODE_BACKSPACE: return 14;
        case SDL_SCANCODE_TAB: return 15;
        case SDL_SCANCODE_LEFTBRACKET: return 26;
        case SDL_SCANCODE_RIGHTBRACKET: return 27;
        case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return 28;
        case SDL_SCANCODE_SEMICOLON: return 39;
        case SDL_SCANCODE_APOSTROPHE: return 40;
        case SDL_SCANCODE_GRAVE: return 41;
        case SDL_SCANCODE_BACKSLASH: case SDL_SCANCODE_NONUSBACKSLASH: return 43;
        case SDL_SCANCODE_COMMA: return 51;
        case SDL_SCANCODE_PERIOD: return 52;
        case SDL_SCANCODE_SLASH: case SDL_SCANCODE_KP_DIVIDE: return 53;
        case SDL_SCANCODE_KP_MULTIPLY: return 55;
        case SDL_SCANCODE_SPACE: return 57;
        case SDL_SCANCODE_KP_MINUS: return 74;
        case SDL_SCANCODE_KP_PLUS: return 78;
        case SDL_SCANCODE_KP_7: return 71;
        case SDL_SCANCODE_KP_8: return 72;
        case SDL_SCANCODE_KP_9: return 73;
        case SDL_SCANCODE_KP_4: return 75;
        case SDL_SCANCODE_KP_5: return 76;
        case SDL_SCANCODE_KP_6: return 77;
        case SDL_SCANCODE_KP_1: return 79;
        case SDL_SCANCODE_KP_2: return 80;
        case SDL_SCANCODE_KP_3: return 81;
        case SDL_SCANCODE_KP_0: return 82;
        case SDL_SCANCODE_KP_PERIOD: return 83;
        case SDL_SCANCODE_F11: return 87;
        case SDL_SCANCODE_F12: return 88;
        // 0 means the key has no code here.
        default: return 0;
    }
}

// Keys that read as 0 and a scan code; 0 for the others. Keypad keys with
// NumLock off are their grey twins.
uint8_t ExtendedScan(SDL_Scancode sc, bool numLock) {
    switch (sc) {
        case SDL_SCANCODE_HOME: return 71;
        case SDL_SCANCODE_UP: return 72;
        case SDL_SCANCODE_PAGEUP: return 73;
        case SDL_SCANCODE_LEFT: return 75;
        case SDL_SCANCODE_RIGHT: return 77;
        case SDL_SCANCODE_END: return 79;
        case SDL_SCANCODE_DOWN: return 80;
        case SDL_SCANCODE_PAGEDOWN: return 81;
        case SDL_SCANCODE_INSERT: return 82;
        case SDL_SCANCODE_DELETE: return 83;
        // F11 and F12 differ from ScanOf, which gives 87 and 88; F1 to F10 below keep its 59 to
        // 68.
        case SDL_SCANCODE_F11: return 133;
        case SDL_SCANCODE_F12: return 134;
        default: break;
    }
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return ScanOf(sc);
    // With NumLock on, these keys yield 0. Keypad 5 is absent from the list, so it yields 0 in
    // either state.
    if (!numLock) {
        switch (sc) {
            case SDL_SCANCODE_KP_7: case SDL_SCANCODE_KP_8: case SDL_SCANCODE_KP_9:
            case SDL_SCANCODE_KP_4: case SDL_SCANCODE_KP_6: case SDL_SCANCODE_KP_1:
            case SDL_SCANCODE_KP_2: case SDL_SCANCODE_KP_3: case SDL_SCANCODE_KP_0:
            case SDL_SCANCODE_KP_PERIOD:
                return ScanOf(sc);
            default: break;
        }
    }
    return 0;
}

// The scan codes that Ctrl turns into others.
uint8_t WithCtrl(uint8_t scan) {
    switch (scan) {
        case 75: return 115;  // Left
        case 77: return 116;  // Right
        case 79: return 117;  // End
        case 81: return 118;  // PgDn
        case 71: return 119;  // Home
        case 73: return 132;  // PgUp
        // Codes not listed pass unchanged, Up (72) and Down (80) among them.
        default: return scan;
    }
}

uint8_t ShiftFlagsOf(SDL_Keymod mod) {
    uint8_t f = 0;
    // The Shift keys are told apart, but either Ctrl or either Alt sets its bit: left Shift with
    // Ctrl gives 2 | 4 = 6.
    if (mod & KMOD_RSHIFT) f |= 1;
    if (mod & KMOD_LSHIFT) f |= 2;
    if (mod & KMOD_CTRL) f |= 4;
    if (mod & KMOD_ALT) f |= 8;
    return f;
}

// The code points of UTF-8 text.
std::vector<char32_t> DecodeUtf8(const char* s) {
    // The text must be non-null and end in NUL.
    std::vector<char32_t> out;
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        // The lead byte tells how many continuation bytes follow; -1 marks a byte that cannot
        // start a character, which is skipped alone.
        int more = *p < 0x80 ? 0 : (*p & 0xE0) == 0xC0 ? 1 : (*p & 0xF0) == 0xE0 ? 2 : (*p & 0xF8) == 0xF0 ? 3 : -1;
        if (more < 0) { ++p; continue; }
        // Keeps the lead byte's payload bits: for C3 A9, C3 & 1F is 3, then 3 << 6 | 29 gives E9.
        char32_t u = more == 0 ? *p : *p & (0x3F >> more);
        ++p;
        bool ok = true;
        for (int i = 0; i < more; ++i, ++p) {
            // Stops without consuming the offending byte, so it is read again as a possible lead.
            // The closing NUL fails this test too, which keeps a cut-off sequence from running
            // past the end.
            if ((*p & 0xC0) != 0x80) { ok = false; break; }
            u = u << 6 | (*p & 0x3F);
        }
        if (ok) out.push_back(u);
    }
    return out;
}

bool Cp437Of(const char32_t* cp437Unicode, char32_t u, uint8_t& c) {
    if (u >= 32 && u < 127) {
        c = static_cast<uint8_t>(u);
        return true;
    }
    // Only the upper half of the table is searched, and the lowest match wins; c stays untouched
    // when nothing matches.
    for (int i = 128; i < 256; ++i)
        if (cp437Unicode[i] == u) {
            c = static_cast<uint8_t>(i);
            return true;
        }
    return false;
}

}  // namespace display
