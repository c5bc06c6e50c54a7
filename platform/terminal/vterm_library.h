// libvterm, loaded when the first text screen is made: kov runs without one
// when it has neither a window nor a terminal, and a library linked in is
// mapped and bound at every start. The functions the text screen uses, by
// their names without the "vterm_".
#pragma once

#include <vterm.h>

namespace term {

struct VTermLibrary {
    decltype(&::vterm_new) new_;
    decltype(&::vterm_free) free;
    decltype(&::vterm_set_utf8) set_utf8;
    decltype(&::vterm_output_set_callback) output_set_callback;
    decltype(&::vterm_obtain_screen) obtain_screen;
    decltype(&::vterm_obtain_state) obtain_state;
    decltype(&::vterm_screen_set_callbacks) screen_set_callbacks;
    decltype(&::vterm_screen_enable_altscreen) screen_enable_altscreen;
    decltype(&::vterm_screen_reset) screen_reset;
    decltype(&::vterm_input_write) input_write;
    decltype(&::vterm_screen_flush_damage) screen_flush_damage;
    decltype(&::vterm_screen_get_cell) screen_get_cell;
    decltype(&::vterm_screen_convert_color_to_rgb) screen_convert_color_to_rgb;
    decltype(&::vterm_state_get_cursorpos) state_get_cursorpos;
    decltype(&::vterm_keyboard_key) keyboard_key;
    decltype(&::vterm_keyboard_unichar) keyboard_unichar;
};

// The library, loaded at the first call (and never unloaded); throws
// std::runtime_error naming what is missing when it cannot be loaded.
const VTermLibrary& Vt();

}  // namespace term
