// The text screen's cells, kept by libvterm from the program's output.
#include <vterm.h>

#include "platform/dos/cp437.h"
#include "platform/terminal/screen_impl.h"
#include "platform/terminal/vterm_library.h"

namespace term {

namespace {

// libvterm's colours 0-7 are in the terminal's order (black, red, green,
// yellow, blue, magenta, cyan, white); the PC's are black, blue, green,
// cyan, red, magenta, brown, light grey.
constexpr uint8_t kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The 16 PC text colours as the VGA shows them, for colours given as RGB.
constexpr uint8_t kPcRgb[16][3] = {
    {0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},  {170, 0, 0},     {170, 0, 170},
    {170, 85, 0},    {170, 170, 170}, {85, 85, 85},    {85, 85, 255},  {85, 255, 85},   {85, 255, 255},
    {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255}};

uint8_t NearestPc(uint8_t r, uint8_t g, uint8_t b) {
    int best = 0;
    long bestDist = -1;
    for (int i = 0; i < 16; ++i) {
        const long dr = r - kPcRgb[i][0], dg = g - kPcRgb[i][1], db = b - kPcRgb[i][2];
        const long d = dr * dr + dg * dg + db * db;
        if (bestDist < 0 || d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return static_cast<uint8_t>(best);
}

uint8_t PcColour(const VTermScreen* screen, VTermColor c, uint8_t fallback) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return fallback;
    if (VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx < 16) {
        const uint8_t i = c.indexed.idx;
        return static_cast<uint8_t>(kPcOfAnsi[i & 7] | (i & 8));
    }
    Vt().screen_convert_color_to_rgb(screen, &c);
    return NearestPc(c.rgb.red, c.rgb.green, c.rgb.blue);
}

int OnDamage(VTermRect, void* user) {
    static_cast<Screen::Impl*>(user)->changed = true;
    return 1;
}

int OnMoveCursor(VTermPos, VTermPos, int visible, void* user) {
    auto* impl = static_cast<Screen::Impl*>(user);
    impl->cursorVisible = visible != 0;
    impl->changed = true;
    return 1;
}

int OnSetTermProp(VTermProp prop, VTermValue* val, void* user) {
    auto* impl = static_cast<Screen::Impl*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) {
        impl->cursorVisible = val->boolean != 0;
        impl->changed = true;
    }
    return 1;
}

int OnBell(void* user) {
    ++static_cast<Screen::Impl*>(user)->bells;
    return 1;
}

void OnOutput(const char* s, size_t len, void* user) {
    auto* impl = static_cast<Screen::Impl*>(user);
    if (impl->send) impl->send(s, len);
}

const VTermScreenCallbacks kCallbacks = {
    OnDamage, nullptr, OnMoveCursor, OnSetTermProp, OnBell, nullptr, nullptr, nullptr,
};

}  // namespace

void Screen::Impl::Ready() {
    if (vt) return;
    vt = Vt().new_(kRows, kCols);
    Vt().set_utf8(vt, 1);
    Vt().output_set_callback(vt, &OnOutput, this);
    screen = Vt().obtain_screen(vt);
    state = Vt().obtain_state(vt);
    Vt().screen_set_callbacks(screen, &kCallbacks, this);
    // Full-screen programs switch to the second screen and back, so that
    // what was on the screen before them is seen again after them.
    Vt().screen_enable_altscreen(screen, 1);
    Vt().screen_reset(screen, 1);
}

Screen::Screen() : impl_(std::make_unique<Impl>()) {}

Screen::~Screen() {
    if (impl_->vt) Vt().free(impl_->vt);
}

void Screen::Feed(const char* bytes, size_t count) {
    if (count == 0) return;
    impl_->Ready();
    Vt().input_write(impl_->vt, bytes, count);
    Vt().screen_flush_damage(impl_->screen);
}

uint32_t Screen::Bells() const { return impl_->bells; }

void Screen::SetSend(std::function<void(const char*, size_t)> send) { impl_->send = std::move(send); }

Cell Screen::At(int row, int col) const {
    Cell out;
    VTermScreenCell cell{};
    if (row < 0 || row >= kRows || col < 0 || col >= kCols) return out;
    impl_->Ready();
    if (!Vt().screen_get_cell(impl_->screen, VTermPos{row, col}, &cell)) return out;
    const char32_t u = cell.chars[0];
    uint8_t ch = ' ';
    // A character the code page lacks shows a stand-in, marked in reversed
    // colours (as the viewer marks it), so that it is not read as a '?'.
    bool standIn = false;
    if (u != 0 && u != ' ' && !cp437::FromUnicode(u, ch)) {
        ch = '?';
        standIn = true;
    }
    if (u >= 1 && u < 32) {
        ch = '?';  // controls have no place on the screen
        standIn = false;
    }
    out.ch = ch;
    uint8_t fg = PcColour(impl_->screen, cell.fg, 7);
    uint8_t bg = PcColour(impl_->screen, cell.bg, 0);
    // Bold shows as the bright twin of the colour, as on the PC.
    if (cell.attrs.bold && fg < 8) fg = static_cast<uint8_t>(fg | 8);
    if ((cell.attrs.reverse != 0) != standIn) std::swap(fg, bg);
    out.attr = static_cast<uint8_t>((bg & 15) << 4 | (fg & 15));
    return out;
}

std::string Screen::RowText(int row) const {
    std::string text;
    for (int c = 0; c < kCols; ++c) text += static_cast<char>(At(row, c).ch);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

int Screen::CursorRow() const {
    VTermPos pos{};
    impl_->Ready();
    Vt().state_get_cursorpos(impl_->state, &pos);
    return pos.row;
}

int Screen::CursorCol() const {
    VTermPos pos{};
    impl_->Ready();
    Vt().state_get_cursorpos(impl_->state, &pos);
    return pos.col;
}

bool Screen::CursorVisible() const { return impl_->cursorVisible; }

bool Screen::TakeChanged() {
    const bool was = impl_->changed;
    impl_->changed = false;
    return was;
}

void Screen::Clear() {
    if (impl_->vt) Vt().screen_reset(impl_->screen, 1);  // one not made yet is blank
    impl_->cursorVisible = true;
    impl_->changed = true;
}

}  // namespace term
