#include "platform/process/printable.h"

#include <cstdint>

namespace proc {

namespace {

void Escape(std::string& out, uint8_t byte) {
    static const char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

// Length of the valid UTF-8 sequence at the start of s and its code point;
// 0 when the first byte does not begin one.
size_t Utf8Sequence(std::string_view s, char32_t& code) {
    const auto b0 = static_cast<uint8_t>(s[0]);
    size_t n = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
        code = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        n = 2, code = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3, code = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4, code = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (s.size() < n) return 0;
    for (size_t i = 1; i < n; ++i) {
        const auto b = static_cast<uint8_t>(s[i]);
        if ((b & 0xC0) != 0x80) return 0;
        code = (code << 6) | (b & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

std::string Printable(std::string_view bytes, size_t maxChars) {
    std::string out;
    size_t shown = 0;
    while (!bytes.empty()) {
        if (shown == maxChars) {
            out += "...";
            break;
        }
        char32_t code = 0;
        const size_t n = Utf8Sequence(bytes, code);
        const bool control = code < 0x20 || (code >= 0x7F && code <= 0x9F);
        if (n == 0 || control) {
            // A C1 control written in UTF-8 is escaped byte by byte too.
            const size_t len = n == 0 ? 1 : n;
            for (size_t i = 0; i < len; ++i) Escape(out, static_cast<uint8_t>(bytes[i]));
            bytes.remove_prefix(len);
        } else {
            out.append(bytes.substr(0, n));
            bytes.remove_prefix(n);
        }
        ++shown;
    }
    return out;
}

}  // namespace proc
