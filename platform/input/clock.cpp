// Pauses: real sleeps, or counted only when the test harness asks.
#include <chrono>
#include <thread>

#include "platform/input/input.h"
#include "platform/input/input_internal.h"

namespace input {

namespace {
bool g_countPauses = false;
long long g_pausedMs = 0;
}  // namespace

void Delay(int ms) {
    if (ms <= 0) return;
    if (g_countPauses) {
        g_pausedMs += ms;
        return;
    }
    // What was drawn before the pause is seen during it, as on the PC's
    // screen: the steps of an exploding window are paced by such pauses.
    detail::PresentScreen();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SetCountPauses(bool count) { g_countPauses = count; }
long long PausedMs() { return g_pausedMs; }

namespace detail {
void ResetPauses() { g_pausedMs = 0; }
}  // namespace detail

}  // namespace input
