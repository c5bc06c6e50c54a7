/*
 * Turns raw mouse, wheel, drop and keyboard input into the shell's waits. A poll lets the DOS
 * layer refresh, reads position and buttons, replaces WheelNotches and refuses an unwanted drop;
 * the variants differ in whether a waiting key then goes to KeyCommand and whether the clock is
 * repainted. Since a poll can run a whole command, callers must expect shared state such as EscHit
 * or DateWindow to change during it.
 */
#include "shell/ui/mouse.h"

#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/graphics/graph.h"
#include "platform/input/input.h"
#include "shell/core/globals.h"
#include "shell/core/shell_main.h"
#include "shell/fileops/drop_copy.h"
#include "shell/ui/key_command.h"

const CursorShape ArrowCursor = {
    1, 0,
    {0x9FFF, 0x8FFF, 0x87FF, 0x83FF, 0x81FF, 0x80FF, 0x807F, 0x803F,
     0x801F, 0x801F, 0x80FF, 0x887F, 0x987F, 0xFC3F, 0xFC3F, 0xFE7F,
     0x0000, 0x2000, 0x3000, 0x3800, 0x3C00, 0x3E00, 0x3F00, 0x3F80,
     0x3FC0, 0x3E00, 0x3600, 0x2300, 0x0300, 0x0180, 0x0180, 0x0000}};

const CursorShape BusyCursor = {
    8, 8,
    {0xC003, 0xC003, 0xC003, 0xC003, 0xC003, 0xE007, 0xF00F, 0xF81F,
     0xF81F, 0xF00F, 0xE007, 0xC003, 0xC003, 0xC003, 0xC003, 0xC003,
     0x0000, 0x1FF8, 0x1FF8, 0x1FF8, 0x1008, 0x0810, 0x0420, 0x0240,
     0x0240, 0x0660, 0x0E70, 0x1C38, 0x1008, 0x1008, 0x1FF8, 0x0000}};

const CursorShape CopyCursor = {
    7, 1,
    {0xFEFF, 0xFC7F, 0xF83F, 0xF01F, 0xF01F, 0xC07F, 0x807F, 0x0000,
     0x0000, 0x0000, 0x0000, 0x0000, 0x0020, 0x8220, 0xC220, 0xE231,
     0x0000, 0x0100, 0x0380, 0x0540, 0x0100, 0x0100, 0x3900, 0x4000,
     0x44CA, 0x4AAA, 0x4AAA, 0x44C6, 0x4082, 0x248A, 0x1884, 0x0000}};

const CursorShape MoveCursor = {
    8, 1,
    {0xFE3F, 0xFC1F, 0xF80F, 0xF007, 0x3007, 0x003F, 0x003F, 0x003F,
     0x0001, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x1110, 0x1FFF,
     0x0000, 0x0080, 0x01C0, 0x02A0, 0x0080, 0x4480, 0x6C80, 0x5480,
     0x4000, 0x44AC, 0x4AAA, 0x4AAE, 0x4AA8, 0x4446, 0x4000, 0x0000}};

const CursorShape ArchiveCursor = {
    0, 0,
    {0x8FFF, 0x07FF, 0x03FF, 0x000F, 0x8000, 0x8000, 0x8000, 0x8007,
     0x8007, 0xFFC7, 0x8001, 0x0000, 0x0000, 0x0000, 0x0000, 0x8100,
     0x0000, 0x2000, 0x7000, 0x2000, 0x2AA0, 0x2AD6, 0x2A90, 0x2690,
     0x0000, 0x0010, 0x0010, 0x3654, 0x549A, 0x5492, 0x3452, 0x0000}};

bool MouseInit() { return input::MouseReset() != 0; }
void ShowMouse() { input::MouseShow(); }
void HideMouse() { input::MouseHide(); }
void SetMousePos(int x, int y) { input::MouseSetPos(x, y); }
void SetMouseXRange(int min, int max) { input::MouseSetXRange(min, max); }
void SetMouseYRange(int min, int max) { input::MouseSetYRange(min, max); }
void SetCursorShape(const CursorShape& shape) {
    input::MouseSetShape(shape.HotX, shape.HotY, shape.Masks);
}

namespace {

// A drop is taken only by the main loop's wait, which wants drops; one that
// came anywhere else (a dialog, a command's question) is refused at once.
void RefuseDropUnlessTaken() {
    if (!input::UnwantedDropWaiting()) return;
    std::vector<std::string> paths;
    bool unwanted = false;
    // The paths are fetched only to empty the queue; a drop left waiting would be met again by the
    // next poll.
    input::TakeDrop(paths, unwanted);
    RefuseDrop();
}

}  // namespace

void PollMouseNoClock(int& x, int& y, int& buttons) {
    // Whatever the user does to the disks while the shell waits is seen.
    dos::FolderRunRefresh();
    input::MouseGetState(x, y, buttons);
    WheelNotches = input::MouseTakeWheel();
    RefuseDropUnlessTaken();
    // At most one key per poll, taken after x, y and buttons are stored, so the caller gets the
    // mouse as it stood before the command ran.
    if (input::KeyPressed()) {
        const uint8_t ch = input::ReadKey();
        // A first byte of 0 announces a key without a character; its scan code must be read here
        // too, or the next poll would take it for a character.
        const uint8_t scan = ch == 0 ? input::ReadKey() : 0;
        KeyCommand(ch, scan);
    }
}

namespace {

// Brings the clock line of the date and time window up to date, drawing only
// the fields that changed since the last draw.
void UpdateClock() {
    const dos::Time t = dos::GetTime();
    const std::string h = NumStr2(t.hour), m = NumStr2(t.minute), s = NumStr2(t.second);
    if (s == LastSecond) return;
    HideMouse();
    gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
    gfx::SetFillStyle(gfx::SolidFill, 12);
    gfx::SetColor(0);
    LastSecond = s;
    // Each field is 24 pixels wide with its colon, so the text starts at 510, 534 or 558 according
    // to the leftmost field redrawn: 10:41:59 to 10:42:00 repaints 42:00 from 534.
    if (m != LastMinute) {
        LastMinute = m;
        if (h != LastHour) {
            LastHour = h;
            gfx::Bar(510, 445, 574, 453);
            gfx::OutTextXY(510, 445, h + ":" + m + ":" + s);
        } else {
            gfx::Bar(534, 445, 574, 453);
            gfx::OutTextXY(534, 445, m + ":" + s);
        }
    } else {
        gfx::Bar(558, 445, 574, 453);
        gfx::OutTextXY(558, 445, s);
    }
    // Whatever the poll interrupted expects the usual solid fill in 11.
    gfx::SetFillStyle(gfx::SolidFill, 11);
    ShowMouse();
}

}  // namespace

void PollMouse(int& x, int& y, int& buttons) {
    PollMouseNoClock(x, y, buttons);
    // Tested after the key was handled, so a command that changes DateWindow counts in the same
    // poll.
    if (DateWindow) UpdateClock();
}

void PollMouseNoKeys(int& x, int& y, int& buttons) {
    dos::FolderRunRefresh();
    input::MouseGetState(x, y, buttons);
    WheelNotches = input::MouseTakeWheel();
    RefuseDropUnlessTaken();
    if (DateWindow) UpdateClock();
}

void ForgetWheel() {
    input::MouseTakeWheel();
    WheelNotches = 0;
}

void WheelPage(int notches, void (*up)(), void (*down)()) {
    // The count is a copy, so polls made inside a callback cannot disturb it; 2 calls down twice,
    // -2 calls up twice, 0 calls neither.
    for (; notches > 0; --notches) down();
    for (; notches < 0; ++notches) up();
}

bool ShiftHeld() { return (input::ShiftFlags() & 0x0F) != 0; }

void WaitForClick() {
    int x = 0, y = 0, b = 0;
    while (b == 0 && !EscHit) PollMouse(x, y, b);
    // A press in progress is waited out even if ESC comes meanwhile, so that the next wait does
    // not start with the button still down. A button already down on entry counts as the press.
    if (!EscHit)
        while (b != 0) PollMouse(x, y, b);
}

void WaitForRelease() {
    int x = 0, y = 0, b = 1;
    PollMouse(x, y, b);
    while (b != 0) PollMouse(x, y, b);
}
