// State shared by the files of the input library; not part of its interface.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "platform/input/script.h"
#include "platform/machine/machine.h"

namespace input::detail {

struct MouseModel {
    int x = 320, y = 240;
    int minX = 0, maxX = 639, minY = 0, maxY = 479;
    int showCounter = -1;        // visible at 0
    int buttons = 0;             // what the hardware holds: not cleared by a reset
    // Position or buttons changed since the program last read them: a
    // poll that could wait returns at once instead, so that a change taken
    // in by another poll (a key check's) is acted on without delay.
    bool unread = false;
    // Notches of the wheel not yet read (positive towards the user).
    int wheel = 0;
    int hotX = 0, hotY = 0;
    bool driverDefault = true;
    uint16_t screenMask[16] = {};
    uint16_t cursorMask[16] = {};
};

// Files dropped onto the window that the program has not taken yet.
struct DropModel {
    std::vector<std::string> paths;
    // It came when the program did not want it: while it worked and
    // polled nothing (KeepAlive), or in a wait not marked by WantDrops.
    bool unwanted = false;
    bool wanted = false;  // WantDrops
};
DropModel& Drops();
// Keeps a drop the display gave (the paths of its last Drop event).
void TakeInDrop(display::Backend* backend, bool working);
void KeepDrop(std::vector<std::string> paths, bool working);

struct KeyboardModel {
    std::deque<uint8_t> buffer;
    uint8_t eventShift = 0;      // bits 0-3 of the last display event
    // Window events held back for the next poll (a quick click's release).
    std::deque<display::RawEvent> deferred;
};

MouseModel& Mouse();
KeyboardModel& Keyboard();

// Moves the mouse to (x, y), kept within the ranges set.
void MoveMouseTo(int x, int y);

// Puts one key into the buffer with DOS semantics (0 + scan for an extended
// key); the Ins key also flips the Insert toggle.
void PushKey(uint8_t ch, uint8_t scan, bool insertKey);

// The machine state of this process (a private fallback when no machine
// gave one, so that input never writes through a null pointer).
machine::SharedState& State();

// Scripted input. TakeScriptStep performs one poll's worth of the script and
// returns whether it brought something new; with keysOnly it takes a step
// only when the next one produces a key (and never ends the program).
// Ends the program with code 3 when the script is used up.
bool TakeScriptStep(bool keysOnly);
void ForgetScript();
// Ends the program with a message when it would wait for input that can
// never come: no script, and a display that delivers no events.
void CheckInputSource(display::Backend* backend);

void ResetPauses();

// Where polls read events from: display::Current() unless a test gave one.
display::Backend* EventBackend();

// Presents the screen with the current cursor when a display is open.
void PresentScreen();

}  // namespace input::detail
