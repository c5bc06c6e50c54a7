// What the window display does on X11 itself rather than through SDL (see
// sdl_x11.cpp).
#pragma once

#include <cstdint>
#include <memory>

struct SDL_Window;
struct SDL_Surface;
struct SDL_Rect;

namespace display {

// The descriptor of the X server connection of the window, -1 when SDL runs
// on another window system.
int X11ConnectionFd(SDL_Window* window);
// Whether Xlib holds events of the window's connection that it read
// already (no request, no system call); false on another window system.
bool X11EventsQueued(SDL_Window* window);
// Asks the X server for no raw input events (XInput 2) on the screen's root
// window, which SDL selects for a relative mouse mode this display never
// uses: they come with every move of the mouse anywhere on the screen, over
// other programs' windows too, and each would wake the program.
void X11StopRawInput(SDL_Window* window);

// Sets the window's property name (32-bit, CARDINAL) to value, where tests
// and tools can read it; nothing on another window system.
void X11SetCounter(SDL_Window* window, const char* name, uint32_t value);

// Puts rectangles of the window's surface onto an X11 window without
// waiting for the X server. SDL's own update of the window surface ends
// with a round trip to the server (it waits for its reply, so that the
// shared memory may be written again); that wait is a sleep and a wake-up
// of the program for every picture shown, a second wake-up for every tick
// of the clock and every move of the mouse. Here the pixels are sent in the
// request itself, so that the surface may be drawn into again at once.
class X11Put {
public:
    // nullptr when the window is not an X11 window (or its surface not one
    // the X server can take as it is): SDL then updates it.
    static std::unique_ptr<X11Put> For(SDL_Window* window);
    ~X11Put();
    X11Put(const X11Put&) = delete;
    X11Put& operator=(const X11Put&) = delete;

    // Sends the rectangles (window pixels) of surface and flushes the
    // connection; false when the surface does not suit the window (then
    // nothing was sent).
    bool Put(SDL_Surface* surface, const SDL_Rect* rects, int count);

private:
    struct Connection;
    explicit X11Put(std::unique_ptr<Connection> c);
    std::unique_ptr<Connection> c_;
};

}  // namespace display
