// The viewer V.COM: a file as text (code page 437 shown as UTF-8) or, when
// it is no text, as a hex dump, cut into the lines of the terminal.
#pragma once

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
bool LooksBinary(std::string_view data);

// The lines of a text file: CR LF or LF ends a line, Ctrl+Z ends the text,
// tabs expanded, characters converted to UTF-8.
std::vector<std::string> TextLines(std::string_view data, int tab);

// "00000010  48 65 6C ...  |He.|" lines.
std::vector<std::string> HexLines(std::string_view data, int width);

}  // namespace viewer
