// The launcher's text screen: the programs the shell hands over run on a
// pseudo-terminal whose output is kept by the text screen and drawn into
// the screen the shell's graphics use, and the keys of the script (or of
// the window) are typed into it.
#pragma once

#include <chrono>

#include "launcher/run_command.h"
#include "platform/terminal/terminal.h"

namespace launcher {

class TextScreen : public runner::ChildTerminal {
public:
    TextScreen();
    ~TextScreen() override;

    int OpenForChild() override;
    int Serve(int pid) override;

    const term::Screen& Screen() const { return screen_; }

private:
    void TakeOutput();
    void TakeInput(int pid);
    void Show();
    void Send(const char* bytes, size_t count);

    term::Screen screen_;
    term::Pty pty_;
    bool echo_ = true;
    std::chrono::steady_clock::time_point lastOutput_{};
};

// True when the programs of this run of kov run on the text screen: with
// the headless display and a script, whose steps then reach the programs.
bool WantTextScreen();

}  // namespace launcher
