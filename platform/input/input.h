// Input of the programs: the mouse-driver model (interrupt 33h), the BIOS
// keyboard with DOS key codes and shift flags, the clock and pauses. Input
// comes from the display's window or, when KOV_SCRIPT names a script, from
// the script (see script.h).
//
// Every wait of the programs is a loop around a poll; with a display, a poll
// that finds nothing new blocks until the next event or the next second of
// the clock (a script's next step comes at once), so that an idle program
// wakes about once a second.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/display/display.h"

namespace input {

// ---- Mouse driver model ----------------------------------------------------

int MouseReset();            // function 0: number of buttons (0 = no mouse)
void MouseShow();            // function 1: show counter + 1 (visible at 0)
void MouseHide();            // function 2: show counter - 1
// Function 3: one poll. Takes in pending input, presents the screen when it
// changed, and returns position and buttons (bit 0 left, 1 right, 2 middle).
void MouseGetState(int& x, int& y, int& buttons);
void MouseSetPos(int x, int y);          // function 4
void MouseSetXRange(int min, int max);   // function 7
void MouseSetYRange(int min, int max);   // function 8
// Function 9: 16 words of screen mask then 16 words of cursor mask.
void MouseSetShape(int hotX, int hotY, const uint16_t masks[32]);
int MouseShowCounter();
// The notches the wheel turned since the last call (taken in by the polls):
// positive towards the user, negative away from the user.
int MouseTakeWheel();
display::CursorImage CurrentCursor();

// ---- Keyboard -------------------------------------------------------------

// DOS semantics: an ordinary key reads as its character; an extended key reads
// as 0 followed by its scan code (Home 71, Up 72, PgUp 73, Left 75, Right 77,
// End 79, Down 80, PgDn 81, Ins 82, Del 83, Ctrl+Left 115, Ctrl+Right 116,
// Ctrl+End 117).
// KeyPressed looks once, without waiting, when the buffer is empty; with a
// script it takes the next step only when that step is a key (a mouse step
// waits for the next poll, so that a program polling the mouse and then the
// keyboard sees every mouse step). ReadKey polls until a key comes, taking
// any steps of a script on the way.
bool KeyPressed();
uint8_t ReadKey();
void FlushKeys();            // reads and discards every waiting key
// BIOS shift flags (interrupt 16h function 02h): bit 0 right Shift, 1 left
// Shift, 2 Ctrl, 3 Alt, 7 the Insert toggle (kept in the machine state; Ins
// flips it).
uint8_t ShiftFlags();

// ---- Clock ----------------------------------------------------------------

// A real pause, unless the test harness made pauses count instead of sleep.
void Delay(int ms);
void SetCountPauses(bool count);
long long PausedMs();        // total of the pauses counted

// One poll of the event source without reading the mouse (used by the
// keyboard reads); true when something new came. With timeoutMs 0 it does
// not wait; otherwise it waits as a poll does (see above), and timeoutMs
// milliseconds when no display is open.
bool Pump(int timeoutMs);

// ---- Dropped files ----------------------------------------------------------

// Files and folders dropped onto the window come in with the polls and wait
// until the program takes them: their host paths as the desktop gave them,
// and whether they came unwanted: while the program worked without polling
// (KeepAlive), or in a poll outside the waits it marked with WantDrops.
bool DropWaiting();
bool UnwantedDropWaiting();
bool TakeDrop(std::vector<std::string>& paths, bool& unwanted);
void WantDrops(bool want);

// Feeds one raw event as if it came from the display (tests).
void Inject(const display::RawEvent& ev);

// Forgets all input state (tests).
void ResetInput();

// Polls read from and present to this backend instead of display::Current()
// (tests of the event handling); nullptr goes back to the display.
void UseBackendForTests(display::Backend* backend);

}  // namespace input

namespace input {

// For long work that polls nothing (a copy): shows the screen as it stands
// and answers the window system, so the window never looks hung. Mouse and
// key events that come meanwhile are dropped; a script is not advanced.
// True when the user asked to close the window since the last call.
bool KeepAlive();

}  // namespace input
