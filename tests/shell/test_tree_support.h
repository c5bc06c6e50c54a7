// Helpers of the tree tests: a drive C: whose install directory is C:\UTILS,
// the records of a tree as text, and cache files written byte by byte.
#pragma once

#include <gtest/gtest.h>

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

// Screenshots of tests that run in parallel must not share a file: the
// names a test uses are prefixed with the test's own name.
inline std::string ShotPrefix() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name() + "-";
    for (char& ch : name)
        if (ch == '/') ch = '_';
    return name;
}
// The script with every "shot NAME" step writing the prefixed name.
inline std::string UniqueShots(const std::string& script) {
    std::string out;
    size_t start = 0;
    while (start < script.size()) {
        size_t end = script.find('\n', start);
        if (end == std::string::npos) end = script.size();
        const std::string line = script.substr(start, end - start);
        out += line.rfind("shot ", 0) == 0 ? "shot " + ShotPrefix() + line.substr(5) : line;
        if (end < script.size()) out += '\n';
        start = end + 1;
    }
    return out;
}
inline std::string ShotPath(const std::string& name) { return harness::OutputDir() + "/" + ShotPrefix() + name; }

}  // namespace treetest
