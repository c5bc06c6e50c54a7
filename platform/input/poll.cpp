// One poll of the event source: the script when one is active, else the
// display's events; then the screen is presented.
#include <time.h>

#include <chrono>
#include <deque>
#include <thread>
#include <utility>

#include "platform/input/input.h"
#include "platform/input/input_internal.h"
#include "platform/display/shared_screen.h"

namespace input {

namespace detail {

machine::SharedState& State() {
    machine::SharedState* s = machine::Current().state;
    if (s) return *s;
    static machine::SharedState fallback{};
    return fallback;
}

display::Backend*& BackendOverride() {
    static display::Backend* backend = nullptr;
    return backend;
}

DropModel& Drops() {
    static DropModel model;
    return model;
}

void KeepDrop(std::vector<std::string> paths, bool working) {
    if (paths.empty()) return;
    DropModel& d = Drops();
    // A drop that came while another waited joins it; one that was not
    // wanted makes the whole of it unwanted.
    d.unwanted = d.unwanted || working || !d.wanted;
    d.paths.insert(d.paths.end(), paths.begin(), paths.end());
}

void TakeInDrop(display::Backend* backend, bool working) {
    if (backend) KeepDrop(backend->TakeDrop(), working);
}

display::Backend* EventBackend() {
    display::Backend* b = BackendOverride();
    if (b) return b;
    if (display::Backend* d = display::Current()) return d;
    // In kov's window the mouse and keys come in text mode too, as the
    // mouse driver and keyboard work in any video mode.
    return display::SharedInput();
}

void PresentScreen() {
    if (display::Backend* d = EventBackend()) d->Present(CurrentCursor());
}

}  // namespace detail

void Inject(const display::RawEvent& ev) {
    detail::MouseModel& m = detail::Mouse();
    detail::KeyboardModel& k = detail::Keyboard();
    k.eventShift = ev.shiftFlags & 0x0F;
    switch (ev.kind) {
    case display::RawEvent::MouseMove:
        detail::MoveMouseTo(ev.x, ev.y);
        m.unread = true;
        break;
    case display::RawEvent::ButtonDown:
        m.buttons |= ev.button & 7;
        m.unread = true;
        break;
    case display::RawEvent::ButtonUp:
        m.buttons &= ~(ev.button & 7);
        m.unread = true;
        break;
    case display::RawEvent::Wheel:
        m.wheel += ev.wheel;
        m.unread = true;
        break;
    case display::RawEvent::Key:
        detail::PushKey(ev.ch, ev.scan, ev.insertKey);
        break;
    case display::RawEvent::Quit:
        // Closing the window asks the program to end, as ESC does.
        detail::PushKey(27, 0, false);
        break;
    case display::RawEvent::Drop:  // its paths are with the display (TakeInDrop)
    case display::RawEvent::None:
        break;
    }
}

bool DropWaiting() { return !detail::Drops().paths.empty(); }
bool UnwantedDropWaiting() { return DropWaiting() && detail::Drops().unwanted; }

void WantDrops(bool want) { detail::Drops().wanted = want; }

bool TakeDrop(std::vector<std::string>& paths, bool& unwanted) {
    detail::DropModel& d = detail::Drops();
    if (d.paths.empty()) return false;
    paths = std::move(d.paths);
    unwanted = d.unwanted;
    d.paths.clear();
    d.unwanted = false;
    return true;
}

// Milliseconds until just after the next second of the clock, when the
// clocks the programs show change. The machine clock differs from the host's
// by whole seconds, so its seconds turn with the host's.
static int MsToNextSecond() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return 1000 - static_cast<int>(now.tv_nsec / 1000000) + 1;
}

// Bounds one drain, so that a flood of events cannot hold a poll forever.
static constexpr int kMaxEventsPerPoll = 1024;

namespace {

// Takes in the window's events for one poll. A button changes at most once a
// poll: a release that follows its press in the same drain (a quick click)
// waits for the next poll, so that the program sees the press.
class Drain {
public:
    Drain(std::deque<display::RawEvent>& deferred, display::Backend* backend)
        : deferred_(deferred), backend_(backend) {}

    // False when the event must wait for the next poll.
    bool Take(const display::RawEvent& ev) {
        if (ev.kind == display::RawEvent::ButtonDown || ev.kind == display::RawEvent::ButtonUp) {
            if (changed_ & ev.button) return false;
            changed_ |= ev.button;
        }
        if (ev.kind == display::RawEvent::Drop) detail::TakeInDrop(backend_, false);
        Inject(ev);
        return true;
    }

    bool Run(display::Backend* d, int timeoutMs) {
        bool fresh = false;
        while (!deferred_.empty()) {
            if (!Take(deferred_.front())) return true;
            deferred_.pop_front();
            fresh = true;
        }
        if (!d) return fresh;
        display::RawEvent ev;
        bool got = d->WaitEvent(0, ev);
        if (!got && !fresh && timeoutMs > 0) {
            // A change that an earlier poll took in (the key check after a
            // mouse read) has not reached the program yet: no wait now, and
            // the next poll waits again.
            if (std::exchange(detail::Mouse().unread, false)) return false;
            // What the program drew since the last poll is shown before the
            // wait, not after it: the wait may last until the next second.
            detail::PresentScreen();
            got = d->WaitEvent(timeoutMs, ev);
        }
        for (int i = 0; got;) {
            if (!Take(ev)) {
                deferred_.push_back(ev);
                return true;
            }
            fresh = true;
            if (++i >= kMaxEventsPerPoll) break;
            got = d->WaitEvent(0, ev);
        }
        return fresh;
    }

private:
    std::deque<display::RawEvent>& deferred_;
    display::Backend* backend_;
    int changed_ = 0;
};

}  // namespace

bool Pump(int timeoutMs) {
    bool fresh = false;
    display::Backend* d = detail::EventBackend();
    if (ScriptActive()) {
        // The window's own events are read and dropped, so that it stays
        // responsive while the script drives the program.
        if (d) {
            display::RawEvent ev;
            for (int i = 0; i < kMaxEventsPerPoll && d->WaitEvent(0, ev); ++i) {
            }
        }
        fresh = detail::TakeScriptStep(false);
    } else if (d || !detail::Keyboard().deferred.empty()) {
        detail::CheckInputSource(d);
        // Nothing but an event or the clock can change what a waiting
        // program shows, so a poll that may wait sleeps until one of them.
        fresh = Drain(detail::Keyboard().deferred, d).Run(d, timeoutMs > 0 ? MsToNextSecond() : 0);
    } else if (timeoutMs > 0) {
        // No window: nothing can come, but a wait must not spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    }
    detail::PresentScreen();
    return fresh;
}

void UseBackendForTests(display::Backend* backend) { detail::BackendOverride() = backend; }

void ResetInput() {
    detail::Mouse() = detail::MouseModel{};
    detail::Keyboard() = detail::KeyboardModel{};
    detail::Drops() = detail::DropModel{};
    detail::ResetPauses();
    detail::ForgetScript();
}

}  // namespace input
