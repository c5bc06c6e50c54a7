// The font tables generated at build time by tools/fontgen (font_tables.cpp
// in the build directory): the 8 x 8 bitmap font in code page 437, the 8 x 16
// font of the text screen and the small stroked font.
#pragma once

#include <cstdint>

namespace gfx::fonts {

// 256 glyphs of 8 rows, bit 7 of a row the leftmost pixel.
extern const uint8_t kFont8x8[256 * 8];
// The text screen's font: 256 glyphs of 16 rows, bit 7 the leftmost pixel.
extern const uint8_t kFont8x16[256 * 16];

// The Unicode code point of every code page 437 byte (0 for 0), for the
// displays that turn typed text into PC characters.
extern const char32_t kCp437Unicode[256];

// A stroked glyph: its advance is right - left font units; its points are
// kStrokePoints[first .. first + count), a point with move set starting a
// new stroke. Codes the font lacks have count 0 and the advance of a blank.
struct StrokePoint {
    int8_t x, y;
    uint8_t move;
};
struct StrokeGlyph {
    int8_t left, right;
    uint16_t first, count;
    uint8_t present;
};
extern const StrokeGlyph kStrokeGlyphs[256];
extern const StrokePoint kStrokePoints[];

// Font units: y grows downwards, capitals span kStrokeCapTop..kStrokeBaseline.
extern const int kStrokeCapTop;
extern const int kStrokeBaseline;
// Pixels per font unit at size 4, the font's natural size.
extern const int kStrokeScaleNum;
extern const int kStrokeScaleDen;

// A font unit coordinate u at scale num/den in pixels, rounded to nearest
// (halves upwards), the same rounding everywhere so that glyphs line up.
constexpr int ScaleUnits(long long u, long long num, long long den) {
    long long t = 2 * u * num + den;
    long long d = 2 * den;
    return static_cast<int>(t >= 0 ? t / d : -((-t + d - 1) / d));
}

}  // namespace gfx::fonts
