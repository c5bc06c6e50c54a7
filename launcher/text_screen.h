// The launcher's text screen: the programs the shell hands over run on a
// pseudo-terminal whose output is kept by the text screen and drawn into
// the screen the shell's graphics use, and the keys of the script (or of
// the window) are typed into it.
#pragma once

#include <chrono>
#include <string>

#include "launcher/run_command.h"
#include "platform/terminal/terminal.h"

namespace launcher {

class Window;

class TextScreen : public runner::ChildTerminal {
public:
    // With a window the screen is shown there; without one, what programs
    // print also goes to kov's standard output.
    explicit TextScreen(Window* window = nullptr);
    ~TextScreen() override;

    int OpenForChild() override;
    // A line of the launcher's own, shown like the program's output.
    void Print(const std::string& line) override;
    // A program runs on the screen until it ends.
    int Serve(int pid) override;
    // The shell runs on the screen (its messages of text mode land there)
    // and draws its graphics into the window.
    int ServeShell(int pid);

    // Reads what the program printed so far, at most about `most` bytes, so
    // that a program that prints without end still leaves time for the
    // window.
    void TakeOutput(size_t most = kOutputPerTake);
    // Writes what is queued for the program as far as its terminal takes
    // it; true when something still waits (the program reads no input).
    bool FlushInput();
    // One step of the script once the program waits for its terminal.
    void TakeInput(int pid);
    // A PC key typed into the program. Ctrl+C and the other keys the
    // terminal turns into signals raise them even when the program's input
    // is full.
    void Key(uint8_t ch, uint8_t scan);
    // Adds a line of kov's own to the screen, on a line of its own.
    void Say(const std::string& line);
    // Blanks the screen, cursor home.
    void Clear();
    // Draws the screen into the framebuffer when it changed (or was forced).
    void Draw();
    void ForceRedraw() { force_ = true; }

    const term::Screen& Screen() const { return screen_; }

    static constexpr size_t kOutputPerTake = 64 * 1024;

private:
    int ServeIn(int pid, bool shell);
    void Send(const char* bytes, size_t count);

    Window* window_;
    term::Screen screen_;
    term::Pty pty_;
    term::InputQueue input_;
    bool echo_ = true;
    bool force_ = false;
    // What the shell printed in text mode during its last run, kept so
    // that a message it ended with outlives the window.
    bool record_ = false;
    std::string transcript_;
    std::chrono::steady_clock::time_point lastOutput_{};
};

// The shell's terminal in kov's window: the text screen.
class ShellTerminal : public runner::ChildTerminal {
public:
    explicit ShellTerminal(TextScreen& text) : text_(text) {}
    int OpenForChild() override { return text_.OpenForChild(); }
    int Serve(int pid) override { return text_.ServeShell(pid); }

private:
    TextScreen& text_;
};

// True when the programs of this run of kov run on the text screen when it
// has no window (the display is headless): with a script, whose steps then
// reach the programs.
bool WantTextScreen();

}  // namespace launcher
