// Cursor compositing over the picture, for every display and the PNG files.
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

// Turns each row of the arrow into two mask words, leftmost pixel in bit 15. Row 2, "BWB" and then
// dots, gives screen mask 0x1FFF (the first three pixels cleared) and cursor mask 0x4000 (the
// second one set).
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

void ComposeIndices(const CursorImage* cursor, uint8_t* out) {
    std::memcpy(out, gfx::Framebuffer(), static_cast<size_t>(gfx::kWidth) * gfx::kHeight);
    if (!cursor || !cursor->visible) return;
    uint16_t screenMask[16], cursorMask[16];
    int hotX = cursor->hotX, hotY = cursor->hotY;
    if (cursor->driverDefault) {
        // Replaces the hot spot as well, so the one stored in the cursor counts only together with
        // its own shape.
        DefaultCursor(screenMask, cursorMask, hotX, hotY);
    } else {
        std::memcpy(screenMask, cursor->screenMask, sizeof screenMask);
        std::memcpy(cursorMask, cursor->cursorMask, sizeof cursorMask);
    }
    for (int row = 0; row < 16; ++row) {
        int y = cursor->y - hotY + row;
        // Clipped pixel by pixel, since a hot spot near an edge leaves part of the shape outside
        // and out has no room for it.
        if (y < 0 || y >= gfx::kHeight) continue;
        for (int col = 0; col < 16; ++col) {
            int x = cursor->x - hotX + col;
            if (x < 0 || x >= gfx::kWidth) continue;
            uint16_t bit = static_cast<uint16_t>(0x8000u >> col);
            uint8_t& p = out[y * gfx::kWidth + x];
            // The screen bit keeps or clears the index, then the cursor bit flips its four bits.
            // Over index 5, screen and cursor bits 0,0 give 0; 0,1 give 15; 1,0 leave 5; and 1,1
            // invert it to 10.
            p = static_cast<uint8_t>((p & ((screenMask[row] & bit) ? 15 : 0)) ^ ((cursorMask[row] & bit) ? 15 : 0));
        }
    }
}

void ComposeRgb(const CursorImage* cursor, uint8_t* rgb) {
    if (!gfx::ScreenRefresh()) {  // refresh off: the monitor is black, cursor included
        std::memset(rgb, 0, static_cast<size_t>(gfx::kWidth) * gfx::kHeight * 3);
        return;
    }
    std::vector<uint8_t> indices(static_cast<size_t>(gfx::kWidth) * gfx::kHeight);
    ComposeIndices(cursor, indices.data());
    // Palette and DAC are resolved once for each of the 16 colours instead of for each pixel.
    // Every index in the picture must therefore be below 16.
    uint8_t lut[16][3];
    for (int i = 0; i < 16; ++i) gfx::IndexToRGB(i, lut[i][0], lut[i][1], lut[i][2]);
    for (int i = 0; i < gfx::kWidth * gfx::kHeight; ++i) std::memcpy(rgb + 3 * i, lut[indices[i]], 3);
}

}  // namespace display
