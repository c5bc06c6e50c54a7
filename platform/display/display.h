// Where the picture goes: a window through SDL2 ("sdl") or nowhere
// ("headless"). KOV_DISPLAY chooses; without it "sdl" when a display is
// available, else "headless". The display also delivers the raw input of the
// window; the mouse-driver model and the keyboard (platform/input) sit on top.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace display {

// The mouse cursor as the driver model describes it. It is composited over
// the picture by the display, never drawn into the framebuffer.
struct CursorImage {
    bool visible = false;
    int x = 0, y = 0;            // position of the hot spot
    int hotX = 0, hotY = 0;
    bool driverDefault = true;   // no shape set yet: the driver's own arrow
    uint16_t screenMask[16] = {};
    uint16_t cursorMask[16] = {};
    // Where the driver keeps the hot spot (its ranges), so that kov can put
    // the cursor where a move of the mouse takes it before the shell does.
    int minX = 0, maxX = 639, minY = 0, maxY = 479;
};

struct RawEvent {
    enum Kind { None, MouseMove, ButtonDown, ButtonUp, Key, Quit, Wheel, Drop } kind = None;
    int x = 0, y = 0;            // framebuffer pixels (MouseMove)
    uint8_t button = 0;          // 1 left, 2 right, 4 middle (ButtonDown/Up)
    uint8_t ch = 0, scan = 0;    // Key: character, or 0 and a PC scan code
    uint8_t shiftFlags = 0;      // BIOS bits 0-3 (Shift, Ctrl, Alt) at the event
    bool insertKey = false;      // the Ins key (flips the Insert toggle)
    // Wheel: notches turned where the pointer is, positive towards the
    // user (down the list), negative away from the user (up).
    int8_t wheel = 0;
    // Drop: files and folders were dropped onto the window; the display
    // that gave the event holds their host paths (Backend::TakeDrop).
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* Name() const = 0;
    // Shows the framebuffer (platform/graphics) with the cursor, only when the
    // picture or the cursor changed since the last call.
    virtual void Present(const CursorImage& cursor) = 0;
    // Waits up to timeoutMs for one event; false when none came.
    virtual bool WaitEvent(int timeoutMs, RawEvent& ev) = 0;
    // The driver moved the cursor (set position): move the host pointer too.
    virtual void WarpMouse(int x, int y) {}
    // From any thread: a WaitEvent that waits returns at once (false when
    // no event came), so that a waiter can look at other sources.
    virtual void Wake() {}
    // A descriptor that turns readable when events may come (the window's
    // connection to its display server), so that a waiter can wait for it
    // with other descriptors in one poll; -1 when there is none. It tells
    // of new events only once WaitEvent(0, ...) has returned false.
    virtual int EventFd() const { return -1; }
    // Whether events wait already, read from the connection but not yet
    // taken (true when the display cannot tell): a waiter that finds none
    // can wait for EventFd without asking WaitEvent(0, ...) first, which
    // reads the connection again.
    virtual bool EventsWaiting() { return true; }
    // The window's title (UTF-8); a display without a window has none.
    virtual void SetTitle(const std::string& title) {}
    // The bell: a short sound, or where there is none a short flash of the
    // window's border. A display without a window does nothing.
    virtual void Bell() {}
    // Milliseconds until the window must be presented again (the end of a
    // flash), so that a waiter wakes for it; -1 when nothing is due.
    virtual int PresentDueMs() { return -1; }
    // The host paths of the Drop event WaitEvent gave last (taken once).
    virtual std::vector<std::string> TakeDrop() { return {}; }
};

// The title of the window this process draws into: "KOV - " + detail, or
// "KOV" for an empty detail. Nothing happens without a window. Setting the
// title it already has costs nothing.
void SetWindowTitle(std::string_view detail);
// True when this process has a window whose title SetWindowTitle sets, so
// that whatever a title would say need not be worked out without one.
bool WindowTitleShown();
// The title a window has when nobody said otherwise.
inline constexpr const char* kPlainTitle = "KOV";
std::string FullTitle(std::string_view detail);

// The exit code of a program whose window display lost its connection (the
// X server went away): it ends at once instead of waiting on a dead display.
inline constexpr int kExitDisplayLost = 4;

std::unique_ptr<Backend> CreateHeadless();
// The window display, from the module libkovsdl.so (loaded on first use, so
// that a process without a window never binds SDL); nullptr when no window
// can be opened, with the reason in LastSdlError().
std::unique_ptr<Backend> CreateSdl();
std::string LastSdlError();  // why the last CreateSdl failed; empty after success

// The display of this process, opened by InitGraph and closed by CloseGraph.
void Open();
void Close();
Backend* Current();  // nullptr when closed

// The current picture as a PNG file, with or without the cursor.
bool WritePng(const std::string& path, const CursorImage* cursor);

// The picture as colour indices (gfx::kWidth * gfx::kHeight bytes) with the
// cursor composited when cursor is given and visible: the screen mask ANDed
// and the cursor mask XORed onto each colour index, bit 15 of a mask word
// the leftmost pixel. The framebuffer itself is not touched.
void ComposeIndices(const CursorImage* cursor, uint8_t* out);
// Rows y to y + rows - 1 of the same (gfx::kWidth bytes a row).
void ComposeIndexRows(const CursorImage* cursor, int y, int rows, uint8_t* out);
// The same through palette and DAC as 8-bit red, green, blue triples.
void ComposeRgb(const CursorImage* cursor, uint8_t* rgb);
// The rectangle of the screen the cursor covers, clipped; false when it is
// hidden or wholly off the screen.
bool CursorRect(const CursorImage& cursor, int& x, int& y, int& w, int& h);
// The rectangle (x, y, w, h) of the picture with the cursor as 0xFFRRGGBB
// pixels, stride pixels a row of out.
void ComposeArgbRect(const CursorImage* cursor, int x, int y, int w, int h, uint32_t* out, int stride);
// The driver's own arrow (used while driverDefault is set).
void DefaultCursor(uint16_t screenMask[16], uint16_t cursorMask[16], int& hotX, int& hotY);

}  // namespace display
