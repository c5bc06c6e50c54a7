// The window's connection to the X server (see sdl_x11_fd.cpp).
#pragma once

struct SDL_Window;

namespace display {

// The descriptor of the X server connection of the window, -1 when SDL runs
// on another window system.
int X11ConnectionFd(SDL_Window* window);

}  // namespace display
