/*
 * Saves the named entries of a directory to a file and reads them back only while the stamp at the
 * file's start still fits the directory. ListingSpotOf comes first and builds that stamp; a spot
 * whose file is empty makes both loads return false and StoreListing do nothing. StoreListing
 * writes the stamp and then packed records, which Parse checks and unpacks for LoadStoredListing.
 * LoadEarlierBirths accepts a file with older times by comparing just the stamp's head and tail.
 * The writer and both readers must agree on the record layout.
 */
#include "platform/dos/listing_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/dos/alias_store.h"

namespace dos::detail {

namespace {

// Every stamp begins with this, so a change of the record layout needs a new value here: files in
// the old layout then fail the comparison instead of being misread.
constexpr char kMagic[] = "KOVLIST2";
constexpr char kSub[] = "listings";
// The store keeps the listings of this many folders, the latest written.
constexpr size_t kMaxStored = 16;

int64_t Ns(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

bool ReadAll(const std::string& path, std::string& data) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st;
    // No listing the store writes comes near this size.
    constexpr off_t kMaxFile = 128 << 20;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxFile;
    if (ok) {
        // The buffer gets the size fstat saw. If the file shrinks meanwhile, read returns 0 early,
        // done falls short and the result is false, with data already altered.
        data.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ok = done == data.size();
    }
    ::close(fd);
    return ok;
}

// Entries after the stamp: the count, then per entry its type, birth, inode
// number, host name (two bytes of length) and DOS name (one byte of length).
template <typename T>
void Put(std::string& out, T v) {
    // Raw bytes in the machine's own order, without padding; Take must ask for the same types in
    // the same sequence.
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

template <typename T>
bool Take(const std::string& in, size_t& at, T& v) {
    // The subtraction cannot wrap, because at never moves past the end: each advance is checked
    // first.
    if (in.size() - at < sizeof v) return false;
    std::memcpy(&v, in.data() + at, sizeof v);
    at += sizeof v;
    return true;
}

// A name of one entry inside the directory: nothing that leads up or
// across, on the host (a slash) or in DOS (a backslash as well).
bool TakeName(const std::string& in, size_t& at, size_t length, bool dos, std::string& name) {
    if (length == 0 || in.size() - at < length) return false;
    name.assign(in, at, length);
    at += length;
    // The length is given because the text starts with a NUL, which would otherwise end it at
    // once. Two characters cover NUL and slash, three add the backslash.
    const std::string stops("\0/\\", dos ? 3 : 2);
    return name != "." && name != ".." && name.find_first_of(stops) == std::string::npos;
}

bool Parse(const std::string& data, size_t at, std::vector<NamedEntry>& out) {
    uint32_t count = 0;
    // A record takes at least 22 bytes: 1 + 8 + 8 + 2 + 1 for the fixed fields and one for each
    // name. With 50 bytes left a count of 3 is refused (50 / 22 is 2), before a damaged count can
    // cause a huge allocation.
    if (!Take(data, at, count) || count > (data.size() - at) / 22) return false;
    std::vector<NamedEntry> entries(count);
    for (NamedEntry& e : entries) {
        uint16_t hostLength = 0;
        uint8_t dosLength = 0;
        if (!Take(data, at, e.type) || !Take(data, at, e.born) || !Take(data, at, e.ino) || !Take(data, at, hostLength) ||
            !TakeName(data, at, hostLength, false, e.host) || !Take(data, at, dosLength) || !TakeName(data, at, dosLength, true, e.dos))
            return false;
        if (e.type == DT_LNK || e.type == DT_UNKNOWN || e.born == NamedEntry::kNoBirth) return false;
    }
    // Leftover bytes mean the count and the records disagree. Only past this check is out
    // replaced, so a failure leaves it untouched.
    if (at != data.size()) return false;
    out = std::move(entries);
    return true;
}

// Removes the listings written longest ago beyond the store's bound.
void Trim(const std::string& store) {
    DIR* dir = ::opendir(store.c_str());
    if (!dir) return;
    std::vector<std::pair<int64_t, std::string>> files;
    while (const dirent* d = ::readdir(dir)) {
        if (d->d_name[0] == '.') continue;
        struct stat st;
        if (::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            files.emplace_back(Ns(st.st_mtim), d->d_name);
    }
    if (files.size() > kMaxStored) {
        std::sort(files.begin(), files.end());
        // Sorted oldest first, so with 18 files those at 0 and 1 go and 16 stay.
        for (size_t i = 0; i + kMaxStored < files.size(); ++i) ::unlinkat(::dirfd(dir), files[i].second.c_str(), 0);
    }
    ::closedir(dir);
}

}  // namespace

ListingSpot ListingSpotOf(const std::string& hostDir, const std::string& rootReal, const struct stat& st) {
    ListingSpot spot;
    const int fd = ::open(hostDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return spot;
    struct stat now;
    StoreKey key;
    // The path may lead to another directory since the caller's stat; the key must belong to the
    // one st describes, or the spot stays empty.
    if (::fstat(fd, &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino &&
        StoreKeyOf(fd, kSub, key)) {
        const std::string aliases = AliasTableStamp(key);
        if (!aliases.empty()) {
            spot.head = std::string(kMagic) + '\0' + key.born + '\0' + std::to_string(st.st_dev) + '\0' +
                        std::to_string(st.st_ino) + '\0';
            spot.tail = hostDir + '\0' + rootReal + '\0';
            // LoadEarlierBirths steps over the three middle fields by counting NULs, so their
            // number and place must match its loop.
            spot.stamp = spot.head + std::to_string(Ns(st.st_mtim)) + '\0' + std::to_string(Ns(st.st_ctim)) + '\0' +
                         aliases + '\0' + spot.tail;
            spot.file = key.file;
        }
    }
    ::close(fd);
    return spot;
}

bool LoadStoredListing(const ListingSpot& spot, std::vector<NamedEntry>& out) {
    std::string data;
    if (spot.file.empty() || !ReadAll(spot.file, data)) return false;
    if (data.compare(0, spot.stamp.size(), spot.stamp) != 0) return false;
    return Parse(data, spot.stamp.size(), out);
}

bool LoadEarlierBirths(const ListingSpot& spot, EarlierBirths& out) {
    out.entries.clear();
    std::string& data = out.data;
    if (spot.file.empty() || !ReadAll(spot.file, data)) return false;
    // A file shorter than the head compares unequal, so this also covers truncated files.
    if (data.compare(0, spot.head.size(), spot.head) != 0) return false;
    // The times of the directory and the stamp of its alias table, as they
    // were: three fields, each ended by a NUL.
    size_t at = spot.head.size();
    for (int field = 0; field < 3; ++field) {
        at = data.find('\0', at);
        if (at == std::string::npos) return false;
        ++at;
    }
    if (data.compare(at, spot.tail.size(), spot.tail) != 0) return false;
    at += spot.tail.size();
    // Only what the births are matched by is taken; the DOS names are given
    // again from the folder as it is.
    uint32_t count = 0;
    if (!Take(data, at, count) || count > (data.size() - at) / 22) return false;
    out.entries.resize(count);
    for (EarlierBirths::Entry& e : out.entries) {
        unsigned char type = 0;
        uint16_t hostLength = 0;
        uint8_t dosLength = 0;
        if (!Take(data, at, type) || !Take(data, at, e.born) || !Take(data, at, e.ino) || !Take(data, at, hostLength) ||
            hostLength == 0 || data.size() - at < hostLength)
            return false;
        // The view points into out.data, which must stay unchanged for as long as the entries are
        // used. After a false return the entries may be half filled.
        e.host = std::string_view(data).substr(at, hostLength);
        at += hostLength;
        if (!Take(data, at, dosLength) || data.size() - at < dosLength) return false;
        at += dosLength;
    }
    return at == data.size();
}

void StoreListing(const ListingSpot& spot, const std::vector<NamedEntry>& entries) {
    if (spot.file.empty() || entries.size() < kStoredListingMin || entries.size() > UINT32_MAX) return;
    std::string data = spot.stamp;
    data.reserve(data.size() + entries.size() * 40);
    Put(data, static_cast<uint32_t>(entries.size()));
    for (const NamedEntry& e : entries) {
        // Lengths must fit their fields: a DOS name of 300 bytes would be recorded as 44 and shift
        // everything after it. Nothing is on disk yet, so the earlier listing stays.
        if (e.host.empty() || e.host.size() > UINT16_MAX || e.dos.empty() || e.dos.size() > UINT8_MAX) return;
        Put(data, e.type);
        Put(data, e.born);
        Put(data, e.ino);
        Put(data, static_cast<uint16_t>(e.host.size()));
        data += e.host;
        Put(data, static_cast<uint8_t>(e.dos.size()));
        data += e.dos;
    }
    const std::string store = spot.file.substr(0, spot.file.rfind('/'));
    if (!MakeDirs(store)) return;
    // The process number keeps two programs storing the same directory from writing into one
    // temporary file.
    const std::string temp = spot.file + ".new" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // The rename comes last, so a reader finds either the earlier listing or the whole new one,
    // never a part.
    if (::close(fd) != 0 || done != data.size() || ::rename(temp.c_str(), spot.file.c_str()) != 0) {
        ::unlink(temp.c_str());
        return;
    }
    // Trimming after the rename counts the new file too.
    Trim(store);
}

}  // namespace dos::detail
