// The display in a window through SDL2: the picture integer-scaled, the
// cursor composited, keys turned into PC characters and scan codes. Built as
// the module libkovsdl.so (see sdl_module.h); the screen comes in through the
// services table, never through symbols of the program.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/display/display.h"
#include "platform/display/sdl_module.h"
#include "platform/graphics/graph.h"

namespace display {

namespace {

constexpr int kW = gfx::kWidth, kH = gfx::kHeight;

// PC scan codes of the keys that type characters (and of the function keys).
uint8_t ScanOf(SDL_Scancode sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
        static constexpr uint8_t kLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
        return kLetters[sc - SDL_SCANCODE_A];
    }
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return static_cast<uint8_t>(2 + (sc - SDL_SCANCODE_1));
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return static_cast<uint8_t>(59 + (sc - SDL_SCANCODE_F1));
    switch (sc) {
        case SDL_SCANCODE_ESCAPE: return 1;
        case SDL_SCANCODE_MINUS: return 12;
        case SDL_SCANCODE_EQUALS: return 13;
        case SDL_SCANCODE_BACKSPACE: return 14;
        case SDL_SCANCODE_TAB: return 15;
        case SDL_SCANCODE_LEFTBRACKET: return 26;
        case SDL_SCANCODE_RIGHTBRACKET: return 27;
        case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return 28;
        case SDL_SCANCODE_SEMICOLON: return 39;
        case SDL_SCANCODE_APOSTROPHE: return 40;
        case SDL_SCANCODE_GRAVE: return 41;
        case SDL_SCANCODE_BACKSLASH: case SDL_SCANCODE_NONUSBACKSLASH: return 43;
        case SDL_SCANCODE_COMMA: return 51;
        case SDL_SCANCODE_PERIOD: return 52;
        case SDL_SCANCODE_SLASH: case SDL_SCANCODE_KP_DIVIDE: return 53;
        case SDL_SCANCODE_KP_MULTIPLY: return 55;
        case SDL_SCANCODE_SPACE: return 57;
        case SDL_SCANCODE_KP_MINUS: return 74;
        case SDL_SCANCODE_KP_PLUS: return 78;
        case SDL_SCANCODE_KP_7: return 71;
        case SDL_SCANCODE_KP_8: return 72;
        case SDL_SCANCODE_KP_9: return 73;
        case SDL_SCANCODE_KP_4: return 75;
        case SDL_SCANCODE_KP_5: return 76;
        case SDL_SCANCODE_KP_6: return 77;
        case SDL_SCANCODE_KP_1: return 79;
        case SDL_SCANCODE_KP_2: return 80;
        case SDL_SCANCODE_KP_3: return 81;
        case SDL_SCANCODE_KP_0: return 82;
        case SDL_SCANCODE_KP_PERIOD: return 83;
        case SDL_SCANCODE_F11: return 87;
        case SDL_SCANCODE_F12: return 88;
        default: return 0;
    }
}

// Keys that read as 0 and a scan code; 0 for the others. Keypad keys with
// NumLock off are their grey twins.
uint8_t ExtendedScan(SDL_Scancode sc, bool numLock) {
    switch (sc) {
        case SDL_SCANCODE_HOME: return 71;
        case SDL_SCANCODE_UP: return 72;
        case SDL_SCANCODE_PAGEUP: return 73;
        case SDL_SCANCODE_LEFT: return 75;
        case SDL_SCANCODE_RIGHT: return 77;
        case SDL_SCANCODE_END: return 79;
        case SDL_SCANCODE_DOWN: return 80;
        case SDL_SCANCODE_PAGEDOWN: return 81;
        case SDL_SCANCODE_INSERT: return 82;
        case SDL_SCANCODE_DELETE: return 83;
        case SDL_SCANCODE_F11: return 133;
        case SDL_SCANCODE_F12: return 134;
        default: break;
    }
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return ScanOf(sc);
    if (!numLock) {
        switch (sc) {
            case SDL_SCANCODE_KP_7: case SDL_SCANCODE_KP_8: case SDL_SCANCODE_KP_9:
            case SDL_SCANCODE_KP_4: case SDL_SCANCODE_KP_6: case SDL_SCANCODE_KP_1:
            case SDL_SCANCODE_KP_2: case SDL_SCANCODE_KP_3: case SDL_SCANCODE_KP_0:
            case SDL_SCANCODE_KP_PERIOD:
                return ScanOf(sc);
            default: break;
        }
    }
    return 0;
}

// The scan codes that Ctrl turns into others.
uint8_t WithCtrl(uint8_t scan) {
    switch (scan) {
        case 75: return 115;  // Left
        case 77: return 116;  // Right
        case 79: return 117;  // End
        case 81: return 118;  // PgDn
        case 71: return 119;  // Home
        case 73: return 132;  // PgUp
        default: return scan;
    }
}

uint8_t ShiftFlagsOf(SDL_Keymod mod) {
    uint8_t f = 0;
    if (mod & KMOD_RSHIFT) f |= 1;
    if (mod & KMOD_LSHIFT) f |= 2;
    if (mod & KMOD_CTRL) f |= 4;
    if (mod & KMOD_ALT) f |= 8;
    return f;
}

// The code points of UTF-8 text.
std::vector<char32_t> DecodeUtf8(const char* s) {
    std::vector<char32_t> out;
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        int more = *p < 0x80 ? 0 : (*p & 0xE0) == 0xC0 ? 1 : (*p & 0xF0) == 0xE0 ? 2 : (*p & 0xF8) == 0xF0 ? 3 : -1;
        if (more < 0) { ++p; continue; }
        char32_t u = more == 0 ? *p : *p & (0x3F >> more);
        ++p;
        bool ok = true;
        for (int i = 0; i < more; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) { ok = false; break; }
            u = u << 6 | (*p & 0x3F);
        }
        if (ok) out.push_back(u);
    }
    return out;
}

bool Cp437Of(const char32_t* cp437Unicode, char32_t u, uint8_t& c) {
    if (u >= 32 && u < 127) {
        c = static_cast<uint8_t>(u);
        return true;
    }
    for (int i = 128; i < 256; ++i)
        if (cp437Unicode[i] == u) {
            c = static_cast<uint8_t>(i);
            return true;
        }
    return false;
}

bool SameCursor(const CursorImage& a, const CursorImage& b) {
    if (!a.visible && !b.visible) return true;
    return a.visible == b.visible && a.x == b.x && a.y == b.y && a.hotX == b.hotX && a.hotY == b.hotY &&
           a.driverDefault == b.driverDefault && std::memcmp(a.screenMask, b.screenMask, sizeof a.screenMask) == 0 &&
           std::memcmp(a.cursorMask, b.cursorMask, sizeof a.cursorMask) == 0;
}

class SdlDisplay : public Backend {
public:
    explicit SdlDisplay(const SdlServices& services) : services_(services) {}
    ~SdlDisplay() override {
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool Init() {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // Ctrl+C in the terminal stays a signal
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        videoStarted_ = true;
        scale_ = ChooseScale();
        window_ = SDL_CreateWindow("KOV", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kW * scale_, kH * scale_,
                                   SDL_WINDOW_RESIZABLE);
        if (!window_) return false;
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer_) return false;
        SDL_RenderSetLogicalSize(renderer_, kW, kH);  // mouse events arrive in framebuffer pixels
        SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kW, kH);
        if (!texture_) return false;
        SDL_ShowCursor(SDL_DISABLE);  // the driver's cursor is drawn into the picture
        SDL_StartTextInput();
        pixels_.assign(static_cast<size_t>(kW) * kH, 0);
        rgb_.assign(static_cast<size_t>(kW) * kH * 3, 0);
        return true;
    }

    const char* Name() const override { return "sdl"; }

    void Present(const CursorImage& cursor) override {
        const uint64_t generation = services_.generation();
        if (shown_ && generation == shownGeneration_ && SameCursor(cursor, shownCursor_)) return;
        shown_ = true;
        shownGeneration_ = generation;
        shownCursor_ = cursor;
        services_.composeRgb(&cursor, rgb_.data());
        for (size_t i = 0; i < pixels_.size(); ++i)
            pixels_[i] = 0xFF000000u | rgb_[3 * i] << 16 | rgb_[3 * i + 1] << 8 | rgb_[3 * i + 2];
        SDL_UpdateTexture(texture_, nullptr, pixels_.data(), kW * 4);
        Show();
    }

    bool WaitEvent(int timeoutMs, RawEvent& ev) override {
        Uint32 deadline = SDL_GetTicks() + static_cast<Uint32>(std::max(timeoutMs, 0));
        for (;;) {
            if (!queue_.empty()) {
                ev = queue_.front();
                queue_.pop_front();
                return true;
            }
            SDL_Event e;
            int left = static_cast<int>(deadline - SDL_GetTicks());
            bool got = left > 0 ? SDL_WaitEventTimeout(&e, left) != 0 : SDL_PollEvent(&e) != 0;
            if (!got) {
                pendingKey_ = false;  // a key whose text never came types nothing
                return false;
            }
            Translate(e);
        }
    }

    void WarpMouse(int x, int y) override {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        int s = std::max(1, std::min(ww / kW, wh / kH));
        SDL_WarpMouseInWindow(window_, (ww - kW * s) / 2 + x * s + s / 2, (wh - kH * s) / 2 + y * s + s / 2);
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

    void Show() {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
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
                } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    if (shown_) Show();
                }
                break;
            case SDL_MOUSEMOTION: {
                RawEvent ev;
                ev.kind = RawEvent::MouseMove;
                ev.x = std::clamp(e.motion.x, 0, kW - 1);
                ev.y = std::clamp(e.motion.y, 0, kH - 1);
                Push(ev);
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                RawEvent ev;
                ev.kind = e.type == SDL_MOUSEBUTTONDOWN ? RawEvent::ButtonDown : RawEvent::ButtonUp;
                ev.button = e.button.button == SDL_BUTTON_LEFT    ? 1
                            : e.button.button == SDL_BUTTON_RIGHT ? 2
                            : e.button.button == SDL_BUTTON_MIDDLE ? 4
                                                                    : 0;
                ev.x = std::clamp(e.button.x, 0, kW - 1);
                ev.y = std::clamp(e.button.y, 0, kH - 1);
                if (ev.button) Push(ev);
                break;
            }
            case SDL_KEYDOWN: KeyDown(e.key.keysym); break;
            case SDL_TEXTINPUT: TextInput(e.text.text); break;
            default: break;
        }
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
        uint8_t scan = ScanOf(key.scancode);
        ev.scan = scan;
        switch (key.scancode) {
            case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: ev.ch = 13; Push(ev); return;
            case SDL_SCANCODE_ESCAPE: ev.ch = 27; Push(ev); return;
            case SDL_SCANCODE_BACKSPACE: ev.ch = 8; Push(ev); return;
            case SDL_SCANCODE_TAB: ev.ch = 9; Push(ev); return;
            default: break;
        }
        if (scan == 0) return;  // modifiers and keys the PC lacks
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
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int scale_ = 1;
    std::vector<uint32_t> pixels_;
    std::vector<uint8_t> rgb_;
    bool shown_ = false;
    uint64_t shownGeneration_ = 0;
    CursorImage shownCursor_;
    std::deque<RawEvent> queue_;
    RawEvent pending_;
    bool pendingKey_ = false;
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
    if (!services->generation || !services->composeRgb || !services->cp437Unicode)
        return fail("the window module was given an incomplete services table");
    auto d = std::make_unique<display::SdlDisplay>(*services);
    if (!d->Init()) {
        const char* why = SDL_GetError();
        return fail(why && *why ? why : "SDL could not open a window");
    }
    return d.release();
}
