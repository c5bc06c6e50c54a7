// The option bytes of the launcher file (file offsets 3 and 4).
#pragma once

#include <cstdint>

namespace opt {

// OPTIONS
constexpr uint8_t kSortMask = 0x07;       // 1 Name, 2 Extension, 3 Size, 4 Time, 5 not sorted
constexpr uint8_t kEuropeanDate = 0x08;
constexpr uint8_t kDateWindow = 0x10;
constexpr uint8_t kOneColumn = 0x20;
constexpr uint8_t kWaitButton = 0x80;     // set by the launcher only
// OPTIONS2
constexpr uint8_t kMouseJumps = 0x01;
constexpr uint8_t kExplodeWindows = 0x02;

// As shipped: sorted by name, date and time window, two columns, American
// dates; mouse jumps on, exploding windows off.
constexpr uint8_t kShippedOptions = 0x11;
constexpr uint8_t kShippedOptions2 = 0x01;

}  // namespace opt
