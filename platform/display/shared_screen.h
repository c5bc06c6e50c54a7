// The screen kov's window shows, shared between kov and the shell it starts:
// kov owns the window; the shell draws into its framebuffer and palette and
// gets the window's input over a socket, as a program on the PC drew into
// video memory and read the mouse and keyboard. KOV_SCREEN_FD names the
// shared memory and KOV_EVENTS_FD the socket in the shell's environment.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/display/display.h"
#include "platform/graphics/graph.h"

namespace display {

inline constexpr size_t kSharedTitleBytes = 512;

// Plain bytes in a shared memory mapping.
struct SharedScreen {
    uint32_t magic;
    std::atomic<uint32_t> graphics;     // 1 while the shell shows graphics, 0 for text
    std::atomic<uint64_t> generation;   // changes whenever the picture or palette changes
    uint8_t refreshOn;
    uint8_t palette[16];
    uint8_t dac[256][3];
    CursorImage cursor;
    uint8_t fb[gfx::kWidth * gfx::kHeight];
    // What the window's title says after "KOV - " (UTF-8, NUL-terminated;
    // empty: "KOV" alone). titleSeq is odd while the shell writes it.
    std::atomic<uint32_t> titleSeq;
    char title[kSharedTitleBytes];
    // The rows of fb the shell wrote that kov has not taken yet: the first
    // in the upper 16 bits, the last in the lower (kNoRowsChanged: none).
    // The shell adds to them after writing the rows; kov takes them all at
    // once, so that it copies only the rows that changed.
    std::atomic<uint32_t> changedRows;
    // A move of the mouse in the window: kov shows the cursor where the
    // move takes it at once (cursorShown, kNoCursorShown while it shows
    // none) and counts the moves it passed on; the shell counts the moves it
    // took in (movesTaken, with the cursor it published). A cursor that kov
    // shows already needs no news from the shell.
    std::atomic<uint32_t> cursorShown;
    std::atomic<uint32_t> movesTaken;
};
inline constexpr uint32_t kNoCursorShown = 0xFFFFFFFFu;
inline uint32_t PackPoint(int x, int y) {
    return static_cast<uint32_t>(x & 0xFFFF) << 16 | static_cast<uint32_t>(y & 0xFFFF);
}
inline constexpr uint32_t kNoRowsChanged = 0xFFFF0000u;
inline uint32_t PackRows(int top, int bottom) {
    return static_cast<uint32_t>(top) << 16 | static_cast<uint32_t>(bottom & 0xFFFF);
}
// kov: takes the rows the shell wrote since the last call; false when none.
bool TakeChangedRows(SharedScreen& screen, int& top, int& bottom);
inline constexpr uint32_t kSharedScreenMagic = 0x4B4F5653;  // "KOVS"

// A drop goes to the shell as one message: the RawEvent, then the host
// paths, each ended by a NUL, at most this many bytes of them (a larger
// drop is refused).
inline constexpr size_t kMaxDropBytes = 128 * 1024;

// What the shell tells kov over the socket.
struct ScreenMessage {
    enum Kind : uint32_t { Changed = 1, Warp = 2, Title = 3 } kind = Changed;
    int32_t x = 0, y = 0;  // Warp: where the driver put the cursor
};

// kov: a fresh shared screen (text mode) and the socket pair; the
// descriptors stay open in children. False when they cannot be made.
struct SharedScreenLink {
    SharedScreen* screen = nullptr;
    int memoryFd = -1;
    int ownSocket = -1;    // kov's end
    int childSocket = -1;  // the shell's end
};
bool CreateSharedScreen(SharedScreenLink& link);

// The shell: the window's input and screen when kov named them, else
// nullptr. Lives as long as the process.
Backend* SharedInput();
// The same as the display of this process while graphics are on.
std::unique_ptr<Backend> CreateSharedDisplay();

// kov: the title the shell last wrote, as a window may show it: at most
// kSharedTitleBytes - 1 bytes, control characters and broken UTF-8 as '?'.
// False while the shell is in the middle of writing it.
bool ReadSharedTitle(const SharedScreen& screen, std::string& title);

}  // namespace display
