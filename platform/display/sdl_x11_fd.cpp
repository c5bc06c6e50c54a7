// The descriptor of the window's connection to the X server, kept apart from
// the rest of the window display because the X headers SDL's window-system
// header brings define names (None, Bool, Status) that clash with ours.
#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/display/sdl_x11_fd.h"

namespace display {

int X11ConnectionFd(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
    return ConnectionNumber(info.info.x11.display);
#else
    (void)window;
    return -1;
#endif
}

}  // namespace display
