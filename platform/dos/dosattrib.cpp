// Reading and updating the stored DOS attributes in both of their forms.
#include "platform/dos/dosattrib.h"


namespace dos::detail {
namespace {

constexpr uint32_t kNormal = 0x80;  // "no other bit": only valid alone
constexpr uint32_t kAttribValid = 0x1;  // the record's flag that its word is set

// What the long form holds around the attribute word.
struct Record {
    std::string_view hex;  // the text before the first NUL
    uint16_t version = 0;
    size_t fields = 0;  // offset of the version's fields
    size_t wordAt = 0;  // offset of the attribute word
};

size_t Align(size_t pos, size_t to) { return (pos + to - 1) / to * to; }

uint16_t Get16(std::string_view v, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(v[at]) | static_cast<uint8_t>(v[at + 1]) << 8);
}

uint32_t Get32(std::string_view v, size_t at) {
    return static_cast<uint32_t>(Get16(v, at)) | static_cast<uint32_t>(Get16(v, at + 2)) << 16;
}

void Put16(std::string& s, size_t at, uint16_t x) {
    s[at] = static_cast<char>(x & 0xFF);
    s[at + 1] = static_cast<char>(x >> 8);
}

void Put32(std::string& s, size_t at, uint32_t x) {
    Put16(s, at, static_cast<uint16_t>(x & 0xFFFF));
    Put16(s, at + 2, static_cast<uint16_t>(x >> 16));
}

// The fields each version holds at the least (its last field, the name of
// version 2, counted as its NUL alone), and where the word is among them.
bool FieldsOf(uint16_t version, size_t& minSize, size_t& wordAt) {
    switch (version) {
        case 1: minSize = 4 + 4 + 8 + 8 + 8 + 8; wordAt = 0; return true;
        case 2: minSize = 4 + 4 + 4 + 8 + 8 + 8 + 8 + 8 + 1; wordAt = 4; return true;
        case 3: minSize = 4 + 4 + 4 + 8 + 8 + 8 + 8; wordAt = 4; return true;
        case 4: minSize = 4 + 4 + 8 + 8; wordAt = 4; return true;
        case 5: minSize = 4 + 4 + 8; wordAt = 4; return true;
        default: return false;
    }
}

// The long form, when `v` is one: after the text's NUL there is more, and it
// is a known version (given twice alike) with all of its fields present.
bool ParseRecord(std::string_view v, Record& r) {
    const size_t nul = v.find('\0');
    if (nul == std::string_view::npos || nul + 1 >= v.size()) return false;
    const size_t at = Align(nul + 1, 2);
    if (at + 4 > v.size()) return false;
    const uint16_t version = Get16(v, at);
    if (Get16(v, at + 2) != version) return false;
    size_t minSize = 0, wordAt = 0;
    if (!FieldsOf(version, minSize, wordAt)) return false;
    const size_t fields = Align(at + 4, 4);
    if (fields > v.size() || v.size() - fields < minSize) return false;
    r = Record{v.substr(0, nul), version, fields, fields + wordAt};
    return true;
}

// The leading "0x" + hex digits of the short form (what follows is ignored).
bool ParseText(std::string_view v, uint32_t& word) {
    if (v.size() < 3 || v[0] != '0' || (v[1] != 'x' && v[1] != 'X')) return false;
    uint32_t value = 0;
    bool any = false;
    for (size_t i = 2; i < v.size(); ++i) {
        const char c = v[i];
        uint32_t digit;
        if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
        else break;
        value = value << 4 | digit;
        any = true;
    }
    if (any) word = value;
    return any;
}

uint32_t Merge(uint32_t old, uint8_t attr) {
    uint32_t word = (old & ~kOwnedAttrBits) | (attr & kOwnedAttrBits);
    if (word & ~kNormal) word &= ~kNormal;
    return word;
}

// "0x" and the word in lower-case hex without leading zeros, as printf's
// "%x" writes it; a copy writes one for every file it makes.
std::string HexText(uint32_t word) {
    char digits[8];
    size_t n = 0;
    do {
        digits[n++] = "0123456789abcdef"[word & 0xF];
        word >>= 4;
    } while (word != 0);
    std::string text = "0x";
    while (n > 0) text.push_back(digits[--n]);
    return text;
}

}  // namespace

bool ParseDosAttrib(std::string_view value, uint32_t& word) {
    Record r;
    if (ParseRecord(value, r)) {
        // The word counts whatever the record's flags say, as its writers read it.
        word = Get32(value, r.wordAt);
        return true;
    }
    return ParseText(value, word);
}

std::string UpdateDosAttrib(std::string_view old, uint8_t attr) {
    Record r;
    if (!ParseRecord(old, r)) {
        uint32_t word = 0;
        ParseText(old, word);
        return HexText(Merge(word, attr));
    }
    const uint32_t word = Merge(Get32(old, r.wordAt), attr);
    // The text repeats the word where the writer put one there; it may be
    // longer or shorter now, so the record is laid out again behind it.
    std::string out = r.hex.empty() ? std::string() : HexText(word);
    out.push_back('\0');
    out.resize(Align(out.size(), 2), '\0');
    const size_t at = out.size();
    out.resize(Align(at + 4, 4), '\0');
    Put16(out, at, r.version);
    Put16(out, at + 2, r.version);
    const size_t fields = out.size();
    out.append(old.substr(r.fields));
    Put32(out, fields + (r.wordAt - r.fields), word);
    if (r.version >= 3) Put32(out, fields, Get32(out, fields) | kAttribValid);
    return out;
}

}  // namespace dos::detail
