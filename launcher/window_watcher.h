// Waking kov's window loop from a thread of its own, for a window display
// that offers no descriptor to wait for (display::Backend::EventFd): SDL
// cannot wait for the terminal, the shell's socket or the program's end.
#pragma once

#include <atomic>
#include <thread>

#include "platform/display/display.h"

namespace launcher {

// Wakes the window's wait when the terminal or the shell's socket has news,
// the terminal takes input that waits for it, or the program has ended.
// After each wake it waits until the loop has taken the news in.
class Watcher {
public:
    Watcher(display::Backend* backend, int ptyMaster, int socket, int pid);
    ~Watcher();
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    // The loop has taken the news in: watch again.
    void Rearm();
    // Whether the loop has input for the terminal that it did not take.
    void WantWrite(bool want);

private:
    void Poke();
    void Drain();
    void Run(int ptyMaster, int socket);

    display::Backend* backend_;
    int stop_[2] = {-1, -1}, poke_[2] = {-1, -1};
    int pidFd_ = -1;
    std::atomic<bool> woke_{false}, wantWrite_{false};
    std::thread thread_;
};

}  // namespace launcher
