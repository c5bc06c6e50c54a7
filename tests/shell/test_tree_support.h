// Helpers of the tree tests: a drive C: whose install directory is C:\UTILS,
// the records of a tree as text, and cache files written byte by byte.
#pragma once

#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "shell/core/globals.h"
#include "shell/panel/entry_table.h"
#include "shell/tree/tree_cache.h"
#include "tests/harness/harness.h"

namespace treetest {

// "0 C:\|1 A|2 X|1 B": the records in their order.
inline std::string Records(const std::vector<TreeRec>& recs) {
    std::string out;
    for (const TreeRec& r : recs) {
        if (!out.empty()) out += '|';
        out += std::to_string(r.Level) + " " + r.Name;
    }
    return out;
}

// One 14-byte record as the file holds it, filler included.
inline std::string RawRecord(int level, const std::string& name, int length = -1) {
    std::string rec(kTreeRecSize, '#');
    rec[0] = static_cast<char>(level);
    rec[1] = static_cast<char>(length < 0 ? static_cast<int>(name.size()) : length);
    for (size_t i = 0; i < name.size() && i < 12; ++i) rec[2 + i] = name[i];
    return rec;
}

// The machine of a tree test: the listed directories on C:, C:\UTILS the
// install directory, C:\ current.
inline void Prepare(harness::TempMachine& tm, const std::vector<std::string>& dirs) {
    tm.MakeDir("C:\\UTILS");
    for (const std::string& d : dirs) tm.MakeDir(d);
    tm.Install();
    InstallDir = "C:\\UTILS\\";
    dos::ChDir("C:\\");
    CurrentDir = "C:\\";
    TreeLimit = kTreeRecLimit;
    TreeRecs.clear();
}

inline const char* const kCache = "C:\\UTILS\\KOVTREEC.DAT";

}  // namespace treetest
