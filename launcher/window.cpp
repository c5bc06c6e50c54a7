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
#include <vector>

#include "launcher/text_screen.h"
#include "launcher/window_watcher.h"
#include "platform/graphics/graph.h"
#include "platform/input/script.h"

namespace launcher {

namespace {

// The longest wait of the serving loop without news. Everything that can
// change what kov shows wakes its wait (the shell's message, the terminal,
// the window's events, the program's end), so this only bounds a lost
// wake-up. Longer than a second, or it would run out beside every tick of
// the shell's clock and wake kov a second time.
constexpr int kIdleWaitMs = 2500;

// How long a program that was hung up by the closing of the window may
// take to end before it is killed: closing the window always ends kov.
constexpr auto kHangUpGrace = std::chrono::seconds(2);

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
// it is shown; a warp moves the host pointer. The socket is read only when
// it may hold news (told).
void Window::TakeMessages(bool told) {
    display::ScreenMessage m;
    while (told && ::recv(link_.ownSocket, &m, sizeof m, MSG_DONTWAIT) == static_cast<ssize_t>(sizeof m)) {
        if (m.kind == display::ScreenMessage::Warp) {
            backend_->WarpMouse(m.x, m.y);
            // The shell's pointer is elsewhere now: the next move goes to it
            // whatever it is.
            lastMove_.x = -1;
        }
    }
    // Looked at after any news, and after a wait without: the message that
    // told of the title may not have fitted into a full socket.
    const uint32_t seq = link_.screen->titleSeq.load(std::memory_order_acquire);
    std::string title;
    if (seq != titleSeqShown_ && display::ReadSharedTitle(*link_.screen, title)) {
        titleSeqShown_ = seq;
        ShowTitle(title);
    }
}

void Window::ShowTitle(const std::string& title) {
    if (title == shownTitle_) return;
    backend_->SetTitle(title.empty() ? display::kPlainTitle : title);
    shownTitle_ = title.empty() ? display::kPlainTitle : title;
}

// The shell's picture into kov's framebuffer: the rows the shell wrote
// (most of the time the clock's line alone), or, when kov showed something
// else before (whole), the rows that differ; and the colours where they
// changed, so that a picture that did not change costs nothing to show.
void Window::CopyPicture(display::SharedScreen& s, bool whole) {
    const uint8_t* fb = gfx::Framebuffer();
    constexpr int kW = gfx::kWidth;
    int top = 0, bottom = gfx::kHeight - 1;
    const bool written = display::TakeChangedRows(s, top, bottom);
    if (whole) {
        top = 0;
        bottom = gfx::kHeight - 1;
        while (top <= bottom && std::memcmp(fb + top * kW, s.fb + top * kW, kW) == 0) ++top;
        while (bottom >= top && std::memcmp(fb + bottom * kW, s.fb + bottom * kW, kW) == 0) --bottom;
    } else if (!written) {
        top = bottom + 1;
    }
    if (bottom >= top) {
        const int rows = bottom - top + 1;
        std::vector<uint8_t> image(4 + static_cast<size_t>(kW) * rows);
        image[0] = static_cast<uint8_t>((kW - 1) & 0xFF);
        image[1] = static_cast<uint8_t>((kW - 1) >> 8);
        image[2] = static_cast<uint8_t>((rows - 1) & 0xFF);
        image[3] = static_cast<uint8_t>((rows - 1) >> 8);
        std::memcpy(image.data() + 4, s.fb + top * kW, static_cast<size_t>(kW) * rows);
        gfx::PutImage(0, top, image.data(), gfx::NormalPut);
    }
    for (int i = 0; i < 16; ++i)
        if (gfx::GetPaletteEntry(i) != s.palette[i]) gfx::SetPalette(i, s.palette[i]);
    bool dacSame = true;
    for (int r = 0; r < 256 && dacSame; ++r) {
        uint8_t red = 0, green = 0, blue = 0;
        gfx::GetDAC(r, red, green, blue);
        dacSame = red == s.dac[r][0] && green == s.dac[r][1] && blue == s.dac[r][2];
    }
    if (!dacSame) gfx::SetDACBlock(0, 256, &s.dac[0][0]);
    if (gfx::ScreenRefresh() != (s.refreshOn != 0)) gfx::SetScreenRefresh(s.refreshOn != 0);
}

// The shell's graphics when it shows them, else the text screen.
void Window::ShowCurrent(TextScreen& text, bool force) {
    // A bell the program wrote sounds or flashes the window.
    const uint32_t bells = text.Screen().Bells();
    if (bells != bellsRung_) {
        if (bells > bellsRung_) backend_->Bell();
        bellsRung_ = bells;
    }
    display::SharedScreen& s = *link_.screen;
    display::CursorImage cursor;  // none on the text screen
    if (s.graphics.load()) {
        const uint64_t generation = s.generation.load();
        if (generation != shownGeneration_ || !showingGraphics_) {
            CopyPicture(s, !showingGraphics_);
            shownGeneration_ = generation;
        }
        cursor = s.cursor;
        // Moves the shell has not taken in yet keep the cursor where kov
        // put it ahead of the shell.
        if (aheadShown_ && cursor.visible &&
            static_cast<int32_t>(s.movesTaken.load(std::memory_order_acquire) - movesSent_) < 0) {
            cursor.x = aheadX_;
            cursor.y = aheadY_;
        }
        showingGraphics_ = true;
        everGraphics_ = true;
    } else {
        if (showingGraphics_ || force) text.ForceRedraw();
        gfx::SetScreenRefresh(true);
        text.Draw();
        showingGraphics_ = false;
    }
    Show(cursor);
}

void Window::Show(const display::CursorImage& cursor) {
    backend_->Present(cursor);
    link_.screen->cursorShown.store(cursor.visible ? display::PackPoint(cursor.x, cursor.y) : display::kNoCursorShown,
                                    std::memory_order_release);
}

// A move of the mouse over the shell's graphics: the cursor goes where the
// shell's driver will put it (the move clamped to its ranges) before the
// shell is told, so that the move shows at once and the shell, finding its
// cursor shown already, need not wake kov again.
void Window::MoveCursorAhead(const display::RawEvent& ev) {
    display::SharedScreen& s = *link_.screen;
    if (!showingGraphics_ || !s.graphics.load()) return;
    display::CursorImage cursor = s.cursor;
    if (!cursor.visible || cursor.minX > cursor.maxX || cursor.minY > cursor.maxY) return;
    cursor.x = aheadX_ = std::clamp(ev.x, cursor.minX, cursor.maxX);
    cursor.y = aheadY_ = std::clamp(ev.y, cursor.minY, cursor.maxY);
    aheadShown_ = true;
    Show(cursor);
}

namespace {

// What may have news after a wait: each source is looked at only then.
struct Ready {
    bool events = true, terminal = true, socket = true, ended = true;
};

// Waits in one poll for the window's connection, the shell's socket, the
// terminal (its output, or room for input that waits) and the program's end.
class NewsWait {
public:
    NewsWait(int eventFd, int ptyMaster, int socket, int pid)
        : eventFd_(eventFd), pty_(ptyMaster), socket_(socket),
          pidFd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
    ~NewsWait() {
        if (pidFd_ >= 0) ::close(pidFd_);
    }
    NewsWait(const NewsWait&) = delete;
    NewsWait& operator=(const NewsWait&) = delete;

    // Which sources have news; after a wait without any (or a failed
    // poll), all of them, so that nothing is missed.
    Ready Wait(int timeoutMs, bool writing) {
        const short ptyEvents = static_cast<short>(POLLIN | (writing ? POLLOUT : 0));
        pollfd p[4] = {{eventFd_, POLLIN, 0}, {pty_, ptyEvents, 0}, {socket_, POLLIN, 0}, {pidFd_, POLLIN, 0}};
        // Without a pidfd the program's end is only seen by looking.
        if (pidFd_ < 0) timeoutMs = std::min(timeoutMs, 50);
        if (::poll(p, 4, timeoutMs) <= 0) return Ready{};
        // A terminal that every program has closed stays ready: the
        // program's end is seen through its pidfd from then on.
        if ((p[1].revents & POLLHUP) && !(p[1].revents & POLLIN) && pidFd_ >= 0) pty_ = -1;
        Ready r;
        r.events = p[0].revents != 0;
        r.terminal = p[1].revents != 0 || pty_ < 0;
        r.socket = p[2].revents != 0;
        r.ended = p[3].revents != 0 || pidFd_ < 0;
        return r;
    }

private:
    int eventFd_, pty_, socket_, pidFd_;
};

}  // namespace

void Window::Handle(const display::RawEvent& ev, int pid, TextScreen& text, bool shell, bool scripted) {
    if (ev.kind == display::RawEvent::Quit) {
        closed_ = true;
        if (!shell && !hungUp_) {
            // As a terminal does when it closes: the program gets a hang-up
            // (and is woken to take it, if it was stopped).
            for (int sig : {SIGHUP, SIGCONT}) {
                ::kill(-pid, sig);
                ::kill(pid, sig);
            }
            hungUp_ = true;
            hungUpAt_ = std::chrono::steady_clock::now();
        }
    }
    if (scripted) return;  // the script drives; the window's input is dropped
    if (ev.kind == display::RawEvent::Drop) {
        PassDrop(ev, shell);
        return;
    }
    if (shell) {
        if (ev.kind == display::RawEvent::MouseMove) {
            // A move within one pixel of the picture (the window is scaled)
            // changes nothing the shell sees.
            if (movesSent_ > 0 && ev.x == lastMove_.x && ev.y == lastMove_.y &&
                ev.shiftFlags == lastMove_.shiftFlags)
                return;
            lastMove_ = ev;
            MoveCursorAhead(ev);
            ++movesSent_;
        }
        (void)!::send(link_.ownSocket, &ev, sizeof ev, MSG_DONTWAIT | MSG_NOSIGNAL);
    } else if (ev.kind == display::RawEvent::Key) {
        text.Key(ev.ch, ev.scan);
    }
}

// Files dropped onto the window go to the shell, which copies them when it
// waits for a command and refuses them otherwise. While a program runs
// nothing can take them: the title says so until the program ends.
void Window::PassDrop(const display::RawEvent& ev, bool shell) {
    const std::vector<std::string> paths = backend_->TakeDrop();
    if (paths.empty()) return;
    if (!shell) {
        ShowTitle(display::FullTitle("a program runs: the dropped files were not copied"));
        return;
    }
    std::vector<char> packet(sizeof ev);
    std::memcpy(packet.data(), &ev, sizeof ev);
    for (const std::string& p : paths) {
        if (p.empty() || p.find('\0') != std::string::npos) continue;
        packet.insert(packet.end(), p.begin(), p.end());
        packet.push_back('\0');
    }
    // The drop goes whole or not at all: the shell never copies a part of it.
    const bool fits = packet.size() - sizeof ev <= display::kMaxDropBytes;
    if (!fits || ::send(link_.ownSocket, packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0)
        ShowTitle(display::FullTitle("the dropped files were not copied (too many at once)"));
}

// The longest wait now: a program hung up but not ended is killed once its
// time is up.
int Window::WaitBound(int pid, int wait) {
    if (!hungUp_ || killed_) return wait;
    const auto left = hungUpAt_ + kHangUpGrace - std::chrono::steady_clock::now();
    if (left <= std::chrono::milliseconds(0)) {
        // It did not end on the hang-up: it is ended.
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        killed_ = true;
        return wait;
    }
    return std::min<int>(wait, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) + 1);
}

int Window::Serve(int pid, TextScreen& text, int ptyMaster, bool shell) {
    // With a descriptor of the window's connection, one poll waits for
    // everything; else a thread watches the rest and wakes the window's wait.
    const int eventFd = backend_->EventFd();
    std::unique_ptr<NewsWait> news;
    std::unique_ptr<Watcher> watcher;
    if (eventFd >= 0)
        news = std::make_unique<NewsWait>(eventFd, ptyMaster, link_.ownSocket, pid);
    else
        watcher = std::make_unique<Watcher>(backend_.get(), ptyMaster, link_.ownSocket, pid);
    const bool scripted = input::ScriptActive();
    int status = 0;
    hungUp_ = killed_ = false;
    everGraphics_ = false;
    // A new shell counts its moves from nothing.
    movesSent_ = 0;
    aheadShown_ = false;
    link_.screen->movesTaken.store(0);
    bellsRung_ = text.Screen().Bells();
    ShowCurrent(text, true);
    // What the last wait found; each source is looked at when it had news
    // (all of them at first, after a wait that found none, and without a
    // descriptor to wait for).
    Ready ready;
    for (;;) {
        if (ready.terminal) text.TakeOutput();
        TakeMessages(ready.socket);
        ShowCurrent(text, false);
        if (ready.ended) {
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid || (done < 0 && errno != EINTR)) break;
        }
        if (!shell && scripted) text.TakeInput(pid);
        // A scripted program is looked at often; else the wait ends with news.
        int wait = WaitBound(pid, !shell && scripted ? 10 : kIdleWaitMs);
        // The end of a flash of the bell is shown when it is due.
        if (const int due = backend_->PresentDueMs(); due >= 0) wait = std::min(wait, due + 1);
        const bool writing = text.FlushInput();
        display::RawEvent ev;
        bool got = false;
        if (news) {
            // Events read from the connection already wait in the display;
            // else the connection is read once it has news.
            got = backend_->EventsWaiting() && backend_->WaitEvent(0, ev);
            if (got) {
                ready = Ready{};
            } else {
                ready = news->Wait(wait, writing);
                if (ready.events) got = backend_->WaitEvent(0, ev);
            }
        } else {
            watcher->WantWrite(writing);
            watcher->Rearm();
            got = backend_->WaitEvent(wait, ev);
        }
        if (!got) continue;
        // The read that gave this event took in whatever the connection
        // held: the rest waits in the display.
        do Handle(ev, pid, text, shell, scripted);
        while (backend_->EventsWaiting() && backend_->WaitEvent(0, ev));
    }
    text.TakeOutput();
    TakeMessages(true);
    ShowCurrent(text, false);
    // What the shell said about the program (the archive being extracted)
    // ends with the program.
    if (!shell) ShowTitle(display::kPlainTitle);
    return status;
}

}  // namespace launcher
