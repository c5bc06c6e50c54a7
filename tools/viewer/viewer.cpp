/*
 * Turns raw bytes and codes into what the viewer shows: settings out of a configuration text, a
 * decision between text and binary and on UTF-8, rows of a hex dump, and messages. The functions
 * keep no state of their own and read no files, so the caller passes in the bytes. LooksUtf8 steps
 * through its data with DecodeUtf8, HexLines builds its rows with HexRow, and QuotedName sends its
 * bytes through Glyph.
 */
#include "tools/viewer/viewer.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/dos/cp437.h"
#include "platform/dos/dos.h"

namespace viewer {

namespace {

// A carriage return is cut at the end only, which lets lines ending in CR LF parse like those
// ending in LF.
std::string Trim(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
    return std::string(s.substr(a, b - a));
}

// Writes out only on success, so a rejected value leaves the setting as it was. Signs and trailing
// characters fail the digit test, and the limit of four characters keeps atoi from overflowing.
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
        // After a last line without a line feed this is size + 1, which ends the loop.
        start = end + 1;
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        // The value is the whole rest of the line: "tab=4 # x" yields "4 # x", which ParseNumber
        // rejects.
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
    // In 100 bytes, 10 control characters still pass as text and 11 do not; empty data is text.
    return control * 10 > data.size();
}

int DecodeUtf8(std::string_view data, char32_t& u) {
    if (data.empty()) return 0;
    const auto b0 = static_cast<unsigned char>(data[0]);
    int len = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
        u = b0;
        return 1;
    }
    // The lead byte gives the length, the top bits and the smallest code point that needs this
    // length. E2 82 AC starts with u = 2, becomes 0x82, then 0x20AC.
    if ((b0 & 0xE0) == 0xC0) len = 2, u = b0 & 0x1F, min = 0x80;
    else if ((b0 & 0xF0) == 0xE0) len = 3, u = b0 & 0x0F, min = 0x800;
    else if ((b0 & 0xF8) == 0xF0) len = 4, u = b0 & 0x07, min = 0x10000;
    else return 0;
    // Must precede the loop, which reads len bytes. From here on u may be changed although 0 is
    // returned.
    if (data.size() < static_cast<size_t>(len)) return 0;
    for (int i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(data[static_cast<size_t>(i)]);
        if ((b & 0xC0) != 0x80) return 0;
        u = (u << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and code points beyond Unicode are no UTF-8.
    if (u < min || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return 0;
    return len;
}

bool LooksUtf8(std::string_view data, bool goesOn) {
    bool beyondAscii = false;
    for (size_t i = 0; i < data.size();) {
        char32_t u = 0;
        const int len = DecodeUtf8(data.substr(i), u);
        if (len == 0) {
            // The sample may end inside a sequence that the file completes.
            const bool cut = goesOn && data.size() - i < 4 && static_cast<unsigned char>(data[i]) >= 0xC0;
            // A cut sequence alone is not enough; a complete character beyond ASCII must have come
            // before it.
            return cut && beyondAscii;
        }
        beyondAscii = beyondAscii || u >= 0x80;
        i += static_cast<size_t>(len);
    }
    return beyondAscii;
}

const std::string& Glyph(uint8_t c) { return cp437::Glyph(c); }

std::string HexRow(std::string_view bytes, int64_t offset, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%08llX ", static_cast<unsigned long long>(offset));
    std::string hex = buf, chars;
    for (size_t i = 0; i < static_cast<size_t>(width); ++i) {
        if (i < bytes.size()) {
            unsigned char c = static_cast<unsigned char>(bytes[i]);
            std::snprintf(buf, sizeof buf, " %02X", c);
            hex += buf;
            chars += c >= 32 && c < 127 ? static_cast<char>(c) : '.';
        } else {
            // As wide as " %02X", so the text column of a short last row stays aligned.
            hex += "   ";
        }
    }
    return hex + "  |" + chars + "|";
}

std::vector<std::string> HexLines(std::string_view data, int width) {
    std::vector<std::string> lines;
    const size_t w = static_cast<size_t>(width);
    // Width must be above 0 for the loop to advance. 40 bytes at width 16 give rows at 0, 16 and
    // 32, the last with 8 bytes.
    for (size_t at = 0; at < data.size(); at += w)
        lines.push_back(HexRow(data.substr(at, w), static_cast<int64_t>(at), width));
    return lines;
}

std::string QuotedName(std::string_view name) {
    constexpr size_t kMost = 80;
    std::string out;
    for (size_t i = 0; i < name.size() && i < kMost; ++i) {
        out += Glyph(static_cast<uint8_t>(name[i]));
    }
    // The limit counts bytes of the name, not of the output, where a glyph may take several.
    if (name.size() > kMost) out += "...";
    return out;
}

std::string ErrorText(uint16_t code) {
    switch (code) {
        case dos::errFileNotFound: return "File not found";
        case dos::errPathNotFound: return "Path not found";
        case dos::errTooManyFiles: return "Too many open files";
        case dos::errAccessDenied: return "Access denied";
        case dos::errInvalidHandle: return "Invalid handle";
        case dos::errInsufficientMemory: return "Insufficient memory";
        case dos::errInvalidDrive: return "Invalid drive";
        case dos::errNotReady: return "Drive not ready";
        case dos::errSectorNotFound: return "Sector not found";
        case dos::errReadFault: return "Read fault error";
        default: return "General failure (DOS error " + std::to_string(code) + ")";
    }
}

}  // namespace viewer
