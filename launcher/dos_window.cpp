#include "launcher/dos_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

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
    decltype(&XCreateSimpleWindow) createWindow = nullptr;
    decltype(&XMapRaised) mapRaised = nullptr;
    decltype(&XSetInputFocus) setFocus = nullptr;
    decltype(&XDestroyWindow) destroyWindow = nullptr;
    decltype(&XSync) sync = nullptr;
    decltype(&XSetErrorHandler) setErrorHandler = nullptr;
    decltype(&XBlackPixel) blackPixel = nullptr;
    decltype(&XDefaultScreen) defaultScreen = nullptr;

    bool Load(void* lib) {
        auto take = [lib](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
            return fn != nullptr;
        };
        return take(openDisplay, "XOpenDisplay") && take(closeDisplay, "XCloseDisplay") &&
               take(rootWindow, "XDefaultRootWindow") && take(queryTree, "XQueryTree") &&
               take(free, "XFree") && take(internAtom, "XInternAtom") &&
               take(getProperty, "XGetWindowProperty") && take(getAttributes, "XGetWindowAttributes") &&
               take(createWindow, "XCreateSimpleWindow") && take(mapRaised, "XMapRaised") &&
               take(setFocus, "XSetInputFocus") && take(destroyWindow, "XDestroyWindow") &&
               take(sync, "XSync") && take(setErrorHandler, "XSetErrorHandler") &&
               take(blackPixel, "XBlackPixel") && take(defaultScreen, "XDefaultScreen");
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
                next.push_back(children[i]);
                if (WindowPid(d, children[i], pidAtom) != pid) continue;
                XWindowAttributes a{};
                if (!Fn().getAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
                const long area = static_cast<long>(a.width) * a.height;
                if (area > bestArea) best = children[i], bestArea = area;
            }
            if (children) Fn().free(children);
        }
        level.swap(next);
    }
    return best;
}

}  // namespace

EmbeddedWindow::~EmbeddedWindow() { Close(); }

bool EmbeddedWindow::Open(int launcherPid) {
    Close();
    x11_ = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11_ || !Fn().Load(x11_)) {
        Close();
        return false;
    }
    Display* d = Fn().openDisplay(nullptr);
    if (!d) {
        Close();
        return false;
    }
    display_ = d;
    auto old = Fn().setErrorHandler(&IgnoreError);
    const Window host = FindWindowOf(d, launcherPid);
    XWindowAttributes a{};
    if (host && Fn().getAttributes(d, host, &a)) {
        const int screen = Fn().defaultScreen(d);
        window_ = Fn().createWindow(d, host, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                                    0, Fn().blackPixel(d, screen), Fn().blackPixel(d, screen));
        Fn().mapRaised(d, window_);
        Fn().sync(d, False);
        Fn().setFocus(d, window_, RevertToParent, CurrentTime);
        Fn().sync(d, False);
    }
    Fn().setErrorHandler(old);
    if (!window_) {
        Close();
        return false;
    }
    return true;
}

std::string EmbeddedWindow::Id() const { return window_ ? std::to_string(window_) : ""; }

void EmbeddedWindow::Close() {
    if (display_) {
        auto* d = static_cast<Display*>(display_);
        if (window_) {
            auto old = Fn().setErrorHandler(&IgnoreError);
            Fn().destroyWindow(d, window_);
            Fn().sync(d, False);
            Fn().setErrorHandler(old);
        }
        Fn().closeDisplay(d);
    }
    display_ = nullptr;
    window_ = 0;
    if (x11_) ::dlclose(x11_);
    x11_ = nullptr;
}

}  // namespace dosrun
