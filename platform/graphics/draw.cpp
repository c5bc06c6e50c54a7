// Pixels, lines, rectangles and bars.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/graphics/graph_state.h"

namespace gfx {

using detail::S;

namespace detail {

void DrawLine(int x1, int y1, int x2, int y2, int c, int thickness) {
    int half = thickness == ThickWidth ? 1 : 0;
    // Nothing of a line outside the screen (with its width) can show.
    if (std::max(x1, x2) + half < 0 || std::min(x1, x2) - half >= kWidth || std::max(y1, y2) + half < 0 ||
        std::min(y1, y2) - half >= kHeight)
        return;
    int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    bool xMajor = dx >= dy;
    // The error term weighs steps along x against steps along y. From (0,0) to (3,1) it starts at
    // 2, and the pixels are (0,0), (1,0), (2,1) and (3,1).
    int err = dx - dy;
    int x = x1, y = y1;
    for (;;) {
        // A thick line is three pixels across its major axis.
        for (int k = -half; k <= half; ++k) {
            if (xMajor) Plot(x, y + k, c);
            else Plot(x + k, y, c);
        }
        if (x == x2 && y == y2) break;
        // Both tests use the same saved value, so one pass can step in x and y together; that
        // makes the diagonal moves.
        int e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x += sx;
        }
        if (e2 < dx) {
            err += dx;
            y += sy;
        }
    }
}

}  // namespace detail

void PutPixel(int x, int y, int color) {
    detail::Plot(x, y, color & 15);
    detail::Touch();
}

// Off the screen the answer is 0, and the framebuffer is not indexed.
int GetPixel(int x, int y) { return detail::OnScreen(x, y) ? S().fb[y * kWidth + x] : 0; }

void Line(int x1, int y1, int x2, int y2) {
    detail::DrawLine(x1, y1, x2, y2, S().color, S().thickness);
    detail::Touch();
}

void Rectangle(int x1, int y1, int x2, int y2) {
    int c = S().color, t = S().thickness;
    detail::DrawLine(x1, y1, x2, y1, c, t);
    detail::DrawLine(x2, y1, x2, y2, c, t);
    detail::DrawLine(x2, y2, x1, y2, c, t);
    detail::DrawLine(x1, y2, x1, y1, c, t);
    // One Touch serves all four sides.
    detail::Touch();
}

void Bar(int x1, int y1, int x2, int y2) {
    // The corners may come in either order. They are sorted before clipping, so a bar left empty
    // by the clipping shows as x1 > x2 or y1 > y2.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, kWidth - 1);
    y2 = std::min(y2, kHeight - 1);
    if (x1 > x2 || y1 > y2) return;
    // An empty fill paints the background colour.
    int c = S().fillPattern == EmptyFill ? 0 : S().fillColor;
    // A pixel is one byte, so a row is a plain memset. A bar from x -5 to 9 is clipped to 0 and
    // fills 10 bytes.
    for (int y = y1; y <= y2; ++y) std::memset(S().fb + y * kWidth + x1, c, static_cast<size_t>(x2 - x1 + 1));
    detail::Written(y1, y2);
    detail::Touch();
}

void ClearDevice() {
    std::memset(S().fb, 0, sizeof S().fb);
    detail::Written(0, kHeight - 1);
    detail::Touch();
}

}  // namespace gfx
