// The paths of kovdosview's folder: "/" holds a folder per drive letter,
// "/C/SUB/FILE.TXT" is C:\SUB\FILE.TXT. Every name below a letter is an 8.3
// name in DOS form (code page 437 bytes, upper case); any other name names
// nothing, so DOSBox never reaches an entry by a host name of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dosview {

struct ViewPath {
    char letter = 0;   // 0 for the folder of the letters
    bool root = false; // the root of the drive
    std::string dos;   // "C:\SUB\FILE.TXT", "C:\" for the root
};

// False when the path names nothing a drive can hold: a name that is no
// valid 8.3 name in DOS form, a device's name, or a letter that is no
// single capital.
bool ParseViewPath(std::string_view path, ViewPath& out);

// The negative errno that tells the kernel what the DOS error code meant (0
// for success).
int ErrnoOf(uint16_t dosError);

}  // namespace dosview
