// The display without a window: nothing is shown and no event comes.
#include <chrono>
#include <thread>

#include "platform/display/display.h"

namespace display {

namespace {

class Headless : public Backend {
public:
    const char* Name() const override { return "headless"; }
    void Present(const CursorImage&) override {}
    bool WaitEvent(int timeoutMs, RawEvent&) override {
        // Nothing will come: waiting the time keeps an idle loop from spinning.
        if (timeoutMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return false;
    }
};

}  // namespace

std::unique_ptr<Backend> CreateHeadless() { return std::make_unique<Headless>(); }

}  // namespace display
