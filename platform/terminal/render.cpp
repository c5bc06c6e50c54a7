// Drawing the text screen into the graphics framebuffer.
#include <vector>

#include "platform/graphics/font_tables.h"
#include "platform/graphics/graph.h"
#include "platform/terminal/terminal.h"

namespace term {

namespace {

constexpr int kTextW = kCols * kCellW, kTextH = kRows * kCellH;

// PutImage takes a four-byte header, width - 1 and height - 1 with the low byte first, then one
// byte per pixel. A width of 640 is stored as 639, the bytes 0x7F and 0x02. The pixels stay 0,
// which is black.
void PutBlack(int y, int height) {
    std::vector<uint8_t> image(4 + static_cast<size_t>(gfx::kWidth) * height, 0);
    image[0] = static_cast<uint8_t>((gfx::kWidth - 1) & 0xFF);
    image[1] = static_cast<uint8_t>((gfx::kWidth - 1) >> 8);
    image[2] = static_cast<uint8_t>((height - 1) & 0xFF);
    image[3] = static_cast<uint8_t>((height - 1) >> 8);
    gfx::PutImage(0, y, image.data(), gfx::NormalPut);
}

}  // namespace

void Render(const Screen& screen, bool cursorOn) {
    // The text and its two black bands must fill the screen exactly: 40 + 400 + 40 = 480 rows.
    static_assert(kTextW == gfx::kWidth && kTop * 2 + kTextH == gfx::kHeight);
    std::vector<uint8_t> image(4 + static_cast<size_t>(kTextW) * kTextH);
    image[0] = static_cast<uint8_t>((kTextW - 1) & 0xFF);
    image[1] = static_cast<uint8_t>((kTextW - 1) >> 8);
    image[2] = static_cast<uint8_t>((kTextH - 1) & 0xFF);
    image[3] = static_cast<uint8_t>((kTextH - 1) >> 8);
    uint8_t* pixels = image.data() + 4;
    // Row -1 matches no cell, so a hidden cursor needs no further test in the loop.
    const int cursorRow = cursorOn && screen.CursorVisible() ? screen.CursorRow() : -1;
    const int cursorCol = screen.CursorCol();
    for (int row = 0; row < kRows; ++row)
        for (int col = 0; col < kCols; ++col) {
            const Cell cell = screen.At(row, col);
            // Attribute 0x1E, for example, gives foreground 14 and background 1.
            const uint8_t fg = cell.attr & 15, bg = cell.attr >> 4 & 15;
            // A glyph is 16 bytes, one per pixel row, so character 65 starts at byte 1040.
            const uint8_t* glyph = gfx::fonts::kFont8x16 + cell.ch * kCellH;
            const bool cursorHere = row == cursorRow && col == cursorCol;
            for (int y = 0; y < kCellH; ++y) {
                // The PC's cursor is an underline in the last two rows of the cell.
                const uint8_t bits = cursorHere && y >= kCellH - 2 ? 0xFF : glyph[y];
                uint8_t* out = pixels + static_cast<size_t>(row * kCellH + y) * kTextW + col * kCellW;
                // Bit 7 is the leftmost pixel of the cell.
                for (int x = 0; x < kCellW; ++x) out[x] = bits & (0x80 >> x) ? fg : bg;
            }
        }
    gfx::ResetPalette();
    PutBlack(0, kTop);
    gfx::PutImage(0, kTop, image.data(), gfx::NormalPut);
    PutBlack(kTop + kTextH, gfx::kHeight - kTop - kTextH);
}

}  // namespace term
