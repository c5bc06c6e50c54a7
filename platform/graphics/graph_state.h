// The state behind the graphics interface: the framebuffer, the drawing
// settings and the palette. One screen per process.
#pragma once

#include <cstdint>

#include "platform/graphics/graph.h"

namespace gfx::detail {

struct State {
    uint8_t fb[kWidth * kHeight] = {};
    uint64_t generation = 1;
    // The generation at which each row last changed, and the rows written
    // since the last Touch, so that a display can show only the rows that
    // changed without comparing the picture with what it showed.
    uint64_t rowGeneration[kHeight] = {};
    int writtenTop = kHeight, writtenBottom = -1;
    bool active = false;
    bool refreshOn = true;  // video BIOS 12h/36h: the picture reaches the monitor
    int result = grOk;

    int color = 15;
    int fillPattern = SolidFill, fillColor = 15;
    int lineStyle = SolidLn, thickness = NormWidth;
    unsigned linePattern = 0xFFFF;
    int hJust = LeftText, vJust = TopText;
    int font = DefaultFont, direction = HorizDir, size = 1;
    bool userSize = false;
    int multX = 1, divX = 1, multY = 1, divY = 1;

    uint8_t palette[16] = {};
    uint8_t dac[256][3] = {};
};

State& S();
// Rows y1 to y2 (on the screen) were written.
inline void Written(int y1, int y2) {
    State& s = S();
    if (y1 < s.writtenTop) s.writtenTop = y1;
    if (y2 > s.writtenBottom) s.writtenBottom = y2;
}
// The picture or the palette changed: the rows written since the last call
// carry the new generation.
inline void Touch() {
    State& s = S();
    const uint64_t g = ++s.generation;
    for (int y = s.writtenTop; y <= s.writtenBottom; ++y) s.rowGeneration[y] = g;
    s.writtenTop = kHeight;
    s.writtenBottom = -1;
}

inline bool OnScreen(int x, int y) { return x >= 0 && y >= 0 && x < kWidth && y < kHeight; }
inline void Plot(int x, int y, int c) {
    if (!OnScreen(x, y)) return;
    S().fb[y * kWidth + x] = static_cast<uint8_t>(c);
    Written(y, y);
}
// A line of the given thickness (1 or 3) in colour c, clipped to the screen.
void DrawLine(int x1, int y1, int x2, int y2, int c, int thickness);
// The drawing defaults of a fresh graphics mode (colour, fill, text, palette).
void ResetSettings();

}  // namespace gfx::detail
