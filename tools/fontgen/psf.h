// Reading a PC screen font (PSF1 or PSF2, gzip-compressed or plain) with its
// Unicode table.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fontgen {

struct PsfFont {
    int width = 0, height = 0;
    int bytesPerRow = 0;
    std::vector<std::vector<uint8_t>> glyphs;   // bytesPerRow * height bytes each
    std::map<char32_t, int> glyphOf;            // code point -> glyph index
};

// Throws std::runtime_error with a readable message on any fault.
PsfFont ReadPsf(const std::string& path);

}  // namespace fontgen
