// The display in a window through SDL2: the picture integer-scaled, the
// cursor composited, keys turned into PC characters and scan codes. Built as
// the module libkovsdl.so (see sdl_module.h); the screen comes in through the
// services table, never through symbols of the program.
#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/display/display.h"
#include "platform/display/sdl_keys.h"
#include "platform/display/sdl_module.h"
#include "platform/display/sdl_x11.h"
#include "platform/graphics/graph.h"

namespace display {

namespace {

constexpr int kW = gfx::kWidth, kH = gfx::kHeight;

// The bell's sound, and the flash of the border where no sound can be made.
constexpr int kBellHz = 880, kBellMs = 120, kBellRate = 22050;
constexpr Uint32 kFlashMs = 150;
// The window property that counts the flashes, for tests and tools.
constexpr const char* kFlashCounter = "_KOV_BELL_FLASHES";

bool SameCursor(const CursorImage& a, const CursorImage& b) {
    if (!a.visible && !b.visible) return true;
    return a.visible == b.visible && a.x == b.x && a.y == b.y && a.hotX == b.hotX && a.hotY == b.hotY &&
           a.driverDefault == b.driverDefault && std::memcmp(a.screenMask, b.screenMask, sizeof a.screenMask) == 0 &&
           std::memcmp(a.cursorMask, b.cursorMask, sizeof a.cursorMask) == 0;
}

// Xlib calls this when the connection to the X server breaks; returning
// would make it exit through the program's destructors, which wait on the
// dead connection for ever. The program ends here instead.
int DisplayLost(void*) {
    static const char kMessage[] = "kov: the connection to the display was lost\n";
    std::fflush(nullptr);
    if (::write(2, kMessage, sizeof kMessage - 1) < 0) {
    }
    ::_exit(kExitDisplayLost);
}

// Points Xlib's handler of a broken connection at DisplayLost, when SDL runs
// on X11 (libX11 is then loaded already).
void WatchForLostDisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    void* x11 = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11) return;
    using Handler = int (*)(void*);
    using SetHandler = Handler (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(::dlsym(x11, "XSetIOErrorHandler"))) set(&DisplayLost);
    ::dlclose(x11);
}

// Where the picture lies in the window: integer-scaled and centred.
struct Layout {
    int scale = 1, offX = 0, offY = 0;
};

class SdlDisplay : public Backend {
public:
    explicit SdlDisplay(const SdlServices& services) : services_(services) {}
    ~SdlDisplay() override {
        x11Put_.reset();
        if (window_) SDL_DestroyWindow(window_);
        if (audio_ > 0) SDL_CloseAudioDevice(audio_);
        if (audioStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool Init() {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // Ctrl+C in the terminal stays a signal
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        videoStarted_ = true;
        WatchForLostDisplay();
        const int scale = ChooseScale();
        window_ = SDL_CreateWindow("KOV", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kW * scale, kH * scale,
                                   SDL_WINDOW_RESIZABLE);
        if (!window_) return false;
        if (!SDL_GetWindowSurface(window_)) return false;
        x11Put_ = X11Put::For(window_);
        X11StopRawInput(window_);
        SDL_ShowCursor(SDL_DISABLE);  // the driver's cursor is drawn into the picture
        SDL_StartTextInput();
        wakeEvent_ = SDL_RegisterEvents(1);
        return true;
    }

    const char* Name() const override { return "sdl"; }

    // A change of the colours (or of the window) redraws the whole window; a
    // change of the picture redraws the rows that changed (the clock's line
    // alone, most of the time), and a change of the cursor alone only where
    // it was and where it is.
    void Present(const CursorImage& cursor) override {
        // A flash that is over: the whole window is drawn again without it.
        if (flashing_ && static_cast<Sint32>(SDL_GetTicks() - flashEnd_) >= 0) {
            flashing_ = false;
            layoutChanged_ = true;
        }
        const uint64_t generation = services_.generation();
        const bool picture = !shown_ || generation != shownGeneration_ || layoutChanged_;
        if (!picture && SameCursor(cursor, shownCursor_)) return;
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (!surface) return;
        int top = kH, bottom = -1;  // the rows of the picture that changed
        if (picture) ChangedRows(top, bottom);
        if (top == 0 && bottom == kH - 1) {
            layout_ = CurrentLayout();
            if (layoutChanged_ || !shown_) SDL_FillRect(surface, nullptr, 0);
            Draw(surface, cursor, 0, 0, kW, kH);
            if (flashing_) DrawFlash(surface);
            UpdateWhole(surface);
        } else {
            SDL_Rect rects[3];
            int n = 0;
            const int sc = layout_.scale;
            if (bottom >= top) {
                Draw(surface, cursor, 0, top, kW, bottom - top + 1);
                rects[n++] = SDL_Rect{layout_.offX, layout_.offY + top * sc, kW * sc, (bottom - top + 1) * sc};
            }
            // A cursor that stayed where it was is in the rows drawn
            // already, as they were composed with it.
            const bool cursorChanged = !SameCursor(cursor, shownCursor_);
            const CursorImage* both[2] = {&shownCursor_, &cursor};
            for (const CursorImage* c : both) {
                if (!cursorChanged) break;
                int x = 0, y = 0, w = 0, h = 0;
                if (!services_.cursorRect(*c, x, y, w, h)) continue;
                Draw(surface, cursor, x, y, w, h);
                rects[n++] = SDL_Rect{layout_.offX + x * sc, layout_.offY + y * sc, w * sc, h * sc};
            }
            if (n > 0) Update(surface, rects, n);
        }
        shown_ = true;
        layoutChanged_ = false;
        shownGeneration_ = generation;
        shownCursor_ = cursor;
    }

    bool WaitEvent(int timeoutMs, RawEvent& ev) override {
        Uint32 deadline = SDL_GetTicks() + static_cast<Uint32>(std::max(timeoutMs, 0));
        for (;;) {
            if (!queue_.empty()) {
                ev = queue_.front();
                queue_.pop_front();
                if (ev.kind == RawEvent::Drop && !drops_.empty()) {
                    lastDrop_ = std::move(drops_.front());
                    drops_.pop_front();
                }
                return true;
            }
            SDL_Event e;
            int left = static_cast<int>(deadline - SDL_GetTicks());
            // Without a wait, what SDL holds already is taken before the
            // connection is read again.
            bool got = left > 0 ? SDL_WaitEventTimeout(&e, left) != 0
                                : SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 ||
                                      SDL_PollEvent(&e) != 0;
            if (!got) {
                pendingKey_ = false;  // a key whose text never came types nothing
                return false;
            }
            if (e.type == wakeEvent_ && wakeEvent_ != static_cast<Uint32>(-1)) return false;
            Translate(e);
        }
    }

    void Wake() override {
        if (wakeEvent_ == static_cast<Uint32>(-1)) return;
        SDL_Event e{};
        e.type = wakeEvent_;
        SDL_PushEvent(&e);
    }

    int EventFd() const override { return X11ConnectionFd(window_); }
    bool EventsWaiting() override {
        if (X11ConnectionFd(window_) < 0) return true;
        return !queue_.empty() || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) ||
               X11EventsQueued(window_);
    }
    void SetTitle(const std::string& title) override { SDL_SetWindowTitle(window_, title.c_str()); }
    std::vector<std::string> TakeDrop() override { return std::exchange(lastDrop_, {}); }

    void Bell() override {
        if (Beep()) return;
        flashing_ = true;
        flashEnd_ = SDL_GetTicks() + kFlashMs;
        layoutChanged_ = true;  // the next present draws the whole window with the flash
        X11SetCounter(window_, kFlashCounter, ++flashes_);
    }
    int PresentDueMs() override {
        if (!flashing_) return -1;
        return std::max(0, static_cast<int>(static_cast<Sint32>(flashEnd_ - SDL_GetTicks())));
    }

    void WarpMouse(int x, int y) override {
        const Layout l = CurrentLayout();
        SDL_WarpMouseInWindow(window_, l.offX + x * l.scale + l.scale / 2, l.offY + y * l.scale + l.scale / 2);
    }

private:
    static int ChooseScale() {
        if (const char* env = std::getenv("KOV_SCALE")) {
            int s = std::atoi(env);
            if (s >= 1 && s <= 8) return s;
        }
        SDL_Rect r;
        if (SDL_GetDisplayUsableBounds(0, &r) != 0) return 1;
        return std::max(1, std::min(r.w / kW, (r.h - 48) / kH));
    }

    Layout CurrentLayout() const {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        Layout l;
        l.scale = std::max(1, std::min(ww / kW, wh / kH));
        l.offX = std::max(0, (ww - kW * l.scale) / 2);
        l.offY = std::max(0, (wh - kH * l.scale) / 2);
        return l;
    }

    // The first and last row of the picture written since the window
    // showed it (all of them after a change of the colours or of the
    // window), as the graphics screen keeps them: nothing of the picture is
    // compared or kept here.
    void ChangedRows(int& top, int& bottom) {
        uint8_t colours[kColourKeySize];
        services_.colourKey(colours);
        const bool sameColours = std::memcmp(colours, shownColours_, kColourKeySize) == 0;
        if (!shown_ || layoutChanged_ || !sameColours) {
            top = 0;
            bottom = kH - 1;
        } else if (!services_.rowsChangedSince(shownGeneration_, top, bottom)) {
            top = kH;
            bottom = -1;
        }
        std::memcpy(shownColours_, colours, kColourKeySize);
    }

    // The surface's rectangles onto the window. A small update (the
    // clock's line, the cursor) goes to an X11 window without waiting for
    // the X server; a large one through the shared memory of SDL's update,
    // which costs a wait for the server but no copy of the pixels through
    // the connection.
    void Update(SDL_Surface* surface, const SDL_Rect* rects, int n) {
        constexpr long kDirectBytes = 256 * 1024;
        long bytes = 0;
        for (int i = 0; i < n; ++i) bytes += 4L * rects[i].w * rects[i].h;
        if (x11Put_ && bytes <= kDirectBytes && x11Put_->Put(surface, rects, n)) return;
        SDL_UpdateWindowSurfaceRects(window_, rects, n);
    }
    void UpdateWhole(SDL_Surface* surface) {
        if (!surface) return;
        const SDL_Rect all{0, 0, surface->w, surface->h};
        Update(surface, &all, 1);
    }

    // A short square tone through SDL's audio; false when there is no audio
    // device (tried once: a machine without sound flashes from then on).
    bool Beep() {
        if (!audioTried_) {
            audioTried_ = true;
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
                audioStarted_ = true;
                SDL_AudioSpec want{}, have{};
                want.freq = kBellRate;
                want.format = AUDIO_S16SYS;
                want.channels = 1;
                want.samples = 512;
                audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
                if (audio_ > 0) SDL_PauseAudioDevice(audio_, 0);
            }
        }
        if (audio_ == 0) return false;
        std::vector<int16_t> tone(static_cast<size_t>(kBellRate) * kBellMs / 1000);
        const int half = kBellRate / kBellHz / 2;
        for (size_t i = 0; i < tone.size(); ++i) tone[i] = (static_cast<int>(i) / half) % 2 ? 3000 : -3000;
        return SDL_QueueAudio(audio_, tone.data(), static_cast<Uint32>(tone.size() * sizeof(int16_t))) == 0;
    }

    // The flash: a white frame along the window's edges, over the picture.
    void DrawFlash(SDL_Surface* surface) {
        const int t = std::max(4, 4 * layout_.scale);
        const Uint32 white = SDL_MapRGB(surface->format, 255, 255, 255);
        const SDL_Rect edges[4] = {{0, 0, surface->w, t},
                                   {0, surface->h - t, surface->w, t},
                                   {0, 0, t, surface->h},
                                   {surface->w - t, 0, t, surface->h}};
        for (const SDL_Rect& r : edges) SDL_FillRect(surface, &r, white);
    }

    // Window pixels to framebuffer pixels.
    int ToFrameX(int x) const {
        const Layout l = CurrentLayout();
        return std::clamp((x - l.offX) / l.scale, 0, kW - 1);
    }
    int ToFrameY(int y) const {
        const Layout l = CurrentLayout();
        return std::clamp((y - l.offY) / l.scale, 0, kH - 1);
    }

    // Composes the rectangle (x, y, w, h) of the picture with the cursor,
    // scaled, into the window's surface.
    void Draw(SDL_Surface* surface, const CursorImage& cursor, int x, int y, int w, int h) {
        const int sc = layout_.scale;
        const int dx = layout_.offX + x * sc, dy = layout_.offY + y * sc;
        const int dw = std::min(w * sc, surface->w - dx), dh = std::min(h * sc, surface->h - dy);
        if (dw <= 0 || dh <= 0) return;
        rect_.resize(static_cast<size_t>(w) * h);
        services_.composeArgbRect(&cursor, x, y, w, h, rect_.data(), w);
        const uint32_t* src = rect_.data();
        if (sc > 1) {
            scaled_.resize(static_cast<size_t>(w) * sc * h * sc);
            for (int r = 0; r < h * sc; ++r) {
                const uint32_t* in = rect_.data() + static_cast<size_t>(r / sc) * w;
                uint32_t* out = scaled_.data() + static_cast<size_t>(r) * w * sc;
                for (int c = 0; c < w; ++c) std::fill_n(out + c * sc, sc, in[c]);
            }
            src = scaled_.data();
        }
        auto* dst = static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(dy) * surface->pitch +
                    static_cast<size_t>(dx) * surface->format->BytesPerPixel;
        SDL_ConvertPixels(dw, dh, SDL_PIXELFORMAT_ARGB8888, src, w * sc * 4, surface->format->format, dst,
                          surface->pitch);
    }

    void Push(RawEvent ev) { queue_.push_back(ev); }

    void Translate(const SDL_Event& e) {
        // A key that types a character waits for its text; the next key ends the wait.
        if (e.type == SDL_KEYDOWN) pendingKey_ = false;
        switch (e.type) {
            case SDL_QUIT: {
                RawEvent ev;
                ev.kind = RawEvent::Quit;
                Push(ev);
                break;
            }
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    RawEvent ev;
                    ev.kind = RawEvent::Quit;
                    Push(ev);
                } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    layoutChanged_ = true;  // the next present redraws the whole window
                } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                    if (shown_ && !layoutChanged_) UpdateWhole(SDL_GetWindowSurface(window_));
                }
                break;
            case SDL_MOUSEMOTION: {
                RawEvent ev;
                ev.kind = RawEvent::MouseMove;
                ev.shiftFlags = ShiftFlagsOf(SDL_GetModState());
                ev.x = ToFrameX(e.motion.x);
                ev.y = ToFrameY(e.motion.y);
                Push(ev);
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                RawEvent ev;
                ev.kind = e.type == SDL_MOUSEBUTTONDOWN ? RawEvent::ButtonDown : RawEvent::ButtonUp;
                // Shift, Ctrl and Alt as they are held at the click (Shift+click marks).
                ev.shiftFlags = ShiftFlagsOf(SDL_GetModState());
                ev.button = e.button.button == SDL_BUTTON_LEFT    ? 1
                            : e.button.button == SDL_BUTTON_RIGHT ? 2
                            : e.button.button == SDL_BUTTON_MIDDLE ? 4
                                                                    : 0;
                ev.x = ToFrameX(e.button.x);
                ev.y = ToFrameY(e.button.y);
                if (ev.button) Push(ev);
                break;
            }
            case SDL_MOUSEWHEEL: {
                // SDL counts away from the user as positive; the programs
                // count towards the user (down the list).
                int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? e.wheel.y : -e.wheel.y;
                if (notches == 0) break;
                RawEvent ev;
                ev.kind = RawEvent::Wheel;
                ev.shiftFlags = ShiftFlagsOf(SDL_GetModState());
                ev.wheel = static_cast<int8_t>(std::clamp(notches, -100, 100));
                Push(ev);
                break;
            }
            case SDL_KEYDOWN:
                if (IsFullscreenKey(e.key.keysym)) {
                    if (!e.key.repeat) ToggleFullscreen();
                    break;
                }
                KeyDown(e.key.keysym);
                break;
            case SDL_KEYUP:
                if (IsModifier(e.key.keysym.scancode)) ModifiersChanged();
                break;
            case SDL_TEXTINPUT: TextInput(e.text.text); break;
            // The files of one drop come one by one and then its end: the
            // program gets them together, as one drop.
            case SDL_DROPBEGIN: dropping_.clear(); break;
            case SDL_DROPFILE:
                if (e.drop.file) {
                    dropping_.emplace_back(e.drop.file);
                    SDL_free(e.drop.file);
                }
                break;
            case SDL_DROPCOMPLETE:
                if (!dropping_.empty()) {
                    RawEvent ev;
                    ev.kind = RawEvent::Drop;
                    ev.shiftFlags = ShiftFlagsOf(SDL_GetModState());
                    drops_.push_back(std::move(dropping_));
                    dropping_.clear();
                    Push(ev);
                }
                break;
            default: break;
        }
    }

    // F11 and Alt+Enter switch between the window and full screen; they
    // belong to the window, not to the program.
    static bool IsFullscreenKey(const SDL_Keysym& key) {
        if (key.scancode == SDL_SCANCODE_F11) return true;
        return (key.mod & KMOD_ALT) &&
               (key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER);
    }

    // Full screen on the desktop's resolution: the layout keeps the picture
    // at a whole-number scale, centred on black.
    void ToggleFullscreen() {
        const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        layoutChanged_ = true;
    }

    void KeyDown(const SDL_Keysym& key) {
        SDL_Keymod mod = SDL_GetModState();
        RawEvent ev;
        ev.kind = RawEvent::Key;
        ev.shiftFlags = ShiftFlagsOf(mod);
        bool numLock = (mod & KMOD_NUM) != 0;
        if (uint8_t ext = ExtendedScan(key.scancode, numLock)) {
            ev.scan = (mod & KMOD_CTRL) ? WithCtrl(ext) : ext;
            ev.insertKey = ext == 82;
            Push(ev);
            return;
        }
        // Ctrl+Break stops a program as Ctrl+C does: on the text screen it is
        // the terminal's interrupt character.
        if ((mod & KMOD_CTRL) && key.scancode == SDL_SCANCODE_PAUSE) {
            ev.ch = 3;
            Push(ev);
            return;
        }
        uint8_t scan = ScanOf(key.scancode);
        ev.scan = scan;
        switch (key.scancode) {
            case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: ev.ch = 13; Push(ev); return;
            case SDL_SCANCODE_ESCAPE: ev.ch = 27; Push(ev); return;
            case SDL_SCANCODE_BACKSPACE: ev.ch = 8; Push(ev); return;
            case SDL_SCANCODE_TAB: ev.ch = 9; Push(ev); return;
            default: break;
        }
        if (scan == 0) {  // modifiers and keys the PC lacks
            if (IsModifier(key.scancode)) ModifiersChanged();
            return;
        }
        if (mod & KMOD_ALT) {  // Alt with a key reads as 0 and its scan code
            Push(ev);
            return;
        }
        if ((mod & KMOD_CTRL) && key.scancode >= SDL_SCANCODE_A && key.scancode <= SDL_SCANCODE_Z) {
            ev.ch = static_cast<uint8_t>(1 + (key.scancode - SDL_SCANCODE_A));
            Push(ev);
            return;
        }
        // The character comes with the text event that follows.
        pending_ = ev;
        pendingKey_ = true;
    }

    static bool IsModifier(SDL_Scancode sc) {
        return sc == SDL_SCANCODE_LSHIFT || sc == SDL_SCANCODE_RSHIFT || sc == SDL_SCANCODE_LCTRL ||
               sc == SDL_SCANCODE_RCTRL || sc == SDL_SCANCODE_LALT || sc == SDL_SCANCODE_RALT;
    }

    // Shift, Ctrl or Alt pressed or released alone: the new shift flags
    // reach the program at once, not only with the next key or mouse event.
    void ModifiersChanged() {
        RawEvent ev;
        ev.kind = RawEvent::None;
        ev.shiftFlags = ShiftFlagsOf(SDL_GetModState());
        Push(ev);
    }

    void TextInput(const char* text) {
        RawEvent base;
        base.kind = RawEvent::Key;
        base.shiftFlags = ShiftFlagsOf(SDL_GetModState());
        if (pendingKey_) base = pending_;
        pendingKey_ = false;
        for (char32_t u : DecodeUtf8(text)) {
            RawEvent ev = base;
            if (!Cp437Of(services_.cp437Unicode, u, ev.ch)) continue;
            Push(ev);
            base.scan = 0;  // only the first character is the key's own
        }
    }

    SdlServices services_;
    bool videoStarted_ = false;
    SDL_Window* window_ = nullptr;
    std::unique_ptr<X11Put> x11Put_;
    Layout layout_;
    bool layoutChanged_ = false;
    std::vector<uint32_t> rect_, scaled_;
    bool shown_ = false;
    uint64_t shownGeneration_ = 0;
    CursorImage shownCursor_;
    uint8_t shownColours_[kColourKeySize] = {};
    std::deque<RawEvent> queue_;
    // The paths of the drop coming in, of the Drop events queued, and of
    // the one WaitEvent gave last.
    std::vector<std::string> dropping_, lastDrop_;
    std::deque<std::vector<std::string>> drops_;
    RawEvent pending_;
    bool pendingKey_ = false;
    Uint32 wakeEvent_ = static_cast<Uint32>(-1);
    bool audioTried_ = false, audioStarted_ = false;
    SDL_AudioDeviceID audio_ = 0;
    bool flashing_ = false;
    Uint32 flashEnd_ = 0;
    uint32_t flashes_ = 0;
};

}  // namespace

}  // namespace display

// The one symbol the module exports.
extern "C" __attribute__((visibility("default"))) display::Backend* kov_sdl_create(
    const display::SdlServices* services, char* error, size_t errorSize) {
    auto fail = [&](const char* why) -> display::Backend* {
        if (error && errorSize) std::snprintf(error, errorSize, "%s", why);
        return nullptr;
    };
    if (!services || services->version != display::kSdlModuleVersion || services->size != sizeof(display::SdlServices))
        return fail("the window module belongs to another build of the program");
    if (!services->generation || !services->cursorRect || !services->composeArgbRect || !services->cp437Unicode ||
        !services->framebuffer || !services->colourKey || !services->rowsChangedSince)
        return fail("the window module was given an incomplete services table");
    auto d = std::make_unique<display::SdlDisplay>(*services);
    if (!d->Init()) {
        const char* why = SDL_GetError();
        return fail(why && *why ? why : "SDL could not open a window");
    }
    return d.release();
}
