/*
 * Loads a bitmap font whole into memory and splits it into glyph bitmaps and a map from code
 * points to glyph indexes. ReadPsf tells the two formats apart by their first bytes, takes the
 * sizes from the header, and has the bitmaps cut out before the Unicode table is read. That order
 * matters, because the table readers stop at the number of glyphs already stored. Failures leave
 * as exceptions, so the caller never receives a partly filled font.
 */
#include "tools/fontgen/psf.h"

#include <zlib.h>

#include <stdexcept>

namespace fontgen {
namespace {

std::vector<uint8_t> ReadGzip(const std::string& path) {
    gzFile f = gzopen(path.c_str(), "rb");  // reads plain files unchanged too
    if (!f) throw std::runtime_error("cannot open " + path);
    std::vector<uint8_t> data;
    uint8_t buf[8192];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) data.insert(data.end(), buf, buf + n);
    // gzread gives 0 at the end of the data and a negative value on error. The outcome is kept so
    // that the file is closed before the throw.
    bool failed = n < 0;
    gzclose(f);
    if (failed) throw std::runtime_error("cannot decompress " + path);
    return data;
}

uint32_t Le32(const std::vector<uint8_t>& d, size_t at) {
    // Low byte first: 72 B5 4A 86 gives 0x864AB572. The top byte is made unsigned before its
    // shift, since 0x80 and above would not fit in an int.
    return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
}

// One UTF-8 sequence at d[pos]; advances pos. Returns 0xFFFFFFFF when malformed.
char32_t NextUtf8(const std::vector<uint8_t>& d, size_t& pos, size_t end) {
    uint8_t b = d[pos++];
    int more = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (more < 0) return 0xFFFFFFFF;
    // The mask keeps the payload bits of the lead byte. For C3 A9, more is 1 and the mask 0x1F,
    // leaving 3; the loop then makes 3 << 6 | 0x29 = 0xE9.
    char32_t u = more == 0 ? b : b & (0x3F >> more);
    for (int i = 0; i < more; ++i) {
        if (pos >= end || (d[pos] & 0xC0) != 0x80) return 0xFFFFFFFF;
        u = u << 6 | (d[pos++] & 0x3F);
    }
    return u;
}

void ReadGlyphs(const std::vector<uint8_t>& d, size_t at, size_t count, size_t size, PsfFont& font) {
    if (at + count * size > d.size()) throw std::runtime_error("font file truncated");
    for (size_t i = 0; i < count; ++i)
        font.glyphs.emplace_back(d.begin() + at + i * size, d.begin() + at + (i + 1) * size);
}

// PSF1: 16-bit entries per glyph; 0xFFFE starts a sequence (ignored), 0xFFFF ends the glyph.
void ReadTable1(const std::vector<uint8_t>& d, size_t at, PsfFont& font) {
    size_t glyph = 0;
    bool inSequence = false;
    for (; at + 1 < d.size() && glyph < font.glyphs.size(); at += 2) {
        unsigned v = d[at] | d[at + 1] << 8;
        if (v == 0xFFFF) { ++glyph; inSequence = false; continue; }
        if (v == 0xFFFE) { inSequence = true; continue; }
        // emplace keeps the first glyph listed for a code point; later duplicates change nothing.
        if (!inSequence) font.glyphOf.emplace(v, static_cast<int>(glyph));
    }
}

// PSF2: UTF-8 entries per glyph; 0xFE starts a sequence, 0xFF ends the glyph.
void ReadTable2(const std::vector<uint8_t>& d, size_t at, PsfFont& font) {
    size_t glyph = 0;
    bool inSequence = false;
    while (at < d.size() && glyph < font.glyphs.size()) {
        // Neither marker byte can occur in UTF-8, so testing for them before decoding never splits
        // a character.
        if (d[at] == 0xFF) { ++glyph; inSequence = false; ++at; continue; }
        if (d[at] == 0xFE) { inSequence = true; ++at; continue; }
        char32_t u = NextUtf8(d, at, d.size());
        if (u == 0xFFFFFFFF) throw std::runtime_error("bad UTF-8 in the Unicode table");
        if (!inSequence) font.glyphOf.emplace(u, static_cast<int>(glyph));
    }
}

}  // namespace

PsfFont ReadPsf(const std::string& path) {
    std::vector<uint8_t> d = ReadGzip(path);
    PsfFont font;
    if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
        uint8_t mode = d[2];
        font.width = 8;
        font.height = d[3];
        font.bytesPerRow = 1;
        size_t count = (mode & 1) ? 512 : 256;
        ReadGlyphs(d, 4, count, font.height, font);
        if (mode & 0x06) ReadTable1(d, 4 + count * font.height, font);
    } else if (d.size() >= 32 && Le32(d, 0) == 0x864AB572) {
        uint32_t headerSize = Le32(d, 8), flags = Le32(d, 12), count = Le32(d, 16);
        uint32_t glyphSize = Le32(d, 20);
        font.height = static_cast<int>(Le32(d, 24));
        font.width = static_cast<int>(Le32(d, 28));
        // Rows are padded to whole bytes: a width of 12 takes 2 bytes, so 24 rows take 48.
        font.bytesPerRow = (font.width + 7) / 8;
        if (glyphSize != static_cast<uint32_t>(font.bytesPerRow * font.height))
            throw std::runtime_error("inconsistent glyph size in " + path);
        ReadGlyphs(d, headerSize, count, glyphSize, font);
        if (flags & 1) ReadTable2(d, headerSize + static_cast<size_t>(count) * glyphSize, font);
    } else {
        throw std::runtime_error(path + " is not a PSF font");
    }
    if (font.glyphOf.empty()) throw std::runtime_error(path + " has no Unicode table");
    return font;
}

}  // namespace fontgen
