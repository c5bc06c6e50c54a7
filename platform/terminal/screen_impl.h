// The libvterm objects behind a text screen; shared by the files of the
// terminal library only.
#pragma once

#include <vterm.h>

#include <functional>

#include "platform/terminal/terminal.h"

namespace term {

struct Screen::Impl {
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    VTermState* state = nullptr;
    std::function<void(const char*, size_t)> send;
    bool changed = true;
    bool cursorVisible = true;
    uint32_t bells = 0;  // bell characters written so far
};

}  // namespace term
