// The viewer V.COM: a file as text (code page 437 shown as UTF-8) or, when
// it is no text, as a hex dump, cut into the lines of the terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace viewer {

struct Settings {
    int lines = 0;       // lines of a page; 0 = the terminal's height
    int hexWidth = 16;   // bytes on a line of the hex dump
    int tab = 8;         // columns between tab stops
};

// Reads VIEW.CFG text ("lines=24", "hexwidth=16", "tab=8", '#' comments);
// unknown keys and bad values are ignored.
Settings ParseSettings(std::string_view text);

// Binary: a NUL byte, or more than one in ten bytes a control character
// other than tab, line feed, carriage return, form feed, Esc and Ctrl+Z.
// The viewer decides on the first kSampleBytes of a file.
bool LooksBinary(std::string_view data);
// True when data is valid UTF-8 holding a character beyond ASCII (a
// sequence cut at its end is taken as whole when the data goes on after
// it): such a file is shown as its characters, any other byte for byte in
// code page 437.
bool LooksUtf8(std::string_view data, bool goesOn);
// The length of the UTF-8 sequence at the start of data and its code point;
// 0 when it is no valid sequence.
int DecodeUtf8(std::string_view data, char32_t& u);
// What stands for a character the code page lacks: a question mark in
// reversed colours.
constexpr const char* kStandIn = "\x1b[7m?\x1b[27m";
constexpr size_t kSampleBytes = 64 * 1024;

// How a byte of text reaches the terminal: printable ASCII as itself, every
// other byte (control characters and Esc included) as the PC's symbol for it
// in UTF-8, NUL as a blank. Nothing from a file becomes a control sequence.
const std::string& Glyph(uint8_t c);

// "00000010  48 65 6C ...  |He.|": one line of the hex dump of the bytes
// at a file offset, padded to width bytes.
std::string HexRow(std::string_view bytes, int64_t offset, int width);
std::vector<std::string> HexLines(std::string_view data, int width);

// A name from the command line or a file, fit to be quoted in a message:
// at most the first 80 characters, each shown as its code page 437 symbol,
// "..." after a cut.
std::string QuotedName(std::string_view name);

// The DOS message of an error code ("File not found", "Access denied", ...).
std::string ErrorText(uint16_t code);

}  // namespace viewer
