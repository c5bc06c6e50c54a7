// A demonstration of the graphics layer: both fonts, the sixteen colours of
// the shell's palette, lines of both thicknesses and a saved screen piece put
// back elsewhere. Waits for a key or a mouse button.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/graphics/graph.h"
#include "platform/input/input.h"

namespace {

// Colour index -> DAC register -> red, green, blue (6-bit).
struct ShellColour {
    // Each component runs from 0 to 63, the range of a VGA DAC register.
    int reg, r, g, b;
};
// The position in the array is the colour index the drawing calls use. Index and register differ
// from 6 on: index 6 sits in register 20, and 8 to 15 in registers 56 to 63.
constexpr ShellColour kShellPalette[16] = {
    {0, 0, 0, 0},     {1, 63, 63, 63},  {2, 33, 33, 33},  {3, 9, 27, 0},    {4, 0, 15, 40},   {5, 58, 30, 0},
    {20, 0, 0, 60},   {7, 21, 43, 13},  {56, 50, 30, 60}, {57, 13, 48, 63}, {58, 25, 25, 25}, {59, 44, 44, 44},
    {60, 63, 45, 63}, {61, 52, 0, 0},   {62, 55, 55, 55}, {63, 60, 60, 0},
};

void SetShellColours() {
    // All 256 registers of three bytes are loaded at once, so those missing from the palette turn
    // black.
    std::vector<uint8_t> table(768, 0);
    for (const ShellColour& c : kShellPalette) {
        // Index 6 with register 20 fills bytes 60 to 62 with 0, 0, 60.
        table[3 * c.reg] = static_cast<uint8_t>(c.r);
        table[3 * c.reg + 1] = static_cast<uint8_t>(c.g);
        table[3 * c.reg + 2] = static_cast<uint8_t>(c.b);
    }
    gfx::SetDACBlock(0, 256, table.data());
}

void Frame(int x1, int y1, int x2, int y2, int face) {
    // The outline is drawn after the fill, which covers the same corners and would hide it. The
    // drawing colour is left at 0, so callers set their own before writing text.
    gfx::SetFillStyle(gfx::SolidFill, face);
    gfx::Bar(x1, y1, x2, y2);
    gfx::SetColor(0);
    gfx::Rectangle(x1, y1, x2, y2);
}

void DrawColours() {
    gfx::SetTextJustify(gfx::CenterText, gfx::TopText);
    for (int i = 0; i < 16; ++i) {
        // Boxes 32 wide at steps of 38 leave a small gap; the last one runs from 590 to 622.
        int x = 20 + i * 38;
        Frame(x, 40, x + 32, 72, i);
        // Black, the two blues and the red are too dark for a black number and get a white one.
        gfx::SetColor(i == 0 || i == 6 || i == 13 || i == 4 ? 1 : 0);
        gfx::OutTextXY(x + 17, 52, std::to_string(i));
    }
}

void DrawFonts() {
    Frame(20, 90, 315, 250, 6);
    gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
    gfx::SetColor(1);
    gfx::OutTextXY(30, 100, "The 8 x 8 font, code page 437:");
    for (int row = 0; row < 8; ++row) {
        std::string line;
        // Eight rows of 32 show all 256 codes, row 3 starting at code 96. Code 0 is replaced by a
        // blank.
        for (int col = 0; col < 32; ++col) line += static_cast<char>(row * 32 + col == 0 ? ' ' : row * 32 + col);
        gfx::SetColor(row % 2 ? 15 : 1);
        gfx::OutTextXY(40, 116 + row * 10, line);
    }
    gfx::SetColor(15);
    // These are code page 437 bytes: the tops of a double and a single box, closed by the line
    // below. A hex escape swallows every hex digit after it, so only a blank or another escape may
    // follow one.
    gfx::OutTextXY(30, 204, "\xC9\xCD\xCD\xBB \xDA\xC4\xC4\xBF \xB0\xB1\xB2\xDB \x01\x02\x03\x04\x05\x06");
    gfx::OutTextXY(30, 214, "\xC8\xCD\xCD\xBC \xC0\xC4\xC4\xD9 \x10\x11\x18\x19 \xE0\xE1\xE3\xF6\xFB");

    Frame(325, 90, 620, 250, 3);
    gfx::SetTextStyle(gfx::SmallFont, gfx::HorizDir, 4);
    gfx::SetColor(1);
    const char* help[] = {"Home/End/PgUp/PgDn", "ESC  Close Wndw/Quit KOV", "1,2  1 or 2 Columns",
                          "A,N  Mark All/None", "The quick brown fox jumps (over) the lazy dog.", "0123456789 !\"#$%&'*+,-./:;<=>?@[\\]^_`{|}~"};
    for (int k = 0; k < 6; ++k) gfx::OutTextXY(335, 100 + 10 * k, help[k]);
    gfx::SetTextJustify(gfx::CenterText, gfx::TopText);
    // The factors are width 1/1 and height 3/2, so only the height is stretched.
    gfx::SetUserCharSize(1, 1, 3, 2);
    gfx::SetColor(15);
    gfx::OutTextXY(472, 170, "KOV version 2.10");
    gfx::SetTextStyle(gfx::SmallFont, gfx::HorizDir, 7);
    gfx::SetColor(12);
    gfx::OutTextXY(472, 200, "Size 7");
    gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 2);
    gfx::SetColor(9);
    gfx::OutTextXY(472, 228, "Size 2");
    // The text style persists between calls, and DrawLines and DrawImages write without choosing a
    // font, so the default one is put back here.
    gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1);
}

void DrawLines() {
    Frame(20, 265, 315, 465, 11);
    for (int k = 0; k < 8; ++k) {
        gfx::SetColor(k % 2 ? 13 : 4);
        // The first four lines are thin. Left ends move down from 285 to 439 while right ends move
        // up from 443 to 275, so the lines cross and the caption's order holds for the left side.
        gfx::SetLineStyle(gfx::SolidLn, 0, k < 4 ? gfx::NormWidth : gfx::ThickWidth);
        gfx::Line(40, 285 + 22 * k, 295, 275 + 24 * (7 - k));
    }
    gfx::SetLineStyle(gfx::SolidLn, 0, gfx::ThickWidth);
    gfx::SetColor(6);
    gfx::Line(167, 275, 167, 455);
    // Without this the thick style would carry over into the outlines and the button edges of
    // DrawImages.
    gfx::SetLineStyle(gfx::SolidLn, 0, gfx::NormWidth);
    gfx::SetColor(0);
    gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
    gfx::OutTextXY(30, 453, "thin above, thick below");
}

void DrawImages() {
    Frame(325, 265, 620, 465, 12);
    // A small button, saved and put back three times.
    Frame(340, 280, 420, 300, 11);
    // Light lines at the top and left and dark ones at the bottom and right, one pixel inside the
    // outline, make the button look raised.
    gfx::SetColor(14);
    gfx::Line(341, 281, 419, 281);
    gfx::Line(341, 281, 341, 299);
    gfx::SetColor(10);
    gfx::Line(342, 299, 419, 299);
    gfx::Line(419, 282, 419, 299);
    gfx::SetColor(15);
    gfx::SetTextJustify(gfx::CenterText, gfx::TopText);
    gfx::OutTextXY(380, 287, "Copy");
    // The size must come from the same corners as GetImage uses, or the buffer would not fit. The
    // button has to be finished by now, as the copies show what is on the screen.
    std::vector<uint8_t> image(gfx::ImageSize(340, 280, 420, 300));
    gfx::GetImage(340, 280, 420, 300, image.data());
    gfx::PutImage(440, 280, image.data(), gfx::NormalPut);
    gfx::PutImage(340, 320, image.data(), gfx::NormalPut);
    // XOR mixes colour indexes with the panel's 12: the button face 11 becomes 7, and the outline
    // 0 becomes 12 and vanishes into the panel.
    gfx::PutImage(440, 320, image.data(), gfx::XORPut);
    gfx::SetColor(0);
    gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
    gfx::OutTextXY(340, 360, "GetImage at the top left,");
    gfx::OutTextXY(340, 372, "PutImage copies and one XOR.");
    // With this setting the point given is the lower right corner of the text, not its upper left.
    gfx::SetTextJustify(gfx::RightText, gfx::BottomText);
    gfx::OutTextXY(610, 455, "right/bottom");
}

}  // namespace

int main() {
    int driver = gfx::Detect, mode = 0;
    gfx::InitGraph(driver, mode, "");
    // The result is kept in r because, as in the BGI, reading GraphResult clears the error.
    if (int r = gfx::GraphResult(); r != gfx::grOk) {
        std::printf("Graphics error: %s\n", gfx::GraphErrorMsg(r).c_str());
        return 1;
    }
    SetShellColours();
    gfx::SetFillStyle(gfx::SolidFill, 11);
    // Bar includes both corners, hence the last column and row.
    gfx::Bar(0, 0, gfx::kWidth - 1, gfx::kHeight - 1);
    gfx::SetColor(0);
    gfx::SetTextJustify(gfx::CenterText, gfx::TopText);
    gfx::OutTextXY(320, 12, "KOV graphics layer - press a key or a mouse button");
    DrawColours();
    DrawFonts();
    DrawLines();
    DrawImages();

    // The pointer appears only after the drawing is done, so it cannot end up in the saved image.
    input::MouseReset();
    input::MouseShow();
    for (;;) {
        int x, y, buttons;
        input::MouseGetState(x, y, buttons);
        if (buttons) break;
        if (input::KeyPressed()) {
            // Takes the key out of the buffer, so it is not left for whatever reads the keyboard
            // next.
            input::ReadKey();
            break;
        }
    }
    gfx::CloseGraph();
    return 0;
}
