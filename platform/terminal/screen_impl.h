// The libvterm objects behind a text screen; shared by the files of the
// terminal library only.
#pragma once

#include <vterm.h>

#include <functional>

#include "platform/terminal/terminal.h"

namespace term {

struct Screen::Impl {
    // Made at the first use that needs it: a screen nothing was written to
    // is blank, and kov keeps one for every scripted run, most of which run
    // no program on it.
    void Ready();
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    VTermState* state = nullptr;
    std::function<void(const char*, size_t)> send;
    bool changed = true;
    bool cursorVisible = true;
    uint32_t bells = 0;  // bell characters written so far
};

}  // namespace term
