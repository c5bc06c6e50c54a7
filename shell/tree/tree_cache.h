// The in-memory tree and the per-drive cache file behind it: 14-byte
// records (level, name length, 12 name bytes), no header. A drive of the
// machine file keeps its cache in the install directory, with a note in the
// state folder of the folder it was made for; a drive of kov's command line
// keeps it in the state folder, keyed by its folder.
#pragma once

#include <string>
#include <vector>

#include "shell/tree/tree.h"

constexpr int kTreeRecSize = 14;
constexpr int kTreeNameMax = 12;
// Longest full DOS path of a directory in the tree.
constexpr int kTreePathMax = 79;
// The tree holds the root and up to 65,535 directories.
constexpr int kTreeRecLimit = 65536;

// The tree of the current drive as the last BuildTree or LoadTree left it.
inline std::vector<TreeRec> TreeRecs;
// Records the tree may hold; tests lower it to reach the bound quickly.
inline int TreeLimit = kTreeRecLimit;

// InstallDir + "KOVTREE" + drive letter of CurrentDir + ".DAT": the cache
// of a drive of the machine file.
std::string TreeCacheName();
// Reads and checks the cache of the current drive. False when it is missing,
// was made for another folder than the drive's, or is unsound (not whole records, no root first, a level that jumps, a bad
// name, a path too long, more records than the tree holds); recs is then
// left empty.
bool ReadTreeCache(std::vector<TreeRec>& recs);
// Writes the whole cache in one piece; on a failure the file is erased so
// that no partial cache is left behind.
bool WriteTreeCache(const std::vector<TreeRec>& recs);
// The cache bytes of a tree, and the check of such bytes, apart from files.
std::string EncodeTree(const std::vector<TreeRec>& recs);
bool DecodeTree(const std::string& bytes, char drive, std::vector<TreeRec>& recs);

// Full DOS path of record b: its name after those of its parents.
std::string TreeRecPath(const std::vector<TreeRec>& recs, int b);

// The updates on a tree in memory; rest is the path below the root
// ("DOS\NEW"). Insert puts the new record among its siblings in name order;
// false when the parent is not in the tree or the name is already there.
// Remove takes out the record named by rest; false when it is not there.
bool InsertTreeRec(std::vector<TreeRec>& recs, const std::string& rest);
bool RemoveTreeRec(std::vector<TreeRec>& recs, const std::string& rest);
