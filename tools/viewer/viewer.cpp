#include "tools/viewer/viewer.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/dos/cp437.h"

namespace viewer {

namespace {

std::string Trim(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
    return std::string(s.substr(a, b - a));
}

bool ParseNumber(const std::string& s, int low, int high, int& out) {
    if (s.empty() || s.size() > 4) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    int v = std::atoi(s.c_str());
    if (v < low || v > high) return false;
    out = v;
    return true;
}

}  // namespace

Settings ParseSettings(std::string_view text) {
    Settings s;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line = Trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (key == "lines") ParseNumber(value, 0, 1000, s.lines);
        else if (key == "hexwidth") ParseNumber(value, 4, 32, s.hexWidth);
        else if (key == "tab") ParseNumber(value, 1, 16, s.tab);
    }
    return s;
}

bool LooksBinary(std::string_view data) {
    size_t control = 0;
    for (char ch : data) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == 0) return true;
        if (c < 32 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 27 && c != 26) ++control;
    }
    return control * 10 > data.size();
}

std::vector<std::string> TextLines(std::string_view data, int tab) {
    std::vector<std::string> lines;
    std::string line;
    int column = 0;
    bool open = false;
    for (char ch : data) {
        if (ch == 0x1A) break;
        if (ch == '\r') continue;
        if (ch == '\n') {
            lines.push_back(line);
            line.clear();
            column = 0;
            open = false;
            continue;
        }
        open = true;
        if (ch == '\t') {
            int spaces = tab - column % tab;
            line.append(static_cast<size_t>(spaces), ' ');
            column += spaces;
        } else if (static_cast<unsigned char>(ch) < 32 && ch != 27) {
            line += cp437::ToUtf8(std::string_view(&ch, 1));  // the PC's symbol for it
            ++column;
        } else {
            line += static_cast<unsigned char>(ch) < 0x80 ? std::string(1, ch)
                                                         : cp437::ToUtf8(std::string_view(&ch, 1));
            ++column;
        }
    }
    if (open) lines.push_back(line);
    return lines;
}

std::vector<std::string> HexLines(std::string_view data, int width) {
    std::vector<std::string> lines;
    size_t w = static_cast<size_t>(width);
    for (size_t at = 0; at < data.size(); at += w) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%08zX ", at);
        std::string hex = buf, chars;
        for (size_t i = 0; i < w; ++i) {
            if (at + i < data.size()) {
                unsigned char c = static_cast<unsigned char>(data[at + i]);
                std::snprintf(buf, sizeof buf, " %02X", c);
                hex += buf;
                chars += c >= 32 && c < 127 ? static_cast<char>(c) : '.';
            } else {
                hex += "   ";
            }
        }
        lines.push_back(hex + "  |" + chars + "|");
    }
    return lines;
}

}  // namespace viewer
