// Long names on a FAT volume, as the long-name entries in front of a short
// entry hold them: which host names need them, their UTF-16 form, and the
// short name a new entry takes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fat/directory.h"

namespace fat {

// The UTF-16 units of a long name; false when no long-name entry can hold
// it (empty, longer than 255 units, not UTF-8, a character FAT forbids in
// names, or ending in a blank or a period).
bool LongNameUnits(const std::string& utf8, std::vector<uint16_t>& units);

// The short name and long name a new entry called name (UTF-8) gets in dir:
// a valid DOS name is its own short name, and keeps a long name only where
// its case differs from it ("index.md" over INDEX.MD); any other name gets
// the alias of the long-name rule, the lowest free ~N of the directory
// ("My Report 2024.txt" over MYREPO~1.TXT). The entry in slot `self` (a
// renamed one) does not count as taken. False when the name cannot be
// stored.
bool ChooseNames(const Directory& dir, const std::string& name, int self, std::array<uint8_t, 11>& shortName,
                 std::string& longName);

// Whether a short name (stored form) is held by an entry of dir other than
// the one in slot self.
bool ShortNameTaken(const Directory& dir, const std::array<uint8_t, 11>& name, int self);

// The checksum of a short name that its long-name entries carry.
uint8_t ShortNameChecksum(const uint8_t* name);

}  // namespace fat
