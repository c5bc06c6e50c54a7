/*
 * Turns news from a terminal, a socket or a process's end into a wake-up of a window wait that
 * cannot poll for them. A thread sleeps in poll, sets woke_, wakes the backend and then holds
 * still until Rearm clears the flag. WantWrite called before Rearm needs no poke of its own.
 */
#include "launcher/window_watcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace launcher {

Watcher::Watcher(display::Backend* backend, int ptyMaster, int socket, int pid) : backend_(backend) {
    // Without both pipes no thread starts. The poke pipe must not block, since Drain reads until
    // it is empty.
    if (::pipe2(stop_, O_CLOEXEC) != 0 || ::pipe2(poke_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    thread_ = std::thread([this, ptyMaster, socket] { Run(ptyMaster, socket); });
}

Watcher::~Watcher() {
    // The stop byte is never read, so it ends either poll in Run. The join comes first because Run
    // still uses the descriptors closed below.
    if (thread_.joinable()) {
        (void)!::write(stop_[1], "x", 1);
        thread_.join();
    }
    for (int fd : {stop_[0], stop_[1], poke_[0], poke_[1], pidFd_})
        if (fd >= 0) ::close(fd);
}

void Watcher::Rearm() {
    if (woke_.exchange(false)) Poke();
}

void Watcher::WantWrite(bool want) {
    if (wantWrite_.exchange(want) != want && !woke_.load()) Poke();
}

void Watcher::Poke() { (void)!::write(poke_[1], "x", 1); }

void Watcher::Drain() {
    char buf[64];
    while (::read(poke_[0], buf, sizeof buf) > 0) {
    }
}

void Watcher::Run(int ptyMaster, int socket) {
    int pty = ptyMaster;
    for (;;) {
        const short ptyEvents = static_cast<short>(POLLIN | (wantWrite_.load() ? POLLOUT : 0));
        pollfd p[5] = {{stop_[0], POLLIN, 0}, {poke_[0], POLLIN, 0}, {pty, ptyEvents, 0},
                       {socket, POLLIN, 0}, {pidFd_, POLLIN, 0}};
        if (::poll(p, 5, -1) < 0 && errno != EINTR) return;
        if (p[0].revents) return;
        if (p[1].revents) {
            Drain();  // what to watch changed
            continue;
        }
        if (!p[2].revents && !p[3].revents && !p[4].revents) continue;
        // A terminal that every program has closed stays ready: the
        // program's end is seen through its pidfd from then on.
        if ((p[2].revents & POLLHUP) && !(p[2].revents & POLLIN) && pidFd_ >= 0) pty = -1;
        // Set before the wake: otherwise a quick Rearm could find it false, send no poke and leave
        // this thread waiting.
        woke_ = true;
        backend_->Wake();
        pollfd s[2] = {{stop_[0], POLLIN, 0}, {poke_[0], POLLIN, 0}};
        while (woke_.load()) {
            if (::poll(s, 2, -1) < 0 && errno != EINTR) return;
            if (s[0].revents) return;
            Drain();
        }
    }
}

}  // namespace launcher
