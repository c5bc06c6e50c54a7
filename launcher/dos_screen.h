// The last text screen of a DOS program: a small DOS program, run in DOSBox
// after it, writes the BIOS data area and the colour text memory into a
// file, and the launcher shows its text where programs' output is shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dosrun {

// The screen dump program (screen_dump.asm beside this file, assembled).
const std::vector<uint8_t>& ScreenDumpProgram();

// The text of a dump: the rows down to the cursor's row or the last row
// that holds text, trailing blanks dropped, as UTF-8 lines ending in "\r\n".
// Empty for a dump too short or of a graphics mode.
std::string ScreenText(const std::vector<uint8_t>& dump);

}  // namespace dosrun
