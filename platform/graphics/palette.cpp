// The attribute palette and the DAC.
#include "platform/graphics/graph_state.h"

namespace gfx {

using detail::S;

namespace {

// The 64 colours of the EGA, as the 16-colour mode loads them into the first
// DAC registers: bits 2, 1, 0 add 2/3 of red, green, blue, bits 5, 4, 3 add 1/3.
void LoadEgaColours(uint8_t dac[256][3]) {
    for (int reg = 0; reg < 64; ++reg) {
        // Register 20 (binary 010100) has bits 4 and 2 set, giving red 42, green 21, blue 0. With
        // both bits of a colour set the sum is 63, the 6-bit maximum.
        dac[reg][0] = static_cast<uint8_t>(42 * (reg >> 2 & 1) + 21 * (reg >> 5 & 1));
        dac[reg][1] = static_cast<uint8_t>(42 * (reg >> 1 & 1) + 21 * (reg >> 4 & 1));
        dac[reg][2] = static_cast<uint8_t>(42 * (reg & 1) + 21 * (reg >> 3 & 1));
    }
    for (int reg = 64; reg < 256; ++reg) dac[reg][0] = dac[reg][1] = dac[reg][2] = 0;
}

}  // namespace

void ResetPalette() {
    static constexpr uint8_t kDefault[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    // Colour 6 uses register 20, a brown, where register 6 would give red 42, green 42, a dark
    // yellow.
    for (int i = 0; i < 16; ++i) S().palette[i] = kDefault[i];
    LoadEgaColours(S().dac);
    detail::Touch();
}

void SetPalette(int index, int dacRegister) {
    // A bad index leaves palette and generation alone and is reported only through the stored
    // result code.
    if (index < 0 || index > 15) {
        S().result = grError;
        return;
    }
    // The mask limits the palette to the first 64 DAC registers: 64 becomes 0.
    S().palette[index] = static_cast<uint8_t>(dacRegister & 63);
    detail::Touch();
}

// Unlike SetPalette, a bad index reads as 0 and sets no result code.
int GetPaletteEntry(int index) { return index >= 0 && index < 16 ? S().palette[index] : 0; }

void SetDACBlock(int start, int count, const uint8_t* rgb) {
    for (int i = 0; i < count; ++i) {
        int reg = start + i;
        // A register out of range is skipped but its three bytes still count: with start = -1,
        // register 0 takes rgb[3] to rgb[5].
        if (reg < 0 || reg > 255) continue;
        for (int k = 0; k < 3; ++k) S().dac[reg][k] = rgb[3 * i + k] & 63;
    }
    detail::Touch();
}

void GetDAC(int reg, uint8_t& r, uint8_t& g, uint8_t& b) {
    const uint8_t* v = S().dac[reg & 255];
    r = v[0];
    g = v[1];
    b = v[2];
}

void IndexToRGB(int index, uint8_t& r, uint8_t& g, uint8_t& b) {
    const uint8_t* v = S().dac[S().palette[index & 15]];
    // Scales 0..63 to 0..255, multiplying first so that the integer division keeps its precision:
    // 21 gives 85, 42 gives 170, 63 gives 255.
    r = static_cast<uint8_t>(v[0] * 255 / 63);
    g = static_cast<uint8_t>(v[1] * 255 / 63);
    b = static_cast<uint8_t>(v[2] * 255 / 63);
}

const uint8_t* Framebuffer() { return S().fb; }
uint64_t Generation() { return S().generation; }

bool RowsChangedSince(uint64_t generation, int& top, int& bottom) {
    const uint64_t* rows = S().rowGeneration;
    top = 0;
    while (top < kHeight && rows[top] <= generation) ++top;
    // No row is newer, so the result is the empty range top = kHeight, bottom = -1.
    if (top == kHeight) {
        bottom = -1;
        return false;
    }
    // Needs no lower bound: row top is known to be newer than the generation, so the scan stops
    // there at the latest.
    bottom = kHeight - 1;
    while (rows[bottom] <= generation) --bottom;
    return true;
}

}  // namespace gfx
