// A write of one of the shell's own files, with the DOS error shown.
#pragma once

#include <cstdint>
#include <functional>

// Runs write until it succeeds, showing each failure with ShowDosError; a
// write-protected or missing disk may be tried again (the retry box), any
// other failure ends at once. True when the write succeeded.
bool WriteWithRetry(const std::function<uint16_t()>& write);
