// Where kov's window is, so that DOSBox's own window opens over it.
//
// DOSBox 0.74 is an SDL 1.2 program, and SDL 1.2 can draw into an existing
// X window named by SDL_WINDOWID: Debian 12's SDL 1.2 library and the SDL 2
// based compatibility library both draw there, but neither takes keys in
// such a window, so a DOS program could not be used in it. DOSBox therefore
// opens its own window, placed at kov's (SDL_VIDEO_WINDOW_POS), and kov
// waits as for any program. libX11 is loaded only when a DOS program runs
// in a window.
#pragma once

namespace dosrun {

// The top-left corner on the screen of the largest shown X window of the
// process launcherPid; false without an X display or such a window.
bool KovWindowOrigin(int launcherPid, int& x, int& y);

}  // namespace dosrun
