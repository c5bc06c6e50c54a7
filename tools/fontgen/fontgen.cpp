// Converts the console font and the Hershey font into the C++ tables of
// platform/graphics/font_tables.h.
//   kov_fontgen OUT.cpp FONT.jhf CONSOLEFONT.psf.gz [MORE.psf.gz ...]
// The console fonts are the 8 x 8 ones of the graphics screen and the
// 8 x 16 ones of the text screen, told apart by their height; of each height
// in order of preference: the later ones give only the glyphs the first lacks.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "platform/dos/cp437.h"
#include "platform/graphics/font_tables.h"
#include "tools/fontgen/hershey.h"
#include "tools/fontgen/psf.h"

namespace {

using fontgen::HersheyGlyph;

// Rows a glyph may cover so that lines 10 pixels apart keep a blank row.
constexpr int kMaxRows = 9;
constexpr int kScaleDen = 100;

// Look-alikes for the few code page 437 characters the console font lacks.
struct Substitute {
    char32_t wanted, instead;
    bool mirrored;  // the look-alike flipped left to right
};
constexpr Substitute kSubstitutes[] = {
    {0x25BA, 0x25B6, false},  // right-pointing pointer: the right triangle
    {0x25C4, 0x25C0, false},  // left-pointing pointer: the left triangle
    {0x2310, 0x00AC, true},   // reversed not sign: the not sign mirrored
    {0x2261, U'=', false},    // identical to: the equals sign
    {0x2229, 0x03A0, false},  // intersection: capital pi
    {0x221E, 0x03B1, false},  // infinity: alpha
    {0x20A7, U'P', false},    // peseta sign
    {0x00A0, U' ', false},    // no-break space
};

uint8_t Mirror(uint8_t row) {
    uint8_t out = 0;
    for (int b = 0; b < 8; ++b)
        if (row & (1 << b)) out |= static_cast<uint8_t>(0x80 >> b);
    return out;
}

// The glyph of a code page 437 byte in a font: its index, or -1 when the
// font has none. shared tells whether another byte uses the same glyph
// there (fonts map characters they lack to the glyphs of look-alikes: a double line to
// the single one).
struct Choice {
    int glyph = -1;
    bool shared = false;
    bool mirrored = false;
};

std::vector<Choice> ChoicesIn(const fontgen::PsfFont& font) {
    std::vector<Choice> out(256);
    std::map<int, int> users;
    for (int c = 1; c < 256; ++c) {
        char32_t u = cp437::ToUnicode(static_cast<uint8_t>(c));
        auto it = font.glyphOf.find(u);
        for (const Substitute& sub : kSubstitutes)
            if (it == font.glyphOf.end() && sub.wanted == u) {
                it = font.glyphOf.find(sub.instead);
                out[c].mirrored = sub.mirrored;
            }
        if (it == font.glyphOf.end()) continue;
        out[c].glyph = it->second;
        if (c != 0xFF) ++users[it->second];  // the no-break space is a blank like the space
    }
    for (int c = 1; c < 256; ++c)
        if (out[c].glyph >= 0) out[c].shared = c != 0xFF && users[out[c].glyph] > 1;
    return out;
}

// fonts: of one height, in order of preference. A byte takes its glyph from
// the first font where the glyph is its own, else from the first font that
// has one. The table is called name and holds height rows a glyph.
std::string Bitmap(const std::vector<fontgen::PsfFont>& fonts, int height, const char* name) {
    std::vector<std::vector<Choice>> choices;
    for (const auto& font : fonts) {
        if (font.width != 8 || font.height != height)
            throw std::runtime_error("a console font is not 8 x " + std::to_string(height));
        choices.push_back(ChoicesIn(font));
    }
    if (fonts.empty()) throw std::runtime_error("no 8 x " + std::to_string(height) + " console font was given");
    std::ostringstream out;
    out << "const uint8_t " << name << "[256 * " << height << "] = {\n";
    for (int c = 0; c < 256; ++c) {
        int from = -1;
        for (size_t f = 0; f < fonts.size() && from < 0; ++f)
            if (choices[f][c].glyph >= 0 && !choices[f][c].shared) from = static_cast<int>(f);
        for (size_t f = 0; f < fonts.size() && from < 0; ++f)
            if (choices[f][c].glyph >= 0) from = static_cast<int>(f);
        uint8_t rows[16] = {};
        bool mirrored = false;
        if (from >= 0) {
            const Choice& ch = choices[from][c];
            for (int r = 0; r < height; ++r) rows[r] = fonts[from].glyphs[ch.glyph][r];
            mirrored = ch.mirrored;
        } else if (c != 0) {
            throw std::runtime_error("no console font has a glyph for code page 437 byte " + std::to_string(c));
        }
        out << "   ";
        for (int r = 0; r < height; ++r)
            out << " 0x" << std::hex << static_cast<int>(mirrored ? Mirror(rows[r]) : rows[r]) << std::dec << ",";
        out << "  // " << c << "\n";
    }
    out << "};\n";
    return out.str();
}

std::string UnicodeTable() {
    std::ostringstream out;
    out << "const char32_t kCp437Unicode[256] = {\n";
    for (int c = 0; c < 256; ++c)
        out << (c % 8 == 0 ? "   " : "") << " 0x" << std::hex << static_cast<unsigned>(cp437::ToUnicode(static_cast<uint8_t>(c)))
            << std::dec << "," << (c % 8 == 7 ? "\n" : "");
    out << "};\n";
    return out.str();
}

// The largest scale (on a grid of 1/100, at most 1/3) at which no printable
// glyph covers more than kMaxRows rows.
int ChooseScale(const std::vector<HersheyGlyph>& glyphs) {
    int minY = 0, maxY = 0;
    for (size_t i = 0; i < glyphs.size() && i < 95; ++i)
        for (const auto& p : glyphs[i].points) {
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    for (int num = kScaleDen / 3; num > 0; --num) {
        int rows = gfx::fonts::ScaleUnits(maxY, num, kScaleDen) - gfx::fonts::ScaleUnits(minY, num, kScaleDen) + 1;
        if (rows <= kMaxRows) return num;
    }
    throw std::runtime_error("no usable scale for the stroked font");
}

std::string Stroked(const std::vector<HersheyGlyph>& glyphs) {
    // The file holds the printable ASCII characters from the blank on; its
    // last glyph (a block at 127) is no code page 437 character.
    if (glyphs.size() < 95) throw std::runtime_error("the Hershey font has fewer than 95 glyphs");
    const HersheyGlyph& blank = glyphs[0];
    std::ostringstream table, points;
    table << "const StrokeGlyph kStrokeGlyphs[256] = {\n";
    points << "const StrokePoint kStrokePoints[] = {\n";
    size_t first = 0;
    for (int c = 0; c < 256; ++c) {
        bool present = c >= 32 && c <= 126;
        const HersheyGlyph& g = present ? glyphs[c - 32] : blank;
        size_t count = present ? g.points.size() : 0;
        table << "    {" << g.left << ", " << g.right << ", " << first << ", " << count << ", "
              << (present ? 1 : 0) << "},\n";
        for (size_t i = 0; i < count; ++i)
            points << "    {" << g.points[i].x << ", " << g.points[i].y << ", " << (g.points[i].move ? 1 : 0)
                   << "},\n";
        first += count;
    }
    if (first == 0) points << "    {0, 0, 0},\n";
    table << "};\n";
    points << "};\n";

    // Capitals: the extent of 'H'.
    const HersheyGlyph& h = glyphs['H' - 32];
    int capTop = 0, baseline = 0;
    for (const auto& p : h.points) {
        capTop = std::min(capTop, p.y);
        baseline = std::max(baseline, p.y);
    }
    std::ostringstream out;
    out << table.str() << points.str() << "const int kStrokeCapTop = " << capTop << ";\n"
        << "const int kStrokeBaseline = " << baseline << ";\n"
        << "const int kStrokeScaleNum = " << ChooseScale(glyphs) << ";\n"
        << "const int kStrokeScaleDen = " << kScaleDen << ";\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: kov_fontgen OUT.cpp FONT.jhf CONSOLEFONT.psf.gz [MORE.psf.gz ...]\n";
        return 2;
    }
    try {
        std::vector<fontgen::PsfFont> fonts8, fonts16;
        std::string sources = argv[2];
        for (int i = 3; i < argc; ++i) {
            fontgen::PsfFont font = fontgen::ReadPsf(argv[i]);
            (font.height == 16 ? fonts16 : fonts8).push_back(std::move(font));
            sources += std::string(", ") + argv[i];
        }
        std::string text = "// Generated by kov_fontgen from " + sources +
                           ". Do not edit.\n#include \"platform/graphics/font_tables.h\"\n\n"
                           "namespace gfx::fonts {\n\n" +
                           Bitmap(fonts8, 8, "kFont8x8") + "\n" + Bitmap(fonts16, 16, "kFont8x16") + "\n" + UnicodeTable() + "\n" +
                           Stroked(fontgen::ReadHershey(argv[2])) + "\n}  // namespace gfx::fonts\n";
        std::string tmp = std::string(argv[1]) + ".tmp";
        {
            std::ofstream out(tmp, std::ios::binary);
            out << text;
            if (!out.flush()) throw std::runtime_error("cannot write " + tmp);
        }
        if (std::rename(tmp.c_str(), argv[1]) != 0) throw std::runtime_error("cannot write " + std::string(argv[1]));
    } catch (const std::exception& e) {
        std::cerr << "kov_fontgen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
