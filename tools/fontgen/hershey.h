// Reading a Hershey font in the .jhf text form: one glyph a record (5-digit
// number, 3-digit vertex count, then coordinate pairs as letters offset from
// 'R'; the first pair is the left and right bound, " R" lifts the pen).
#pragma once

#include <string>
#include <vector>

namespace fontgen {

struct HersheyPoint {
    int x = 0, y = 0;
    bool move = false;  // starts a new stroke
};

struct HersheyGlyph {
    int left = 0, right = 0;
    std::vector<HersheyPoint> points;
};

// The glyphs in file order; throws std::runtime_error on a malformed file.
std::vector<HersheyGlyph> ReadHershey(const std::string& path);

}  // namespace fontgen
