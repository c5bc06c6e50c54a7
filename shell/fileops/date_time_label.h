// The system date and time and the volume label, changed from a click on
// the date and time window or the volume box.
#pragma once

#include <cstdint>
#include <string>

void SetDateCommand();
void SetTimeCommand();
void SetVolumeLabel();
// The number of a typed text: value * 10 + (code - 48) for each of its
// first 10 characters, in 16-bit arithmetic; no character is tested.
uint16_t ParseNumber(const std::string& text);
