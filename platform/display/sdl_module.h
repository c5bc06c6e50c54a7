// The boundary between kov_display and the window display, which lives in a
// module of its own (libkovsdl.so) so that only a program that opens a window
// loads SDL and the libraries behind it. The module takes what it needs of
// the graphics screen through this table instead of symbols of the program,
// so that it works from any program that links kov_display.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/display/display.h"

namespace display {

inline constexpr const char* kSdlModuleFile = "libkovsdl.so";
inline constexpr const char* kSdlModuleFactory = "kov_sdl_create";
// Changes whenever SdlServices or the Backend interface changes, so that a
// module left over from another build is refused rather than misused.
inline constexpr uint32_t kSdlModuleVersion = 7;

struct SdlServices {
    uint32_t version = kSdlModuleVersion;
    uint32_t size = sizeof(SdlServices);
    uint64_t (*generation)() = nullptr;                               // gfx::Generation
    bool (*cursorRect)(const CursorImage&, int& x, int& y, int& w, int& h) = nullptr;  // display::CursorRect
    void (*composeArgbRect)(const CursorImage*, int x, int y, int w, int h, uint32_t* out,
                            int stride) = nullptr;                    // display::ComposeArgbRect
    const char32_t* cp437Unicode = nullptr;                           // 256 code points
    const uint8_t* (*framebuffer)() = nullptr;                        // gfx::Framebuffer
    // What turns colour indices into colours: the palette, the DAC and
    // whether the screen is refreshed, as kColourKeySize bytes.
    void (*colourKey)(uint8_t* out) = nullptr;
    bool (*rowsChangedSince)(uint64_t generation, int& top, int& bottom) = nullptr;  // gfx::RowsChangedSince
};
inline constexpr size_t kColourKeySize = 16 + 256 * 3 + 1;

// Opens a window; nullptr with the reason in error (errorSize bytes, always
// terminated) when none can be opened. The module stays loaded while the
// display lives.
using SdlFactory = Backend* (*)(const SdlServices* services, char* error, size_t errorSize);

}  // namespace display
