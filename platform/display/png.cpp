// Screenshots as PNG files.
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/display/display.h"
#include "platform/graphics/graph.h"

namespace display {

// The screen has 16 colours, so it is written as a 4-bit palette image: a
// sixth of the bytes of an RGB one for zlib to compress. It is composed and
// written a row at a time, and zlib keeps a small window: a screenshot is
// written once in a short run, where touching fresh memory costs as much as
// compressing.
bool WritePng(const std::string& path, const CursorImage* cursor) {
    constexpr int kW = gfx::kWidth, kH = gfx::kHeight;
    uint8_t indices[kW];
    png_byte packed[kW / 2];
    png_color palette[16];
    // With the screen refresh off the monitor is black, cursor included.
    const bool shown = gfx::ScreenRefresh();
    for (int i = 0; i < 16; ++i) {
        palette[i] = {0, 0, 0};
        if (shown) gfx::IndexToRGB(i, palette[i].red, palette[i].green, palette[i].blue);
    }

    // A screenshot written again replaces the old file rather than
    // emptying it: rewriting a truncated file makes some file systems (ext4)
    // push it to the disk when it is closed. Links are written through.
    struct stat old;
    if (::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) && old.st_nlink == 1) ::unlink(path.c_str());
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
    png_set_compression_window_bits(png, 12);  // a dozen rows back
    png_set_compression_mem_level(png, 2);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_write_info(png, info);
    for (int y = 0; y < kH; ++y) {
        ComposeIndexRows(cursor, y, 1, indices);
        for (int i = 0; i < kW / 2; ++i)
            packed[i] = static_cast<png_byte>((indices[2 * i] & 15) << 4 | (indices[2 * i + 1] & 15));
        png_write_row(png, packed);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    bool ok = std::fflush(f) == 0 && !std::ferror(f);
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::remove(path.c_str());
    return ok;
}

}  // namespace display
