// PC keys to what a terminal sends for them.
#include <vterm.h>

#include "platform/dos/cp437.h"
#include "platform/terminal/screen_impl.h"
#include "platform/terminal/vterm_library.h"

namespace term {

namespace {

// Extended keys by their PC scan code.
bool KeyOfScan(uint8_t scan, VTermKey& key, VTermModifier& mod) {
    // Set before the switch so that plain keys, F1 to F10 among them, leave with no modifier; the
    // Ctrl cases overwrite it.
    mod = VTERM_MOD_NONE;
    switch (scan) {
        case 71: key = VTERM_KEY_HOME; return true;
        case 72: key = VTERM_KEY_UP; return true;
        case 73: key = VTERM_KEY_PAGEUP; return true;
        case 75: key = VTERM_KEY_LEFT; return true;
        case 77: key = VTERM_KEY_RIGHT; return true;
        case 79: key = VTERM_KEY_END; return true;
        case 80: key = VTERM_KEY_DOWN; return true;
        case 81: key = VTERM_KEY_PAGEDOWN; return true;
        case 82: key = VTERM_KEY_INS; return true;
        case 83: key = VTERM_KEY_DEL; return true;
        case 115: key = VTERM_KEY_LEFT; mod = VTERM_MOD_CTRL; return true;
        case 116: key = VTERM_KEY_RIGHT; mod = VTERM_MOD_CTRL; return true;
        case 117: key = VTERM_KEY_END; mod = VTERM_MOD_CTRL; return true;
        case 118: key = VTERM_KEY_PAGEDOWN; mod = VTERM_MOD_CTRL; return true;
        case 119: key = VTERM_KEY_HOME; mod = VTERM_MOD_CTRL; return true;
        case 132: key = VTERM_KEY_PAGEUP; mod = VTERM_MOD_CTRL; return true;
        case 133: key = static_cast<VTermKey>(VTERM_KEY_FUNCTION(11)); return true;
        case 134: key = static_cast<VTermKey>(VTERM_KEY_FUNCTION(12)); return true;
        default: break;
    }
    // F1 to F10 have consecutive scan codes, so 59 gives 59 - 58 = 1 and 68 gives 10; F11 and F12
    // lie apart and have cases above.
    if (scan >= 59 && scan <= 68) {
        key = static_cast<VTermKey>(VTERM_KEY_FUNCTION(scan - 58));
        return true;
    }
    return false;
}

}  // namespace

// A ch of 0 means that scan names the key; otherwise scan is ignored. libvterm turns the key into
// bytes according to the modes the program has set, and they leave through OnOutput to the send
// function.
void Screen::Key(uint8_t ch, uint8_t scan) {
    // Must come before vt is read: the terminal is made on first use, and vt is null until then.
    impl_->Ready();
    VTerm* vt = impl_->vt;
    if (ch == 0) {
        VTermKey key{};
        VTermModifier mod{};
        // A scan code without an entry sends nothing.
        if (KeyOfScan(scan, key, mod)) Vt().keyboard_key(vt, key, mod);
        return;
    }
    // These come before the Ctrl range, which would otherwise take 8, 9 and 13 as Ctrl with h, i
    // and m.
    switch (ch) {
        case 13: Vt().keyboard_key(vt, VTERM_KEY_ENTER, VTERM_MOD_NONE); return;
        case 8: Vt().keyboard_key(vt, VTERM_KEY_BACKSPACE, VTERM_MOD_NONE); return;
        case 9: Vt().keyboard_key(vt, VTERM_KEY_TAB, VTERM_MOD_NONE); return;
        case 27: Vt().keyboard_key(vt, VTERM_KEY_ESCAPE, VTERM_MOD_NONE); return;
        default: break;
    }
    // Here ch is at least 1; 3, for example, becomes 'a' + 2, Ctrl with c.
    if (ch <= 26) {
        // Ctrl with a letter: the letter with Ctrl held, as the terminal sends it.
        Vt().keyboard_unichar(vt, static_cast<uint32_t>('a' + ch - 1), VTERM_MOD_CTRL);
        return;
    }
    // Only 28 to 31 get here; they go out as the raw byte, past libvterm, and are dropped when no
    // send function is set.
    if (ch < 32) {
        const char c = static_cast<char>(ch);
        if (impl_->send) impl_->send(&c, 1);
        return;
    }
    Vt().keyboard_unichar(vt, static_cast<uint32_t>(cp437::ToUnicode(ch)), VTERM_MOD_NONE);
}

}  // namespace term
