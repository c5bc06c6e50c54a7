// Saved screen pieces: 4 bytes of header (width - 1, height - 1 as
// little-endian 16-bit words), then one byte per pixel, row by row.
#include <algorithm>

#include "platform/graphics/graph_state.h"

namespace gfx {

using detail::S;

namespace {

// Lets callers name the two opposite corners in either order. Afterwards x1 <= x2 and y1 <= y2, so
// the differences taken from them are not negative.
void Normalise(int& x1, int& y1, int& x2, int& y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
}

}  // namespace

uint32_t ImageSize(int x1, int y1, int x2, int y2) {
    Normalise(x1, y1, x2, y2);
    // Both corners belong to the area, hence the + 1: (0, 0) to (9, 4) is 10 x 5 pixels, 54 bytes
    // with the header.
    return 4 + static_cast<uint32_t>(x2 - x1 + 1) * static_cast<uint32_t>(y2 - y1 + 1);
}

void GetImage(int x1, int y1, int x2, int y2, void* bitmap) {
    Normalise(x1, y1, x2, y2);
    auto* out = static_cast<uint8_t*>(bitmap);
    // One less than the size, low byte first: a width of 640 is kept as 639, bytes 0x7F and 0x02.
    // The buffer must hold ImageSize of the same corners, as no length is passed.
    unsigned w1 = static_cast<unsigned>(x2 - x1), h1 = static_cast<unsigned>(y2 - y1);
    out[0] = static_cast<uint8_t>(w1);
    out[1] = static_cast<uint8_t>(w1 >> 8);
    out[2] = static_cast<uint8_t>(h1);
    out[3] = static_cast<uint8_t>(h1 >> 8);
    uint8_t* p = out + 4;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) *p++ = static_cast<uint8_t>(GetPixel(x, y));  // off screen: 0
}

void PutImage(int x, int y, const void* bitmap, int op) {
    const auto* in = static_cast<const uint8_t*>(bitmap);
    int w = (in[0] | in[1] << 8) + 1, h = (in[2] | in[3] << 8) + 1;
    const uint8_t* p = in + 4;
    // Touch uses the marked rows as indices into rowGeneration, so they are clipped first: y = -3
    // with h = 10 marks rows 0 to 6. A picture wholly above or below the screen marks none.
    if (y < kHeight && y + h > 0) detail::Written(std::max(y, 0), std::min(y + h, kHeight) - 1);
    for (int row = 0; row < h; ++row) {
        int sy = y + row;
        for (int col = 0; col < w; ++col) {
            // Indexed from row and col, so pixels skipped by clipping do not shift the ones after
            // them.
            uint8_t src = p[row * w + col] & 15;
            int sx = x + col;
            if (!detail::OnScreen(sx, sy)) continue;
            uint8_t& dst = S().fb[sy * kWidth + sx];
            switch (op) {
                case XORPut: dst ^= src; break;
                case OrPut: dst |= src; break;
                case AndPut: dst &= src; break;
                // The complement is taken as an int, so the mask brings it back to a colour index:
                // 5 gives 10.
                case NotPut: dst = static_cast<uint8_t>(~src & 15); break;
                default: dst = src; break;
            }
        }
    }
    detail::Touch();
}

}  // namespace gfx
