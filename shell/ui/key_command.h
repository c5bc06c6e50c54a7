// The keyboard shortcuts, run by every poll of the mouse.
#pragma once

#include <cstdint>

void KeyCommand(uint8_t ch, uint8_t scan);
