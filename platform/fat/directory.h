// The directories of a FAT volume: their 32-byte entries, the long-name
// entries in front of a short entry, and adding and removing entries.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/fat/volume.h"

namespace fat {

constexpr uint8_t kReadOnly = 0x01, kHidden = 0x02, kSystem = 0x04, kLabel = 0x08,
                  kDirectory = 0x10, kArchive = 0x20, kLongName = 0x0F;

// One file, directory or label of a directory.
struct Entry {
    std::array<uint8_t, 11> name{};   // the short name as stored (blank padded, CP437)
    uint8_t attr = 0;
    uint8_t lowerCase = 0;            // 08h: the name is shown in small letters, 10h: the extension
    uint16_t time = 0, date = 0;      // last write, local time, DOS packed
    uint16_t createTime = 0, createDate = 0, accessDate = 0;
    uint32_t cluster = 0;
    uint32_t size = 0;
    std::string longName;             // UTF-8, empty when it has none
    int slot = -1;                    // index of the short entry in its directory
    int longSlots = 0;                // long-name entries right before it
};

// A directory read whole: cluster 0 is the fixed root directory.
struct Directory {
    uint32_t cluster = 0;
    std::vector<uint64_t> offsets;                // image offset of every slot
    std::vector<std::array<uint8_t, 32>> slots;   // their bytes
    std::vector<Entry> entries;                   // files and directories, "." and ".." too
    int label = -1;                               // index into entries of the label, or -1
    // The listed names with the index in entries of the entry each finds,
    // once named is set; adding and removing entries keeps it right.
    std::unordered_map<std::string, int> byName;
    bool named = false;
};

// 0 or -errno.
int ReadDirectory(const Volume& v, uint32_t cluster, Directory& dir);

// The DOS form of a short name: "NAME.EXT" in CP437.
std::string ShortName(const std::array<uint8_t, 11>& name);
// The stored form of a valid DOS name (CP437, upper case); false when it is none.
bool StoredName(const std::string& dosName, std::array<uint8_t, 11>& out);

// Writes entry (its slot) back to the directory.
int WriteEntry(Volume& v, const Directory& dir, const Entry& e);
// Adds entry to the directory, with long-name entries in front of it when
// e.longName is set, in free slots in a row, growing a subdirectory by
// clusters where it has none; sets e.slot and e.longSlots. -ENOSPC when there
// is no room, -EINVAL for a long name that no long-name entry can hold.
int AddEntry(Volume& v, Directory& dir, Entry& e);
// Marks the entry and its long-name entries free, and takes it out of dir.
int RemoveEntry(Volume& v, Directory& dir, const Entry& e);

// Fills dir.byName and sets dir.named: the first entry of a listed name
// finds it, as a walk of the entries would.
void IndexNames(Directory& dir);
// The entry a listed name finds, nullptr for none: by the index once the
// directory is named, else by a walk.
const Entry* Named(const Directory& dir, const std::string& name);

// The packed date and time of now, local time.
void PackNow(uint16_t& date, uint16_t& time);

}  // namespace fat
