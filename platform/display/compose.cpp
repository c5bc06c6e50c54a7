// Cursor compositing over the picture, for every display and the PNG files.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/display/display.h"
#include "platform/graphics/graph.h"

namespace display {

namespace {

// 'B' black (cleared, not inverted), 'W' white (cleared, then all planes
// set), '.' the picture.
constexpr const char* kArrow[16] = {
    "B...............", "BB..............", "BWB.............", "BWWB............",
    "BWWWB...........", "BWWWWB..........", "BWWWWWB.........", "BWWWWWWB........",
    "BWWWWWWWB.......", "BWWWWWBBBB......", "BWWBWWB.........", "BWB.BWWB........",
    "BB...BWWB.......", "B.....BWWB......", "......BWWB......", ".......BB.......",
};

}  // namespace

void DefaultCursor(uint16_t screenMask[16], uint16_t cursorMask[16], int& hotX, int& hotY) {
    for (int row = 0; row < 16; ++row) {
        uint16_t s = 0, c = 0;
        for (int col = 0; col < 16; ++col) {
            uint16_t bit = static_cast<uint16_t>(0x8000u >> col);
            if (kArrow[row][col] == '.') s |= bit;
            if (kArrow[row][col] == 'W') c |= bit;
        }
        screenMask[row] = s;
        cursorMask[row] = c;
    }
    hotX = hotY = 0;
}

namespace {

// The cursor's masks and hot spot: the driver's arrow or the shape set.
void CursorMasks(const CursorImage& cursor, uint16_t screenMask[16], uint16_t cursorMask[16], int& hotX,
                 int& hotY) {
    hotX = cursor.hotX;
    hotY = cursor.hotY;
    if (cursor.driverDefault) {
        DefaultCursor(screenMask, cursorMask, hotX, hotY);
    } else {
        std::memcpy(screenMask, cursor.screenMask, 16 * sizeof(uint16_t));
        std::memcpy(cursorMask, cursor.cursorMask, 16 * sizeof(uint16_t));
    }
}

// Applies the cursor to the colour indices of the rectangle (x, y, w, h) of
// the screen held in out (stride bytes a row).
void CursorOver(const CursorImage* cursor, int x0, int y0, int w, int h, uint8_t* out, int stride) {
    if (!cursor || !cursor->visible) return;
    // Most rows of a screen composed a row at a time miss the cursor.
    const int top = cursor->y - (cursor->driverDefault ? 0 : cursor->hotY);
    if (top + 16 <= y0 || top >= y0 + h) return;
    uint16_t screenMask[16], cursorMask[16];
    int hotX = 0, hotY = 0;
    CursorMasks(*cursor, screenMask, cursorMask, hotX, hotY);
    for (int row = 0; row < 16; ++row) {
        const int y = cursor->y - hotY + row;
        if (y < y0 || y >= y0 + h) continue;
        for (int col = 0; col < 16; ++col) {
            const int x = cursor->x - hotX + col;
            if (x < x0 || x >= x0 + w) continue;
            const uint16_t bit = static_cast<uint16_t>(0x8000u >> col);
            uint8_t& p = out[(y - y0) * stride + (x - x0)];
            p = static_cast<uint8_t>((p & ((screenMask[row] & bit) ? 15 : 0)) ^ ((cursorMask[row] & bit) ? 15 : 0));
        }
    }
}

}  // namespace

void ComposeIndices(const CursorImage* cursor, uint8_t* out) {
    ComposeIndexRows(cursor, 0, gfx::kHeight, out);
}

void ComposeIndexRows(const CursorImage* cursor, int y, int rows, uint8_t* out) {
    std::memcpy(out, gfx::Framebuffer() + static_cast<size_t>(y) * gfx::kWidth, static_cast<size_t>(gfx::kWidth) * rows);
    CursorOver(cursor, 0, y, gfx::kWidth, rows, out, gfx::kWidth);
}

void ComposeRgb(const CursorImage* cursor, uint8_t* rgb) {
    if (!gfx::ScreenRefresh()) {  // refresh off: the monitor is black, cursor included
        std::memset(rgb, 0, static_cast<size_t>(gfx::kWidth) * gfx::kHeight * 3);
        return;
    }
    std::vector<uint8_t> indices(static_cast<size_t>(gfx::kWidth) * gfx::kHeight);
    ComposeIndices(cursor, indices.data());
    uint8_t lut[16][3];
    for (int i = 0; i < 16; ++i) gfx::IndexToRGB(i, lut[i][0], lut[i][1], lut[i][2]);
    for (int i = 0; i < gfx::kWidth * gfx::kHeight; ++i) std::memcpy(rgb + 3 * i, lut[indices[i]], 3);
}

bool CursorRect(const CursorImage& cursor, int& x, int& y, int& w, int& h) {
    if (!cursor.visible) return false;
    uint16_t screenMask[16], cursorMask[16];
    int hotX = 0, hotY = 0;
    CursorMasks(cursor, screenMask, cursorMask, hotX, hotY);
    const int x1 = std::max(cursor.x - hotX, 0), y1 = std::max(cursor.y - hotY, 0);
    const int x2 = std::min(cursor.x - hotX + 16, gfx::kWidth), y2 = std::min(cursor.y - hotY + 16, gfx::kHeight);
    if (x1 >= x2 || y1 >= y2) return false;
    x = x1;
    y = y1;
    w = x2 - x1;
    h = y2 - y1;
    return true;
}

void ComposeArgbRect(const CursorImage* cursor, int x, int y, int w, int h, uint32_t* out, int stride) {
    if (!gfx::ScreenRefresh()) {  // refresh off: the monitor is black, cursor included
        for (int r = 0; r < h; ++r) std::fill_n(out + r * stride, w, 0xFF000000u);
        return;
    }
    uint32_t lut[16];
    for (int i = 0; i < 16; ++i) {
        uint8_t r = 0, g = 0, b = 0;
        gfx::IndexToRGB(i, r, g, b);
        lut[i] = 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
    }
    std::vector<uint8_t> row(static_cast<size_t>(w) * h);
    const uint8_t* fb = gfx::Framebuffer();
    for (int r = 0; r < h; ++r) std::memcpy(row.data() + r * w, fb + (y + r) * gfx::kWidth + x, static_cast<size_t>(w));
    CursorOver(cursor, x, y, w, h, row.data(), w);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) out[r * stride + c] = lut[row[r * w + c] & 15];
}

}  // namespace display
