// Host programs named by a bare name: found along the host's PATH, never
// in a drive folder, so that a file on a DOS drive (unpacked from an
// archive, written by a DOS program) never runs as a host program.
#pragma once

#include <string>
#include <string_view>

namespace dos {

// The host path of the executable file `name` (no slash, no drive, not "."
// or "..") in the first folder of the host PATH that holds one; "" when
// there is none. Relative folders of PATH (and empty ones), which name the
// current directory, and folders inside a mapped drive folder are passed
// over.
std::string HostProgramOnPath(std::string_view name);

}  // namespace dos
