// The text screen of the configuration program and the installer: colours
// (ANSI when standard output is a terminal, plain text otherwise), clearing,
// lines, line input with echo.
#pragma once

#include <string>
#include <string_view>

namespace txt {

// Colours are the 16 PC text colours (0 black .. 15 white).
void TextColor(int color);
void TextBackground(int color);
void ClrScr();
void Write(std::string_view s);     // CP437 text, converted for the terminal
void WriteLn(std::string_view s = {});
// Reads one line with echo (standard input); false at end of input.
bool ReadLn(std::string& line);
void NormVideo();

}  // namespace txt
