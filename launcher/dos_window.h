// Where kov's window is, so that DOSBox's own window takes its place, and
// the watch that keeps DOSBox's window above kov's while it runs.
//
// DOSBox 0.74 is an SDL 1.2 program, and SDL 1.2 can draw into an existing
// X window named by SDL_WINDOWID: Debian 12's SDL 1.2 library and the SDL 2
// based compatibility library both draw there, but neither asks for key
// events in such a window (with any of DOSBox's outputs), so a DOS program
// could not be used in it; DOSBox's configuration offers no other way in.
// DOSBox therefore
// opens its own window, placed at kov's (SDL_VIDEO_WINDOW_POS) at kov's
// whole-number scale or full screen as kov is, and kov waits as for any
// program. DOSBox's window is made a transient of kov's, which a window
// manager keeps above it: a click on kov's window leaves DOSBox in front.
// libX11 is loaded only when a DOS program runs in a window.
#pragma once

#include <sys/types.h>

namespace dosrun {

struct KovPlace {
    int x = 0, y = 0;           // top-left corner of its frame on the screen (of
                                // the window itself without a window manager)
    int width = 0, height = 0;
    int scale = 1;              // whole-number scale of its 640 x 480 picture
    bool fullscreen = false;
};

// Where the largest shown X window of the process launcherPid is; false
// without an X display or such a window.
bool KovWindowPlace(int launcherPid, KovPlace& place);

// Waits for the window of the process dosbox and makes it a transient of
// the launcher's window, so that it stays above it; returns when done or
// when there is no X display. Meant for a process of its own that ends
// with DOSBox.
void KeepDosboxAbove(int launcherPid, pid_t dosbox);

}  // namespace dosrun
