/*
 * Turns the 32-byte slots of a FAT directory into entries and writes changes of them back.
 * ReadDirectory loads the slots with their place on the disk and joins long-name runs to the short
 * entries behind them; an entry's slot number ties it to that place from then on. AddEntry and
 * RemoveEntry write to the disk first, slot by slot, and then bring the slots, the entries, the
 * label and the names in memory into line. Named searches the entries one by one until IndexNames
 * has built the map, which adding and removing then keep up to date. Functions that touch the disk
 * return 0 or a negative errno.
 */
#include "platform/fat/directory.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/dos/dos.h"
#include "platform/fat/file_system.h"
#include "platform/fat/long_names.h"

namespace fat {
namespace {

// Put together byte by byte, low byte first (34h 12h gives 1234h), so p may be odd, as it is for
// the first units of a long-name entry.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | (uint32_t{Get16(p + 2)} << 16); }
void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Stops at the first zero unit, so the FFFFh filling behind it is never converted. A name that
// fills its last entry has no zero and ends with the vector.
std::string Utf16ToUtf8(const std::vector<uint16_t>& units) {
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c == 0) break;
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            // D83Dh DE00h gives 10000h + (3Dh << 10) + 200h = 1F600h; the second unit is then
            // skipped.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, c);
    }
    return out;
}

// The long-name entries collected in front of a short entry.
struct LongName {
    bool active = false;
    // start is the slot where the run began and count its number of entries. expect holds the
    // ordinal taken last, so the next one must be expect - 1 and a whole run ends with it at 1.
    int start = 0, count = 0, expect = 0;
    uint8_t checksum = 0;
    std::vector<uint16_t> units;

    // 255 units fill 20 entries of 13: an ordinal outside 1..20, or one
    // that does not follow the run, ends the run, and the short entry after
    // it is listed by its short name.
    void Take(int index, const uint8_t* s) {
        const int ord = s[0] & ~0x40;
        if (ord < 1 || ord > 20) {
            active = false;
            return;
        }
        // A run stands with its highest ordinal first, and only that entry carries 40h. It opens a
        // new run even while another is active, and its ordinal fixes the size of units.
        if (s[0] & 0x40) {
            active = true;
            start = index;
            count = ord;
            checksum = s[13];
            units.assign(size_t(ord) * 13, 0xFFFF);
        } else if (!active || ord != expect - 1 || s[13] != checksum) {
            active = false;
            return;
        }
        expect = ord;
        static constexpr int kAt[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
        // The ordinal gives the place: entry 2 fills units 13 to 25, though it comes before entry
        // 1. The offsets step over the attribute, type, checksum and cluster bytes.
        for (int k = 0; k < 13; ++k) units[size_t(ord - 1) * 13 + k] = Get16(s + kAt[k]);
    }
    // A run of 2 that starts at slot 4 belongs to a short entry at slot 6 and to no other. The
    // checksum catches a short entry that was replaced without its long name.
    bool Belongs(int index, const uint8_t* name) const {
        return active && expect == 1 && index == start + count && ShortNameChecksum(name) == checksum;
    }
};

int ReadSlots(const Volume& v, uint32_t cluster, Directory& dir) {
    const Geometry& g = v.geometry();
    std::vector<std::pair<uint64_t, size_t>> runs;  // offset, bytes
    if (cluster == 0) {
        // Cluster 0 stands for the fixed root directory, which lies outside the data clusters and
        // has no chain.
        runs.emplace_back(g.rootStart, size_t{g.rootEntries} * 32);
    } else {
        for (uint32_t c : v.Chain(cluster)) runs.emplace_back(v.ClusterOffset(c), g.clusterBytes);
    }
    std::vector<uint8_t> buf;
    for (const auto& [offset, bytes] : runs) {
        buf.resize(bytes);
        if (int rc = v.ReadAt(offset, buf.data(), bytes)) return rc;
        for (size_t at = 0; at + 32 <= bytes; at += 32) {
            // Clusters of a chain need not be neighbours, so each slot keeps its own offset;
            // offsets and slots run in step.
            dir.offsets.push_back(offset + at);
            std::array<uint8_t, 32> s;
            std::memcpy(s.data(), &buf[at], 32);
            dir.slots.push_back(s);
        }
    }
    return 0;
}

}  // namespace

int ReadDirectory(const Volume& v, uint32_t cluster, Directory& dir) {
    dir = Directory{};
    dir.cluster = cluster;
    if (int rc = ReadSlots(v, cluster, dir)) return rc;
    LongName pending;
    for (size_t i = 0; i < dir.slots.size(); ++i) {
        const uint8_t* s = dir.slots[i].data();
        // Nothing behind the end mark is an entry, but those slots stay in dir.slots, where
        // AddEntry finds room.
        if (s[0] == 0x00) break;
        if (s[0] == 0xE5) {
            pending.active = false;
            continue;
        }
        // Must come before the label test: the attribute of a long-name entry contains the label
        // bit.
        if ((s[11] & 0x3F) == kLongName) {
            pending.Take(static_cast<int>(i), s);
            continue;
        }
        Entry e;
        std::memcpy(e.name.data(), s, 11);
        if (e.name[0] == 0x05) e.name[0] = 0xE5;  // a name that begins with E5h
        e.attr = s[11];
        e.lowerCase = s[12] & 0x18;
        e.createTime = Get16(s + 14);
        e.createDate = Get16(s + 16);
        e.accessDate = Get16(s + 18);
        e.time = Get16(s + 22);
        e.date = Get16(s + 24);
        e.cluster = Get16(s + 26);
        e.size = Get32(s + 28);
        e.slot = static_cast<int>(i);
        // longSlots is set only for a run that belongs here, so RemoveEntry later frees just the
        // slots that are this entry's own.
        if (pending.Belongs(static_cast<int>(i), s)) {
            e.longName = Utf16ToUtf8(pending.units);
            e.longSlots = pending.count;
        }
        pending.active = false;
        // label is an index into entries, negative for none; the first label wins. The label is
        // kept among the entries too, so searches by name have to ask IsListed.
        if ((e.attr & kLabel) && !(e.attr & kDirectory)) {
            if (dir.label < 0) dir.label = static_cast<int>(dir.entries.size());
        }
        dir.entries.push_back(e);
    }
    return 0;
}

// Only the padding at the end of each part goes: "README  TXT" gives README.TXT, and a blank
// extension gives no dot.
std::string ShortName(const std::array<uint8_t, 11>& name) {
    std::string base(reinterpret_cast<const char*>(name.data()), 8);
    std::string ext(reinterpret_cast<const char*>(name.data() + 8), 3);
    while (!base.empty() && base.back() == ' ') base.pop_back();
    while (!ext.empty() && ext.back() == ' ') ext.pop_back();
    return ext.empty() ? base : base + "." + ext;
}

// The reverse of ShortName: "A.TXT" becomes A, seven spaces, TXT. Letters are not raised to upper
// case here. After a false return, out may already be blanked.
bool StoredName(const std::string& dosName, std::array<uint8_t, 11>& out) {
    if (!dos::IsValidShortName(dosName)) return false;
    out.fill(' ');
    const size_t dot = dosName.find('.');
    const std::string base = dosName.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : dosName.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    std::memcpy(out.data(), base.data(), base.size());
    std::memcpy(out.data() + 8, ext.data(), ext.size());
    return true;
}

// Starts from the slot in memory, so byte 13, which Entry does not carry, keeps its value.
// dir.slots itself is not changed; that is left to the caller.
int WriteEntry(Volume& v, const Directory& dir, const Entry& e) {
    if (e.slot < 0 || static_cast<size_t>(e.slot) >= dir.slots.size()) return -EIO;
    std::array<uint8_t, 32> s = dir.slots[e.slot];
    std::memcpy(s.data(), e.name.data(), 11);
    // E5h as first byte would mark the slot as deleted, so 05h stands for it on the disk;
    // ReadDirectory turns it back.
    if (s[0] == 0xE5) s[0] = 0x05;
    s[11] = e.attr;
    s[12] = e.lowerCase;
    Put16(&s[14], e.createTime);
    Put16(&s[16], e.createDate);
    Put16(&s[18], e.accessDate);
    Put16(&s[20], 0);
    Put16(&s[22], e.time);
    Put16(&s[24], e.date);
    Put16(&s[26], e.cluster);
    // FAT keeps 0 as the size of a directory; its length follows from its chain.
    Put32(&s[28], (e.attr & kDirectory) ? 0 : e.size);
    return v.WriteAt(dir.offsets[e.slot], s.data(), 32);
}

namespace {

// The slot of the directory's end mark (a first byte of 00h), or the count
// of slots where none stands. Every slot from there on is free, whatever
// its other bytes hold.
int EndSlot(const Directory& dir) {
    for (size_t i = 0; i < dir.slots.size(); ++i)
        if (dir.slots[i][0] == 0x00) return static_cast<int>(i);
    // With no mark, the count makes FreeSlot depend on the E5h test alone.
    return static_cast<int>(dir.slots.size());
}

bool FreeSlot(const Directory& dir, int i, int end) {
    return i >= end || dir.slots[static_cast<size_t>(i)][0] == 0xE5;
}

// The first of count free slots in a row, or -1.
int FreeRun(const Directory& dir, int count, int end) {
    int run = 0;
    for (int i = 0; i < static_cast<int>(dir.slots.size()); ++i) {
        run = FreeSlot(dir, i, end) ? run + 1 : 0;
        // With count 3 and slots 4 to 6 free, the run reaches 3 at i = 6 and 4 is returned.
        if (run == count) return i + 1 - count;
    }
    return -1;
}

// The long-name entry of ordinal ord (1 for the first 13 units).
std::array<uint8_t, 32> LongSlot(const std::vector<uint16_t>& units, int ord, bool last, uint8_t sum) {
    static constexpr int kAt[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    std::array<uint8_t, 32> s{};
    // A name of three entries gets ordinals 43h, 02h, 01h in disk order.
    s[0] = static_cast<uint8_t>(ord | (last ? 0x40 : 0));
    s[11] = kLongName;
    s[13] = sum;
    for (int k = 0; k < 13; ++k) {
        const size_t i = size_t(ord - 1) * 13 + k;
        // The name ends with a zero unit where it does not fill the entry; the rest is FFFFh.
        Put16(&s[kAt[k]], i < units.size() ? units[i] : i == units.size() ? 0 : 0xFFFF);
    }
    return s;
}

}  // namespace

// Sets e.slot and e.longSlots for the caller. No entry of the same name is looked for here. Adding
// to dir.entries may move them, so pointers from Named do not outlive this call.
int AddEntry(Volume& v, Directory& dir, Entry& e) {
    std::vector<uint16_t> units;
    if (!e.longName.empty() && !LongNameUnits(e.longName, units)) return -EINVAL;
    // Rounded up: 13 units take one slot, 14 take two, and an entry without a long name takes
    // none. The short entry adds one more.
    const int longSlots = static_cast<int>((units.size() + 12) / 13);
    const int count = longSlots + 1;
    const int end = EndSlot(dir);
    int at = FreeRun(dir, count, end);
    if (at < 0) {
        if (dir.cluster == 0) return -ENOSPC;  // the fixed root directory is full
        // Clusters enough for the free slots at the end to make the run.
        const int size = static_cast<int>(dir.slots.size());
        // The tail is shorter than count, or FreeRun would have found it. With 64 slots to a
        // cluster, a tail of 2 and a count of 5, one new cluster is enough, and the run starts at
        // the tail's first slot.
        int tail = 0;
        while (tail < size && FreeSlot(dir, size - 1 - tail, end)) ++tail;
        const uint32_t per = v.geometry().clusterBytes / 32;
        std::vector<uint32_t> chain = v.Chain(dir.cluster);
        std::vector<uint32_t> added;
        while (static_cast<uint32_t>(tail) + uint32_t(added.size()) * per < static_cast<uint32_t>(count)) {
            const uint32_t c = v.Allocate(chain.empty() ? 0 : chain.back());
            if (c == 0) {
                // No room: the directory keeps its size.
                if (!added.empty()) {
                    // The old last cluster ends the chain again before the added ones are marked
                    // free, so the directory never leads to a free cluster.
                    v.SetNext(chain[chain.size() - added.size() - 1], v.EndMark());
                    for (uint32_t a : added) v.SetNext(a, 0);
                }
                return -ENOSPC;
            }
            // Whatever a former file left in the cluster would otherwise be read as entries; the
            // slots added below are taken to be zero as well.
            if (int rc = v.ZeroCluster(c)) return rc;
            chain.push_back(c);
            added.push_back(c);
        }
        // The slots grow only once every cluster is there, so a full disk leaves dir as it was.
        for (uint32_t c : added)
            for (uint32_t k = 0; k < per; ++k) {
                dir.offsets.push_back(v.ClusterOffset(c) + uint64_t{k} * 32);
                dir.slots.push_back({});
            }
        at = static_cast<int>(dir.slots.size()) - tail - static_cast<int>(added.size() * per);
    }
    // Entries written over the end mark move the mark behind them, first:
    // what stood behind the old mark is no entry, and must not become one.
    const size_t behind = static_cast<size_t>(at + count);
    // With the mark at slot 10 and three slots written from 10 on, slot 13 becomes the new mark. A
    // run that reaches the last slot needs none, since the directory then ends with its slots.
    if (at + count > end && behind < dir.slots.size() && dir.slots[behind][0] != 0x00) {
        const uint8_t mark = 0x00;
        if (int rc = v.WriteAt(dir.offsets[behind], &mark, 1)) return rc;
        dir.slots[behind][0] = mark;
    }
    const uint8_t sum = ShortNameChecksum(e.name.data());
    for (int i = 0; i < longSlots; ++i) {
        const int ord = longSlots - i;
        dir.slots[at + i] = LongSlot(units, ord, i == 0, sum);
        if (int rc = v.WriteAt(dir.offsets[at + i], dir.slots[at + i].data(), 32)) return rc;
    }
    const int slot = at + longSlots;
    // WriteEntry builds on this slot, so the bytes of a deleted entry must not shine through.
    dir.slots[slot].fill(0);
    e.slot = slot;
    e.longSlots = longSlots;
    if (int rc = WriteEntry(v, dir, e)) return rc;
    std::memcpy(dir.slots[slot].data(), e.name.data(), 11);
    dir.slots[slot][11] = e.attr;
    dir.entries.push_back(e);
    if (dir.named && IsListed(e)) dir.byName.emplace(ListedName(e), static_cast<int>(dir.entries.size() - 1));
    return 0;
}

namespace {

// Takes entry k out of the names before it leaves entries: the entries
// after it move down by one, and another entry of the same listed name (a
// damaged disk may hold two) is found by it from now on.
void Unname(Directory& dir, int k) {
    const std::string name = ListedName(dir.entries[k]);
    const auto it = dir.byName.find(name);
    // The map may hold another entry of the same name, or k may not be listed at all; then no name
    // is taken out.
    if (it != dir.byName.end() && it->second == k) {
        dir.byName.erase(it);
        for (size_t other = 0; other < dir.entries.size(); ++other)
            if (static_cast<int>(other) != k && IsListed(dir.entries[other]) && ListedName(dir.entries[other]) == name) {
                // The index is still the one from before the erase. If k is 2 and the other entry
                // 5, the loop below lowers it to 4.
                dir.byName.emplace(name, static_cast<int>(other));
                break;
            }
    }
    for (auto& [listed, index] : dir.byName)
        if (index > k) --index;
}

}  // namespace

// emplace keeps the first of two equal names, the same one the plain search in Named finds. An
// entry renamed in place needs a new call.
void IndexNames(Directory& dir) {
    dir.byName.clear();
    dir.byName.reserve(dir.entries.size());
    for (size_t k = 0; k < dir.entries.size(); ++k)
        if (IsListed(dir.entries[k])) dir.byName.emplace(ListedName(dir.entries[k]), static_cast<int>(k));
    dir.named = true;
}

// The pointer leads into dir.entries and holds only until an entry is added or removed; nullptr
// when no listed entry has exactly this name.
const Entry* Named(const Directory& dir, const std::string& name) {
    if (dir.named) {
        const auto it = dir.byName.find(name);
        return it == dir.byName.end() ? nullptr : &dir.entries[it->second];
    }
    for (const Entry& e : dir.entries)
        if (IsListed(e) && ListedName(e) == name) return &e;
    return nullptr;
}

// Frees slots only; the entry's clusters are not touched here. With slot 7 and two long slots, 5,
// 6 and 7 are marked in that order, so a write that fails midway leaves the short entry, listed by
// its short name.
int RemoveEntry(Volume& v, Directory& dir, const Entry& e) {
    for (int i = e.slot - e.longSlots; i <= e.slot; ++i) {
        const uint8_t mark = 0xE5;
        if (int rc = v.WriteAt(dir.offsets[i], &mark, 1)) return rc;
        dir.slots[i][0] = mark;
    }
    // e may itself be an element of dir.entries, which the erase below overwrites.
    const int slot = e.slot;
    for (size_t k = 0; k < dir.entries.size(); ++k)
        if (dir.entries[k].slot == slot) {
            if (dir.named) Unname(dir, static_cast<int>(k));
            dir.entries.erase(dir.entries.begin() + static_cast<long>(k));
            // label is an index like those in byName and moves down with them.
            if (dir.label == static_cast<int>(k)) dir.label = -1;
            else if (dir.label > static_cast<int>(k)) --dir.label;
            break;
        }
    return 0;
}

// Local time in DOS form: 13:45:30 gives 13 << 11 | 45 << 5 | 15 = 6DAFh, as seconds are kept in
// steps of two. Years count from 1980, so an earlier clock is raised to that year, with month and
// day unchanged.
void PackNow(uint16_t& date, uint16_t& time) {
    const time_t now = std::time(nullptr);
    struct tm lt {};
    localtime_r(&now, &lt);
    int year = lt.tm_year + 1900;
    if (year < 1980) year = 1980;
    date = static_cast<uint16_t>(((year - 1980) << 9) | ((lt.tm_mon + 1) << 5) | lt.tm_mday);
    time = static_cast<uint16_t>((lt.tm_hour << 11) | (lt.tm_min << 5) | (lt.tm_sec / 2));
}

}  // namespace fat
