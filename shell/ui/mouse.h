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

// The notches of the wheel that the last poll took in (positive towards the
// user). Each poll replaces them, so that only a wait that pages by the
// wheel (the file list, the Tree window, the destination picker) acts on
// them and a dialog's waits let them pass.
inline int WheelNotches = 0;
// Pages by the notches: down for each notch towards the user, up for each
// away from the user.
void WheelPage(int notches, void (*up)(), void (*down)());
// Forgets the notches turned while no wait paged by them (under a dialog
// that reads keys only): a wait that pages by the wheel starts with this.
void ForgetWheel();

// Common waits: for a click (press then release; returns early on ESC) and
// for the release of all buttons. Both poll into scratch variables.
void WaitForClick();
void WaitForRelease();
