// Helpers of the shell's screen tests: a program run with graphics open and
// the shell's palette, and pictures read back from screenshots.
#pragma once

#include <png.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/graphics/graph.h"
#include "shell/core/shell_main.h"
#include "shell/ui/mouse.h"
#include "tests/harness/harness.h"

namespace uitest {

// The shell's palette in 8-bit RGB, taken while graphics are open.
inline uint8_t ShotPalette[16][3];
inline void TakePalette() {
    for (int c = 0; c < 16; ++c) gfx::IndexToRGB(c, ShotPalette[c][0], ShotPalette[c][1], ShotPalette[c][2]);
}

// Runs body inside the harness with graphics open, the shell's palette set,
// the screen filled with colour 11 and the mouse reset and shown; the input
// comes from script. Returns the exit code of the run.
inline int RunWithScreen(const std::string& script, const std::function<void()>& body) {
    return harness::RunProgram(
        [&] {
            ResetShellState();
            MouseInit();
            int driver = gfx::Detect, mode = 0;
            gfx::InitGraph(driver, mode, "");
            SetColors();
            TakePalette();
            gfx::SetFillStyle(gfx::SolidFill, 11);
            gfx::Bar(0, 0, 639, 479);
            ShowMouse();
            body();
            return 0;
        },
        script);
}

// Runs the whole shell on the installed machine with input from script and
// returns its exit code; the shell's palette is taken afterwards, so that its
// screenshots can be read back.
inline int RunShell(const std::string& script) {
    const int code = harness::RunProgram(
        [] {
            ResetShellState();
            return ShellMain();
        },
        script);
    SetColors();
    TakePalette();
    return code;
}

// A picture as colour indices (-1 where a pixel matches no colour, such as
// the cursor's).
struct Picture {
    int width = 0, height = 0;
    std::vector<int> pixels;
    int At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline Picture FromFramebuffer() {
    Picture p{gfx::kWidth, gfx::kHeight, {}};
    const uint8_t* fb = gfx::Framebuffer();
    p.pixels.assign(fb, fb + gfx::kWidth * gfx::kHeight);
    return p;
}

// Reads a screenshot back, mapping every pixel to the colour index that the
// current palette shows in its colour.
inline Picture ReadShot(const std::string& path) {
    Picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return p;
    const auto& pal = ShotPalette;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    p.pixels.resize(static_cast<size_t>(p.width) * p.height, -1);
    for (size_t i = 0; i < p.pixels.size(); ++i)
        for (int c = 0; c < 16; ++c)
            if (rgb[3 * i] == pal[c][0] && rgb[3 * i + 1] == pal[c][1] && rgb[3 * i + 2] == pal[c][2]) {
                p.pixels[i] = c;
                break;
            }
    return p;
}

// True when text in the 8 x 8 font is drawn with its top-left pixel at
// (x, y) in colour fg on a uniform background.
inline bool TextDrawnAt(const Picture& p, int x, int y, const std::string& text, int fg) {
    if (x < 0 || y < 0 || x + 8 * static_cast<int>(text.size()) > p.width || y + 8 > p.height)
        return false;
    const uint8_t* font = gfx::Font8x8();
    int bg = -2;
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t* glyph = font + 8 * static_cast<uint8_t>(text[i]);
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 8; ++col) {
                const int px = p.At(x + 8 * static_cast<int>(i) + col, y + row);
                if (glyph[row] & (0x80 >> col)) {
                    if (px != fg) return false;
                } else {
                    if (bg == -2) bg = px;
                    if (px != bg) return false;
                }
            }
    }
    return true;
}

// Where text lies near (x, y) (within 2 pixels each way); false when nowhere.
inline bool FindText(const Picture& p, int x, int y, const std::string& text, int fg, int& foundX,
                     int& foundY) {
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            if (TextDrawnAt(p, x + dx, y + dy, text, fg)) {
                foundX = x + dx;
                foundY = y + dy;
                return true;
            }
    return false;
}

inline bool TextNear(const Picture& p, int x, int y, const std::string& text, int fg) {
    int fx, fy;
    return FindText(p, x, y, text, fg, fx, fy);
}

// Text centred horizontally on cx with its top at y.
inline bool CentredTextAt(const Picture& p, int cx, int y, const std::string& text, int fg) {
    return TextNear(p, cx - 4 * static_cast<int>(text.size()), y, text, fg);
}

inline std::string Shot(const std::string& name) { return harness::OutputDir() + "/" + name; }

}  // namespace uitest
