// The mouse-driver model: what interrupt 33h keeps for a program.
#include <algorithm>

#include "platform/input/input.h"
#include "platform/input/input_internal.h"

namespace input {

namespace detail {

MouseModel& Mouse() {
    static MouseModel model;
    return model;
}

// The clamp bounds are the ranges set by MouseSetXRange and MouseSetYRange, so script moves,
// window events and the program's own calls all end inside them: with a range of 0 to 639, an x of
// 700 becomes 639.
void MoveMouseTo(int x, int y) {
    MouseModel& m = Mouse();
    m.x = std::clamp(x, m.minX, m.maxX);
    m.y = std::clamp(y, m.minY, m.maxY);
}

}  // namespace detail

using detail::Mouse;

int MouseReset() {
    detail::MouseModel& m = Mouse();
    const int held = m.buttons;  // a reset does not release a button held down
    m = detail::MouseModel{};
    m.buttons = held;
    return 3;
}

void MouseShow() {
    detail::MouseModel& m = Mouse();
    // Showing stops at 0 while hiding has no floor, so two calls of MouseHide need two of
    // MouseShow before the pointer is back. Extra shows store up nothing.
    if (m.showCounter < 0) ++m.showCounter;
}

void MouseHide() { --Mouse().showCounter; }

int MouseShowCounter() { return Mouse().showCounter; }

void MouseSetPos(int x, int y) {
    detail::MoveMouseTo(x, y);
    // The display gets the position after clamping, not the one asked for, so that its pointer and
    // the model agree.
    if (display::Backend* d = detail::EventBackend()) d->WarpMouse(Mouse().x, Mouse().y);
}

// The driver swaps a minimum above the maximum and brings the pointer inside.
static void SetRange(int lo, int hi, int& minV, int& maxV) {
    if (lo > hi) std::swap(lo, hi);
    minV = lo;
    maxV = hi;
}

void MouseSetXRange(int min, int max) {
    detail::MouseModel& m = Mouse();
    SetRange(min, max, m.minX, m.maxX);
    // Moving to the present position runs the clamp again with the new bounds.
    detail::MoveMouseTo(m.x, m.y);
}

void MouseSetYRange(int min, int max) {
    detail::MouseModel& m = Mouse();
    SetRange(min, max, m.minY, m.maxY);
    detail::MoveMouseTo(m.x, m.y);
}

void MouseSetShape(int hotX, int hotY, const uint16_t masks[32]) {
    detail::MouseModel& m = Mouse();
    m.hotX = hotX;
    m.hotY = hotY;
    std::copy(masks, masks + 16, m.screenMask);
    std::copy(masks + 16, masks + 32, m.cursorMask);
    m.driverDefault = false;
}

void MouseGetState(int& x, int& y, int& buttons) {
    Pump(15);
    detail::MouseModel& m = Mouse();
    // The program now has the state, so the mark is cleared; left set, it would make the next
    // waiting poll return at once.
    m.unread = false;
    x = m.x;
    y = m.y;
    buttons = m.buttons;
}

int MouseTakeWheel() {
    detail::MouseModel& m = Mouse();
    const int notches = m.wheel;
    // Notches add up between calls and opposite turns cancel out. Taking them sets the count to
    // zero, so no notch is reported twice.
    m.wheel = 0;
    return notches;
}

display::CursorImage CurrentCursor() {
    const detail::MouseModel& m = Mouse();
    display::CursorImage c;
    c.visible = m.showCounter >= 0;
    c.x = m.x;
    c.y = m.y;
    c.hotX = m.hotX;
    c.hotY = m.hotY;
    c.driverDefault = m.driverDefault;
    c.minX = m.minX;
    c.maxX = m.maxX;
    c.minY = m.minY;
    c.maxY = m.maxY;
    std::copy(std::begin(m.screenMask), std::end(m.screenMask), c.screenMask);
    std::copy(std::begin(m.cursorMask), std::end(m.cursorMask), c.cursorMask);
    return c;
}

}  // namespace input
