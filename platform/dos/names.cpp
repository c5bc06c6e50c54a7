// DOS names: 8.3 form, wildcards, aliases of host names that DOS cannot show.
#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/dos/cp437.h"
#include "platform/dos/dos_internal.h"

namespace dos {
namespace detail {
namespace {

// The 11-character directory form of a name or pattern: name blank-padded
// to 8, extension to 3, '*' turned into '?' up to the end of its part.
void ToFcb(std::string_view s, char out[11]) {
    std::fill(out, out + 11, ' ');
    // Both forms need a way of their own: the loops below stop at a dot, so each would come out as
    // eleven blanks and the two would match each other.
    if (s == "." || s == "..") {
        std::copy(s.begin(), s.end(), out);
        return;
    }
    size_t i = 0;
    // i walks the name and pos the field, each on its own, so what runs past the eighth place is
    // read over up to the dot: "AB*C.D" gives AB, six '?', then D and two blanks.
    for (int pos = 0; i < s.size() && s[i] != '.'; ++i) {
        if (s[i] == '*') {
            while (pos < 8) out[pos++] = '?';
        } else if (pos < 8) {
            out[pos++] = UpperChar(s[i]);
        }
    }
    if (i < s.size() && s[i] == '.') ++i;
    for (int pos = 8; i < s.size() && s[i] != '.'; ++i) {
        if (s[i] == '*') {
            while (pos < 11) out[pos++] = '?';
        } else if (pos < 11) {
            out[pos++] = UpperChar(s[i]);
        }
    }
}

}  // namespace

char UpperChar(char c) { return static_cast<char>(cp437::ToUpper(static_cast<uint8_t>(c))); }

std::string UpperName(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = UpperChar(c);
    return out;
}

bool IsForbiddenNameChar(unsigned char c) {
    // A table: every character of every name of a listing is asked about.
    static constexpr auto kForbidden = [] {
        std::array<bool, 256> t{};
        for (int i = 0; i <= 0x20; ++i) t[i] = true;
        t[0x7F] = true;
        for (char f : std::string_view("\"*+,./:;<=>?[\\]|")) t[static_cast<unsigned char>(f)] = true;
        return t;
    }();
    return kForbidden[c];
}

bool HasWildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// Over-long parts are cut, not refused: "longfilename.text" gives LONGFILE.TEX, and "A." gives A.
// On false, out keeps what it held.
bool NormalizeComponent(std::string_view comp, bool allowWildcards, std::string& out) {
    while (!comp.empty() && comp.back() == ' ') comp.remove_suffix(1);
    if (comp.empty() || comp == "." || comp == "..") return false;
    std::string name, ext;
    bool inExt = false;
    for (char c : comp) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '.') {
            if (inExt) return false;
            inExt = true;
            continue;
        }
        if (c == '*' || c == '?') {
            if (!allowWildcards) return false;
        } else if (IsForbiddenNameChar(u)) {
            return false;
        }
        (inExt ? ext : name) += UpperChar(c);
    }
    if (name.empty()) return false;
    if (name.size() > 8) name.resize(8);
    if (ext.size() > 3) ext.resize(3);
    out = ext.empty() ? name : name + "." + ext;
    return true;
}

bool HostToCp437(const std::string& host, std::string& out) {
    out.clear();
    bool exact = true;
    size_t i = 0;
    while (i < host.size()) {
        const unsigned char b = static_cast<unsigned char>(host[i]);
        char32_t u = 0;
        int len = 0;
        if (b < 0x80) { u = b; len = 1; }
        else if ((b & 0xE0) == 0xC0) { u = b & 0x1F; len = 2; }
        else if ((b & 0xF0) == 0xE0) { u = b & 0x0F; len = 3; }
        else if ((b & 0xF8) == 0xF0) { u = b & 0x07; len = 4; }
        // len stays 0 for a stray continuation byte, and a sequence cut off by the end of the name
        // fails here, before the loop can read past it.
        bool ok = len > 0 && i + len <= host.size();
        for (int k = 1; ok && k < len; ++k) {
            const unsigned char cb = static_cast<unsigned char>(host[i + k]);
            if ((cb & 0xC0) != 0x80) ok = false;
            else u = (u << 6) | (cb & 0x3F);
        }
        uint8_t c = 0;
        if (ok && cp437::FromUnicode(u, c) && c != 0) {
            out += static_cast<char>(c);
            i += len;
        } else {
            out += '_';
            exact = false;
            // A well-formed character without a counterpart is passed whole and gives one '_'; of
            // a broken sequence only the first byte is passed, so the byte C3 followed by 'A'
            // gives "_A".
            i += ok ? len : 1;
        }
    }
    return exact;
}

std::string DosToHost(std::string_view dosName) { return cp437::ToUtf8(dosName); }

// realpath follows every link and fails when the path leads nowhere, so a dangling link counts as
// outside. rootReal must be resolved already, as the two are compared as text.
bool Confined(const std::string& path, const std::string& rootReal) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return false;
    const std::string r(real);
    std::free(real);
    if (rootReal.empty()) return false;
    if (r == rootReal) return true;
    // This root ends in the slash itself, so the test below would look for a second one.
    if (rootReal == "/") return true;
    // The slash after the root keeps out neighbours: "/dosold" begins with "/dos" but has 'o' in
    // that place.
    return r.size() > rootReal.size() && r.compare(0, rootReal.size(), rootReal) == 0 &&
           r[rootReal.size()] == '/';
}

}  // namespace detail

bool IsValidShortName(std::string_view name) {
    std::string norm;
    if (!detail::NormalizeComponent(name, false, norm)) return false;
    return norm == name;
}

// The blank padding takes part in the match: "A?" matches "A", and "*" leaves three blanks for the
// extension, so it matches only names without one, while "*.*" matches all.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
    char p[11], n[11];
    detail::ToFcb(pattern, p);
    detail::ToFcb(name, n);
    for (int i = 0; i < 11; ++i)
        if (p[i] != '?' && p[i] != n[i]) return false;
    return true;
}

}  // namespace dos
