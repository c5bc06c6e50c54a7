#include "platform/dos/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/dos/dos_internal.h"

namespace dos {

using namespace detail;

uint16_t ListForWalk(std::string_view dir, std::vector<WalkEntry>& out) {
    out.clear();
    ResolvedPath r;
    HostAt at;
    if (const uint16_t err = ResolveAt(dir, r, at)) return err;
    if (!r.exists || r.device) return errPathNotFound;
    const auto listing = Listing(r.hostPath, DriveRootReal(r.drive));
    if (!listing) return FromErrno(errno, errPathNotFound);
    // The directory itself, for the looks at its entries: inside a run its
    // descriptor is at hand.
    int dirFd = -1;
    if (at.dir != AT_FDCWD) dirFd = ::openat(at.dir, at.name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    else dirFd = ::open(r.hostPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return FromErrno(errno, errPathNotFound);
    struct Taken {
        int64_t born;
        const NamedEntry* entry;
        bool dir;
    };
    std::vector<Taken> taken;
    taken.reserve(listing->size());
    for (const NamedEntry& e : *listing) {
        // The order of writing as find-first keeps it: the creation time (the
        // change time where the file system keeps none), then the name; an
        // entry that cannot be examined comes last, one gone is left out.
        struct statx sx;
        if (::statx(dirFd, e.host.c_str(), 0, STATX_TYPE | STATX_CTIME | STATX_BTIME, &sx) != 0) {
            if (errno == EACCES) taken.push_back({INT64_MAX, &e, e.type == DT_DIR});
            continue;
        }
        const statx_timestamp& t = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime;
        taken.push_back({static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec, &e, S_ISDIR(sx.stx_mode)});
    }
    std::sort(taken.begin(), taken.end(), [](const Taken& a, const Taken& b) {
        return a.born != b.born ? a.born < b.born : a.entry->dos < b.entry->dos;
    });
    out.reserve(taken.size());
    for (const Taken& t : taken) {
        bool link = t.entry->type == DT_LNK;
        if (t.entry->type == DT_UNKNOWN) {
            struct stat st;
            link = ::fstatat(dirFd, t.entry->host.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
        }
        out.push_back({t.entry->dos, t.dir, link});
    }
    ::close(dirFd);
    return errOk;
}

}  // namespace dos
