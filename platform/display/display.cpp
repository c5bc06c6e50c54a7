// Choosing and keeping the display of this process.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/display/display.h"
#include "platform/display/shared_screen.h"

namespace display {

namespace {

// The one owner of the display, built on first use; Open, Close and Current all work on it through
// this reference.
std::unique_ptr<Backend>& Slot() {
    static std::unique_ptr<Backend> backend;
    return backend;
}

bool HostDisplayAvailable() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// A shared display wins before KOV_DISPLAY is even read. A window that fails to open is reported
// only when "sdl" was asked for by name; otherwise the fallback to headless is silent.
std::unique_ptr<Backend> Choose() {
    // Started by kov with its window: draw into it.
    if (auto shared = CreateSharedDisplay()) return shared;
    const char* env = std::getenv("KOV_DISPLAY");
    std::string wanted = env ? env : "";
    if (wanted == "headless") return CreateHeadless();
    if (wanted == "sdl" || (wanted.empty() && HostDisplayAvailable())) {
        if (auto sdl = CreateSdl()) return sdl;
        if (wanted == "sdl")
            std::fprintf(stderr, "kov: no window could be opened (%s); running without a display\n",
                         LastSdlError().c_str());
    } else if (!wanted.empty()) {
        std::fprintf(stderr, "kov: unknown KOV_DISPLAY \"%s\" (sdl or headless); running without a display\n",
                     wanted.c_str());
    }
    return CreateHeadless();
}

}  // namespace

void Open() {
    // A second Open keeps the display already there; after Close, the next one chooses afresh.
    if (!Slot()) Slot() = Choose();
}

void Close() { Slot().reset(); }

// The caller only borrows the pointer: Close destroys the display behind it.
Backend* Current() { return Slot().get(); }

}  // namespace display
