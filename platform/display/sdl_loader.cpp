// Loading the window display from its module, so that SDL and the libraries
// behind it are bound only by a process that opens a window. The module is
// looked for at $KOV_SDL_MODULE, next to the running program, then in the
// distribution folder of the build (for programs run from the build tree);
// the first one found is used.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "platform/display/sdl_module.h"
#include "platform/graphics/font_tables.h"
#include "platform/graphics/graph.h"
#include "platform/machine/machine.h"

#ifndef KOV_SDL_MODULE_DIR
#define KOV_SDL_MODULE_DIR ""
#endif

namespace display {

namespace {

std::string& Reason() {
    static std::string reason;
    return reason;
}

std::vector<std::string> Candidates() {
    std::vector<std::string> paths;
    if (const char* env = std::getenv("KOV_SDL_MODULE"); env && *env) paths.emplace_back(env);
    std::error_code ec;
    const std::string here = machine::ProgramFolder(ec);
    if (!ec) paths.push_back(here + "/" + kSdlModuleFile);
    const std::string built = KOV_SDL_MODULE_DIR;
    if (!built.empty()) paths.push_back(built + "/" + kSdlModuleFile);
    return paths;
}

// The factory of the first module found: a path that does not exist is passed
// over, one that exists but does not load is the reason. A loaded module
// stays for the life of the process, since the display's code lives in it
// (loading it again only takes another reference).
SdlFactory LoadFactory(std::string& why) {
    std::string looked;
    for (const std::string& path : Candidates()) {
        if (::access(path.c_str(), F_OK) != 0) {
            looked += (looked.empty() ? "" : ", ") + path;
            continue;
        }
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* e = ::dlerror();
            why = e ? e : "cannot load " + path;
            return nullptr;
        }
        if (void* sym = ::dlsym(handle, kSdlModuleFactory)) return reinterpret_cast<SdlFactory>(sym);
        why = path + " has no " + kSdlModuleFactory;
        ::dlclose(handle);
        return nullptr;
    }
    why = std::string("the window module ") + kSdlModuleFile + " was not found" +
          (looked.empty() ? std::string() : " (looked at " + looked + ")");
    return nullptr;
}

void ColourKey(uint8_t* out) {
    for (int i = 0; i < 16; ++i) out[i] = static_cast<uint8_t>(gfx::GetPaletteEntry(i));
    for (int r = 0; r < 256; ++r) gfx::GetDAC(r, out[16 + 3 * r], out[17 + 3 * r], out[18 + 3 * r]);
    out[kColourKeySize - 1] = gfx::ScreenRefresh() ? 1 : 0;
}

}  // namespace

std::unique_ptr<Backend> CreateSdl() {
    Reason().clear();
    SdlFactory factory = LoadFactory(Reason());
    if (!factory) return nullptr;
    SdlServices services;
    services.generation = &gfx::Generation;
    services.cursorRect = &CursorRect;
    services.composeArgbRect = &ComposeArgbRect;
    services.cp437Unicode = gfx::fonts::kCp437Unicode;
    services.framebuffer = &gfx::Framebuffer;
    services.colourKey = &ColourKey;
    services.rowsChangedSince = &gfx::RowsChangedSince;
    char error[512] = {};
    Backend* backend = factory(&services, error, sizeof error);
    if (!backend) {
        Reason() = *error ? error : "the window could not be opened";
        return nullptr;
    }
    return std::unique_ptr<Backend>(backend);
}

std::string LastSdlError() { return Reason(); }

}  // namespace display
