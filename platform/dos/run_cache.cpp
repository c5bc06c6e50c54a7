#include "platform/dos/run_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_map>

namespace dos {
namespace detail {
namespace {

// The run keeps at most this many directories and listings: past them the
// one used longest ago goes, so that a run over a large tree keeps what it
// works in now, not all it has seen.
constexpr size_t kMaxDirs = 256;
constexpr size_t kMaxListings = 64;
// What the run knows is looked at again once it is this old: a folder that
// another program changes, moves or swaps for a link while a long command
// works is seen within this time, as a new look at the host would see it.
constexpr long long kFreshMs = 100;
// A directory's last change must lie this long before a look at it for the
// look to vouch for its listing: a change after the look then gets a later
// time, whatever the step of the clock the file system takes its times from.
constexpr int64_t kStampSettledNs = 20'000'000;

long long NowMs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

int64_t Ns(const statx_timestamp& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

struct KeptListing {
    std::unordered_map<std::string, NamedEntry> byDos;
    std::unordered_map<std::string, std::string> dosOfHost;
    // What Listing hands out: made from byDos when asked for after a change.
    std::shared_ptr<const std::vector<NamedEntry>> snapshot;
    // The directory as it was when read. The layer's own changes void it:
    // another program's change at the same moment would look like one of
    // them.
    DirStamp stamp;
    uint64_t used = 0;
};

struct KeptDir {
    RunDirRef dir;
    dev_t dev = 0;  // of dir->fd, as opened
    ino_t ino = 0;
    uint64_t used = 0;
};

struct Run {
    int depth = 0;
    long long since = 0;  // when what is kept was last looked at
    uint64_t uses = 0;    // a count of uses, for the least recently used
    struct Drive {
        bool seen = false;
        std::string folder, real;
    } drives[26];
    std::unordered_map<std::string, KeptDir> dirs;
    bool linkDirs = false;  // a directory among dirs was reached through a link
    std::unordered_map<std::string, KeptListing> listings;
};

Run& TheRun() {
    static Run run;
    return run;
}

void CloseDirs(Run& run) {
    run.dirs.clear();
    run.linkDirs = false;
}

void Clear(Run& run) {
    CloseDirs(run);
    run.listings.clear();
    for (auto& d : run.drives) d = Run::Drive{};
}

std::string DirOf(const std::string& hostPath) { return hostPath.substr(0, hostPath.rfind('/')); }

std::string NameOf(const std::string& hostPath) { return hostPath.substr(hostPath.rfind('/') + 1); }

KeptListing* Kept(const std::string& hostDir) {
    Run& run = TheRun();
    const auto it = run.listings.find(hostDir);
    if (it == run.listings.end()) return nullptr;
    it->second.used = ++run.uses;
    return &it->second;
}

// Removes the entry of map used longest ago.
template <typename Map>
void DropLeastUsed(Map& map) {
    const auto oldest =
        std::min_element(map.begin(), map.end(), [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
    if (oldest != map.end()) map.erase(oldest);
}

// "C:\A\B" -> "C:\A", "C:\A" -> "C:\"; "" for a drive's root.
std::string ParentDos(const std::string& dosDir) {
    if (dosDir.size() <= 3) return "";
    const size_t slash = dosDir.rfind('\\');
    return slash <= 2 ? dosDir.substr(0, 3) : dosDir.substr(0, slash);
}

// Whether a kept directory is still what its DOS path leads to: a drive's
// folder is still the drive's and found at its host path; any other directory is still the
// entry of its name in its parent, itself still what its own path leads to,
// and no link. The run reached none of them through a link it did not check
// as it went.
void CheckDirs(Run& run) {
    std::vector<std::string> paths;
    paths.reserve(run.dirs.size());
    for (const auto& [dos, kept] : run.dirs) paths.push_back(dos);
    // A parent's path is shorter than its children's: it is checked first.
    std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    for (const std::string& dos : paths) {
        const KeptDir& kept = run.dirs.at(dos);
        const std::string parent = ParentDos(dos);
        struct stat st;
        bool holds = false;
        if (parent.empty()) {
            // Still the drive's folder, as the machine maps it now.
            const int drive = dos[0] - 'A';
            holds = drive >= 0 && drive < 26 && M().config.drives[drive].mapped &&
                    M().config.drives[drive].folder == kept.dir->host && ::stat(kept.dir->host.c_str(), &st) == 0;
        } else if (const auto up = run.dirs.find(parent); up != run.dirs.end()) {
            const std::string& host = kept.dir->host;
            holds = ::fstatat(up->second.dir->fd, host.substr(host.rfind('/') + 1).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        }
        if (!holds || !S_ISDIR(st.st_mode) || st.st_dev != kept.dev || st.st_ino != kept.ino) run.dirs.erase(dos);
    }
    // Every directory left was checked link by link from its drive's folder.
    run.linkDirs = false;
}

bool SameStamp(const DirStamp& kept, const DirStamp& now) {
    return kept.dev == now.dev && kept.ino == now.ino && kept.mtime == now.mtime && kept.ctime == now.ctime;
}

// Keeps the listings whose directories have not changed since they were read.
void CheckListings(Run& run) {
    for (auto it = run.listings.begin(); it != run.listings.end();) {
        const DirStamp& kept = it->second.stamp;
        bool holds = kept.vouches;
        if (holds) {
            const DirStamp now = StampDir(it->first);
            holds = SameStamp(kept, now);
        }
        it = holds ? std::next(it) : run.listings.erase(it);
    }
}

}  // namespace

DirStamp StampDir(const std::string& hostDir) {
    DirStamp stamp;
    timespec clock{};
    ::clock_gettime(CLOCK_REALTIME, &clock);
    struct statx sx;
    if (::statx(AT_FDCWD, hostDir.c_str(), 0, STATX_TYPE | STATX_INO | STATX_MTIME | STATX_CTIME, &sx) != 0 ||
        !S_ISDIR(sx.stx_mode) || (sx.stx_mask & (STATX_MTIME | STATX_CTIME)) != (STATX_MTIME | STATX_CTIME))
        return stamp;
    stamp.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    stamp.ino = sx.stx_ino;
    stamp.mtime = Ns(sx.stx_mtime);
    stamp.ctime = Ns(sx.stx_ctime);
    const int64_t now = static_cast<int64_t>(clock.tv_sec) * 1'000'000'000 + clock.tv_nsec;
    if (stamp.ctime >= now - kStampSettledNs) return stamp;
    if (!LocalFileSystem(hostDir, stamp.dev)) return stamp;
    stamp.vouches = true;
    return stamp;
}

bool LocalFileSystem(const std::string& path, dev_t dev) {
    // The answer for the device looked at last is taken again.
    thread_local dev_t lastDev = 0;
    thread_local bool lastLocal = false;
    if (dev == lastDev && dev != 0) return lastLocal;
    struct statfs fs;
    if (::statfs(path.c_str(), &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case EXT4_SUPER_MAGIC:
        case TMPFS_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case XFS_SUPER_MAGIC: lastLocal = true; break;
        default: lastLocal = false; break;
    }
    lastDev = dev;
    return lastLocal;
}

bool InRun() { return TheRun().depth > 0; }

void RunKeepFresh() {
    Run& run = TheRun();
    const long long now = NowMs();
    if (now - run.since <= kFreshMs) return;
    // The drives are looked at again (a stat each); of the directories and
    // listings only what has changed is dropped.
    for (auto& d : run.drives) d = Run::Drive{};
    CheckDirs(run);
    CheckListings(run);
    run.since = now;
}

bool RunDriveSeen(int drive, const std::string& folder) {
    const Run::Drive& d = TheRun().drives[drive];
    return d.seen && d.folder == folder;
}

void RunDriveLooked(int drive, const std::string& folder) {
    Run::Drive& d = TheRun().drives[drive];
    // A drive mapped to another folder must not keep the resolved path of the old one.
    if (d.folder != folder) d.real.clear();
    d.seen = true;
    d.folder = folder;
}

const std::string* RunRootReal(int drive) {
    const Run::Drive& d = TheRun().drives[drive];
    return d.seen && !d.real.empty() ? &d.real : nullptr;
}

void RunKeepRootReal(int drive, const std::string& real) {
    Run::Drive& d = TheRun().drives[drive];
    // Kept only after RunDriveLooked, which ties the path to a folder.
    if (d.seen) d.real = real;
}

RunDir::~RunDir() {
    if (fd >= 0) ::close(fd);
}

RunDirRef RunDirOf(const std::string& dosDir) {
    Run& run = TheRun();
    const auto it = run.dirs.find(dosDir);
    if (it == run.dirs.end()) return nullptr;
    // Its parents are used with it: a directory is checked through them.
    const uint64_t use = ++run.uses;
    it->second.used = use;
    for (std::string up = ParentDos(dosDir); !up.empty(); up = ParentDos(up)) {
        const auto parent = run.dirs.find(up);
        if (parent == run.dirs.end()) break;
        parent->second.used = use;
    }
    return it->second.dir;
}

RunDirRef RunKeepDir(const std::string& dosDir, const std::string& host, int fd) {
    auto dir = std::make_shared<const RunDir>(host, fd);
    Run& run = TheRun();
    struct stat st;
    if (run.depth == 0 || ::fstat(fd, &st) != 0) return dir;
    if (run.dirs.size() >= kMaxDirs && !run.dirs.count(dosDir)) DropLeastUsed(run.dirs);
    run.dirs[dosDir] = KeptDir{dir, st.st_dev, st.st_ino, ++run.uses};
    return dir;
}

std::shared_ptr<const std::vector<NamedEntry>> RunListing(const std::string& hostDir) {
    KeptListing* k = Kept(hostDir);
    if (!k) return nullptr;
    // A new vector is made after a change, so one handed out earlier stays as it was. Its order is
    // that of the hash map, not that of the listing first kept.
    if (!k->snapshot) {
        auto entries = std::make_shared<std::vector<NamedEntry>>();
        entries->reserve(k->byDos.size());
        for (const auto& [dos, e] : k->byDos) entries->push_back(e);
        k->snapshot = std::move(entries);
    }
    return k->snapshot;
}

bool RunHasListing(const std::string& hostDir) { return Kept(hostDir) != nullptr; }

bool RunListingWithoutLinks(const std::string& hostDir) {
    const KeptListing* k = Kept(hostDir);
    if (!k) return false;
    for (const auto& [dos, e] : k->byDos)
        if (e.type == DT_LNK || e.type == DT_UNKNOWN) return false;
    return true;
}

void RunKeepListing(const std::string& hostDir, const std::shared_ptr<const std::vector<NamedEntry>>& entries,
                    const DirStamp& stamp) {
    Run& run = TheRun();
    if (run.depth == 0 || !entries) return;
    for (const NamedEntry& e : *entries)
        if (e.type == DT_LNK || e.type == DT_UNKNOWN) return;
    if (run.listings.size() >= kMaxListings && !run.listings.count(hostDir)) DropLeastUsed(run.listings);
    KeptListing k;
    k.stamp = stamp;
    k.used = ++run.uses;
    k.byDos.reserve(entries->size());
    k.dosOfHost.reserve(entries->size());
    for (const NamedEntry& e : *entries) {
        k.byDos.emplace(e.dos, e);
        k.dosOfHost.emplace(e.host, e.dos);
    }
    k.snapshot = entries;
    run.listings[hostDir] = std::move(k);
}

// Absent is a firm answer, since a kept listing stands for all names of the folder; Unknown sends
// the caller to the host.
RunName RunFindName(const std::string& hostDir, const std::string& dosName, NamedEntry& entry) {
    const KeptListing* k = Kept(hostDir);
    if (!k) return RunName::Unknown;
    const auto it = k->byDos.find(dosName);
    if (it == k->byDos.end()) return RunName::Absent;
    entry = it->second;
    return RunName::Found;
}

void RunNoteMade(const std::string& hostPath, const std::string& dosName, unsigned char type) {
    const std::string dir = DirOf(hostPath);
    KeptListing* k = Kept(dir);
    if (!k) return;
    if (type == DT_LNK || type == DT_UNKNOWN) {
        TheRun().listings.erase(dir);
        return;
    }
    const std::string host = NameOf(hostPath);
    if (const auto old = k->dosOfHost.find(host); old != k->dosOfHost.end()) k->byDos.erase(old->second);
    if (const auto same = k->byDos.find(dosName); same != k->byDos.end()) k->dosOfHost.erase(same->second.host);
    k->byDos[dosName] = NamedEntry{host, dosName, type};
    k->dosOfHost[host] = dosName;
    k->snapshot.reset();
    k->stamp.vouches = false;
}

void RunNoteGone(const std::string& hostPath) {
    KeptListing* k = Kept(DirOf(hostPath));
    if (!k) return;
    const auto it = k->dosOfHost.find(NameOf(hostPath));
    if (it == k->dosOfHost.end()) return;
    k->byDos.erase(it->second);
    k->dosOfHost.erase(it);
    k->snapshot.reset();
    k->stamp.vouches = false;
}

void RunDropListing(const std::string& hostDir) { TheRun().listings.erase(hostDir); }

void RunNoteLinkDir() { TheRun().linkDirs = true; }

namespace {

// a is b or lies below it, in paths whose parts are separated by sep.
bool AtOrBelow(const std::string& a, const std::string& b, char sep) {
    return a.size() >= b.size() && a.compare(0, b.size(), b) == 0 && (a.size() == b.size() || a[b.size()] == sep);
}

// No other mapped drive's folder lies inside this drive's folder or holds it.
bool DriveAlone(int drive) {
    const std::string root = DriveRootReal(drive);
    if (root.empty()) return false;
    machine::Machine& m = M();
    for (int d = 0; d < 26; ++d) {
        if (d == drive || !m.config.drives[d].mapped) continue;
        if (CheckDrive(d) != errOk) continue;
        const std::string other = DriveRootReal(d);
        if (other.empty() || AtOrBelow(other, root, '/') || AtOrBelow(root, other, '/')) return false;
    }
    return true;
}

}  // namespace

void RunForgetRemoved(const ResolvedPath& removed) {
    Run& run = TheRun();
    // Dropping by path is complete only when a directory has a single path. Through a link or an
    // overlapping drive the removed one may be kept under another path as well, so then everything
    // goes.
    if (run.linkDirs || !DriveAlone(removed.drive)) {
        RunForgetAll();
        return;
    }
    for (auto it = run.dirs.begin(); it != run.dirs.end();)
        it = AtOrBelow(it->first, removed.dosPath, '\\') ? run.dirs.erase(it) : std::next(it);
    for (auto it = run.listings.begin(); it != run.listings.end();)
        it = AtOrBelow(it->first, removed.hostPath, '/') ? run.listings.erase(it) : std::next(it);
    // The parent's listing stays and only loses the name: removing C:\A drops C:\A and C:\A\B
    // above, but keeps C:\AB.
    RunNoteGone(removed.hostPath);
}

// Unlike Clear, this leaves the drives as they are: their folders and resolved roots stay known.
void RunForgetAll() {
    Run& run = TheRun();
    CloseDirs(run);
    run.listings.clear();
}

}  // namespace detail

FolderRun::FolderRun() { ++detail::TheRun().depth; }

FolderRun::~FolderRun() {
    detail::Run& run = detail::TheRun();
    // Runs nest: an inner one that ends takes depth from 2 to 1 and leaves everything kept for the
    // outer one.
    if (--run.depth == 0) detail::Clear(run);
}

void FolderRunRefresh() {
    detail::Run& run = detail::TheRun();
    if (run.depth > 0) detail::Clear(run);
}

}  // namespace dos
