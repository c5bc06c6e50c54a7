// Screenshots as PNG files.
#include <dlfcn.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <string>

#include "platform/display/display.h"
#include "platform/graphics/graph.h"

namespace display {

namespace {

// libpng, loaded at the first screenshot: most runs of the programs take
// none, and a library linked in is mapped and bound (with zlib) at every
// start of kov and of the shell.
struct PngLibrary {
    bool loaded = false;
    decltype(&::png_create_write_struct) createWriteStruct = nullptr;
    decltype(&::png_create_info_struct) createInfoStruct = nullptr;
    decltype(&::png_destroy_write_struct) destroyWriteStruct = nullptr;
    decltype(&::png_set_longjmp_fn) setLongjmpFn = nullptr;
    decltype(&::png_init_io) initIo = nullptr;
    decltype(&::png_set_IHDR) setIhdr = nullptr;
    decltype(&::png_set_PLTE) setPlte = nullptr;
    decltype(&::png_set_compression_level) setCompressionLevel = nullptr;
    decltype(&::png_set_compression_window_bits) setCompressionWindowBits = nullptr;
    decltype(&::png_set_compression_mem_level) setCompressionMemLevel = nullptr;
    decltype(&::png_set_filter) setFilter = nullptr;
    decltype(&::png_write_info) writeInfo = nullptr;
    decltype(&::png_write_row) writeRow = nullptr;
    decltype(&::png_write_end) writeEnd = nullptr;
};

template <typename F>
bool Bind(void* lib, const char* name, F& f) {
    f = reinterpret_cast<F>(::dlsym(lib, name));
    return f != nullptr;
}

// The library of the version the program was built against (its soname,
// libpngNN.so.NN); loaded once, never unloaded.
const PngLibrary& Png() {
    static const PngLibrary png = [] {
        PngLibrary p;
        const std::string name =
            "libpng" + std::to_string(PNG_LIBPNG_VER_DLLNUM) + ".so." + std::to_string(PNG_LIBPNG_VER_SONUM);
        void* lib = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) return p;
        p.loaded = Bind(lib, "png_create_write_struct", p.createWriteStruct) &&
                   Bind(lib, "png_create_info_struct", p.createInfoStruct) &&
                   Bind(lib, "png_destroy_write_struct", p.destroyWriteStruct) &&
                   Bind(lib, "png_set_longjmp_fn", p.setLongjmpFn) && Bind(lib, "png_init_io", p.initIo) &&
                   Bind(lib, "png_set_IHDR", p.setIhdr) && Bind(lib, "png_set_PLTE", p.setPlte) &&
                   Bind(lib, "png_set_compression_level", p.setCompressionLevel) &&
                   Bind(lib, "png_set_compression_window_bits", p.setCompressionWindowBits) &&
                   Bind(lib, "png_set_compression_mem_level", p.setCompressionMemLevel) &&
                   Bind(lib, "png_set_filter", p.setFilter) && Bind(lib, "png_write_info", p.writeInfo) &&
                   Bind(lib, "png_write_row", p.writeRow) && Bind(lib, "png_write_end", p.writeEnd);
        return p;
    }();
    return png;
}

}  // namespace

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
    const PngLibrary& lib = Png();
    if (!lib.loaded) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = lib.createWriteStruct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? lib.createInfoStruct(png) : nullptr;
    if (!png || !info) {
        lib.destroyWriteStruct(&png, nullptr);
        std::fclose(f);
        std::remove(path.c_str());
        return false;
    }
    // What png_jmpbuf does, through the loaded library.
    if (setjmp(*lib.setLongjmpFn(png, std::longjmp, sizeof(std::jmp_buf)))) {
        lib.destroyWriteStruct(&png, &info);
        std::fclose(f);
        std::remove(path.c_str());
        return false;
    }
    lib.initIo(png, f);
    lib.setIhdr(png, info, kW, kH, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                PNG_FILTER_TYPE_DEFAULT);
    lib.setPlte(png, info, palette, 16);
    // Screenshots are written often and kept briefly: the fastest compression,
    // and no filter, which does not help a palette image.
    lib.setCompressionLevel(png, 1);
    lib.setCompressionWindowBits(png, 12);  // a dozen rows back
    lib.setCompressionMemLevel(png, 2);
    lib.setFilter(png, 0, PNG_FILTER_NONE);
    lib.writeInfo(png, info);
    for (int y = 0; y < kH; ++y) {
        ComposeIndexRows(cursor, y, 1, indices);
        for (int i = 0; i < kW / 2; ++i)
            packed[i] = static_cast<png_byte>((indices[2 * i] & 15) << 4 | (indices[2 * i + 1] & 15));
        lib.writeRow(png, packed);
    }
    lib.writeEnd(png, nullptr);
    lib.destroyWriteStruct(&png, &info);
    bool ok = std::fflush(f) == 0 && !std::ferror(f);
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::remove(path.c_str());
    return ok;
}

}  // namespace display
