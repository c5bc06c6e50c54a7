#include "launcher/window.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "launcher/text_screen.h"
#include "platform/graphics/graph.h"
#include "platform/input/script.h"

namespace launcher {

namespace {

// The longest wait of the serving loop without news: the clock of a waiting
// program changes nothing kov shows, so this only bounds a lost wake-up.
constexpr int kIdleWaitMs = 1000;

// How long a program that was hung up by the closing of the window may
// take to end before it is killed: closing the window always ends kov.
constexpr auto kHangUpGrace = std::chrono::seconds(2);

// Wakes the window's wait when the terminal or the shell's socket has news,
// the terminal takes input that waits for it, or the program has ended: SDL
// cannot wait for them itself. After each wake it waits until the loop has
// taken the news in.
class Watcher {
public:
    Watcher(display::Backend* backend, int ptyMaster, int socket, int pid) : backend_(backend) {
        if (::pipe2(stop_, O_CLOEXEC) != 0 || ::pipe2(poke_, O_CLOEXEC | O_NONBLOCK) != 0) return;
        pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        thread_ = std::thread([this, ptyMaster, socket] { Run(ptyMaster, socket); });
    }
    ~Watcher() {
        if (thread_.joinable()) {
            (void)!::write(stop_[1], "x", 1);
            thread_.join();
        }
        for (int fd : {stop_[0], stop_[1], poke_[0], poke_[1], pidFd_})
            if (fd >= 0) ::close(fd);
    }
    // The loop has taken the news in: watch again.
    void Rearm() {
        if (woke_.exchange(false)) Poke();
    }
    // Whether the loop has input for the terminal that it did not take.
    void WantWrite(bool want) {
        if (wantWrite_.exchange(want) != want && !woke_.load()) Poke();
    }

private:
    void Poke() { (void)!::write(poke_[1], "x", 1); }
    void Drain() {
        char buf[64];
        while (::read(poke_[0], buf, sizeof buf) > 0) {
        }
    }

    void Run(int ptyMaster, int socket) {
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

    display::Backend* backend_;
    int stop_[2] = {-1, -1}, poke_[2] = {-1, -1};
    int pidFd_ = -1;
    std::atomic<bool> woke_{false}, wantWrite_{false};
    std::thread thread_;
};

bool HostDisplayAvailable() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

}  // namespace

bool WantWindow() {
    const char* env = std::getenv("KOV_DISPLAY");
    const std::string wanted = env ? env : "";
    return wanted == "sdl" || (wanted.empty() && HostDisplayAvailable());
}

std::unique_ptr<Window> Window::Open() {
    std::unique_ptr<Window> w(new Window());
    if (!display::CreateSharedScreen(w->link_)) return nullptr;
    w->backend_ = display::CreateSdl();
    if (!w->backend_) return nullptr;
    gfx::ResetPalette();
    return w;
}

Window::~Window() {
    backend_.reset();
    if (link_.screen) ::munmap(link_.screen, sizeof(display::SharedScreen));
    for (int fd : {link_.memoryFd, link_.ownSocket, link_.childSocket})
        if (fd >= 0) ::close(fd);
}

void Window::PassToChildren() {
    ::setenv("KOV_SCREEN_FD", std::to_string(link_.memoryFd).c_str(), 1);
    ::setenv("KOV_EVENTS_FD", std::to_string(link_.childSocket).c_str(), 1);
}

// What the shell told: a changed screen is read from the shared memory when
// it is shown; a warp moves the host pointer.
void Window::TakeMessages() {
    display::ScreenMessage m;
    while (::recv(link_.ownSocket, &m, sizeof m, MSG_DONTWAIT) == static_cast<ssize_t>(sizeof m))
        if (m.kind == display::ScreenMessage::Warp) backend_->WarpMouse(m.x, m.y);
}

// The shell's graphics when it shows them, else the text screen.
void Window::ShowCurrent(TextScreen& text, bool force) {
    display::SharedScreen& s = *link_.screen;
    display::CursorImage cursor;  // none on the text screen
    if (s.graphics.load()) {
        const uint64_t generation = s.generation.load();
        if (generation != shownGeneration_ || !showingGraphics_) {
            std::vector<uint8_t> image(4 + sizeof s.fb);
            image[0] = static_cast<uint8_t>((gfx::kWidth - 1) & 0xFF);
            image[1] = static_cast<uint8_t>((gfx::kWidth - 1) >> 8);
            image[2] = static_cast<uint8_t>((gfx::kHeight - 1) & 0xFF);
            image[3] = static_cast<uint8_t>((gfx::kHeight - 1) >> 8);
            std::memcpy(image.data() + 4, s.fb, sizeof s.fb);
            gfx::PutImage(0, 0, image.data(), gfx::NormalPut);
            for (int i = 0; i < 16; ++i) gfx::SetPalette(i, s.palette[i]);
            gfx::SetDACBlock(0, 256, &s.dac[0][0]);
            gfx::SetScreenRefresh(s.refreshOn != 0);
            shownGeneration_ = generation;
        }
        cursor = s.cursor;
        showingGraphics_ = true;
        everGraphics_ = true;
    } else {
        if (showingGraphics_ || force) text.ForceRedraw();
        gfx::SetScreenRefresh(true);
        text.Draw();
        showingGraphics_ = false;
    }
    backend_->Present(cursor);
}

int Window::Serve(int pid, TextScreen& text, int ptyMaster, bool shell) {
    Watcher watcher(backend_.get(), ptyMaster, link_.ownSocket, pid);
    const bool scripted = input::ScriptActive();
    int status = 0;
    bool hungUp = false, killed = false;
    std::chrono::steady_clock::time_point hungUpAt{};
    everGraphics_ = false;
    ShowCurrent(text, true);
    for (;;) {
        text.TakeOutput();
        TakeMessages();
        ShowCurrent(text, false);
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) break;
        if (!shell && scripted) text.TakeInput(pid);
        int wait = !shell && scripted ? 10 : kIdleWaitMs;
        if (hungUp && !killed) {
            const auto left = hungUpAt + kHangUpGrace - std::chrono::steady_clock::now();
            if (left <= std::chrono::milliseconds(0)) {
                // It did not end on the hang-up: it is ended.
                ::kill(-pid, SIGKILL);
                ::kill(pid, SIGKILL);
                killed = true;
            } else {
                wait = std::min<int>(wait, static_cast<int>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) + 1);
            }
        }
        watcher.WantWrite(text.FlushInput());
        watcher.Rearm();
        display::RawEvent ev;
        // A scripted program is looked at often; else the wait ends with news.
        if (!backend_->WaitEvent(wait, ev)) continue;
        do {
            if (ev.kind == display::RawEvent::Quit) {
                closed_ = true;
                if (!shell && !hungUp) {
                    // As a terminal does when it closes: the program gets a
                    // hang-up (and is woken to take it, if it was stopped).
                    for (int sig : {SIGHUP, SIGCONT}) {
                        ::kill(-pid, sig);
                        ::kill(pid, sig);
                    }
                    hungUp = true;
                    hungUpAt = std::chrono::steady_clock::now();
                }
            }
            if (scripted) continue;  // the script drives; the window's input is dropped
            if (shell) {
                (void)!::send(link_.ownSocket, &ev, sizeof ev, MSG_DONTWAIT | MSG_NOSIGNAL);
            } else if (ev.kind == display::RawEvent::Key) {
                text.Key(ev.ch, ev.scan);
            }
        } while (backend_->WaitEvent(0, ev));
    }
    text.TakeOutput();
    TakeMessages();
    ShowCurrent(text, false);
    return status;
}

}  // namespace launcher
