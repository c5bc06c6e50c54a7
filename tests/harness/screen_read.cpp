// Reading the screen back: pixels, rectangles and text of the 8 x 8 font.
#include <algorithm>

#include "platform/graphics/graph.h"
#include "tests/harness/harness.h"

namespace harness {

namespace {

// Any test program using the harness saves the screen of a failed test.
const bool kScreenshotsRegistered = (InstallFailureScreenshots(), true);

bool Inside(int x, int y) { return x >= 0 && y >= 0 && x < gfx::kWidth && y < gfx::kHeight; }

// The glyph whose "on" pixels share one colour and "off" pixels another.
bool CellIsGlyph(const uint8_t* fb, int x, int y, const uint8_t* glyph) {
    int on = -1, off = -1;
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            const int px = fb[(y + r) * gfx::kWidth + x + c];
            int& want = (glyph[r] & (0x80 >> c)) ? on : off;
            if (want < 0) want = px;
            if (want != px) return false;
        }
    }
    return on >= 0 && off >= 0 && on != off;
}

// Printable ASCII is tried first: it is what the programs write, and it
// decides between a glyph and its inverse when the font has both.
int ReadCell(const uint8_t* fb, int x, int y) {
    const int first = fb[y * gfx::kWidth + x];
    bool uniform = true;
    for (int r = 0; r < 8 && uniform; ++r)
        for (int c = 0; c < 8 && uniform; ++c) uniform = fb[(y + r) * gfx::kWidth + x + c] == first;
    if (uniform) return ' ';
    const uint8_t* font = gfx::Font8x8();
    for (int g = 32; g < 127; ++g)
        if (CellIsGlyph(fb, x, y, font + g * 8)) return g;
    for (int g = 0; g < 256; ++g) {
        if (g >= 32 && g < 127) continue;
        if (CellIsGlyph(fb, x, y, font + g * 8)) return g;
    }
    return -1;
}

}  // namespace

std::string TextAt(int x, int y, int maxChars) {
    const uint8_t* fb = gfx::Framebuffer();
    std::string text;
    for (int i = 0; i < maxChars; ++i) {
        const int cx = x + 8 * i;
        if (!Inside(cx, y) || !Inside(cx + 7, y + 7)) break;
        const int g = ReadCell(fb, cx, y);
        if (g < 0) break;
        text += static_cast<char>(g);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

bool RectIs(int x1, int y1, int x2, int y2, int c) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (!Inside(x1, y1) || !Inside(x2, y2)) return false;
    const uint8_t* fb = gfx::Framebuffer();
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (fb[y * gfx::kWidth + x] != c) return false;
    return true;
}

int PixelAt(int x, int y) { return Inside(x, y) ? gfx::Framebuffer()[y * gfx::kWidth + x] : -1; }

}  // namespace harness
