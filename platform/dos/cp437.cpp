/*
 * Converts between code page 437 bytes and Unicode, with UTF-8 as the string form, and upper-cases
 * single bytes the DOS way. Fixed tables drive it all: ToUnicode reads them by index, and
 * FromUnicode searches the same tables backwards, so a byte turned into its code point comes back
 * as itself. The string functions walk their input one character at a time through these two. They
 * differ in control bytes: ToUtf8 leaves them as they are, while ToTerminal takes most of them
 * from the glyph table that Glyph builds on its first call.
 */
#include "platform/dos/cp437.h"

#include <vector>

namespace cp437 {
namespace {

// Symbols of the control codes 0..31 as the PC font draws them.
constexpr char32_t kLow[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Code points of bytes 80h to FFh, indexed by byte minus 128: 81h is entry 1, U+00FC. No code
// point occurs twice here or in kLow, so the reverse search has one answer.
constexpr char32_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Three bytes are the longest form needed, since every code point in the tables lies below
// U+10000. U+00E9 becomes C3 A9, and U+2302 becomes E2 8C 82.
void AppendUtf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// DOS's upper-case table for code page 437 above 7Fh, from 80h on: every
// small letter maps to its capital where the code page has one, and to the
// plain capital letter where it has none (a-grave to A, i-diaeresis to I).
constexpr uint8_t kUpperHigh[128] = {
    0x80, 0x9A, 0x90, 'A',  0x8E, 'A',  0x8F, 0x80, 'E',  'E',  'E',  'I',  'I',  'I',  0x8E, 0x8F,
    0x90, 0x92, 0x92, 'O',  0x99, 'O',  'U',  'U',  'Y',  0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,
    'A',  'I',  'O',  'U',  0xA5, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,
    0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF,
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,
    0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
};

}  // namespace

uint8_t ToUpper(uint8_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 32);
    return c >= 0x80 ? kUpperHigh[c - 0x80] : c;
}

// A capital at 80h or above still carries its mark, and a-z has none to lose. That leaves the
// bytes that fall back to a plain letter: 85h gives 'A', which differs from it, is below 80h and
// did not come from a-z, so the answer is false.
bool UpperKeepsLetter(uint8_t c) {
    const uint8_t u = ToUpper(c);
    return u == c || u >= 0x80 || (c >= 'a' && c <= 'z');
}

char32_t ToUnicode(uint8_t c) {
    if (c >= 128) return kHigh[c - 128];
    if (c == 127) return 0x2302;
    if (c >= 32) return c;
    return kLow[c & 31];
}

// ASCII is answered first, so U+0007 gives byte 7, and so does its symbol U+2022 through kLow. On
// false, c is left untouched.
bool FromUnicode(char32_t u, uint8_t& c) {
    if (u < 128) {
        c = static_cast<uint8_t>(u);
        return true;
    }
    for (int i = 0; i < 128; ++i) {
        if (kHigh[i] == u) {
            c = static_cast<uint8_t>(128 + i);
            return true;
        }
    }
    // Starts at 1 because entry 0 is U+0000, which the ASCII branch has already answered.
    for (int i = 1; i < 32; ++i) {
        if (kLow[i] == u) {
            c = static_cast<uint8_t>(i);
            return true;
        }
    }
    if (u == 0x2302) {
        c = 127;
        return true;
    }
    return false;
}

std::string ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // The unsigned type matters: as a negative char, a byte from 80h up would pass the c < 128
    // test and miss the table.
    for (unsigned char c : text) {
        // Plain ASCII (control characters included) passes unchanged.
        AppendUtf8(out, c < 128 ? static_cast<char32_t>(c) : ToUnicode(c));
    }
    return out;
}

const std::string& Glyph(uint8_t c) {
    static const std::vector<std::string> table = [] {
        std::vector<std::string> t(256);
        // ToUnicode(0) is 0 and would put a real NUL byte into the string, so this entry is set by
        // hand and the loop starts at 1.
        t[0].push_back(' ');
        for (int i = 1; i < 256; ++i) AppendUtf8(t[i], ToUnicode(static_cast<uint8_t>(i)));
        return t;
    }();
    return table[c];
}

std::string ToTerminal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // What the PC's teletype output acted on: line end, return, tab,
        // backspace and bell. Every other control byte, ESC above all, is
        // shown as the PC showed it, so no file can send the terminal a
        // control sequence.
        const bool teletype = c == '\n' || c == '\r' || c == '\t' || c == '\b' || c == '\a';
        if (teletype)
            out += static_cast<char>(c);
        else
            out += Glyph(c);
    }
    return out;
}

// The output is cleared first, so s must not view the same string. After a failure it holds the
// characters converted before the bad one.
bool FromUtf8(std::string_view s, std::string& out) {
    out.clear();
    size_t i = 0;
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        char32_t u;
        int extra;
        if (b < 0x80) { u = b; extra = 0; }
        else if ((b & 0xE0) == 0xC0) { u = b & 0x1F; extra = 1; }
        else if ((b & 0xF0) == 0xE0) { u = b & 0x0F; extra = 2; }
        else if ((b & 0xF8) == 0xF0) { u = b & 0x07; extra = 3; }
        else return false;
        // The last continuation byte sits at i + extra and must be inside the text: with two bytes
        // left, a three-byte form fails here before anything past the end is read.
        if (i + static_cast<size_t>(extra) >= s.size() && extra > 0) return false;
        for (int k = 1; k <= extra; ++k) {
            unsigned char n = static_cast<unsigned char>(s[i + k]);
            if ((n & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 8C 82 goes from 2h to 8Ch to 2302h, which
            // FromUnicode turns into byte 127.
            u = (u << 6) | (n & 0x3F);
        }
        i += 1 + extra;
        uint8_t c;
        if (!FromUnicode(u, c)) return false;
        out += static_cast<char>(c);
    }
    return true;
}

}  // namespace cp437
