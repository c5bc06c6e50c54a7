/*
 * Opens the shared library at run time and fills a table of function pointers from it, looking up
 * each field by its symbol name. Vt() hands out the one finished table. A failed lookup ends the
 * load with an exception, so no caller sees a table that is only partly filled.
 */
#include "platform/terminal/vterm_library.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace term {

namespace {

// The soname of the library the header belongs to.
constexpr const char* kLibrary = "libvterm.so.0";

// F is deduced from the field, so the pointer gets the type the header declares. Only the name
// string ties it to its function: a wrong pair would still compile.
template <typename F>
void Bind(void* lib, const char* name, F& f) {
    f = reinterpret_cast<F>(::dlsym(lib, name));
    if (!f) throw std::runtime_error(std::string(kLibrary) + " has no " + name);
}

VTermLibrary Load() {
    void* lib = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = ::dlerror();
        throw std::runtime_error("the text screen needs " + std::string(kLibrary) + ": " + (why ? why : "not found"));
    }
    VTermLibrary v{};
    Bind(lib, "vterm_new", v.new_);
    Bind(lib, "vterm_free", v.free);
    Bind(lib, "vterm_set_utf8", v.set_utf8);
    Bind(lib, "vterm_output_set_callback", v.output_set_callback);
    Bind(lib, "vterm_obtain_screen", v.obtain_screen);
    Bind(lib, "vterm_obtain_state", v.obtain_state);
    Bind(lib, "vterm_screen_set_callbacks", v.screen_set_callbacks);
    Bind(lib, "vterm_screen_enable_altscreen", v.screen_enable_altscreen);
    Bind(lib, "vterm_screen_reset", v.screen_reset);
    Bind(lib, "vterm_input_write", v.input_write);
    Bind(lib, "vterm_screen_flush_damage", v.screen_flush_damage);
    Bind(lib, "vterm_screen_get_cell", v.screen_get_cell);
    Bind(lib, "vterm_screen_convert_color_to_rgb", v.screen_convert_color_to_rgb);
    Bind(lib, "vterm_state_get_cursorpos", v.state_get_cursorpos);
    Bind(lib, "vterm_keyboard_key", v.keyboard_key);
    Bind(lib, "vterm_keyboard_unichar", v.keyboard_unichar);
    return v;
}

}  // namespace

const VTermLibrary& Vt() {
    // Initialised once, even with several threads calling. When Load throws, the static stays
    // uninitialised and the next call tries again.
    static const VTermLibrary library = Load();
    return library;
}

}  // namespace term
