// Text: the 8 x 8 bitmap font and the small stroked font, with the
// justification of the current text settings.
#include "platform/graphics/font_tables.h"
#include "platform/graphics/graph_state.h"

namespace gfx {

using detail::S;

namespace {

struct Ratio {
    long long num, den;
};

// Stroked sizes 1 to 10 as multiples of the natural size 4.
constexpr Ratio kSizeScale[11] = {{1, 1}, {3, 5}, {2, 3}, {3, 4}, {1, 1}, {4, 3},
                                  {5, 3}, {2, 1}, {5, 2}, {3, 1}, {4, 1}};

// Pixels per font unit of the stroked font, across and down.
Ratio StrokeScale(bool vertical) {
    const auto& s = S();
    Ratio r = s.userSize ? (vertical ? Ratio{s.multY, s.divY} : Ratio{s.multX, s.divX}) : kSizeScale[s.size];
    return {r.num * fonts::kStrokeScaleNum, r.den * fonts::kStrokeScaleDen};
}

int StrokeAdvance(uint8_t c) { return fonts::kStrokeGlyphs[c].right - fonts::kStrokeGlyphs[c].left; }

long long StrokeUnits(std::string_view text) {
    long long units = 0;
    for (char ch : text) units += StrokeAdvance(static_cast<uint8_t>(ch));
    return units;
}

void DrawBitmapText(int x, int y, std::string_view text) {
    int size = S().size, c = S().color;
    for (char ch : text) {
        const uint8_t* glyph = fonts::kFont8x8 + static_cast<uint8_t>(ch) * 8;
        if (size == 1 && x >= 0 && y >= 0 && x + 8 <= kWidth && y + 8 <= kHeight) {
            // The common case: a whole cell on the screen, written row by row.
            uint8_t* p = S().fb + y * kWidth + x;
            detail::Written(y, y + 7);
            for (int row = 0; row < 8; ++row, p += kWidth)
                for (int col = 0, bits = glyph[row]; bits; ++col, bits = (bits << 1) & 0xFF)
                    if (bits & 0x80) p[col] = static_cast<uint8_t>(c);
            x += 8;
            continue;
        }
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 8; ++col) {
                if (!(glyph[row] & (0x80 >> col))) continue;  // transparent background
                for (int dy = 0; dy < size; ++dy)
                    for (int dx = 0; dx < size; ++dx) detail::Plot(x + col * size + dx, y + row * size + dy, c);
            }
        x += 8 * size;
    }
}

// (x, y) is the top left of the text box, whose top is the top of the capitals.
void DrawStrokedText(int x, int y, std::string_view text) {
    Ratio sx = StrokeScale(false), sy = StrokeScale(true);
    int top = fonts::ScaleUnits(fonts::kStrokeCapTop, sy.num, sy.den);
    long long pen = 0;
    for (char ch : text) {
        const fonts::StrokeGlyph& g = fonts::kStrokeGlyphs[static_cast<uint8_t>(ch)];
        int px = 0, py = 0;
        for (int i = 0; i < g.count; ++i) {
            const fonts::StrokePoint& p = fonts::kStrokePoints[g.first + i];
            int qx = x + fonts::ScaleUnits(pen + p.x - g.left, sx.num, sx.den);
            int qy = y + fonts::ScaleUnits(p.y, sy.num, sy.den) - top;
            if (p.move) detail::Plot(qx, qy, S().color);
            else detail::DrawLine(px, py, qx, qy, S().color, NormWidth);
            px = qx;
            py = qy;
        }
        pen += g.right - g.left;
    }
}

}  // namespace

int TextWidth(std::string_view text) {
    if (S().font == DefaultFont) return 8 * S().size * static_cast<int>(text.size());
    Ratio sx = StrokeScale(false);
    return fonts::ScaleUnits(StrokeUnits(text), sx.num, sx.den);
}

int TextHeight(std::string_view /*text*/) {
    if (S().font == DefaultFont) return 8 * S().size;
    // The rows the capitals cover.
    Ratio sy = StrokeScale(true);
    return fonts::ScaleUnits(fonts::kStrokeBaseline, sy.num, sy.den) -
           fonts::ScaleUnits(fonts::kStrokeCapTop, sy.num, sy.den) + 1;
}

void OutTextXY(int x, int y, std::string_view text) {
    int w = TextWidth(text), h = TextHeight(text);
    if (S().hJust == CenterText) x -= w / 2;
    else if (S().hJust == RightText) x -= w;
    if (S().vJust == CenterText) y -= h / 2;
    else if (S().vJust == BottomText) y -= h;
    if (S().font == DefaultFont) DrawBitmapText(x, y, text);
    else DrawStrokedText(x, y, text);
    detail::Touch();
}

const uint8_t* Font8x8() { return fonts::kFont8x8; }

}  // namespace gfx
