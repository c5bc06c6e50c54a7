// The tree cache file: reading and checking it, writing it whole, and the
// small updates after a directory was created or removed.
#include "shell/tree/tree_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "platform/dos/alias_store.h"
#include "platform/dos/dos.h"
#include "platform/machine/machine.h"
#include "shell/core/globals.h"
#include "shell/panel/entry_table.h"

namespace {

// The letter names the cache file, is checked against the root record and decides which paths
// TreeInsert and TreeRemove accept. DOS is asked only while CurrentDir is empty.
char CurrentDrive() {
    if (!CurrentDir.empty()) return CurrentDir[0];
    return static_cast<char>('A' + dos::GetCurrentDrive());
}

std::string RootName(char drive) { return std::string(1, drive) + ":\\"; }

// "DOS\NEW" gives "DOS" and "NEW". The result has at least one part; a trailing backslash gives an
// empty last part, which InsertTreeRec refuses.
std::vector<std::string> SplitPath(const std::string& rest) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t slash = rest.find('\\', start);
        parts.push_back(rest.substr(start, slash - start));
        if (slash == std::string::npos) return parts;
        start = slash + 1;
    }
}

// Walks down from the root along all but the last component; the index of
// the parent record, -1 when some directory on the way is not in the tree.
int FindParent(const std::vector<TreeRec>& recs, const std::vector<std::string>& parts) {
    // Record 0 is the root, so a path of one component skips the loop and has the root as its
    // parent.
    int parent = 0;
    const int count = static_cast<int>(recs.size());
    for (size_t c = 0; c + 1 < parts.size(); ++c) {
        const int level = recs[parent].Level + 1;
        int found = -1;
        // Records stand in depth-first order, so the subtree of parent ends at the first record
        // whose level is below the one sought. Deeper records in between are passed over.
        for (int i = parent + 1; i < count && recs[i].Level >= level; ++i)
            if (recs[i].Level == level && recs[i].Name == parts[c]) {
                found = i;
                break;
            }
        if (found < 0) return -1;
        parent = found;
    }
    return parent;
}

// The path of a directory below the root of the current drive ("DOS\NEW"),
// or false when the path lies on another drive or names the root itself.
bool RestOnCurrentDrive(const std::string& path, std::string& rest) {
    std::string full = dos::FullPath(path);
    while (full.size() > 3 && full.back() == '\\') full.pop_back();
    if (full.size() <= 3 || full[0] != CurrentDrive()) return false;
    // DecodeTree refuses a whole cache for one path over this length, so such a directory must not
    // be entered.
    if (static_cast<int>(full.size()) > kTreePathMax) return false;
    rest = full.substr(3);
    return true;
}

int64_t TreeBytesMax() { return static_cast<int64_t>(TreeLimit) * kTreeRecSize; }

// What the drive is on the host: the image or remote folder the machine
// names for it, else its folder.
std::string DriveSource(char drive) {
    const int d = drive - 'A';
    if (d < 0 || d >= 26) return "";
    const machine::DriveMap& map = machine::Current().config.drives[d];
    if (!map.source.empty()) return map.source;
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::weakly_canonical(map.folder, ec);
    return ec ? map.folder : real.string();
}

bool RunDrive(char drive) {
    const int d = drive - 'A';
    return d >= 0 && d < 26 && machine::Current().config.drives[d].forThisRun;
}

// A file of the state folder's tree store named after key; "" when there
// is no state folder.
std::string KeyedCacheFile(const std::string& key, const char* suffix) {
    const std::string store = dos::detail::StateFolder("trees");
    if (store.empty()) return "";
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const unsigned char c : key) hash = (hash ^ c) * 1099511628211ull;
    char name[32];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    return store + "/" + name + suffix;
}

// The note beside a cache in the install directory of which folder of the
// drive it was made for, keyed by the cache's host file.
std::string MachineCacheNote() {
    dos::ResolvedPath resolved;
    if (dos::Resolve(TreeCacheName(), resolved) != dos::errOk || resolved.hostPath.empty()) return "";
    return KeyedCacheFile(resolved.hostPath, ".FOR");
}

bool ReadHostFile(const std::string& path, std::string& data, int64_t most) {
    data.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    char buf[65536];
    ssize_t n = 0;
    while (static_cast<int64_t>(data.size()) <= most && (n = ::read(fd, buf, sizeof buf)) > 0)
        data.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return n >= 0 && static_cast<int64_t>(data.size()) <= most;
}

// Written under a temporary name and renamed, so that a reader finds the
// old file or the whole new one.
bool WriteHostFile(const std::string& path, const std::string& data) {
    if (!dos::detail::MakeDirs(path.substr(0, path.rfind('/')))) return false;
    const std::string temp = path + ".new" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const bool ok = ::close(fd) == 0 && done == data.size() && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace

std::string TreeCacheName() { return InstallDir + "KOVTREE" + CurrentDrive() + ".DAT"; }

std::string EncodeTree(const std::vector<TreeRec>& recs) {
    // The buffer starts as zeros, which pad short names: "DOS" at level 1 becomes the bytes 1, 3,
    // 'D', 'O', 'S' and nine zeros.
    std::string bytes(recs.size() * kTreeRecSize, '\0');
    for (size_t i = 0; i < recs.size(); ++i) {
        char* rec = &bytes[i * kTreeRecSize];
        const size_t n = recs[i].Name.size() < kTreeNameMax ? recs[i].Name.size() : kTreeNameMax;
        rec[0] = static_cast<char>(recs[i].Level);
        rec[1] = static_cast<char>(n);
        recs[i].Name.copy(rec + 2, n);
    }
    return bytes;
}

// Records are built in a local vector and handed over only when the last one has passed, so a
// false return leaves recs empty.
bool DecodeTree(const std::string& bytes, char drive, std::vector<TreeRec>& recs) {
    recs.clear();
    if (bytes.empty() || bytes.size() % kTreeRecSize != 0) return false;
    const size_t count = bytes.size() / kTreeRecSize;
    if (count > static_cast<size_t>(TreeLimit)) return false;
    std::vector<int> pathLen{3};  // the path length of the last record of each level
    std::vector<TreeRec> out(count);
    for (size_t i = 0; i < count; ++i) {
        const auto* rec = reinterpret_cast<const uint8_t*>(&bytes[i * kTreeRecSize]);
        const int level = rec[0], n = rec[1];
        if (n > kTreeNameMax) return false;
        out[i].Level = static_cast<uint8_t>(level);
        out[i].Name.assign(reinterpret_cast<const char*>(rec + 2), n);
        if (i == 0) {
            if (level != 0 || out[0].Name != RootName(drive)) return false;
            continue;
        }
        const int prev = out[i - 1].Level;
        // A record may go at most one level deeper than the one before it, and level 0 is kept for
        // the root. This also guarantees that pathLen has an entry for level - 1.
        if (level < 1 || level > prev + 1) return false;
        if (!dos::IsValidShortName(out[i].Name)) return false;
        // The root path already ends in a backslash, so one is counted only from level 2 on:
        // "C:\DOS" is 3 + 0 + 3 = 6, and "C:\DOS\NEW" is 6 + 1 + 3 = 10.
        const int len = pathLen[level - 1] + (level > 1 ? 1 : 0) + n;
        if (len > kTreePathMax) return false;
        // Cuts off the lengths of deeper levels, which belonged to a branch that has ended.
        pathLen.resize(level + 1);
        pathLen[level] = len;
    }
    recs = std::move(out);
    return true;
}

bool ReadTreeCache(std::vector<TreeRec>& recs) {
    recs.clear();
    const char drive = CurrentDrive();
    const std::string source = DriveSource(drive);
    std::string bytes;
    if (RunDrive(drive)) {
        // The cache of a drive of the run starts with the folder it was made for.
        const std::string file = KeyedCacheFile(source, ".DAT");
        if (file.empty() || !ReadHostFile(file, bytes, source.size() + 1 + TreeBytesMax())) return false;
        if (bytes.compare(0, source.size() + 1, std::string(source) + '\0') != 0) return false;
        bytes.erase(0, source.size() + 1);
    } else {
        // A cache in the install directory made for another folder of the
        // drive shows nothing of this one.
        std::string madeFor;
        if (const std::string note = MachineCacheNote(); !note.empty() && ReadHostFile(note, madeFor, 4096) &&
                                                         madeFor != source)
            return false;
        int h = -1;
        if (dos::Open(TreeCacheName(), dos::omRead, h) != dos::errOk) return false;
        int64_t size = 0;
        bool ok = dos::FileSizeOf(h, size) == dos::errOk && size > 0 && size <= TreeBytesMax();
        if (ok) {
            bytes.resize(static_cast<size_t>(size));
            uint32_t done = 0;
            ok = dos::Read(h, bytes.data(), static_cast<uint32_t>(size), done) == dos::errOk &&
                 done == static_cast<uint32_t>(size);
        }
        dos::Close(h);
        if (!ok) return false;
    }
    return DecodeTree(bytes, drive, recs);
}

bool WriteTreeCache(const std::vector<TreeRec>& recs) {
    const char drive = CurrentDrive();
    const std::string source = DriveSource(drive);
    const std::string bytes = EncodeTree(recs);
    if (RunDrive(drive)) {
        const std::string file = KeyedCacheFile(source, ".DAT");
        return !file.empty() && WriteHostFile(file, std::string(source) + '\0' + bytes);
    }
    const std::string name = TreeCacheName();
    int h = -1;
    if (dos::Create(name, 0, h) != dos::errOk) return false;
    uint32_t done = 0;
    const bool ok = dos::Write(h, bytes.data(), static_cast<uint32_t>(bytes.size()), done) == dos::errOk &&
                    done == bytes.size();
    const bool closed = dos::Close(h) == dos::errOk;
    if (ok && closed) {
        // Without the note the cache still serves this folder, as it always did.
        if (const std::string note = MachineCacheNote(); !note.empty()) WriteHostFile(note, source);
        return true;
    }
    dos::Erase(name);
    return false;
}

// Walks back from b to the nearest earlier record one level up, which in depth-first order is the
// parent, and puts its name in front. For NEW under DOS the path grows from "NEW" to "DOS\NEW" to
// "C:\DOS\NEW". An index out of range gives an empty string.
std::string TreeRecPath(const std::vector<TreeRec>& recs, int b) {
    if (b < 0 || b >= static_cast<int>(recs.size())) return "";
    std::string path = recs[b].Name;
    int level = recs[b].Level;
    int c = b;
    while (level > 0 && c > 0) {
        --c;
        while (c > 0 && recs[c].Level != level - 1) --c;
        if (recs[c].Level != level - 1) break;
        // At level 1 the parent is the root, whose name brings its own backslash.
        path = recs[c].Name + (level == 1 ? "" : "\\") + path;
        level = recs[c].Level;
    }
    return path;
}

bool InsertTreeRec(std::vector<TreeRec>& recs, const std::string& rest) {
    if (recs.empty() || rest.empty()) return false;
    if (static_cast<int>(recs.size()) >= TreeLimit) return false;
    const std::vector<std::string> parts = SplitPath(rest);
    const std::string& name = parts.back();
    if (name.empty() || static_cast<int>(name.size()) > kTreeNameMax) return false;
    const int parent = FindParent(recs, parts);
    // Level is one byte, so a child of a record at level 255 could not be stored.
    if (parent < 0 || recs[parent].Level >= 255) return false;
    const int level = recs[parent].Level + 1;
    const int count = static_cast<int>(recs.size());
    // j passes smaller siblings together with their subtrees and stops at the first sibling not
    // below name, or at the end of the parent's subtree. With A, A's child X and C under one
    // parent, B goes in after X and before C.
    int j = parent + 1;
    while (j < count && (recs[j].Level > level || (recs[j].Level == level && recs[j].Name < name))) ++j;
    // Siblings are in name order, so a duplicate can only be the record at which j stopped.
    if (j < count && recs[j].Level == level && recs[j].Name == name) return false;
    recs.insert(recs.begin() + j, TreeRec{static_cast<uint8_t>(level), name});
    return true;
}

bool RemoveTreeRec(std::vector<TreeRec>& recs, const std::string& rest) {
    if (recs.empty() || rest.empty()) return false;
    const std::vector<std::string> parts = SplitPath(rest);
    const int parent = FindParent(recs, parts);
    if (parent < 0) return false;
    const int level = recs[parent].Level + 1;
    const int count = static_cast<int>(recs.size());
    for (int j = parent + 1; j < count && recs[j].Level >= level; ++j) {
        // Passes over deeper records and other siblings, so a directory of the same name elsewhere
        // in the subtree is not taken.
        if (recs[j].Level != level || recs[j].Name != parts.back()) continue;
        // The directory was empty when it went; records below it in a stale
        // cache went with it.
        int end = j + 1;
        while (end < count && recs[end].Level > level) ++end;
        recs.erase(recs.begin() + j, recs.begin() + end);
        return true;
    }
    return false;
}

// ReadTreeCache clears its argument first, so a failed load also empties TreeRecs. A successful
// one returns at least 1, for the root.
int LoadTree() {
    if (!ReadTreeCache(TreeRecs)) return -1;
    return static_cast<int>(TreeRecs.size());
}

void RefreshTree() {
    // Read only to learn whether a sound cache exists; the records are then dropped, as BuildTree
    // scans the drive anew into TreeRecs. A file that fails the checks counts as no cache.
    std::vector<TreeRec> recs;
    if (ReadTreeCache(recs)) BuildTree();
}

void TreeInsert(const std::string& path) {
    std::string rest;
    if (!RestOnCurrentDrive(path, rest)) return;
    // The update works on a copy read from the file, so TreeRecs does not change. The file is
    // rewritten only when a record was really added.
    std::vector<TreeRec> recs;
    if (!ReadTreeCache(recs)) return;
    if (InsertTreeRec(recs, rest)) WriteTreeCache(recs);
}

void TreeRemove(const std::string& path) {
    std::string rest;
    if (!RestOnCurrentDrive(path, rest)) return;
    std::vector<TreeRec> recs;
    if (!ReadTreeCache(recs)) return;
    // As in TreeInsert, a path that was not in the tree leaves the file untouched.
    if (RemoveTreeRec(recs, rest)) WriteTreeCache(recs);
}
