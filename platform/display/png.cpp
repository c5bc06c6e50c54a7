// Screenshots as PNG files.
#include <png.h>

#include <cstdio>
#include <vector>

#include "platform/display/display.h"
#include "platform/graphics/graph.h"

namespace display {

bool WritePng(const std::string& path, const CursorImage* cursor) {
    std::vector<uint8_t> rgb(static_cast<size_t>(gfx::kWidth) * gfx::kHeight * 3);
    ComposeRgb(cursor, rgb.data());

    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(f);
        std::remove(path.c_str());
        return false;
    }
    std::vector<png_bytep> rows(gfx::kHeight);
    for (int y = 0; y < gfx::kHeight; ++y) rows[y] = rgb.data() + static_cast<size_t>(y) * gfx::kWidth * 3;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        std::remove(path.c_str());
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, gfx::kWidth, gfx::kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The fastest compression with the Sub filter takes half the default's time
    // for twice its size: screenshots are written often and kept briefly.
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_SUB);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    bool ok = std::fflush(f) == 0 && !std::ferror(f);
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::remove(path.c_str());
    return ok;
}

}  // namespace display
