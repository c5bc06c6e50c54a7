// What the file commands share beyond the work list.
#pragma once

#include "platform/input/input.h"
#include "shell/core/globals.h"

// The window was closed while a command worked: the command starts no
// further item, and the main loop ends the shell once it has returned.
inline bool WindowClosed = false;

// Between buffers of a long copy: keeps the window painted and answering,
// and turns a request to close it into the end of the command.
inline void KeepWindowAlive() {
    if (input::KeepAlive()) {
        WindowClosed = true;
        Aborted = true;
    }
}
