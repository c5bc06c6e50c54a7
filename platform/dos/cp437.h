// Code page 437, the PC character set, and its mapping to Unicode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cp437 {

// Unicode code point of a CP437 byte. Bytes 1..31 and 127 map to their
// graphic symbols (the glyphs the PC font shows for them); 0 maps to 0.
char32_t ToUnicode(uint8_t c);
// The CP437 byte of a code point; false when it has none. Plain ASCII maps
// to itself (control characters included).
bool FromUnicode(char32_t u, uint8_t& c);

// The upper-case form of a CP437 byte as DOS upper-cases names: a-z, and
// every accented small letter, to its capital where the code page holds one
// (\x81 u-umlaut to \x9A, \x82 e-acute to \x90) and to the plain letter
// where it does not (\x85 a-grave to A, \x8B i-diaeresis to I). Other bytes
// are returned unchanged.
uint8_t ToUpper(uint8_t c);
// False when upper-casing the byte loses its accent (a-grave to A): a name
// holding such a letter cannot be typed back as it stands.
bool UpperKeepsLetter(uint8_t c);

// UTF-8 text <-> CP437 bytes. FromUtf8 fails on invalid UTF-8 or a
// character without a CP437 byte.
std::string ToUtf8(std::string_view cp437Text);
bool FromUtf8(std::string_view utf8, std::string& cp437Text);
// The UTF-8 form of the glyph the PC shows for a byte: control bytes as
// their symbols, NUL as a blank.
const std::string& Glyph(uint8_t c);
// CP437 text for a terminal: UTF-8 in which only line end, return, tab,
// backspace and bell stay control characters; the other control bytes
// become their PC symbols and NUL a blank.
std::string ToTerminal(std::string_view cp437Text);

}  // namespace cp437
