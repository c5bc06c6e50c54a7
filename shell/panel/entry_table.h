// The table of the current directory: up to 512 entries addressed by
// 1-based index, their marks, counts and byte totals.
#pragma once

#include <cstdint>
#include <string>

constexpr int kMaxEntries = 512;

struct DirEntry {
    std::string Name;   // up to 8 characters; ".." for the parent entry
    std::string Ext;    // with its dot (".EXE"), empty when none
    int32_t Size = 0;
    uint8_t Attr = 0;
    uint32_t Time = 0;  // DOS packed, date in the high word
};

inline DirEntry Entries[kMaxEntries + 1];   // index 0 unused
inline uint8_t Marks[kMaxEntries + 1];
inline uint16_t Count = 0;
inline uint16_t DirCount = 0;
inline uint16_t MarkedCount = 0;
inline int32_t MarkedBytes = 0;
inline int32_t ListedBytes = 0;
inline int32_t FreeBytes = 0;
inline uint16_t TopIndex = 1;
inline int16_t SortOrder = 1;
inline bool DirsOnly = false;
inline std::string FileMask = "*.*";
inline std::string CurrentDir;
inline std::string VolumeLabel;
