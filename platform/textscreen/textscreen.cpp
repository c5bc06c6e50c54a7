// The text screen on a terminal (ANSI colours) or on plain output (text only).
#include "platform/textscreen/textscreen.h"

#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <string>

#include "platform/dos/cp437.h"

namespace txt {

namespace {

bool OutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void Put(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stdout); }

// PC colour order (blue, green, cyan, red...) to the ANSI order (red, green,
// yellow, blue...).
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string Sgr(int pcColor, int normalBase, int brightBase) {
    const int c = pcColor & 15;
    const int code = (c < 8 ? normalBase : brightBase) + kAnsiOfPc[c & 7];
    return "\x1b[" + std::to_string(code) + "m";
}

// Controls that a DOS text screen acts on; every other byte shows its glyph.
bool IsActingControl(unsigned char c) { return c == 7 || c == 8 || c == 9 || c == 10 || c == 13; }

void AppendUtf8(char32_t u, std::string& out) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// Decodes one UTF-8 sequence at s[i]; false (and the byte skipped) when the
// bytes there are no valid sequence.
bool NextCodePoint(const std::string& s, size_t& i, char32_t& u) {
    const auto b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
        ++i;
        return false;
    }
    u = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        if ((c >> 6) != 2) {
            ++i;
            return false;
        }
        u = (u << 6) | (c & 0x3F);
    }
    i += static_cast<size_t>(len);
    return true;
}

// Typed UTF-8 to code page 437; what has no PC character becomes '?'.
std::string InputToCp437(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        char32_t u = 0;
        uint8_t c = '?';
        if (NextCodePoint(utf8, i, u) && !cp437::FromUnicode(u, c)) c = '?';
        out += static_cast<char>(c);
    }
    return out;
}

}  // namespace

void TextColor(int color) {
    if (OutIsTerminal()) Put(Sgr(color, 30, 90));
}

void TextBackground(int color) {
    if (OutIsTerminal()) Put(Sgr(color, 40, 100));
}

void ClrScr() {
    if (OutIsTerminal()) Put("\x1b[2J\x1b[H");
}

void NormVideo() {
    if (OutIsTerminal()) Put("\x1b[0m");
}

void Write(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0) {
            out += ' ';  // the PC shows NUL as a blank
        } else if (c < 0x80 && (c >= 32 || IsActingControl(c)) && c != 127) {
            out += ch;
        } else {
            AppendUtf8(cp437::ToUnicode(c), out);
        }
    }
    Put(out);
}

void WriteLn(std::string_view s) {
    Write(s);
    Put("\n");
}

bool ReadLn(std::string& line) {
    std::fflush(stdout);
    // Byte by byte from the descriptor, never read ahead: what follows the
    // line stays in the input for a program started next (the installer
    // starts the configuration program on the same input).
    std::string raw;
    bool any = false;
    for (;;) {
        char c = 0;
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got != 1) break;
        any = true;
        if (c == '\n') break;
        raw += c;
    }
    if (!any) {
        line.clear();
        return false;
    }
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    // A terminal echoes what is typed; from a file or pipe the echo keeps a
    // transcript readable.
    if (isatty(STDIN_FILENO) != 1) {
        Put(raw);
        Put("\n");
        std::fflush(stdout);
    }
    line = InputToCp437(raw);
    return true;
}

}  // namespace txt
