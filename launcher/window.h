// kov's own window: open for the whole run of kov, it shows the shell's
// graphics while the shell draws and the text screen while a program runs
// (and while the shell is in text mode). The shell draws into the shared
// screen and reads the window's input from the socket (shared_screen.h).
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "platform/display/display.h"
#include "platform/display/shared_screen.h"

namespace launcher {

class TextScreen;

class Window {
public:
    // Opens the window and the shared screen; nullptr when no window can be
    // opened (kov then runs as without one).
    static std::unique_ptr<Window> Open();
    ~Window();

    // The environment of the shell names the shared screen and the socket.
    void PassToChildren();

    // Serves the window while pid runs, until it ends; returns its wait
    // status. shell: the window's events go to the shell; else the keys go
    // to the program on the text screen.
    int Serve(int pid, TextScreen& text, int ptyMaster, bool shell);

    // The user closed the window: kov ends once the program has ended.
    bool Closed() const { return closed_; }
    // The shell of the last Serve showed its graphics at least once.
    bool ShellShowedGraphics() const { return everGraphics_; }

private:
    Window() = default;
    void ShowCurrent(TextScreen& text, bool force);
    void CopyPicture(display::SharedScreen& s, bool whole);
    void Show(const display::CursorImage& cursor);
    void MoveCursorAhead(const display::RawEvent& ev);
    void TakeMessages(bool told);
    void Handle(const display::RawEvent& ev, int pid, TextScreen& text, bool shell, bool scripted);
    int WaitBound(int pid, int wait);
    void PassDrop(const display::RawEvent& ev, bool shell);
    void ShowTitle(const std::string& title);

    std::unique_ptr<display::Backend> backend_;
    display::SharedScreenLink link_;
    uint64_t shownGeneration_ = 0;
    bool showingGraphics_ = false;
    bool closed_ = false;
    bool everGraphics_ = false;
    // The window was closed while a program ran: it was hung up then, and
    // killed when it did not end in time.
    bool hungUp_ = false, killed_ = false;
    std::chrono::steady_clock::time_point hungUpAt_{};
    std::string shownTitle_ = display::kPlainTitle;
    uint32_t titleSeqShown_ = 0;
    // Moves passed on to the shell, and where the last of them put the
    // cursor ahead of the shell.
    uint32_t movesSent_ = 0;
    bool aheadShown_ = false;
    int aheadX_ = 0, aheadY_ = 0;
    display::RawEvent lastMove_;
    // The bells of the text screen that sounded.
    uint32_t bellsRung_ = 0;
};

// True when kov should open its own window: a display to open one on, and
// KOV_DISPLAY not headless.
bool WantWindow();

}  // namespace launcher
