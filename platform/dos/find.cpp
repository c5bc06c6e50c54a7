// Find-first / find-next over a listing of the directory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <thread>

#include "platform/dos/alias_store.h"
#include "platform/dos/dos_internal.h"

namespace dos {

// A search holds the names of the directory and what one stat of each told
// at find-first (the search lists the directory as it was then); the rest of
// an entry (its attributes, the DOS forms of its time and size) is worked out
// only when find-next reaches it, so that a caller that stops early (the
// shell keeps 512 entries) pays for no more than it takes. Where the listing
// already gave every entry's birth (a large folder), find-first needs no
// stat at all: each entry is looked at when find-next reaches it, as it is
// then (one gone by then is left out).
struct FindState {
    struct Found {
        uint8_t attr;
        uint32_t time;
        int32_t size;
        std::string name;
    };
    std::vector<Found> first;         // the volume label, "." and ".."
    size_t nextFirst = 0;
    std::shared_ptr<const std::vector<detail::NamedEntry>> listing;
    // The matching entries of the listing as a heap, the first written on
    // top: taking the next one costs a step of the heap, not a sort of all.
    std::vector<uint32_t> heap;
    // The heap is no heap but the entries last written first, to be taken
    // from the back: the listing came in the order of writing.
    bool ordered = false;
    // The births came from the listing, and each look checks the one it takes.
    bool listedBirths = false;
    struct Stat {
        int64_t born = 0;             // creation time, ns
        int64_t mtime = 0;            // modification time, s
        int64_t size = 0;
        uint32_t mode = 0;
        bool known = false;           // false: the directory's permissions kept the stat out
        bool looked = true;           // false: only the birth is known yet (from the listing)
    };
    std::vector<Stat> stats;          // of each entry of the listing
    // Of a folder of an image drive, the attributes of its entries read at
    // find-first with one request to the image's server.
    std::shared_ptr<const detail::ImageAttributes> imageAttrs;
    std::string hostDir;
    uint8_t allowed = 0;              // hidden, system and directory bits asked for
};

namespace {

using namespace detail;

// The date and time of an entry that cannot be examined: 1-1-1980 0:00.
constexpr uint32_t kUnknownTime = (0u << 9 | 1u << 5 | 1u) << 16;

int32_t CapSize(int64_t size) { return size > 2147483647 ? 2147483647 : static_cast<int32_t>(size); }

uint32_t DirTime(const std::string& hostDir) {
    struct stat st;
    return ::stat(hostDir.c_str(), &st) == 0 ? PackHostTime(st.st_mtim.tv_sec) : 0;
}

void Deliver(const FindState::Found& f, SearchRec& rec) {
    rec.attr = f.attr;
    rec.time = f.time;
    rec.size = f.size;
    rec.name = f.name;
}

// The look at an entry whose birth the listing gave: false when it is gone.
bool LookNow(FindState& s, uint32_t index) {
    FindState::Stat& st = s.stats[index];
    st.looked = true;
    const std::string path = s.hostDir + "/" + (*s.listing)[index].host;
    struct statx sx;
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return errno == EACCES;
    int64_t born = st.born;
    // A listing that took the births of unchanged entries from an earlier
    // one may hold the birth of a file removed since whose inode number a
    // new file of the same name was given: the look tells the real one.
    if (s.listedBirths && (sx.stx_mask & STATX_BTIME) && born != INT64_MAX)
        born = static_cast<int64_t>(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;
    st = {born, sx.stx_mtime.tv_sec, static_cast<int64_t>(sx.stx_size), sx.stx_mode, true, true};
    return true;
}

// Examines one entry; false when the attribute mask leaves it out.
bool Examine(FindState& s, uint32_t index, FindState::Found& f) {
    const NamedEntry& n = (*s.listing)[index];
    if (!s.stats[index].looked && !LookNow(s, index)) return false;
    const FindState::Stat& known = s.stats[index];
    if (!known.known) {
        // Listed by name only: size, time and attributes stay unknown.
        const uint8_t a = n.type == DT_DIR ? uint8_t{faDirectory} : uint8_t{faArchive};
        if ((a & faDirectory) & ~s.allowed) return false;
        f = {a, kUnknownTime, 0, n.dos};
        return true;
    }
    const std::string path = s.hostDir + "/" + n.host;
    struct stat st = {};
    st.st_mode = known.mode;
    st.st_size = static_cast<off_t>(known.size);
    st.st_mtim.tv_sec = static_cast<time_t>(known.mtime);
    uint8_t a = 0;
    const auto stored = s.imageAttrs ? s.imageAttrs->find(n.host) : detail::ImageAttributes::const_iterator{};
    if (s.imageAttrs && stored != s.imageAttrs->end()) a = AttrFromStored(true, stored->second, st);
    else a = AttrOf(path, st);
    if ((a & (faHidden | faSysFile | faDirectory)) & ~s.allowed) return false;
    f = {a, ImageAwareTime(st.st_mtim.tv_sec, -1, path), S_ISDIR(st.st_mode) ? 0 : CapSize(st.st_size), n.dos};
    return true;
}

// Orders the heap: the entry written last sinks. The order of writing is
// the creation time (the change time where the file system keeps none),
// then the name. It costs one stat of every entry, relative to the open
// directory; the rest of an entry's examination waits until it is taken.
struct Later {
    const FindState* s;
    bool operator()(uint32_t a, uint32_t b) const {
        if (s->stats[a].born != s->stats[b].born) return s->stats[a].born > s->stats[b].born;
        return (*s->listing)[a].dos > (*s->listing)[b].dos;
    }
};

// The next entry of the search into rec; false when there is none.
bool Advance(FindState& s, SearchRec& rec) {
    if (s.nextFirst < s.first.size()) {
        Deliver(s.first[s.nextFirst++], rec);
        return true;
    }
    while (!s.heap.empty()) {
        if (!s.ordered) std::pop_heap(s.heap.begin(), s.heap.end(), Later{&s});
        const uint32_t index = s.heap.back();
        s.heap.pop_back();
        if (!s.stats[index].looked) {
            const int64_t listed = s.stats[index].born;
            if (!LookNow(s, index)) continue;
            if (s.stats[index].born != listed) {
                // Born later than the listing said: it goes back among the
                // rest, where its real birth puts it (after every entry
                // taken so far, born no later than the birth it was listed
                // with).
                if (s.ordered) {
                    s.ordered = false;
                    std::make_heap(s.heap.begin(), s.heap.end(), Later{&s});
                }
                s.heap.push_back(index);
                std::push_heap(s.heap.begin(), s.heap.end(), Later{&s});
                continue;
            }
        }
        FindState::Found f;
        if (Examine(s, index, f)) {
            Deliver(f, rec);
            return true;
        }
    }
    return false;
}

// The one look at the disk that an entry of the search costs, for the
// entries first to last: the order of writing and what find-next reports.
// Returns the matching entries to put on the heap.
std::vector<uint32_t> ExamineRange(FindState& s, int dirFd, const std::string& mask, size_t first, size_t last) {
    std::vector<uint32_t> matching;
    const std::vector<NamedEntry>& names = *s.listing;
    for (size_t i = first; i < last; ++i) {
        if (!WildcardMatch(mask, names[i].dos)) continue;
        struct statx sx;
        if (::statx(dirFd, names[i].host.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
            if (errno != EACCES) continue;
            s.stats[i].born = INT64_MAX;
            matching.push_back(static_cast<uint32_t>(i));
            continue;
        }
        const statx_timestamp& t = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime;
        s.stats[i] = {static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec, sx.stx_mtime.tv_sec,
                      static_cast<int64_t>(sx.stx_size), sx.stx_mode, true};
        matching.push_back(static_cast<uint32_t>(i));
    }
    return matching;
}

// A large directory is looked at by several threads at once: the looks are
// the kernel's work, each a path lookup and an inode read, and they spread
// over the processor's cores where one thread would wait for each in turn.
void ExamineAll(FindState& s, int dirFd, const std::string& mask) {
    constexpr size_t kPerThread = 4096;
    const size_t count = s.listing->size();
    // The count of cores is read from the system each time it is asked: only
    // a directory large enough for threads asks.
    const size_t wanted = std::min<size_t>(8, (count + kPerThread - 1) / kPerThread);
    const size_t threads = wanted <= 1 ? 1 : std::min<size_t>(wanted, std::max(1u, std::thread::hardware_concurrency()));
    if (threads <= 1) {
        s.heap = ExamineRange(s, dirFd, mask, 0, count);
        return;
    }
    std::vector<std::vector<uint32_t>> parts(threads);
    std::vector<std::thread> workers;
    const size_t step = (count + threads - 1) / threads;
    for (size_t t = 1; t < threads; ++t)
        workers.emplace_back([&, t] { parts[t] = ExamineRange(s, dirFd, mask, t * step, std::min(count, (t + 1) * step)); });
    parts[0] = ExamineRange(s, dirFd, mask, 0, std::min(count, step));
    for (std::thread& w : workers) w.join();
    for (const auto& part : parts) s.heap.insert(s.heap.end(), part.begin(), part.end());
}

// Where the listing looked at every entry's birth (a large folder), the
// order of writing is known without a look at each: only the entries taken
// are looked at, as find-next reaches them. False when it did not.
bool BirthsOfListing(FindState& s, const std::string& mask) {
    const std::vector<NamedEntry>& names = *s.listing;
    if (names.empty() || names[0].born == NamedEntry::kNoBirth) return false;
    const bool all = mask == "*.*";  // every name, as the shell asks
    s.listedBirths = true;
    for (size_t i = 0; i < names.size(); ++i) {
        if (!all && !WildcardMatch(mask, names[i].dos)) continue;
        s.stats[i].born = names[i].born;
        s.stats[i].looked = false;
        s.heap.push_back(static_cast<uint32_t>(i));
    }
    // A stored listing comes in the order of writing already.
    s.ordered = std::is_sorted(s.heap.rbegin(), s.heap.rend(), Later{&s});
    if (s.ordered) std::reverse(s.heap.begin(), s.heap.end());
    return true;
}

// On an image the DOS order is the order of the directory's slots, in which
// kovfat lists the entries: a name written into the slot of a deleted one
// comes where that one was, as DOS programs and mdir see it. False for a
// folder of no image.
bool SlotOrder(FindState& s, const std::string& mask) {
    const int fd = ::open(s.hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool image = IsImageFolder(fd);
    ::close(fd);
    if (!image) return false;
    const std::vector<NamedEntry>& names = *s.listing;
    // Taken from the back of the heap: the first slot last.
    for (size_t i = names.size(); i-- > 0;) {
        if (!WildcardMatch(mask, names[i].dos)) continue;
        s.stats[i].looked = false;
        s.heap.push_back(static_cast<uint32_t>(i));
    }
    s.ordered = true;
    return true;
}

std::string LabelEntryName(const std::string& label) {
    return label.size() > 8 ? label.substr(0, 8) + "." + label.substr(8) : label;
}

}  // namespace

uint16_t FindFirst(std::string_view pattern, uint8_t attr, SearchRec& rec) {
    rec.state.reset();
    ResolvedPath r;
    if (const uint16_t err = Resolve(pattern, r)) return err;
    const size_t slash = r.dosPath.rfind('\\');
    const std::string mask = r.dosPath.substr(slash + 1);
    if (mask.empty()) return errNoMoreFiles;  // a root without a name to look for
    if (r.device) {
        // DOS finds a device in every directory, as a plain entry.
        auto state = std::make_shared<FindState>();
        state->first.push_back({0, DeviceTime(), 0, mask});
        Advance(*state, rec);
        rec.state = std::move(state);
        return errOk;
    }
    const std::string hostDir = r.hostPath.substr(0, r.hostPath.rfind('/'));
    const bool root = slash == 2;

    auto state = std::make_shared<FindState>();
    state->hostDir = hostDir;
    if (root && (attr & faVolumeID)) {
        std::string label;
        if (GetVolumeLabel(static_cast<uint8_t>(r.drive), label) == errOk && !label.empty()) {
            const std::string name = LabelEntryName(label);
            if (WildcardMatch(mask, name)) state->first.push_back({faVolumeID, DirTime(hostDir), 0, name});
        }
    }
    if (attr != faVolumeID) {
        state->allowed = static_cast<uint8_t>(attr & (faHidden | faSysFile | faDirectory));
        if (!root && (attr & faDirectory)) {
            const uint32_t t = DirTime(hostDir);
            if (WildcardMatch(mask, ".")) state->first.push_back({faDirectory, t, 0, "."});
            if (WildcardMatch(mask, "..")) state->first.push_back({faDirectory, t, 0, ".."});
        }
        state->listing = Listing(hostDir, DriveRootReal(r.drive));
        if (!state->listing) return FromErrno(errno, errPathNotFound);
        const std::vector<NamedEntry>& names = *state->listing;
        // A search of many entries on an image drive asks for their
        // attributes all at once; on a host folder the question costs a
        // look at one attribute of the folder.
        if (HasWildcards(mask) && names.size() > 1) state->imageAttrs = ImageFolderAttributes(hostDir);
        // An entry gone since the directory was read is left out; one that
        // the directory's permissions keep from being examined is listed by
        // name, after the others.
        state->stats.resize(names.size());
        if (!SlotOrder(*state, mask) && !BirthsOfListing(*state, mask)) {
            const int dirFd = ::open(hostDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (dirFd >= 0) {
                ExamineAll(*state, dirFd, mask);
                ::close(dirFd);
            }
        }
        if (!state->ordered) std::make_heap(state->heap.begin(), state->heap.end(), Later{state.get()});
    }
    if (!Advance(*state, rec)) return errNoMoreFiles;
    rec.state = std::move(state);
    return errOk;
}

uint16_t FindNext(SearchRec& rec) {
    if (!rec.state || !Advance(*rec.state, rec)) return errNoMoreFiles;
    return errOk;
}

}  // namespace dos
