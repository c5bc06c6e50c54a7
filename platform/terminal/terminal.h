// The PC text screen of 80 x 25 cells that programs run on. Their output
// comes through a pseudo-terminal and is parsed by libvterm; the screen is
// drawn with the 8 x 16 VGA font in code page 437 and the 16 text colours,
// and the keys of the PC keyboard are turned into what a terminal sends.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace term {

constexpr int kRows = 25, kCols = 80;
constexpr int kCellW = 8, kCellH = 16;
// The text screen is 640 x 400 pixels, shown in the middle of the 480 rows
// of the graphics screen, with black above and below.
constexpr int kTop = 40;

// One cell as the PC's text memory holds it: a CP437 character and an
// attribute (background colour in bits 4-6 and 7, foreground in bits 0-3).
struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
};

class Screen {
public:
    Screen();
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // Output of the program, as the terminal receives it (UTF-8 text and
    // control sequences).
    void Feed(const char* bytes, size_t count);
    // Where the terminal's own answers go (cursor reports, keys): the
    // program's input.
    void SetSend(std::function<void(const char*, size_t)> send);

    // A PC key as the keyboard gives it (a character, or 0 and a scan code)
    // sent on as a terminal sends it.
    void Key(uint8_t ch, uint8_t scan);

    Cell At(int row, int col) const;
    std::string RowText(int row) const;  // CP437, trailing blanks dropped
    int CursorRow() const;
    int CursorCol() const;
    bool CursorVisible() const;

    // How many bell characters (7) the program wrote so far.
    uint32_t Bells() const;
    // True once since the last call when something on the screen changed.
    bool TakeChanged();
    // Blank screen, cursor home, default colours.
    void Clear();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Draws the whole text screen into the graphics framebuffer (colour indices
// 0-15 through the default palette), the cursor as the PC's underline when
// cursorOn. Sets the default palette and blacks the rows outside the text.
void Render(const Screen& screen, bool cursorOn);

// A pseudo-terminal pair of kRows x kCols; master is kept by the caller,
// slave is what the program gets as its standard input and output.
struct Pty {
    int master = -1;
    int slave = -1;
    std::string slaveName;
};
// Opens one, its master non-blocking; false with errno set.
bool OpenPty(Pty& pty);
void ClosePty(Pty& pty);
// In a child after fork: a session of its own with the slave as its
// controlling terminal and standard input, output and error. False when
// that failed.
bool AttachChildToPty(int slave);

// What is typed into a program (keys, and the terminal's answers to its
// queries), queued and written to the master without blocking: a program
// that asks and asks without reading its input must never stop the one
// that serves its terminal. Beyond kMaxQueued bytes waiting, more is
// dropped, as nothing reads it.
class InputQueue {
public:
    static constexpr size_t kMaxQueued = 1 << 20;
    // Queues the bytes and writes what the terminal takes now.
    void Put(int master, std::string_view bytes);
    // Writes what the terminal takes now; true when nothing is left.
    bool Flush(int master);
    bool Empty() const { return queued_.size() == sent_; }
    void Clear();

private:
    std::string queued_;
    size_t sent_ = 0;  // bytes of queued_ already written
};

// The signal the terminal's line discipline raises for the character typed
// (Ctrl+C SIGINT, Ctrl+\ SIGQUIT, Ctrl+Z SIGTSTP, as its settings say), 0
// when it raises none. flush: the discipline drops unread input with it.
int SignalOfCharacter(int master, uint8_t ch, bool& flush);
// Sends sig to the process group in the terminal's foreground; false when
// there is none.
bool SignalForeground(int master, int sig);

}  // namespace term
