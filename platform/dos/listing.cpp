// The last directory listing read, kept for the next call about the same
// directory: the shell's start looks a name up in its folder and then lists
// it, and a listing of a folder of thousands costs as much as the rest of the
// start. A listing is handed out again only when it cannot have changed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/dos/births.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/listing_store.h"
#include "platform/dos/run_cache.h"

namespace dos::detail {

namespace {

// A listing is kept only when the directory's last change lies this long
// before the read: a change after the read then always gives the directory
// another modification time, even on file systems that keep times in steps
// of two seconds.
constexpr int64_t kSettledNs = 2'000'000'000;

// A directory whose own size is below this cannot hold the thousands of
// entries worth a stored listing on the file systems that keep one (each
// entry takes some bytes of it), so the store is not looked at.
constexpr off_t kStoredListingDirSize = 32 * 1024;

int64_t Ns(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// More new entries than this since the earlier listing, and their births are
// looked at on several threads.
constexpr size_t kMostNewBirths = 4096;

// The listing of a large folder that changed since its listing was stored:
// the names are read and given as ever, the births of the entries the
// stored listing had (the same host name and inode number) are taken from
// it, and only the new entries are looked at. False (entries undefined) when
// the folder cannot be read or keeps no births.
template <typename Earlier>
bool ListFromEarlier(const std::string& hostDir, const std::string& rootReal, const std::vector<Earlier>& earlier,
                     std::vector<NamedEntry>& entries) {
    const int fd = ::open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ListDirectoryAt(fd, hostDir, rootReal, entries);
    if (ok) {
        // The earlier entries by inode number, in an open-addressed table
        // at most half full: cheaper than a table of the names.
        size_t size = 16;
        while (size < earlier.size() * 2) size *= 2;
        std::vector<uint32_t> table(size, UINT32_MAX);
        auto slotOf = [size](uint64_t ino) { return static_cast<size_t>(ino * 0x9E3779B97F4A7C15ull >> 20) & (size - 1); };
        for (size_t i = 0; i < earlier.size() && i < UINT32_MAX; ++i) {
            size_t slot = slotOf(earlier[i].ino);
            while (table[slot] != UINT32_MAX) slot = (slot + 1) & (size - 1);
            table[slot] = static_cast<uint32_t>(i);
        }
        std::vector<NamedEntry*> fresh;
        for (NamedEntry& e : entries) {
            const Earlier* same = nullptr;
            for (size_t slot = slotOf(e.ino); !same && table[slot] != UINT32_MAX; slot = (slot + 1) & (size - 1)) {
                const Earlier& old = earlier[table[slot]];
                if (old.ino == e.ino && old.host == e.host) same = &old;
            }
            if (same && e.ino != 0 && same->born != INT64_MAX) e.born = same->born;
            else fresh.push_back(&e);
        }
        if (fresh.size() > kMostNewBirths) {
            // Many new ones: looked at on several threads.
            BirthReader reader(fd);
            for (const NamedEntry* e : fresh) reader.Add(e->host);
            reader.Start();
            const std::vector<int64_t> born = reader.Finish();
            ok = born.size() == fresh.size();
            for (size_t i = 0; ok && i < fresh.size(); ++i) fresh[i]->born = born[i];
            fresh.clear();
        }
        for (size_t i = 0; ok && i < fresh.size(); ++i) {
            struct statx sx;
            if (::statx(fd, fresh[i]->host.c_str(), 0, STATX_BTIME, &sx) != 0) {
                fresh[i]->born = INT64_MAX;  // gone since, or not to be looked at: last
                continue;
            }
            ok = (sx.stx_mask & STATX_BTIME) != 0;
            fresh[i]->born = static_cast<int64_t>(sx.stx_btime.tv_sec) * 1'000'000'000 + sx.stx_btime.tv_nsec;
        }
    }
    ::close(fd);
    return ok;
}

// A watch of a large folder set before it is read: while no change shows
// on it, the listing read is what another reading would give, however
// recently the folder had changed before. The shell's start looks a name up
// and then lists the folder, and each reading of 50,000 names costs several
// times the rest of a start.
struct Watch {
    int fd = -1;
    Watch() = default;
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    Watch(Watch&& o) noexcept : fd(o.fd) { o.fd = -1; }
    Watch& operator=(Watch&& o) noexcept {
        std::swap(fd, o.fd);
        return *this;
    }
    ~Watch() {
        if (fd >= 0) ::close(fd);
    }
    // Starts watching hostDir (its entries made, removed or renamed, itself
    // moved or removed); false when it cannot be watched.
    bool Start(const std::string& hostDir) {
        fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd < 0) return false;
        constexpr uint32_t kChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
        if (::inotify_add_watch(fd, hostDir.c_str(), kChanges | IN_ONLYDIR) >= 0) return true;
        ::close(fd);
        fd = -1;
        return false;
    }
    // Nothing has shown on the folder since the watch started.
    bool Quiet() const {
        if (fd < 0) return false;
        alignas(inotify_event) char buf[sizeof(inotify_event) + 256];
        return ::read(fd, buf, sizeof buf) < 0 && errno == EAGAIN;
    }
};

struct Kept {
    std::string hostDir, rootReal;
    dev_t dev = 0;
    ino_t ino = 0;
    int64_t mtime = 0, ctime = 0;
    std::shared_ptr<const std::vector<NamedEntry>> entries;
    // The last listing of a large folder read with every entry's birth, of
    // the directory as dev and ino name it, handed out again or not: what
    // the next reading of it takes the births of unchanged entries from.
    std::shared_ptr<const std::vector<NamedEntry>> births;
    Watch watch;  // when entries were read under a watch
};

Kept& Last() {
    static Kept kept;
    return kept;
}

}  // namespace

std::shared_ptr<const std::vector<NamedEntry>> Listing(const std::string& hostDir, const std::string& rootReal) {
    // A run keeps the listing of every folder it works in, up to date by
    // its own changes, however recently the folder was written.
    if (InRun()) {
        if (auto kept = RunListing(hostDir)) return kept;
        auto entries = std::make_shared<std::vector<NamedEntry>>();
        bool leftOut = false;
        // Looked at before the read: a change during it leaves a listing
        // the next look does not find as it was.
        const DirStamp stamp = StampDir(hostDir);
        if (!ListDirectory(hostDir, rootReal, *entries, false, &leftOut)) return nullptr;
        std::shared_ptr<const std::vector<NamedEntry>> listed = std::move(entries);
        // A listing that leaves links out cannot tell that a name is free.
        if (!leftOut) RunKeepListing(hostDir, listed, stamp);
        return listed;
    }
    Kept& k = Last();
    struct stat st;
    const bool known = ::stat(hostDir.c_str(), &st) == 0;
    if (known && k.entries && k.hostDir == hostDir && k.rootReal == rootReal && k.dev == st.st_dev &&
        k.ino == st.st_ino && k.mtime == Ns(st.st_mtim) && k.ctime == Ns(st.st_ctim) &&
        (k.watch.fd < 0 || k.watch.Quiet()))
        return k.entries;

    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    auto entries = std::make_shared<std::vector<NamedEntry>>();
    // A listing that may be kept has the order of writing looked at during
    // the read: the heavy part of a find-first in a large folder.
    const bool settled = known && Ns(st.st_mtim) < Ns(now) - kSettledNs;
    // A large folder that has not changed since its listing was stored is
    // not read again. Its change time must have settled too: a change in
    // the same step of the clock after the read would otherwise leave a
    // stored listing that matches, read by every start after.
    const bool large = known && st.st_size >= kStoredListingDirSize;
    const bool storable = large && settled && Ns(st.st_ctim) < Ns(now) - kSettledNs;
    const ListingSpot spot = large ? ListingSpotOf(hostDir, rootReal, st) : ListingSpot{};
    // A large folder on a file system that sees every change made to it is
    // watched from before the read: a listing of it read since it last
    // changed is handed out again while the watch shows no change.
    Watch watch;
    const bool watched = large && !settled && LocalFileSystem(hostDir, st.st_dev) && watch.Start(hostDir);
    const bool stored = storable && LoadStoredListing(spot, *entries);
    // One that changed since is read, with the births its stored listing
    // gave kept for the entries that are still the same.
    const bool inMemory = k.births && k.hostDir == hostDir && k.rootReal == rootReal && k.dev == st.st_dev &&
                          k.ino == st.st_ino;
    bool fromEarlier = false;
    if (!stored && !spot.file.empty()) {
        EarlierBirths stale;
        fromEarlier = inMemory ? ListFromEarlier(hostDir, rootReal, *k.births, *entries)
                               : LoadEarlierBirths(spot, stale) && ListFromEarlier(hostDir, rootReal, stale.entries, *entries);
    }
    if (!stored && !fromEarlier && !ListDirectory(hostDir, rootReal, *entries, settled)) return nullptr;
    k = Kept{};
    // Whether a link leads out of the drive can change without a change of
    // the directory, so a listing with links (or entries of a type the read
    // did not give) is never kept.
    bool links = false, births = true;
    for (const NamedEntry& e : *entries) {
        links = links || e.type == DT_LNK || e.type == DT_UNKNOWN;
        births = births && e.born != NamedEntry::kNoBirth;
    }
    if (storable && !spot.file.empty() && !stored && !links && births && entries->size() >= kStoredListingMin) {
        // Stored in the order of writing, which a search then takes as it is.
        std::sort(entries->begin(), entries->end(), [](const NamedEntry& a, const NamedEntry& b) {
            return a.born != b.born ? a.born < b.born : a.dos < b.dos;
        });
        StoreListing(spot, *entries);
    }
    if ((settled || large) && !links) {
        k.hostDir = hostDir;
        k.rootReal = rootReal;
        k.dev = st.st_dev;
        k.ino = st.st_ino;
        k.mtime = Ns(st.st_mtim);
        k.ctime = Ns(st.st_ctim);
        if (settled || watched) k.entries = entries;
        if (watched) k.watch = std::move(watch);
        if (large && births && !spot.file.empty()) k.births = entries;
    }
    return entries;
}

}  // namespace dos::detail
