// Keeping the window answered during long modal work that polls nothing.
#include "platform/input/input.h"
#include "platform/input/input_internal.h"

namespace input {

bool KeepAlive() {
    bool closing = false;
    if (display::Backend* d = detail::EventBackend()) {
        display::RawEvent ev;
        // Bounded, so that a flood of events cannot hold the work up.
        for (int i = 0; i < 1024 && d->WaitEvent(0, ev); ++i) {
            if (ev.kind == display::RawEvent::Quit) closing = true;
            // A drop is kept so that the program can refuse it once it polls.
            if (ev.kind == display::RawEvent::Drop) detail::TakeInDrop(d, true);
        }
    }
    detail::PresentScreen();
    return closing;
}

}  // namespace input
