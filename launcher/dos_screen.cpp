/*
 * Supplies the dump program's bytes and turns the dump it leaves into text. ScreenText reads mode,
 * columns, rows and page start from the first 256 bytes, then indexes the character cells stored
 * after them. The geometry is checked against the bytes present before a cell is read, so a dump
 * too short for its geometry gives an empty string.
 */
#include "launcher/dos_screen.h"

#include "platform/dos/cp437.h"

namespace dosrun {

namespace {

constexpr size_t kBiosArea = 256;
constexpr size_t kTextMemory = 8000;

}  // namespace

const std::vector<uint8_t>& ScreenDumpProgram() {
    static const std::vector<uint8_t> bytes = {
        0xb4, 0x3c, 0x31, 0xc9, 0xba, 0x34, 0x01, 0xcd, 0x21, 0x72, 0x24, 0x89,
        0xc3, 0x1e, 0xb8, 0x40, 0x00, 0x8e, 0xd8, 0x31, 0xd2, 0xb9, 0x00, 0x01,
        0xb4, 0x40, 0xcd, 0x21, 0xb8, 0x00, 0xb8, 0x8e, 0xd8, 0x31, 0xd2, 0xb9,
        0x40, 0x1f, 0xb4, 0x40, 0xcd, 0x21, 0x1f, 0xb4, 0x3e, 0xcd, 0x21, 0xb8,
        0x00, 0x4c, 0xcd, 0x21, 0x53, 0x43, 0x52, 0x45, 0x45, 0x4e, 0x2e, 0x42,
        0x49, 0x4e, 0x00};
    return bytes;
}

std::string ScreenText(const std::vector<uint8_t>& dump) {
    if (dump.size() < kBiosArea + 2) return "";
    const uint8_t* bios = dump.data();
    // Bit 7 only records that the mode was set without clearing the screen, so 0x83 counts as mode
    // 3.
    const uint8_t mode = bios[0x49] & 0x7F;
    if (mode > 3) return "";  // a graphics mode, or the monochrome screen elsewhere
    const size_t columns = bios[0x4A] | (bios[0x4B] << 8);
    // The byte holds the last row's index, so 24 means 25 rows; zero falls back to 25.
    const size_t rows = bios[0x84] ? bios[0x84] + 1u : 25u;
    const size_t start = bios[0x4E] | (bios[0x4F] << 8);
    const uint8_t* text = dump.data() + kBiosArea;
    const size_t size = dump.size() - kBiosArea < kTextMemory ? dump.size() - kBiosArea : kTextMemory;
    if (columns == 0 || start + columns * rows * 2 > size) return "";

    std::vector<std::string> lines;
    for (size_t r = 0; r < rows; ++r) {
        std::string row;
        size_t width = 0;
        for (size_t col = 0; col < columns; ++col) {
            const uint8_t c = text[start + (r * columns + col) * 2];
            // Width ends one past the last visible character; blanks and zeros before it are kept.
            if (c != ' ' && c != 0) width = col + 1;
        }
        for (size_t col = 0; col < width; ++col) row += cp437::Glyph(text[start + (r * columns + col) * 2]);
        lines.push_back(row);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::string out;
    for (const auto& line : lines) out += line + "\r\n";
    return out;
}

}  // namespace dosrun
