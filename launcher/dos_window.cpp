#include "launcher/dos_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <algorithm>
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
    decltype(&XSelectInput) selectInput = nullptr;
    decltype(&XNextEvent) nextEvent = nullptr;
    decltype(&XSetTransientForHint) setTransientFor = nullptr;
    decltype(&XRaiseWindow) raise = nullptr;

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
               take(setErrorHandler, "XSetErrorHandler") && take(selectInput, "XSelectInput") &&
               take(nextEvent, "XNextEvent") && take(setTransientFor, "XSetTransientForHint") &&
               take(raise, "XRaiseWindow");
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


// Whether the window manager shows the window full screen.
bool Fullscreen(Display* d, Window w) {
    const Atom state = Fn().internAtom(d, "_NET_WM_STATE", True);
    const Atom full = Fn().internAtom(d, "_NET_WM_STATE_FULLSCREEN", True);
    if (state == None || full == None) return false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (Fn().getProperty(d, w, state, 0, 32, False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        const auto* atoms = reinterpret_cast<unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == full;
    }
    if (data) Fn().free(data);
    return found;
}

// libX11 and a connection to the display, for one use.
struct Connection {
    void* lib = nullptr;
    Display* d = nullptr;
    XErrorHandler old = nullptr;
    Connection() {
        lib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!lib || !Fn().Load(lib)) return;
        d = Fn().openDisplay(nullptr);
        if (d) old = Fn().setErrorHandler(&IgnoreError);
    }
    ~Connection() {
        if (d) {
            Fn().sync(d, False);
            Fn().setErrorHandler(old);
            Fn().closeDisplay(d);
        }
        if (lib) ::dlclose(lib);
    }
};

}  // namespace

bool KovWindowPlace(int launcherPid, KovPlace& place) {
    Connection c;
    if (!c.d) return false;
    const Window kov = FindWindowOf(c.d, launcherPid);
    if (!kov) return false;
    // A window manager puts a new window's frame where the window asks to
    // be: DOSBox asks for the corner of kov's frame, and the same frame
    // around it puts its picture where kov's is.
    const Window root = Fn().rootWindow(c.d);
    Window frame = kov;
    for (int depth = 0; depth < 8; ++depth) {
        Window top = 0, up = 0, *children = nullptr;
        unsigned int n = 0;
        if (!Fn().queryTree(c.d, frame, &top, &up, &children, &n)) return false;
        if (children) Fn().free(children);
        if (up == root || up == 0) break;
        frame = up;
    }
    Window child = 0;
    XWindowAttributes a{};
    if (!Fn().translate(c.d, frame, root, 0, 0, &place.x, &place.y, &child) || !Fn().getAttributes(c.d, kov, &a))
        return false;
    place.width = a.width;
    place.height = a.height;
    // kov shows its picture of 640 x 480 at the largest whole number that fits.
    place.scale = std::max(1, std::min(a.width / 640, a.height / 480));
    XWindowAttributes screen{};
    place.fullscreen = Fullscreen(c.d, kov) || (Fn().getAttributes(c.d, root, &screen) &&
                                                screen.width == a.width && screen.height == a.height);
    return true;
}

void KeepDosboxAbove(int launcherPid, pid_t dosbox) {
    Connection c;
    if (!c.d) return;
    const Window kov = FindWindowOf(c.d, launcherPid);
    if (!kov) return;
    // Every new or mapped window on the screen is news: DOSBox's is looked
    // for after each, and once before the first.
    Fn().selectInput(c.d, Fn().rootWindow(c.d), SubstructureNotifyMask);
    Fn().sync(c.d, False);
    for (;;) {
        if (const Window box = FindWindowOf(c.d, dosbox)) {
            Fn().setTransientFor(c.d, box, kov);
            Fn().raise(c.d, box);
            return;
        }
        XEvent e;
        Fn().nextEvent(c.d, &e);
    }
}

}  // namespace dosrun
