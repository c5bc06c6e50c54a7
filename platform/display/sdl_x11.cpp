// The parts of the window display that speak to the X server directly, kept
// apart from the rest because the X headers that SDL's window-system header
// brings define names (None, Bool, Status) that clash with ours.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <algorithm>
#include <vector>

#include "platform/display/sdl_x11.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#endif

namespace display {

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
bool X11Info(SDL_Window* window, SDL_SysWMinfo& info) {
    SDL_VERSION(&info.version);
    return window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}
#endif

}  // namespace

int X11ConnectionFd(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (!X11Info(window, info)) return -1;
    return ConnectionNumber(info.info.x11.display);
#else
    (void)window;
    return -1;
#endif
}

void X11SetCounter(SDL_Window* window, const char* name, uint32_t value) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (!X11Info(window, info)) return;
    Display* d = info.info.x11.display;
    const long v = static_cast<long>(value);
    XChangeProperty(d, info.info.x11.window, XInternAtom(d, name, False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&v), 1);
    XFlush(d);
#else
    (void)window;
    (void)name;
    (void)value;
#endif
}

bool X11EventsQueued(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    return X11Info(window, info) && XEventsQueued(info.info.x11.display, QueuedAlready) > 0;
#else
    (void)window;
    return false;
#endif
}

void X11StopRawInput(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (!X11Info(window, info)) return;
    // The XInput 2 library as SDL loaded it (when it did not, nothing was
    // selected); its event mask as the library declares it.
    void* xi = ::dlopen("libXi.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!xi) return;
    struct EventMask {
        int deviceid;
        int mask_len;
        unsigned char* mask;
    };
    using Select = int (*)(Display*, ::Window, EventMask*, int);
    if (auto select = reinterpret_cast<Select>(::dlsym(xi, "XISelectEvents"))) {
        unsigned char none[4] = {};
        EventMask mask{1 /* all master devices */, sizeof none, none};
        select(info.info.x11.display, DefaultRootWindow(info.info.x11.display), &mask, 1);
        XFlush(info.info.x11.display);
    }
    ::dlclose(xi);
#else
    (void)window;
#endif
}

#if defined(SDL_VIDEO_DRIVER_X11)

struct X11Put::Connection {
    Display* display = nullptr;
    ::Window window = 0;
    GC gc = nullptr;
    Visual* visual = nullptr;
    int depth = 0;
    ~Connection() {
        if (gc) XFreeGC(display, gc);
    }
};

std::unique_ptr<X11Put> X11Put::For(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!X11Info(window, info)) return nullptr;
    auto c = std::make_unique<Connection>();
    c->display = info.info.x11.display;
    c->window = info.info.x11.window;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(c->display, c->window, &a) || a.depth < 24) return nullptr;
    c->visual = a.visual;
    c->depth = a.depth;
    c->gc = XCreateGC(c->display, c->window, 0, nullptr);
    if (!c->gc) return nullptr;
    return std::unique_ptr<X11Put>(new X11Put(std::move(c)));
}

X11Put::X11Put(std::unique_ptr<Connection> c) : c_(std::move(c)) {}
X11Put::~X11Put() = default;

bool X11Put::Put(SDL_Surface* surface, const SDL_Rect* rects, int count) {
    // The surface SDL made for the window has the visual's layout, four
    // bytes a pixel; anything else is left to SDL.
    if (!surface || surface->format->BytesPerPixel != 4 || surface->format->Rmask != c_->visual->red_mask ||
        surface->format->Gmask != c_->visual->green_mask || surface->format->Bmask != c_->visual->blue_mask)
        return false;
    XImage image{};
    image.width = surface->w;
    image.height = surface->h;
    image.format = ZPixmap;
    image.data = static_cast<char*>(surface->pixels);
    image.byte_order = SDL_BYTEORDER == SDL_BIG_ENDIAN ? MSBFirst : LSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = image.byte_order;
    image.bitmap_pad = 32;
    image.depth = c_->depth;
    image.bytes_per_line = surface->pitch;
    image.bits_per_pixel = 32;
    image.red_mask = c_->visual->red_mask;
    image.green_mask = c_->visual->green_mask;
    image.blue_mask = c_->visual->blue_mask;
    if (!XInitImage(&image)) return false;
    // The largest rectangle last: Xlib sends an image too large for its
    // buffer at once, together with what the buffer holds, so that the
    // update leaves in one write. A later write would find the socket
    // still full of the large one (it takes a new write only when most of
    // it was read) and wait for the X server, a wake-up at a scale of 2 and
    // more for every tick of the clock.
    std::vector<SDL_Rect> sorted(rects, rects + count);
    std::stable_sort(sorted.begin(), sorted.end(), [](const SDL_Rect& a, const SDL_Rect& b) {
        return static_cast<long>(a.w) * a.h < static_cast<long>(b.w) * b.h;
    });
    for (const SDL_Rect& r : sorted) {
        // Clipped to the surface, as SDL clips its own updates.
        const int x = SDL_max(r.x, 0), y = SDL_max(r.y, 0);
        const int w = SDL_min(r.x + r.w, surface->w) - x, h = SDL_min(r.y + r.h, surface->h) - y;
        if (w > 0 && h > 0) XPutImage(c_->display, c_->window, c_->gc, &image, x, y, x, y, w, h);
    }
    // Sent now, answered by nothing: nothing to wait for.
    XFlush(c_->display);
    return true;
}

#else

struct X11Put::Connection {};
std::unique_ptr<X11Put> X11Put::For(SDL_Window*) { return nullptr; }
X11Put::X11Put(std::unique_ptr<Connection> c) : c_(std::move(c)) {}
X11Put::~X11Put() = default;
bool X11Put::Put(SDL_Surface*, const SDL_Rect*, int) { return false; }

#endif

}  // namespace display
