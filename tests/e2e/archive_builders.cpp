/*
 * Builds LZH, PAK, ZOO and ZIP archives in memory as byte strings, with the members stored
 * uncompressed, so the packed and original size fields are equal. Each builder loops over the
 * members, writes header fields with Put, adds a checksum of the data and appends the data itself.
 * Offsets are read from the length of the output so far, so the order of the appends is part of
 * the format.
 */
#include "tests/e2e/archive_builders.h"

#include <cstdint>
#include <random>

namespace e2e {

namespace {

// Works bit by bit from the low end with start value 0; the text "123456789" gives 0xBB3D, and
// empty data gives 0.
uint16_t Crc16(const std::string& data) {
    uint16_t crc = 0;
    for (unsigned char b : data) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

// Writes the low byte first whatever the host's byte order: 0x04034b50 in 4 bytes becomes 50 4B 03
// 04. The count must not exceed 4, the width of the value.
void Put(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// DOS packing: years since 1980 from bit 9, month from bit 5, day below, here 20480 + 160 + 17 =
// 0x50B1.
constexpr uint16_t kDate = ((2020 - 1980) << 9) | (5 << 5) | 17;
constexpr uint16_t kTime = (12 << 11) | (30 << 5);

// A name of up to 12 characters keeps at least one closing zero; a longer one is cut at 13 and has
// none.
std::string Name13(const std::string& name) {
    std::string s = name;
    s.resize(13, '\0');
    return s;
}

// Starts from all ones and inverts at the end, unlike Crc16; "123456789" gives 0xCBF43926.
uint32_t Crc32(const std::string& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : data) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

}  // namespace

std::vector<Member> Members() {
    // The fixed seed yields the same bytes on every run, as the standard defines this generator's
    // output.
    std::mt19937 gen(7);
    std::string bin(3000, '\0');
    for (char& c : bin) c = static_cast<char>(gen() & 0xFF);
    std::string text;
    for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i) + " of the text\r\n";
    return {{"ONE.TXT", text, ""}, {"TWO.BIN", bin, ""}};
}

std::string LzhArchive(const std::vector<Member>& members) {
    std::string out;
    for (const auto& m : members) {
        std::string body = "-lh0-";
        Put(body, static_cast<uint32_t>(m.data.size()), 4);
        Put(body, static_cast<uint32_t>(m.data.size()), 4);
        Put(body, kTime, 2);
        Put(body, kDate, 2);
        body += '\x20';
        body += '\0';
        body += static_cast<char>(m.name.size());
        body += m.name;
        Put(body, Crc16(m.data), 2);
        uint8_t sum = 0;
        for (unsigned char c : body) sum = static_cast<uint8_t>(sum + c);
        // The size and checksum bytes cover the body but not themselves, so they can be written
        // only once it is complete. ONE.TXT gives 22 + 7 = 29; names over 233 characters would
        // overflow the size byte.
        out += static_cast<char>(body.size());
        out += static_cast<char>(sum);
        out += body + m.data;
    }
    return out + '\0';
}

std::string PakArchive(const std::vector<Member>& members) {
    std::string out;
    for (const auto& m : members) {
        out += "\x1a\x02" + Name13(m.name);
        Put(out, static_cast<uint32_t>(m.data.size()), 4);
        Put(out, kDate, 2);
        Put(out, kTime, 2);
        Put(out, Crc16(m.data), 2);
        Put(out, static_cast<uint32_t>(m.data.size()), 4);
        out += m.data;
    }
    // The explicit length keeps the zero byte, at which a plain literal would end.
    return out + std::string("\x1a\x00", 2);
}

std::string ZooArchive(const std::vector<Member>& members) {
    // kStart is the 20-byte text plus 14 bytes of header, and kDirLen the sum of the fields that
    // entry writes; both must follow any change to those fields.
    constexpr uint32_t kTag = 0xFDC4A7DC, kStart = 34, kDirLen = 51;
    std::string out = "ZOO 2.10 Archive.\x1a";
    out.resize(20, '\0');
    Put(out, kTag, 4);
    Put(out, kStart, 4);
    Put(out, static_cast<uint32_t>(-static_cast<int32_t>(kStart)), 4);
    out += '\x01';
    out += '\0';
    auto entry = [&](uint32_t next, uint32_t offset, const Member* m) {
        Put(out, kTag, 4);
        out += '\x01';
        out += '\0';
        Put(out, next, 4);
        Put(out, offset, 4);
        Put(out, m ? kDate : 0, 2);
        Put(out, m ? kTime : 0, 2);
        Put(out, m ? Crc16(m->data) : 0, 2);
        Put(out, m ? static_cast<uint32_t>(m->data.size()) : 0, 4);
        Put(out, m ? static_cast<uint32_t>(m->data.size()) : 0, 4);
        out += std::string(m ? "\x01\0\0\0" : "\0\0\0\0", 4);
        Put(out, 0, 4);
        Put(out, 0, 2);
        out += Name13(m ? m->name : "");
    };
    for (const auto& m : members) {
        const uint32_t here = static_cast<uint32_t>(out.size());
        // The first entry starts at 34, so its data starts at 85 and the next entry at 85 plus the
        // data size.
        entry(here + kDirLen + static_cast<uint32_t>(m.data.size()), here + kDirLen, &m);
        out += m.data;
    }
    entry(0, 0, nullptr);
    return out;
}

std::string ZipArchive(const std::vector<Member>& members) {
    std::string out, central;
    for (const auto& m : members) {
        const bool link = !m.linkTo.empty();
        // A link member stores its target path as its data, so sizes and checksum are taken from
        // that path.
        const std::string& data = link ? m.linkTo : m.data;
        const uint32_t offset = static_cast<uint32_t>(out.size());
        auto common = [&](std::string& s) {
            Put(s, 20, 2);  // version needed
            Put(s, 0, 2);   // flags
            Put(s, 0, 2);   // stored
            Put(s, kTime, 2);
            Put(s, kDate, 2);
            Put(s, Crc32(data), 4);
            Put(s, static_cast<uint32_t>(data.size()), 4);
            Put(s, static_cast<uint32_t>(data.size()), 4);
            Put(s, static_cast<uint32_t>(m.name.size()), 2);
            Put(s, 0, 2);   // extra field
        };
        Put(out, 0x04034b50, 4);
        common(out);
        out += m.name + data;
        Put(central, 0x02014b50, 4);
        Put(central, (3 << 8) | 20, 2);  // made on Unix, so the mode below counts
        common(central);
        Put(central, 0, 2);  // comment
        Put(central, 0, 2);  // disk
        Put(central, 0, 2);  // internal attributes
        // The Unix mode goes in the upper 16 bits: 0100644 is 0x81A4 and becomes 0x81A40000, while
        // 0120777 marks a symbolic link.
        Put(central, static_cast<uint32_t>(link ? 0120777 : 0100644) << 16, 4);
        Put(central, offset, 4);
        central += m.name;
    }
    const uint32_t at = static_cast<uint32_t>(out.size());
    out += central;
    Put(out, 0x06054b50, 4);
    Put(out, 0, 4);
    Put(out, static_cast<uint32_t>(members.size()), 2);
    Put(out, static_cast<uint32_t>(members.size()), 2);
    Put(out, static_cast<uint32_t>(central.size()), 4);
    Put(out, at, 4);
    Put(out, 0, 2);
    return out;
}

}  // namespace e2e
