/*
 * Turns the text of a stroke font into glyphs whose points are measured from 'R', walking one
 * joined string in which each record's vertex count tells where the next record begins.
 */
#include "tools/fontgen/hershey.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fontgen {

std::vector<HersheyGlyph> ReadHershey(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::ostringstream all;
    all << in.rdbuf();
    // Records may be wrapped over several lines: drop the line ends.
    std::string text;
    for (char c : all.str())
        if (c != '\n' && c != '\r') text += c;

    std::vector<HersheyGlyph> glyphs;
    size_t pos = 0;
    while (pos < text.size()) {
        if (pos + 8 > text.size()) throw std::runtime_error(path + ": truncated record");
        int count = std::stoi(text.substr(pos + 5, 3));
        pos += 8;
        // The count includes the bounds pair, so 1 is valid and gives a glyph without points.
        if (count < 1 || pos + 2 * static_cast<size_t>(count) > text.size())
            throw std::runtime_error(path + ": bad vertex count");
        HersheyGlyph g;
        g.left = text[pos] - 'R';
        g.right = text[pos + 1] - 'R';
        bool penUp = true;
        for (int i = 1; i < count; ++i) {
            char cx = text[pos + 2 * i], cy = text[pos + 2 * i + 1];
            if (cx == ' ' && cy == 'R') { penUp = true; continue; }
            // 'M' becomes -5 and 'W' becomes 5. Only the first point after a lift is marked, so
            // the following ones continue its stroke.
            g.points.push_back({cx - 'R', cy - 'R', penUp});
            penUp = false;
        }
        pos += 2 * static_cast<size_t>(count);
        glyphs.push_back(std::move(g));
    }
    return glyphs;
}

}  // namespace fontgen
