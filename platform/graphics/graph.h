// The 640 x 480 x 16 graphics screen with the operations of the classic PC
// graphics libraries. The framebuffer holds colour indices 0..15; a colour
// index reaches a DAC register through the 16-entry attribute palette, and
// the DAC holds 6-bit red, green and blue intensities.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gfx {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Result codes.
enum : int {
    grOk = 0,
    grNoInitGraph = -1,
    grNotDetected = -2,
    grFileNotFound = -3,
    grInvalidDriver = -4,
    grNoLoadMem = -5,
    grNoScanMem = -6,
    grNoFloodMem = -7,
    grFontNotFound = -8,
    grNoFontMem = -9,
    grInvalidMode = -10,
    grError = -11,
    grIOerror = -12,
    grInvalidFont = -13,
    grInvalidFontNum = -14,
};

enum : int { Detect = 0, VGA = 9, VGAHi = 2 };
enum : int { DefaultFont = 0, TriplexFont = 1, SmallFont = 2 };
enum : int { HorizDir = 0, VertDir = 1 };
enum : int { LeftText = 0, CenterText = 1, RightText = 2 };
enum : int { BottomText = 0, TopText = 2 };  // vertical; CenterText = 1 too
enum : int { EmptyFill = 0, SolidFill = 1 };
enum : int { SolidLn = 0 };
enum : int { NormWidth = 1, ThickWidth = 3 };
enum : int { NormalPut = 0, XORPut = 1, OrPut = 2, AndPut = 3, NotPut = 4 };

// Driver and font registration (always succeed for the linked-in ones;
// return a negative result code on failure).
int RegisterBGIdriver();
int RegisterBGIfont();
void DetectGraph(int& driver, int& mode);  // VGA, VGAHi
void InitGraph(int& driver, int& mode, std::string_view path);  // opens the display
void CloseGraph();                          // back to text mode (the display closes)
bool GraphActive();
// Video BIOS 12h/36h: screen refresh off shows a black monitor while the
// framebuffer keeps its content; on shows it again as it was.
void SetScreenRefresh(bool on);
bool ScreenRefresh();
int GraphResult();                          // returns and clears
std::string GraphErrorMsg(int code);

void SetColor(int color);
int GetColor();
void SetFillStyle(int pattern, int color);
void SetLineStyle(int style, unsigned pattern, int thickness);
void SetTextJustify(int horiz, int vert);
void SetTextStyle(int font, int direction, int size);
void SetUserCharSize(int multX, int divX, int multY, int divY);

void PutPixel(int x, int y, int color);
int GetPixel(int x, int y);
void Line(int x1, int y1, int x2, int y2);
void Rectangle(int x1, int y1, int x2, int y2);
void Bar(int x1, int y1, int x2, int y2);  // filled with the fill style, no outline
void ClearDevice();

void OutTextXY(int x, int y, std::string_view text);
int TextWidth(std::string_view text);
int TextHeight(std::string_view text);

// Images: 4 bytes of header (width - 1, height - 1 as 16-bit words) then
// the pixels; ImageSize gives the bytes needed.
uint32_t ImageSize(int x1, int y1, int x2, int y2);
void GetImage(int x1, int y1, int x2, int y2, void* bitmap);
void PutImage(int x, int y, const void* bitmap, int op);

// Palette: the attribute palette (16 entries -> DAC register) and the DAC.
void SetPalette(int index, int dacRegister);
int GetPaletteEntry(int index);
// Video BIOS 1012h: load count DAC registers from start, 3 bytes each.
void SetDACBlock(int start, int count, const uint8_t* rgb);
void GetDAC(int reg, uint8_t& r, uint8_t& g, uint8_t& b);
void ResetPalette();  // the default mapping 0-5 -> 0-5, 6 -> 20, 7 -> 7, 8-15 -> 56-63

// The 8 x 8 font: 256 glyphs of 8 bytes in code page 437, bit 7 the leftmost
// pixel (for tests that read text back from the screen).
const uint8_t* Font8x8();

// The picture, for the displays and the tests.
const uint8_t* Framebuffer();       // kWidth * kHeight colour indices
uint64_t Generation();              // changes whenever the picture or palette changes
// The first and last row written after the given generation (the palette
// aside); false, with top > bottom, when none was.
bool RowsChangedSince(uint64_t generation, int& top, int& bottom);
// 8-bit RGB of a colour index through palette and DAC.
void IndexToRGB(int index, uint8_t& r, uint8_t& g, uint8_t& b);

}  // namespace gfx
