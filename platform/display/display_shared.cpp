// The shell's side of kov's window: the picture goes into the shared screen,
// the events come over the socket (see shared_screen.h).
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/display/shared_screen.h"

namespace display {

namespace {

bool SameCursor(const CursorImage& a, const CursorImage& b) {
    if (!a.visible && !b.visible) return true;
    return a.visible == b.visible && a.x == b.x && a.y == b.y && a.hotX == b.hotX && a.hotY == b.hotY &&
           a.driverDefault == b.driverDefault && std::memcmp(a.screenMask, b.screenMask, sizeof a.screenMask) == 0 &&
           std::memcmp(a.cursorMask, b.cursorMask, sizeof a.cursorMask) == 0;
}

// The same but for where it is (and the driver's ranges).
bool SameCursorElsewhere(const CursorImage& a, const CursorImage& b) {
    CursorImage moved = b;
    moved.x = a.x;
    moved.y = a.y;
    return SameCursor(a, moved);
}

int FdFromEnv(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return -1;
    char* end = nullptr;
    const long fd = std::strtol(v, &end, 10);
    if (*end != '\0' || fd < 0 || fd > 65535 || ::fcntl(static_cast<int>(fd), F_GETFD) < 0) return -1;
    return static_cast<int>(fd);
}

class SharedLink : public Backend {
public:
    SharedLink(SharedScreen* screen, int socket) : screen_(screen), socket_(socket) {}
    const char* Name() const override { return "window"; }

    // Graphics on: the picture, palette and cursor when any changed. Text
    // mode (before InitGraph, after CloseGraph) leaves the window to kov.
    void Present(const CursorImage& cursor) override {
        if (!gfx::GraphActive()) {
            if (screen_->graphics.exchange(0) != 0) Tell(ScreenMessage{});
            shownGeneration_ = 0;
            return;
        }
        const uint64_t generation = gfx::Generation();
        const bool picture = generation != shownGeneration_;
        if (!picture && screen_->graphics.load() && SameCursor(cursor, screen_->cursor)) return;
        if (picture) {
            // Only the rows written since the last picture went over (all
            // of them for the first picture of a graphics mode).
            int top = 0, bottom = gfx::kHeight - 1;
            if (shownGeneration_ != 0 && !gfx::RowsChangedSince(shownGeneration_, top, bottom)) top = bottom + 1;
            if (top <= bottom) {
                const size_t at = static_cast<size_t>(top) * gfx::kWidth;
                std::memcpy(screen_->fb + at, gfx::Framebuffer() + at, static_cast<size_t>(bottom - top + 1) * gfx::kWidth);
                AddChangedRows(top, bottom);
            }
            for (int i = 0; i < 16; ++i) screen_->palette[i] = static_cast<uint8_t>(gfx::GetPaletteEntry(i));
            for (int r = 0; r < 256; ++r) gfx::GetDAC(r, screen_->dac[r][0], screen_->dac[r][1], screen_->dac[r][2]);
            screen_->refreshOn = gfx::ScreenRefresh() ? 1 : 0;
            shownGeneration_ = generation;
            // A move of the cursor alone leaves the generation: kov then
            // redraws only where the cursor was and is.
            screen_->generation.fetch_add(1);
        }
        // A move of the cursor alone that kov shows already (it put the
        // cursor where the move took it) is published without news.
        const bool shownAlready = !picture && screen_->graphics.load() && cursor.visible &&
                                  SameCursorElsewhere(cursor, screen_->cursor);
        screen_->cursor = cursor;
        screen_->movesTaken.store(movesTaken_, std::memory_order_release);
        screen_->graphics.store(1);
        if (shownAlready && screen_->cursorShown.load(std::memory_order_acquire) == PackPoint(cursor.x, cursor.y))
            return;
        Tell(ScreenMessage{});
    }

    bool WaitEvent(int timeoutMs, RawEvent& ev) override {
        pollfd p{socket_, POLLIN, 0};
        int ready;
        do ready = ::poll(&p, 1, timeoutMs > 0 ? timeoutMs : 0);
        while (ready < 0 && errno == EINTR);
        if (ready <= 0) return false;
        if (p.revents & (POLLHUP | POLLERR) && !(p.revents & POLLIN)) {
            // kov went away: the window is gone, which asks the program to end.
            ev = RawEvent{};
            ev.kind = RawEvent::Quit;
            return !quitSent_ && (quitSent_ = true);
        }
        RawEvent got;
        // A message holds one event, a drop's paths after it.
        packet_.resize(sizeof got + kMaxDropBytes);
        const ssize_t n = ::recv(socket_, packet_.data(), packet_.size(), 0);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            // kov went away: the window is gone, which asks the program to end.
            ev = RawEvent{};
            ev.kind = RawEvent::Quit;
            return !quitSent_ && (quitSent_ = true);
        }
        if (n < static_cast<ssize_t>(sizeof got)) return false;
        std::memcpy(&got, packet_.data(), sizeof got);
        if (got.kind == RawEvent::Drop) {
            drop_.clear();
            const char* at = packet_.data() + sizeof got;
            const char* end = packet_.data() + n;
            while (at < end) {
                const char* nul = static_cast<const char*>(std::memchr(at, '\0', static_cast<size_t>(end - at)));
                if (!nul) break;  // a path without its end is no path
                if (nul > at) drop_.emplace_back(at, nul);
                at = nul + 1;
            }
            if (drop_.empty()) return false;
        } else if (n != static_cast<ssize_t>(sizeof got)) {
            return false;
        }
        if (got.kind == RawEvent::MouseMove) ++movesTaken_;
        ev = got;
        return true;
    }

    std::vector<std::string> TakeDrop() override { return std::exchange(drop_, {}); }

    void WarpMouse(int x, int y) override {
        ScreenMessage m;
        m.kind = ScreenMessage::Warp;
        m.x = x;
        m.y = y;
        Tell(m);
    }

    // kov shows the title in its window; the sequence number tells it when
    // it caught the text half written.
    void SetTitle(const std::string& title) override {
        const size_t n = std::min(title.size(), kSharedTitleBytes - 1);
        // Odd while writing (and left odd by a writer that died there).
        const uint32_t writing = screen_->titleSeq.load(std::memory_order_relaxed) | 1;
        screen_->titleSeq.store(writing, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        std::memcpy(screen_->title, title.data(), n);
        screen_->title[n] = '\0';
        screen_->titleSeq.store(writing + 1, std::memory_order_release);
        ScreenMessage m;
        m.kind = ScreenMessage::Title;
        Tell(m);
    }

private:
    void AddChangedRows(int top, int bottom) {
        uint32_t old = screen_->changedRows.load(std::memory_order_relaxed), merged;
        do {
            const int oldTop = static_cast<int>(old >> 16), oldBottom = static_cast<int>(old & 0xFFFF);
            merged = old == kNoRowsChanged ? PackRows(top, bottom)
                                           : PackRows(std::min(top, oldTop), std::max(bottom, oldBottom));
        } while (!screen_->changedRows.compare_exchange_weak(old, merged, std::memory_order_release,
                                                            std::memory_order_relaxed));
    }

    void Tell(const ScreenMessage& m) {
        // A full socket means kov has not read the last news yet; it reads
        // the shared screen as it stands when it does.
        (void)!::send(socket_, &m, sizeof m, MSG_DONTWAIT | MSG_NOSIGNAL);
    }

    SharedScreen* screen_;
    int socket_;
    uint64_t shownGeneration_ = 0;
    uint32_t movesTaken_ = 0;
    bool quitSent_ = false;
    std::vector<char> packet_;
    std::vector<std::string> drop_;
};

// The display while graphics are on: the process's link under another owner.
class SharedDisplay : public Backend {
public:
    explicit SharedDisplay(Backend* link) : link_(link) {}
    // Back to text mode: kov shows its text screen again.
    ~SharedDisplay() override { link_->Present(CursorImage{}); }
    const char* Name() const override { return link_->Name(); }
    void Present(const CursorImage& cursor) override { link_->Present(cursor); }
    bool WaitEvent(int timeoutMs, RawEvent& ev) override { return link_->WaitEvent(timeoutMs, ev); }
    void WarpMouse(int x, int y) override { link_->WarpMouse(x, y); }
    void SetTitle(const std::string& title) override { link_->SetTitle(title); }
    std::vector<std::string> TakeDrop() override { return link_->TakeDrop(); }

private:
    Backend* link_;
};

}  // namespace

bool CreateSharedScreen(SharedScreenLink& link) {
    link = SharedScreenLink{};
    const int fd = ::memfd_create("kov-screen", 0);
    if (fd < 0) return false;
    if (::ftruncate(fd, sizeof(SharedScreen)) != 0) {
        ::close(fd);
        return false;
    }
    void* p = ::mmap(nullptr, sizeof(SharedScreen), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    int pair[2];
    if (p == MAP_FAILED || ::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair) != 0) {
        if (p != MAP_FAILED) ::munmap(p, sizeof(SharedScreen));
        ::close(fd);
        return false;
    }
    auto* screen = static_cast<SharedScreen*>(p);
    screen->magic = kSharedScreenMagic;
    screen->graphics.store(0);
    screen->generation.store(1);
    screen->refreshOn = 1;
    screen->titleSeq.store(0);
    screen->title[0] = '\0';
    screen->changedRows.store(kNoRowsChanged);
    screen->cursorShown.store(kNoCursorShown);
    screen->movesTaken.store(0);
    ::fcntl(pair[0], F_SETFD, FD_CLOEXEC);
    link.screen = screen;
    link.memoryFd = fd;
    link.ownSocket = pair[0];
    link.childSocket = pair[1];
    return true;
}

Backend* SharedInput() {
    // Looked up until found: the environment names the link only in a
    // process that kov started with its window.
    static Backend* link = nullptr;
    if (link) return link;
    link = [] () -> Backend* {
        const int memoryFd = FdFromEnv("KOV_SCREEN_FD");
        const int socket = FdFromEnv("KOV_EVENTS_FD");
        if (memoryFd < 0 || socket < 0) return nullptr;
        void* p = ::mmap(nullptr, sizeof(SharedScreen), PROT_READ | PROT_WRITE, MAP_SHARED, memoryFd, 0);
        if (p == MAP_FAILED) return nullptr;
        auto* screen = static_cast<SharedScreen*>(p);
        if (screen->magic != kSharedScreenMagic) return nullptr;
        // Programs this one starts do not inherit the window.
        ::fcntl(memoryFd, F_SETFD, FD_CLOEXEC);
        ::fcntl(socket, F_SETFD, FD_CLOEXEC);
        ::unsetenv("KOV_SCREEN_FD");
        ::unsetenv("KOV_EVENTS_FD");
        static SharedLink instance(screen, socket);
        return &instance;
    }();
    return link;
}

bool TakeChangedRows(SharedScreen& screen, int& top, int& bottom) {
    const uint32_t rows = screen.changedRows.exchange(kNoRowsChanged, std::memory_order_acquire);
    top = static_cast<int>(rows >> 16);
    bottom = static_cast<int>(rows & 0xFFFF);
    // Rows out of the screen come only from a broken writer: all of them.
    if (rows == kNoRowsChanged) return false;
    if (top > bottom || bottom >= gfx::kHeight) {
        top = 0;
        bottom = gfx::kHeight - 1;
    }
    return true;
}

bool ReadSharedTitle(const SharedScreen& screen, std::string& title) {
    const uint32_t before = screen.titleSeq.load(std::memory_order_acquire);
    if (before & 1) return false;
    char raw[kSharedTitleBytes];
    std::memcpy(raw, screen.title, sizeof raw);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (screen.titleSeq.load(std::memory_order_relaxed) != before) return false;
    // The shell is another program: its text is taken only as far as it is
    // terminated inside the field and is readable as UTF-8.
    title.clear();
    size_t i = 0;
    const size_t end = ::strnlen(raw, sizeof raw - 1);
    while (i < end) {
        const auto c = static_cast<unsigned char>(raw[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool ok = len > 0 && i + len <= end && !(c < 0x20 || c == 0x7F) && !(len == 2 && c < 0xC2);
        for (size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(raw[i + k]) & 0xC0) == 0x80;
        if (ok) {
            title.append(raw + i, len);
            i += len;
        } else {
            title.push_back('?');
            ++i;
        }
    }
    return true;
}

std::unique_ptr<Backend> CreateSharedDisplay() {
    Backend* link = SharedInput();
    if (!link) return nullptr;
    return std::make_unique<SharedDisplay>(link);
}

}  // namespace display
