#include "platform/dos/alias_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace dos::detail {

namespace {

constexpr char kMagic[] = "KOVNAMES1";

std::string StoreDir() { return StateFolder("names"); }

bool KeyOf(int dirFd, StoreKey& key) { return StoreKeyOf(dirFd, "names", key); }

// The table file: fields ended by NUL bytes. The magic, the creation time,
// the directory's host path when written (for whoever looks at the store),
// then pairs of DOS name and host name.
std::vector<std::string> Fields(const std::string& data) {
    std::vector<std::string> out;
    size_t start = 0;
    // Bytes after the last NUL are dropped, so a field cut short does not show up: "a\0b\0c" gives
    // "a" and "b".
    for (size_t end; (end = data.find('\0', start)) != std::string::npos; start = end + 1)
        out.push_back(data.substr(start, end - start));
    return out;
}

bool ReadWhole(const std::string& path, std::string& data) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    data.clear();
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) data.append(buf, static_cast<size_t>(n));
    ::close(fd);
    // The loop also ends on a read error, and data may then hold part of the file; only a read
    // that reached the end counts.
    return n == 0;
}

}  // namespace

std::string StateFolder(const std::string& sub) {
    std::string base;
    // A relative value is passed over, since the store would then move with the current directory.
    if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x == '/') {
        base = x;
    } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
        base = std::string(home) + "/.local/state";
    } else {
        return "";
    }
    return base + "/kov/" + sub;
}

bool MakeDirs(const std::string& path) {
    // The search starts behind the leading slash, so "/a/b" makes "/a" and then, when no slash is
    // left, "/a/b" itself. Folders already there are no failure.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

bool StoreKeyOf(int dirFd, const std::string& sub, StoreKey& key) {
    const std::string store = StateFolder(sub);
    if (store.empty()) return false;
    struct statx sx;
    struct statfs fs;
    // The empty path with AT_EMPTY_PATH asks about the open descriptor itself, so the answer holds
    // even if the folder is renamed meanwhile.
    if (::statx(dirFd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &sx) != 0 || ::fstatfs(dirFd, &fs) != 0)
        return false;
    unsigned fsid[2];
    std::memcpy(fsid, &fs.f_fsid, sizeof fsid);
    char name[64];
    // Words 0x1a and 0x2b with inode 255 give "0000001a0000002b-ff".
    std::snprintf(name, sizeof name, "%08x%08x-%llx", fsid[0], fsid[1], static_cast<unsigned long long>(sx.stx_ino));
    key.file = store + "/" + name;
    key.born.clear();
    // Not every file system reports a birth. The field then stays empty here and in the table, and
    // the two still compare equal.
    if (sx.stx_mask & STATX_BTIME)
        key.born = std::to_string(sx.stx_btime.tv_sec) + "." + std::to_string(sx.stx_btime.tv_nsec);
    return true;
}

std::string AliasTableStamp(const StoreKey& key) {
    const std::string store = StoreDir();
    if (store.empty()) return "";
    // The table has the same name in its own store.
    const std::string file = store + key.file.substr(key.file.rfind('/'));
    struct statx sx;
    if (::statx(AT_FDCWD, file.c_str(), AT_SYMLINK_NOFOLLOW, STATX_MTIME | STATX_SIZE | STATX_INO, &sx) != 0)
        return errno == ENOENT ? "none" : "";
    // SaveAliases puts a new file in place and RememberAlias makes the file longer, so inode and
    // size help to show a change that falls within one tick of the clock.
    return std::to_string(sx.stx_ino) + ":" + std::to_string(sx.stx_size) + ":" + std::to_string(sx.stx_mtime.tv_sec) +
           "." + std::to_string(sx.stx_mtime.tv_nsec);
}

AliasTable LoadAliases(int dirFd) {
    AliasTable table;
    if (ImageFolderNames(dirFd, table)) return table;
    StoreKey key;
    std::string data;
    if (!KeyOf(dirFd, key) || !ReadWhole(key.file, data)) return table;
    const std::vector<std::string> f = Fields(data);
    table.known = true;
    // A table of another folder that had this inode before is not ours.
    if (f.size() < 3 || f[0] != kMagic || f[1] != key.born) return table;
    // Names are appended as they are given; a later pair for the same host
    // name replaces the earlier one in its place.
    std::unordered_map<std::string, size_t> place;
    // Pairs start behind the three header fields; a DOS name left without its host name at the end
    // is ignored.
    for (size_t i = 3; i + 1 < f.size(); i += 2) {
        // Stored pairs A~1/x, B~1/y, C~1/x load as x with C~1, then y with B~1.
        const auto [it, added] = place.emplace(f[i + 1], table.names.size());
        if (added)
            table.names.emplace_back(f[i + 1], f[i]);
        else
            table.names[it->second].second = f[i];
    }
    return table;
}

bool SaveAliases(int dirFd, const std::string& hostDir, const AliasTable& table) {
    // The FAT holds an image folder's names; an alias of ours holds for the
    // listing only.
    if (IsImageFolder(dirFd)) return true;
    StoreKey key;
    if (!KeyOf(dirFd, key)) return false;
    if (table.names.empty()) return ::unlink(key.file.c_str()) == 0 || errno == ENOENT;
    const std::string store = key.file.substr(0, key.file.rfind('/'));
    if (!MakeDirs(store)) return false;
    // Each '\0' is added as a single char; inside a string literal it would end the text and be
    // lost.
    std::string data = std::string(kMagic) + '\0' + key.born + '\0' + hostDir + '\0';
    for (const auto& [host, dos] : table.names) data += dos + '\0' + host + '\0';
    // The process id keeps two processes off the same temporary file. It lies beside the table so
    // that the rename swaps it in at once, and a reader finds either the old table or the new one
    // whole.
    const std::string temp = key.file + ".new" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // The close comes first in the test so that the descriptor is released even after a short
    // write; it can also report a write error that came late.
    const bool written = ::close(fd) == 0 && done == data.size();
    if (!written || ::rename(temp.c_str(), key.file.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

namespace {

// A table file as this process last found it whole or wrote it: the next
// pair goes on at its end without a new look at every field, while the file
// is as it was left.
struct WholeTable {
    std::string file, born;
    ino_t ino = 0;
    off_t size = -1;
    struct timespec mtime {};
};
std::mutex gWholeMutex;
WholeTable gWhole;

bool SameAsLeft(const StoreKey& key, const struct stat& st) {
    const std::lock_guard<std::mutex> hold(gWholeMutex);
    return gWhole.file == key.file && gWhole.born == key.born && gWhole.ino == st.st_ino && gWhole.size == st.st_size &&
           gWhole.mtime.tv_sec == st.st_mtim.tv_sec && gWhole.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

void LeftWhole(const StoreKey& key, const struct stat& st) {
    const std::lock_guard<std::mutex> hold(gWholeMutex);
    gWhole = WholeTable{key.file, key.born, st.st_ino, st.st_size, st.st_mtim};
}

// A table that a pair can be appended to: the header of this very folder,
// then whole pairs, every field ended by its NUL.
bool IsWholeTable(const std::string& data, const StoreKey& key) {
    if (data.empty() || data.back() != '\0') return false;
    const std::vector<std::string> f = Fields(data);
    return f.size() >= 3 && (f.size() - 3) % 2 == 0 && f[0] == kMagic && f[1] == key.born;
}

bool AppendPair(const StoreKey& key, const std::string& pair) {
    const int fd = ::open(key.file.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st;
    bool whole = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (whole && !SameAsLeft(key, st)) {
        std::string data;
        whole = ReadWhole(key.file, data) && IsWholeTable(data, key);
    }
    const bool appended = whole && ::write(fd, pair.data(), pair.size()) == static_cast<ssize_t>(pair.size());
    if (appended && ::fstat(fd, &st) == 0) LeftWhole(key, st);
    ::close(fd);
    return appended;
}

}  // namespace

void RememberAlias(const std::string& hostDir, const std::string& host, const std::string& dos) {
    if (SetImageShortName(hostDir, host, dos)) return;
    const int dirFd = ::open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return;
    StoreKey key;
    if (KeyOf(dirFd, key)) {
        AliasLock lock;
        // One pair appended: a copy into a large folder writes each name
        // once, not the whole table again. A table that is not whole, or is
        // another folder's, is written anew with its whole pairs and the new
        // one: appended, the pair would merge into a cut field or swap the
        // sides of the pairs after it.
        if (!AppendPair(key, dos + '\0' + host + '\0')) {
            AliasTable table = LoadAliases(dirFd);
            table.names.emplace_back(host, dos);
            struct stat st;
            if (SaveAliases(dirFd, hostDir, table) && ::stat(key.file.c_str(), &st) == 0) LeftWhole(key, st);
        }
    }
    ::close(dirFd);
}

AliasLock::AliasLock() {
    const std::string store = StoreDir();
    if (store.empty() || !MakeDirs(store)) return;
    // The lock has a file of its own because tables are replaced by rename, and a lock on one
    // would stay with the old file.
    fd_ = ::open((store + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
}

AliasLock::~AliasLock() {
    // Closing the descriptor also gives up the flock.
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace dos::detail
