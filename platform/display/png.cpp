// Screenshots as PNG files.
#include <png.h>

#include <cstdio>
#include <vector>

#include "platform/display/display.h"
#include "platform/graphics/graph.h"

namespace display {

// The screen has 16 colours, so it is written as a 4-bit palette image: a
// sixth of the bytes of an RGB one for zlib to compress.
bool WritePng(const std::string& path, const CursorImage* cursor) {
    constexpr int kW = gfx::kWidth, kH = gfx::kHeight, kRowBytes = kW / 2;
    std::vector<uint8_t> indices(static_cast<size_t>(kW) * kH);
    ComposeIndices(cursor, indices.data());
    std::vector<uint8_t> packed(static_cast<size_t>(kRowBytes) * kH);
    for (size_t i = 0; i < packed.size(); ++i)
        packed[i] = static_cast<uint8_t>((indices[2 * i] & 15) << 4 | (indices[2 * i + 1] & 15));
    png_color palette[16];
    for (int i = 0; i < 16; ++i) gfx::IndexToRGB(i, palette[i].red, palette[i].green, palette[i].blue);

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
    for (int y = 0; y < kH; ++y) rows[y] = packed.data() + static_cast<size_t>(y) * kRowBytes;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        std::remove(path.c_str());
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, kW, kH, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, 16);
    // Screenshots are written often and kept briefly: the fastest compression,
    // and no filter, which does not help a palette image.
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_NONE);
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
