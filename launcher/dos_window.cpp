/*
 * Finds the screen position of a process's window through an X11 library loaded for the duration
 * of one call. KovWindowOrigin opens the library, fills the shared function table, connects to the
 * display, and lets FindWindowOf walk the window tree and match windows by their process property.
 * The helpers call through that table, so they work only between a successful Load and the closing
 * of the library.
 */
#include "launcher/dos_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <type_traits>
#include <vector>

namespace dosrun {

namespace {

// The part of libX11 this file uses, taken from the library at run time.
struct X11 {
    decltype(&XOpenDisplay) openDisplay = nullptr;
    decltype(&XCloseDisplay) closeDisplay = nullptr;
    decltype(&XDefaultRootWindow) rootWindow = nullptr;
    decltype(&XQueryTree) queryTree = nullptr;
    decltype(&XFree) free = nullptr;
    decltype(&XInternAtom) internAtom = nullptr;
    decltype(&XGetWindowProperty) getProperty = nullptr;
    decltype(&XGetWindowAttributes) getAttributes = nullptr;
    decltype(&XTranslateCoordinates) translate = nullptr;
    decltype(&XSync) sync = nullptr;
    decltype(&XSetErrorHandler) setErrorHandler = nullptr;

    // Stops at the first missing symbol, leaving later entries unfilled, so the table may be used
    // only after true.
    bool Load(void* lib) {
        auto take = [lib](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
            return fn != nullptr;
        };
        return take(openDisplay, "XOpenDisplay") && take(closeDisplay, "XCloseDisplay") &&
               take(rootWindow, "XDefaultRootWindow") && take(queryTree, "XQueryTree") &&
               take(free, "XFree") && take(internAtom, "XInternAtom") &&
               take(getProperty, "XGetWindowProperty") && take(getAttributes, "XGetWindowAttributes") &&
               take(translate, "XTranslateCoordinates") && take(sync, "XSync") &&
               take(setErrorHandler, "XSetErrorHandler");
    }
};

X11& Fn() {
    static X11 x;
    return x;
}

// A window that went away between two requests is no error for us.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

long WindowPid(Display* d, Window w, Atom pidAtom) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    // Xlib hands format 32 items over as longs, eight bytes each on 64-bit Linux, so the value is
    // read as unsigned long. A missing property or one of another type leaves pid at -1.
    if (Fn().getProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 32 && count == 1)
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data) Fn().free(data);
    return pid;
}

// The largest shown window of the process, searched to the depth at which
// a window manager's frames hold their clients.
Window FindWindowOf(Display* d, long pid) {
    // With True the atom is not created: None means no client has named it, so no window can carry
    // the property.
    const Atom pidAtom = Fn().internAtom(d, "_NET_WM_PID", True);
    if (pidAtom == None) return 0;
    Window best = 0;
    long bestArea = 0;
    std::vector<Window> level{Fn().rootWindow(d)};
    for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
        std::vector<Window> next;
        for (Window parent : level) {
            Window root = 0, up = 0, *children = nullptr;
            unsigned int n = 0;
            if (!Fn().queryTree(d, parent, &root, &up, &children, &n)) continue;
            for (unsigned int i = 0; i < n; ++i) {
                // Queued before the process test, since a window manager's frame belongs to
                // another process but may hold the wanted window.
                next.push_back(children[i]);
                if (WindowPid(d, children[i], pidAtom) != pid) continue;
                XWindowAttributes a{};
                if (!Fn().getAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
                const long area = static_cast<long>(a.width) * a.height;
                // Only a strictly larger area wins, so the first of equal windows stays; 640 by
                // 480 gives 307200 and replaces 200 by 100.
                if (area > bestArea) best = children[i], bestArea = area;
            }
            if (children) Fn().free(children);
        }
        level.swap(next);
    }
    return best;
}

}  // namespace

bool KovWindowOrigin(int launcherPid, int& x, int& y) {
    void* lib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    bool found = false;
    if (Fn().Load(lib)) {
        if (Display* d = Fn().openDisplay(nullptr)) {
            // Xlib's default handler would end the process if a window vanished between being
            // listed and being queried.
            auto old = Fn().setErrorHandler(&IgnoreError);
            const Window kov = FindWindowOf(d, launcherPid);
            Window child = 0;
            if (kov) found = Fn().translate(d, kov, Fn().rootWindow(d), 0, 0, &x, &y, &child) != 0;
            // Waits for the server's answers so that late errors still reach IgnoreError before
            // the old handler returns.
            Fn().sync(d, False);
            Fn().setErrorHandler(old);
            Fn().closeDisplay(d);
        }
    }
    ::dlclose(lib);
    return found;
}

}  // namespace dosrun
