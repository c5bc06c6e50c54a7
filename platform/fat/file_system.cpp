/*
 * Turns host paths into reads and changes of a FAT volume. Find walks a path one component at a
 * time through directories that Cached reads once and indexes by name, and hands back copies of
 * the entry and its directory. A changing call empties the cache first, edits those copies and
 * writes them back by slot. It then returns through Done, which counts the change, empties the
 * cache again and flushes the volume. File data is moved along the cluster chain, a run of
 * consecutive clusters at a time.
 */
#include "platform/fat/file_system.h"

#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "platform/dos/cp437.h"
#include "platform/fat/long_names.h"

namespace fat {
namespace {

std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    // The added slash ends the last component without a case after the loop. Empty parts are
    // dropped: "/DIR//A.TXT" gives "DIR" and "A.TXT", while "/" and "" give none, which Find takes
    // as the root.
    for (char c : path + "/") {
        if (c != '/') {
            part += c;
        } else if (!part.empty()) {
            parts.push_back(part);
            part.clear();
        }
    }
    return parts;
}

// The DOS form of a host name: CP437, upper case; false when it has none.
bool DosForm(const std::string& host, std::string& out) {
    if (!cp437::FromUtf8(host, out)) return false;
    for (char& c : out) c = static_cast<char>(cp437::ToUpper(static_cast<uint8_t>(c)));
    return true;
}

// Bytes of a multi-byte UTF-8 character are all 80h or above and pass unchanged, so accented
// letters that differ in case stay different here.
std::string FoldAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

bool IsDotEntry(const Entry& e) { return e.name[0] == '.'; }

}  // namespace

bool UnnamableShortName(const Entry& e) {
    for (uint8_t b : e.name)
        if (b == '/' || b == '\\' || b == 0x00) return true;
    return false;
}

std::string ListedName(const Entry& e) {
    // Components would split a long name at its slash, and "." and ".." mean other directories to
    // the host, so such an entry falls back to its short name.
    if (!e.longName.empty() && e.longName != "." && e.longName != ".." &&
        e.longName.find('/') == std::string::npos && e.longName.find('\0') == std::string::npos)
        return e.longName;
    // A short name that other systems wrote in small letters is shown so.
    std::string base(reinterpret_cast<const char*>(e.name.data()), 8), ext(reinterpret_cast<const char*>(e.name.data() + 8), 3);
    auto lower = [](std::string& part) {
        for (char& c : part)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    };
    // The two bits act separately and on the stored bytes, before the conversion to UTF-8: "README
    // TXT" with only 08h set is shown as "readme.TXT".
    if (e.lowerCase & 0x08) lower(base);
    if (e.lowerCase & 0x10) lower(ext);
    std::array<uint8_t, 11> shown;
    std::memcpy(shown.data(), base.data(), 8);
    std::memcpy(shown.data() + 8, ext.data(), 3);
    return cp437::ToUtf8(ShortName(shown));
}

bool IsListed(const Entry& e) {
    // The label bit hides an entry only while the directory bit is clear: attribute 08h is left
    // out, 18h is listed.
    return !IsDotEntry(e) && !((e.attr & kLabel) && !(e.attr & kDirectory)) && !UnnamableShortName(e);
}

namespace {

Status StatusOf(const Entry& e) {
    Status s;
    s.directory = (e.attr & kDirectory) != 0;
    s.attr = e.attr;
    s.size = s.directory ? 0 : e.size;
    s.modified = HostTime(e.date, e.time);
    s.written = uint32_t{e.date} << 16 | e.time;
    // The FAT keeps no time of day for the last access, so it reads as midnight. A zero access or
    // creation date means none was stored, and the last write stands in.
    s.accessed = e.accessDate ? HostTime(e.accessDate, 0) : s.modified;
    s.created = e.createDate ? HostTime(e.createDate, e.createTime) : s.modified;
    return s;
}

// Packs local time into the DOS fields. A moment before 1980 becomes 1980-01-01 00:00.
void Pack(time_t t, uint16_t& date, uint16_t& time) {
    struct tm lt {};
    localtime_r(&t, &lt);
    int year = lt.tm_year + 1900;
    if (year < 1980) {
        date = (0 << 9) | (1 << 5) | 1;
        time = 0;
        return;
    }
    // The year field has seven bits, 1980 + 127 = 2107. Only the year is held back; month, day and
    // time stay as they are.
    if (year > 2107) year = 2107;
    date = static_cast<uint16_t>(((year - 1980) << 9) | ((lt.tm_mon + 1) << 5) | lt.tm_mday);
    // Seconds are kept in steps of two: 13:45:31 packs as 13, 45 and 15, which is 6DAFh, and reads
    // back as 13:45:30.
    time = static_cast<uint16_t>((lt.tm_hour << 11) | (lt.tm_min << 5) | (lt.tm_sec / 2));
}

}  // namespace

time_t HostTime(uint16_t date, uint16_t time) {
    // mktime looks at the time zone file again on every call, and a listing
    // asks for three times an entry: the answers are kept (a floppy holds
    // few distinct dates and times).
    static std::unordered_map<uint32_t, time_t> known;
    const uint32_t key = (uint32_t{date} << 16) | time;
    if (const auto it = known.find(key); it != known.end()) return it->second;
    struct tm lt {};
    // tm_year counts from 1900 and tm_mon from 0: date 5A21h holds year 45, month 1, day 1 and
    // becomes 125, 0, 1, which is 2025-01-01.
    lt.tm_year = ((date >> 9) & 0x7F) + 80;
    lt.tm_mon = ((date >> 5) & 0x0F) - 1;
    lt.tm_mday = date & 0x1F;
    lt.tm_hour = (time >> 11) & 0x1F;
    lt.tm_min = (time >> 5) & 0x3F;
    lt.tm_sec = (time & 0x1F) * 2;
    // This value stays when the month field is not 1 to 12 or the day is 0, as in a zero date. A
    // day past the end of its month goes on to mktime, which carries it into the next month.
    time_t t = 315532800;  // 1980-01-01
    if (lt.tm_mon >= 0 && lt.tm_mon <= 11 && lt.tm_mday >= 1) {
        // With -1 mktime works out daylight saving for that date itself; 0 would put summer times
        // an hour off in zones that have it.
        lt.tm_isdst = -1;
        t = mktime(&lt);
    }
    if (known.size() >= 65536) known.clear();
    known.emplace(key, t);
    return t;
}

// The pointer handed out leads into cache_. Adding a directory leaves older pointers good, but
// emptying the cache, here or in Done, ends them all.
int FileSystem::Cached(uint32_t cluster, const Directory*& dir) {
    auto it = cache_.find(cluster);
    if (it == cache_.end()) {
        Directory read;
        // A failed read puts nothing in the cache, so the next call tries the volume again.
        if (int rc = ReadDirectory(*v_, cluster, read)) return rc;
        IndexNames(read);
        // A small bound keeps a scan of a big tree from holding it all.
        if (cache_.size() >= 64) cache_.clear();
        it = cache_.emplace(cluster, std::move(read)).first;
    }
    dir = &it->second;
    return 0;
}

// Hands out a copy the caller may change, as AddEntry and RemoveEntry do, and which outlives the
// cached one.
int FileSystem::Load(uint32_t cluster, Directory& dir) {
    const Directory* cached = nullptr;
    if (int rc = Cached(cluster, cached)) return rc;
    dir = *cached;
    return 0;
}

int FileSystem::Lookup(const Directory& dir, const std::string& name, Entry& out) const {
    // Only the name listed finds an entry, as in a host folder: a second
    // name of the same file would be a second file to the kernel's caches.
    const Entry* e = Named(dir, name);
    if (!e) return -ENOENT;
    out = *e;
    return 0;
}

// Tests the new name two ways. Beside "Long File.txt" with the short name LONGFI~1.TXT,
// "longfi~1.txt" clashes by its DOS form and "LONG FILE.TXT" by the folded listed name. A self or
// other of -1 exempts no entry, as slots count from 0.
bool FileSystem::Clashes(const Directory& dir, const std::string& name, int self, int other) const {
    std::string dosName;
    const bool hasDos = DosForm(name, dosName);
    const std::string folded = FoldAscii(name);
    for (const Entry& e : dir.entries)
        if (IsListed(e) && e.slot != self && e.slot != other &&
            ((hasDos && ShortName(e.name) == dosName) || FoldAscii(ListedName(e)) == folded))
            return true;
    return false;
}

int FileSystem::Find(const std::string& path, Found& out, bool withDir) {
    out = Found{};
    const std::vector<std::string> parts = Components(path);
    const Directory* dir = nullptr;
    if (int rc = Cached(0, dir)) return rc;
    if (parts.empty()) out.isRoot = true;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (int rc = Lookup(*dir, parts[i], out.entry)) return rc;
        // Tested at every level, so a path that leads through a refused directory answers EIO as
        // well.
        if (Refused(dir->cluster, out.entry.slot)) return -EIO;
        if (i + 1 == parts.size()) break;
        // Reached only for components with more path behind them; the last one may be a file.
        if (!(out.entry.attr & kDirectory) || !v_->IsData(out.entry.cluster)) return -ENOTDIR;
        // This may empty the cache and end the old dir. out.entry is a copy, so it is not touched
        // by that.
        if (int rc = Cached(out.entry.cluster, dir)) return rc;
    }
    // Callers that write the entry back need the whole directory for its slots and offsets.
    if (withDir) out.dir = *dir;
    else out.dir.cluster = dir->cluster;
    return 0;
}

int FileSystem::ReadDirOf(const Found& f, Directory& dir) {
    if (f.isRoot) return Load(0, dir);
    // A file is ENOTDIR, while a directory whose first cluster is no data cluster is a damaged
    // entry and answers EIO.
    if (!(f.entry.attr & kDirectory)) return -ENOTDIR;
    if (!v_->IsData(f.entry.cluster)) return -EIO;
    return Load(f.entry.cluster, dir);
}

int FileSystem::FindParent(const std::string& path, Directory& dir, std::string& name) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return -EINVAL;
    name = path.substr(slash + 1);
    if (name.empty()) return -EINVAL;
    Found parent;
    // For "/B.TXT" the part before the slash is empty, which Find takes as the root.
    if (int rc = Find(path.substr(0, slash), parent)) return rc;
    return ReadDirOf(parent, dir);
}

int FileSystem::Stat(const std::string& path, Status& out) {
    Found f;
    if (int rc = Find(path, f, false)) return rc;
    if (f.isRoot) {
        out = Status{};
        out.directory = true;
        out.attr = kDirectory;
        // The root has no entry to hold times, so it shows the fixed 1980-01-01; written stays 0.
        out.modified = out.accessed = out.created = 315532800;
        out.changed = changed_;
        return 0;
    }
    out = StatusOf(f.entry);
    if (out.directory) out.changed = changed_;
    return 0;
}

int FileSystem::List(const std::string& path, std::vector<Listed>& out) {
    out.clear();
    Found f;
    if (int rc = Find(path, f, false)) return rc;
    // Walks the cached directory without copying it; nothing in the loop below may change the
    // cache.
    const Directory* dir = nullptr;
    if (f.isRoot) {
        if (int rc = Cached(0, dir)) return rc;
    } else {
        if (!(f.entry.attr & kDirectory)) return -ENOTDIR;
        if (!v_->IsData(f.entry.cluster)) return -EIO;
        if (int rc = Cached(f.entry.cluster, dir)) return rc;
    }
    for (const Entry& e : dir->entries)
        if (IsListed(e)) {
            // A refused entry is still listed, marked so that the caller can tell.
            out.push_back({ListedName(e), StatusOf(e), Refused(dir->cluster, e.slot)});
            if (out.back().status.directory) out.back().status.changed = changed_;
        }
    return 0;
}

int FileSystem::Read(const std::string& path, uint64_t offset, size_t size, char* buf, size_t& done) {
    done = 0;
    Found f;
    if (int rc = Find(path, f, false)) return rc;
    if (f.isRoot || (f.entry.attr & kDirectory)) return -EISDIR;
    if (offset >= f.entry.size) return 0;
    // A read across the end is cut short: 200 bytes at 900 of a 1000-byte file become 100.
    if (offset + size > f.entry.size) size = static_cast<size_t>(f.entry.size - offset);
    const uint32_t cb = v_->geometry().clusterBytes;
    const std::vector<uint32_t> chain = v_->Chain(f.entry.cluster);
    while (done < size) {
        const uint64_t at = offset + done;
        const size_t index = static_cast<size_t>(at / cb);
        if (index >= chain.size()) return -EIO;  // the chain is shorter than the size
        // One read for a run of consecutive clusters.
        size_t last = index;
        // Counted from the start of the first cluster, so the bytes skipped in it are included.
        const uint64_t want = (at % cb) + (size - done);
        while (last + 1 < chain.size() && chain[last + 1] == chain[last] + 1 &&
               uint64_t(last + 1 - index) * cb < want)
            ++last;
        // With 2048-byte clusters and the chain 5, 6, 7, 20, reading 6000 bytes at 1000 first
        // takes 3 * 2048 - 1000 = 5144 bytes from clusters 5 to 7, then 856 from cluster 20.
        const uint64_t runBytes = uint64_t(last - index + 1) * cb - at % cb;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(runBytes, size - done));
        if (int rc = v_->ReadAt(v_->ClusterOffset(chain[index]) + at % cb, buf + done, n)) return rc;
        done += n;
    }
    return 0;
}

// Changes only the caller's copy of the entry, its first cluster and size, so the caller must
// write it back with WriteEntry.
int FileSystem::WriteData(Entry& e, std::vector<uint32_t>& chain, uint64_t offset, size_t size, const char* buf,
                          size_t& done) {
    done = 0;
    const uint32_t cb = v_->geometry().clusterBytes;
    const uint64_t end = offset + size;
    // Clusters for what is written, as far as the disk has room.
    while (uint64_t(chain.size()) * cb < end) {
        const uint32_t c = v_->Allocate(chain.empty() ? 0 : chain.back());
        if (c == 0) break;
        if (chain.empty()) e.cluster = c;
        chain.push_back(c);
    }
    const uint64_t room = uint64_t(chain.size()) * cb;
    // An error only when the disk has no room even for the first byte. Otherwise the write is cut
    // to what fits and returns 0: with 2048-byte clusters and two of them held on a full disk,
    // 3000 bytes at 4000 store 4096 - 4000 = 96, told by done.
    if (offset >= room) return -ENOSPC;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(end, room) - offset);
    while (done < n) {
        const uint64_t at = offset + done;
        const size_t index = static_cast<size_t>(at / cb);
        size_t last = index;
        while (last + 1 < chain.size() && chain[last + 1] == chain[last] + 1 &&
               uint64_t(last + 1 - index) * cb < (at % cb) + (n - done))
            ++last;
        const uint64_t runBytes = uint64_t(last - index + 1) * cb - at % cb;
        const size_t k = static_cast<size_t>(std::min<uint64_t>(runBytes, n - done));
        if (int rc = v_->WriteAt(v_->ClusterOffset(chain[index]) + at % cb, buf + done, k)) return rc;
        done += k;
    }
    // Writing inside the file leaves its size alone. The cast holds because Write and Truncate
    // refuse an end above FFFFFFFFh.
    if (offset + done > e.size) e.size = static_cast<uint32_t>(offset + done);
    return 0;
}

int FileSystem::FillTo(Entry& e, std::vector<uint32_t>& chain, uint64_t size) {
    // A gap the disk cannot hold changes nothing.
    const uint32_t cb = v_->geometry().clusterBytes;
    // Rounded up to whole clusters: 5000 bytes in clusters of 2048 need 3, so a file holding 1
    // asks for 2 more.
    const uint64_t needed = (size + cb - 1) / cb, held = chain.size();
    if (needed > held && needed - held > v_->FreeClusters()) return -ENOSPC;
    // Zeros a step at a time: a gap may be as large as the disk.
    constexpr uint64_t kStep = 1 << 20;
    // size must not be below e.size, or the unsigned difference wraps round.
    const std::vector<char> zeros(static_cast<size_t>(std::min<uint64_t>(kStep, size - e.size)), 0);
    while (e.size < size) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(zeros.size(), size - e.size));
        size_t done = 0;
        // Starts at the old end, so the unused tail of the last cluster is zeroed too and its old
        // bytes never show. WriteData moves e.size on, which ends the loop.
        if (int rc = WriteData(e, chain, e.size, n, zeros.data(), done)) return rc;
        if (done < n) return -ENOSPC;
    }
    return 0;
}

int FileSystem::Write(const std::string& path, uint64_t offset, size_t size, const char* buf, size_t& done) {
    cache_.clear();
    done = 0;
    Found f;
    if (int rc = Find(path, f)) return Done(rc);
    if (f.isRoot || (f.entry.attr & kDirectory)) return -EISDIR;
    if (offset + size > 0xFFFFFFFFull) return -EFBIG;
    // A write beyond the end fills the gap with zeros, as the host does.
    std::vector<uint32_t> chain = v_->Chain(f.entry.cluster);
    // When the fill fails the data is not written, but the entry still is below, since the fill
    // may already have given it clusters and a larger size.
    int rc = offset > f.entry.size ? FillTo(f.entry, chain, offset) : 0;
    if (rc == 0) {
        rc = WriteData(f.entry, chain, offset, size, buf, done);
        if (rc == 0 && done == 0 && size > 0) rc = -ENOSPC;
    }
    PackNow(f.entry.date, f.entry.time);
    f.entry.accessDate = f.entry.date;
    f.entry.attr |= kArchive;
    // The data, then the table, then the entry: a kill between any two of
    // them leaves at most clusters that no entry holds.
    if (int fl = v_->Flush()) return Done(rc ? rc : fl);
    const int w = WriteEntry(*v_, f.dir, f.entry);
    return Done(rc ? rc : w);
}

int FileSystem::Truncate(const std::string& path, uint64_t size) {
    cache_.clear();
    Found f;
    if (int rc = Find(path, f)) return rc;
    if (f.isRoot || (f.entry.attr & kDirectory)) return -EISDIR;
    if (size > 0xFFFFFFFFull) return -EFBIG;
    int rc = 0;
    const bool grown = size > f.entry.size;
    if (grown) {
        std::vector<uint32_t> chain = v_->Chain(f.entry.cluster);
        rc = FillTo(f.entry, chain, size);
    } else {
        const uint32_t cb = v_->geometry().clusterBytes;
        const std::vector<uint32_t> chain = v_->Chain(f.entry.cluster);
        // Clusters still needed, rounded up: with 2048-byte clusters a size of 4096 keeps 2 and
        // 5000 keeps 3.
        const size_t keep = static_cast<size_t>((size + cb - 1) / cb);
        if (keep == 0) {
            v_->FreeChain(f.entry.cluster);
            // An empty file holds no cluster; the old number would leave the entry pointing into
            // the freed chain.
            f.entry.cluster = 0;
        } else if (keep < chain.size()) {
            v_->FreeChain(chain[keep]);
            // Ends the kept part; without this it would still lead on into the clusters just
            // freed.
            v_->SetNext(chain[keep - 1], v_->EndMark());
        }
        f.entry.size = static_cast<uint32_t>(size);
    }
    PackNow(f.entry.date, f.entry.time);
    f.entry.attr |= kArchive;
    // A file grown: its new clusters are in the table before the entry
    // names them. A file cut: the entry first, then the table frees them.
    if (grown)
        if (int fl = v_->Flush()) return Done(rc ? rc : fl);
    const int w = WriteEntry(*v_, f.dir, f.entry);
    return Done(rc ? rc : w);
}

// Prepares a new entry in memory only, with cluster and size 0, and leaves parent loaded for the
// caller's AddEntry.
int FileSystem::MakeEntry(const std::string& path, uint8_t attr, Directory& parent, Entry& e) {
    std::string name;
    if (int rc = FindParent(path, parent, name)) return rc;
    if (Clashes(parent, name, -1)) return -EEXIST;
    if (!ChooseNames(parent, name, -1, e.name, e.longName)) return -EINVAL;
    e.attr = attr;
    PackNow(e.date, e.time);
    e.createDate = e.accessDate = e.date;
    e.createTime = e.time;
    return 0;
}

int FileSystem::CreateFile(const std::string& path) {
    cache_.clear();
    if (v_->readOnly()) return -EROFS;
    Directory parent;
    Entry e;
    if (int rc = MakeEntry(path, kArchive, parent, e)) return rc;
    // A new file has no cluster yet; WriteData gives it the first one when data arrives.
    return Done(AddEntry(*v_, parent, e));
}

int FileSystem::MakeDirectory(const std::string& path) {
    cache_.clear();
    if (v_->readOnly()) return -EROFS;
    Directory parent;
    Entry e;
    if (int rc = MakeEntry(path, kDirectory, parent, e)) return rc;
    const uint32_t c = v_->Allocate(0);
    if (c == 0) return -ENOSPC;
    e.cluster = c;
    // What the cluster held before would otherwise be read as directory entries.
    int rc = v_->ZeroCluster(c);
    if (rc == 0) {
        // "." and ".." open every subdirectory.
        Directory self;
        // This also caches the directory while it is still empty; Done drops that copy once the
        // entries are in.
        rc = Load(c, self);
        // The copies keep the attribute and times of the new directory. Their long names are
        // cleared so that AddEntry puts no long-name entries in front.
        Entry dot = e, dotdot = e;
        dot.longName.clear();
        dotdot.longName.clear();
        dot.name.fill(' ');
        dot.name[0] = '.';
        dotdot.name.fill(' ');
        dotdot.name[0] = dotdot.name[1] = '.';
        // This is 0 when the parent is the root, the number the root goes by here.
        dotdot.cluster = parent.cluster;
        if (rc == 0) rc = AddEntry(*v_, self, dot);
        if (rc == 0) rc = AddEntry(*v_, self, dotdot);
    }
    // The parent names the directory last, so a failure before this leaves no entry to undo, only
    // the cluster freed below.
    if (rc == 0) rc = AddEntry(*v_, parent, e);
    if (rc != 0) v_->FreeChain(c);
    return Done(rc);
}

int FileSystem::RemoveFile(const std::string& path) {
    cache_.clear();
    if (v_->readOnly()) return -EROFS;
    Found f;
    if (int rc = Find(path, f)) return rc;
    if (f.isRoot || (f.entry.attr & kDirectory)) return -EISDIR;
    v_->FreeChain(f.entry.cluster);
    return Done(RemoveEntry(*v_, f.dir, f.entry));
}

int FileSystem::RemoveDirectory(const std::string& path) {
    cache_.clear();
    if (v_->readOnly()) return -EROFS;
    Found f;
    if (int rc = Find(path, f)) return rc;
    if (f.isRoot) return -EBUSY;
    Directory inside;
    if (int rc = ReadDirOf(f, inside)) return rc;
    // Goes through all entries read, not just the listed ones, so an entry the host cannot see
    // still keeps the directory from being removed.
    for (const Entry& e : inside.entries)
        if (!IsDotEntry(e)) return -ENOTEMPTY;
    v_->FreeChain(f.entry.cluster);
    return Done(RemoveEntry(*v_, f.dir, f.entry));
}

int FileSystem::SetTimes(const std::string& path, const timespec* accessed, const timespec* modified) {
    cache_.clear();
    if (v_->readOnly()) return -EROFS;
    Found f;
    if (int rc = Find(path, f)) return rc;
    if (f.isRoot) return 0;  // the root directory has no entry to hold times
    // Takes the time of day of the last access, which the entry has no field for.
    uint16_t ignored;
    // A null pointer leaves that time as it is.
    if (modified) Pack(modified->tv_sec, f.entry.date, f.entry.time);
    if (accessed) Pack(accessed->tv_sec, f.entry.accessDate, ignored);
    return Done(WriteEntry(*v_, f.dir, f.entry));
}

int FileSystem::SetAttributes(const std::string& path, uint8_t attr, uint8_t mask) {
    cache_.clear();
    if (v_->readOnly()) return -EROFS;
    Found f;
    if (int rc = Find(path, f)) return rc;
    if (f.isRoot) return -EPERM;
    // The directory and label bits cannot be changed here, whatever the caller's mask.
    mask &= kReadOnly | kHidden | kSystem | kArchive;
    // Bits outside mask stay: 21h with attr 00h and mask 01h becomes 20h.
    f.entry.attr = static_cast<uint8_t>((f.entry.attr & ~mask) | (attr & mask));
    return Done(WriteEntry(*v_, f.dir, f.entry));
}

uint64_t FileSystem::TotalBytes() const {
    // Widened before the multiplication, as the product of two 32-bit numbers could wrap.
    return uint64_t{v_->geometry().clusterCount} * v_->geometry().clusterBytes;
}

uint64_t FileSystem::FreeBytes() const { return uint64_t{v_->FreeClusters()} * v_->geometry().clusterBytes; }

}  // namespace fat
