// Plays the launcher for whole-shell tests: the machine's state becomes the
// launcher's segment with its signature, the option bytes and a first-start
// block, so that the shell takes its hand-overs.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "common/launcher_block.h"
#include "platform/machine/machine.h"

namespace launchertest {

inline uint8_t* FakeLauncher(uint8_t options, uint8_t options2 = 0x01) {
    machine::Machine& m = machine::Current();
    m.sharedWithLauncher = true;
    m.state->launcherPid = static_cast<int32_t>(getppid());
    uint8_t* seg = m.state->segment;
    std::memset(seg, 0, 65536);
    std::memcpy(seg + lblock::kImage, lblock::kSignature, sizeof lblock::kSignature);
    seg[lblock::kOptions] = options;
    seg[lblock::kOptions2] = options2;
    seg[lblock::kBlockTop] = 1;
    lblock::Put16(seg, lblock::kBlockMouseX, 320);
    lblock::Put16(seg, lblock::kBlockMouseY, 240);
    return seg;
}

// No launcher: the shell must refuse every hand-over.
inline void NoLauncher() {
    machine::Machine& m = machine::Current();
    m.sharedWithLauncher = false;
    m.state->launcherPid = 0;
    std::memset(m.state->segment, 0, 65536);
}

}  // namespace launchertest
