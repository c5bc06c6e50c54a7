// The BIOS keyboard: a buffer of DOS key codes and the shift flags.
#include "platform/input/input.h"
#include "platform/input/input_internal.h"

namespace input {

namespace detail {

KeyboardModel& Keyboard() {
    static KeyboardModel model;
    return model;
}

void PushKey(uint8_t ch, uint8_t scan, bool insertKey) {
    KeyboardModel& k = Keyboard();
    if (insertKey) {
        machine::SharedState& s = State();
        s.insertToggle = s.insertToggle ? 0 : 1;
    }
    if (ch != 0) {
        k.buffer.push_back(ch);
    } else if (scan != 0) {
        k.buffer.push_back(0);
        k.buffer.push_back(scan);
    }
}

}  // namespace detail

using detail::Keyboard;

bool KeyPressed() {
    if (!Keyboard().buffer.empty()) return true;
    if (ScriptActive()) {
        // Only a key step is taken here; mouse steps wait for the next poll.
        detail::TakeScriptStep(true);
    } else {
        Pump(0);
    }
    return !Keyboard().buffer.empty();
}

uint8_t ReadKey() {
    detail::KeyboardModel& k = Keyboard();
    while (k.buffer.empty()) Pump(15);
    const uint8_t c = k.buffer.front();
    k.buffer.pop_front();
    return c;
}

void FlushKeys() {
    // Also takes in what the display holds, as reading until empty would.
    if (!ScriptActive()) Pump(0);
    Keyboard().buffer.clear();
}

uint8_t ShiftFlags() {
    const machine::SharedState& s = detail::State();
    uint8_t flags = Keyboard().eventShift & 0x0F;
    if (s.shiftHeld) flags |= 0x02;  // the script holds the left Shift
    if (s.insertToggle) flags |= 0x80;
    return flags;
}

}  // namespace input
