// A window inside kov's own for DOSBox to draw into: DOSBox's SDL 1.2
// draws into the X window that SDL_WINDOWID names. A child window of its
// own (rather than kov's window itself) takes the program's keys and mouse
// while it is there, and goes when the run ends, uncovering kov's text
// screen. libX11 is loaded only when a DOS program runs in a window.
#pragma once

#include <string>

namespace dosrun {

class EmbeddedWindow {
public:
    EmbeddedWindow() = default;
    EmbeddedWindow(const EmbeddedWindow&) = delete;
    EmbeddedWindow& operator=(const EmbeddedWindow&) = delete;
    ~EmbeddedWindow();

    // Covers the X window of the process launcherPid (kov's window) with a
    // child window and gives it the keyboard. False when there is no X
    // display or no such window (DOSBox then opens its own).
    bool Open(int launcherPid);
    // The window's id as SDL_WINDOWID wants it; "" when not open.
    std::string Id() const;
    void Close();

private:
    void* x11_ = nullptr;      // the libX11 handle
    void* display_ = nullptr;  // the connection
    unsigned long window_ = 0;
};

}  // namespace dosrun
