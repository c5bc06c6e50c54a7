/*
 * Settles the pair of names an entry is stored under. ChooseNames passes the host name through
 * LongNameUnits, which decodes the UTF-8 strictly, then tries it as a plain DOS name against the
 * directory, and failing that numbers an alias until a free one turns up. Nothing here writes to
 * the volume: the functions work on a loaded Directory and hand results back through their
 * reference arguments.
 */
#include "platform/fat/long_names.h"

#include <cstring>
#include <unordered_set>

#include "platform/dos/cp437.h"
#include "platform/dos/dos_internal.h"

namespace fat {
namespace {

// Decodes one UTF-8 character at s[i]; false on a malformed one.
bool Decode(const std::string& s, size_t& i, char32_t& c) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len; ++k) {
        const unsigned char cb = static_cast<unsigned char>(s[i + k]);
        if ((cb & 0xC0) != 0x80) return false;
        c = (c << 6) | (cb & 0x3F);
    }
    static constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    // An overlong form shows in its value: C0 80 has length 2 but decodes to 0, below 0x80.
    // Surrogates are refused too, since LongNameUnits makes them itself.
    if (c < kLeast[len] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
    i += static_cast<size_t>(len);
    return true;
}

bool Forbidden(char32_t c) {
    // The c < 0x80 test keeps wider characters from strchr, which would cut them to a char: U+012A
    // would match '*' (2Ah).
    return c < 0x20 || c == 0x7F || (c < 0x80 && std::strchr("\"*/:<>?\\|", static_cast<int>(c)) != nullptr);
}

// The volume label is no name of the directory: a file or folder may be
// called as the disk is, as DOS and the FAT drivers allow.
bool NamesAnEntry(const Entry& e, int self) {
    return e.slot != self && !((e.attr & kLabel) && !(e.attr & kDirectory));
}

}  // namespace

uint8_t ShortNameChecksum(const uint8_t* name) {
    uint8_t sum = 0;
    // The sum turns right by one bit before each byte is added, modulo 256: 41h becomes A0h, then
    // takes the next byte.
    for (int i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name[i]);
    return sum;
}

bool LongNameUnits(const std::string& utf8, std::vector<uint16_t>& units) {
    units.clear();
    if (utf8.empty() || utf8 == "." || utf8 == ".." || utf8.back() == ' ' || utf8.back() == '.') return false;
    for (size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        if (!Decode(utf8, i, c) || Forbidden(c)) return false;
        if (c >= 0x10000) {
            // A character beyond FFFFh becomes a surrogate pair: U+1F600 less 10000h is F600h,
            // which gives D83D and DE00. It counts as two units toward the limit of 255.
            units.push_back(static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<uint16_t>(c));
        }
    }
    return units.size() <= 255;
}

bool ShortNameTaken(const Directory& dir, const std::array<uint8_t, 11>& name, int self) {
    for (const Entry& e : dir.entries)
        if (NamesAnEntry(e, self) && e.name == name) return true;
    return false;
}

bool ChooseNames(const Directory& dir, const std::string& name, int self, std::array<uint8_t, 11>& shortName,
                 std::string& longName) {
    std::vector<uint16_t> units;
    if (!LongNameUnits(name, units)) return false;
    std::string candidate;
    if (dos::detail::ShortCandidate(name, candidate) && StoredName(candidate, shortName) &&
        !ShortNameTaken(dir, shortName, self)) {
        longName = cp437::ToUtf8(candidate) == name ? "" : name;
        return true;
    }
    // The short names of the directory at once: many names of one basis
    // ("Scan 0001.jpg", ...) try as many numbers each.
    std::unordered_set<std::string> taken;
    taken.reserve(dir.entries.size() * 2);
    for (const Entry& e : dir.entries)
        if (NamesAnEntry(e, self)) taken.emplace(reinterpret_cast<const char*>(e.name.data()), 11);
    std::string base, ext;
    dos::detail::AliasBasis(name, base, ext);
    // Counting up from 1 makes the first free alias the lowest one. A number that StoredName
    // refuses ends the search.
    for (int n = 1; n < 1000000; ++n) {
        if (!StoredName(dos::detail::AliasName(base, ext, n), shortName)) return false;
        if (!taken.count(std::string(reinterpret_cast<const char*>(shortName.data()), 11))) {
            longName = name;
            return true;
        }
    }
    return false;
}

}  // namespace fat
