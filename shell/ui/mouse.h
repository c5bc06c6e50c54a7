// The shell's layer over the mouse driver, the poll that every wait of the
// shell loops around, and the five cursor shapes.
#pragma once

#include <cstdint>

struct CursorShape {
    int HotX, HotY;
    uint16_t Masks[32];  // 16 words of screen mask, then 16 of cursor mask
};

extern const CursorShape ArrowCursor, BusyCursor, CopyCursor, MoveCursor, ArchiveCursor;

bool MouseInit();
void ShowMouse();
void HideMouse();
void SetMousePos(int x, int y);
void SetMouseXRange(int min, int max);
void SetMouseYRange(int min, int max);
void SetCursorShape(const CursorShape& shape);

// Reads the mouse, hands a waiting key to KeyCommand, updates the clock.
void PollMouse(int& x, int& y, int& buttons);
// The same without the clock (start-up, text mode).
void PollMouseNoClock(int& x, int& y, int& buttons);
// The mouse and the clock, leaving a waiting key in the buffer (a wait that
// a key ends without its command).
void PollMouseNoKeys(int& x, int& y, int& buttons);
bool ShiftHeld();

// Common waits: for a click (press then release; returns early on ESC) and
// for the release of all buttons. Both poll into scratch variables.
void WaitForClick();
void WaitForRelease();
