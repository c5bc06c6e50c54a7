// One poll of the event source: the script when one is active, else the
// display's events; then the screen is presented.
#include <chrono>
#include <thread>

#include "platform/input/input.h"
#include "platform/input/input_internal.h"

namespace input {

namespace detail {

machine::SharedState& State() {
    machine::SharedState* s = machine::Current().state;
    if (s) return *s;
    static machine::SharedState fallback{};
    return fallback;
}

void PresentScreen() {
    if (display::Backend* d = display::Current()) d->Present(CurrentCursor());
}

}  // namespace detail

void Inject(const display::RawEvent& ev) {
    detail::MouseModel& m = detail::Mouse();
    detail::KeyboardModel& k = detail::Keyboard();
    k.eventShift = ev.shiftFlags & 0x0F;
    switch (ev.kind) {
    case display::RawEvent::MouseMove:
        detail::MoveMouseTo(ev.x, ev.y);
        break;
    case display::RawEvent::ButtonDown:
        m.buttons |= ev.button & 7;
        break;
    case display::RawEvent::ButtonUp:
        m.buttons &= ~(ev.button & 7);
        break;
    case display::RawEvent::Key:
        detail::PushKey(ev.ch, ev.scan, ev.insertKey);
        break;
    case display::RawEvent::Quit:
        // Closing the window asks the program to end, as ESC does.
        detail::PushKey(27, 0, false);
        break;
    case display::RawEvent::None:
        break;
    }
}

// Bounds one drain, so that a flood of events cannot hold a poll forever.
static constexpr int kMaxEventsPerPoll = 1024;

bool Pump(int timeoutMs) {
    bool fresh = false;
    display::Backend* d = display::Current();
    if (ScriptActive()) {
        // The window's own events are read and dropped, so that it stays
        // responsive while the script drives the program.
        if (d) {
            display::RawEvent ev;
            for (int i = 0; i < kMaxEventsPerPoll && d->WaitEvent(0, ev); ++i) {
            }
        }
        fresh = detail::TakeScriptStep(false);
    } else if (d) {
        display::RawEvent ev;
        bool got = d->WaitEvent(0, ev);
        if (!got && timeoutMs > 0) got = d->WaitEvent(timeoutMs, ev);
        for (int i = 0; got;) {
            Inject(ev);
            fresh = true;
            if (++i >= kMaxEventsPerPoll) break;
            got = d->WaitEvent(0, ev);
        }
    } else if (timeoutMs > 0) {
        // No window: nothing can come, but a wait must not spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    }
    detail::PresentScreen();
    return fresh;
}

void ResetInput() {
    detail::Mouse() = detail::MouseModel{};
    detail::Keyboard() = detail::KeyboardModel{};
    detail::ResetPauses();
    detail::ForgetScript();
}

}  // namespace input
