/*
 * Holds in one process-wide Run what path resolution has learned, so that a long command need not
 * ask the host again: resolved drive folders, open directories by DOS path and folder listings by
 * host path. Directories and listings are kept only while a FolderRun lives, and the end of the
 * outermost one drops everything. The program's own changes are entered through the Note and
 * Forget functions; changes by others show only once RunKeepFresh finds the store too old and
 * empties it.
 */
#include "platform/dos/run_cache.h"

#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <unordered_map>

namespace dos {
namespace detail {
namespace {

// More directories than this, or more listings, and the run starts afresh:
// a run over a large tree keeps what it works in now, not all it has seen.
constexpr size_t kMaxDirs = 256;
constexpr size_t kMaxListings = 64;
// What the run knows is at most this old: a folder that another program
// changes, moves or swaps for a link while a long command works is seen
// within this time, as a new look at the host would see it.
constexpr long long kFreshMs = 100;

long long NowMs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The maps mirror each other: dosOfHost leads from a host name to its key in byDos. A change must
// touch both and reset snapshot, or RunListing goes on handing out the old names.
struct KeptListing {
    std::unordered_map<std::string, NamedEntry> byDos;
    std::unordered_map<std::string, std::string> dosOfHost;
    // What Listing hands out: made from byDos when asked for after a change.
    std::shared_ptr<const std::vector<NamedEntry>> snapshot;
};

struct Run {
    int depth = 0;
    long long since = 0;  // when what is kept was first looked at
    struct Drive {
        bool seen = false;
        std::string folder, real;
    } drives[26];
    std::unordered_map<std::string, RunDirRef> dirs;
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
    return it == run.listings.end() ? nullptr : &it->second;
}

}  // namespace

bool InRun() { return TheRun().depth > 0; }

void RunKeepFresh() {
    Run& run = TheRun();
    const long long now = NowMs();
    // The age counts from the last clearing done here, not from the last use, so what is in steady
    // use is dropped as well once it passes 100 ms.
    if (now - run.since <= kFreshMs) return;
    Clear(run);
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
    return it == run.dirs.end() ? nullptr : it->second;
}

// Takes over fd: the RunDir closes it when its last holder lets go, also outside a run, where
// nothing but the caller holds it. Emptying a full map therefore leaves descriptors that are still
// in use open.
RunDirRef RunKeepDir(const std::string& dosDir, const std::string& host, int fd) {
    auto dir = std::make_shared<const RunDir>(host, fd);
    Run& run = TheRun();
    if (run.depth == 0) return dir;
    if (run.dirs.size() >= kMaxDirs) CloseDirs(run);
    run.dirs[dosDir] = dir;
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

void RunKeepListing(const std::string& hostDir, const std::shared_ptr<const std::vector<NamedEntry>>& entries) {
    Run& run = TheRun();
    if (run.depth == 0 || !entries) return;
    // One link or entry of unknown type keeps the whole listing out: where a link leads can change
    // while the folder does not.
    for (const NamedEntry& e : *entries)
        if (e.type == DT_LNK || e.type == DT_UNKNOWN) return;
    if (run.listings.size() >= kMaxListings) run.listings.clear();
    KeptListing k;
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
    // The DOS name may have belonged to another host name: were that one left in dosOfHost, a
    // later RunNoteGone for it would erase the new entry.
    if (const auto same = k->byDos.find(dosName); same != k->byDos.end()) k->dosOfHost.erase(same->second.host);
    k->byDos[dosName] = NamedEntry{host, dosName, type};
    k->dosOfHost[host] = dosName;
    k->snapshot.reset();
}

void RunNoteGone(const std::string& hostPath) {
    KeptListing* k = Kept(DirOf(hostPath));
    if (!k) return;
    const auto it = k->dosOfHost.find(NameOf(hostPath));
    if (it == k->dosOfHost.end()) return;
    // byDos goes first, as its key is read from the entry that the next line erases.
    k->byDos.erase(it->second);
    k->dosOfHost.erase(it);
    k->snapshot.reset();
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
