// Find-first / find-next: one read and sort of the directory per search.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/dos/dos_internal.h"

namespace dos {

struct FindState {
    struct Found {
        uint8_t attr;
        uint32_t time;
        int32_t size;
        std::string name;
    };
    std::vector<Found> entries;
    size_t next = 0;
};

namespace {

using namespace detail;

struct Candidate {
    FindState::Found found;
    int64_t bornSec;
    int64_t bornNsec;
};

// When the entry was written onto the disk: its birth time where the file
// system keeps one, else its change time.
bool StatEntry(const std::string& path, struct stat& st, int64_t& sec, int64_t& nsec) {
    struct statx sx;
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
    st = {};
    st.st_mode = sx.stx_mode;
    st.st_size = static_cast<off_t>(sx.stx_size);
    st.st_mtim.tv_sec = sx.stx_mtime.tv_sec;
    if (sx.stx_mask & STATX_BTIME) {
        sec = sx.stx_btime.tv_sec;
        nsec = sx.stx_btime.tv_nsec;
    } else {
        sec = sx.stx_ctime.tv_sec;
        nsec = sx.stx_ctime.tv_nsec;
    }
    return true;
}

// The date and time of an entry that cannot be examined: 1-1-1980 0:00.
constexpr uint32_t kUnknownTime = (0u << 9 | 1u << 5 | 1u) << 16;

int32_t CapSize(int64_t size) { return size > 2147483647 ? 2147483647 : static_cast<int32_t>(size); }

uint32_t DirTime(const std::string& hostDir) {
    struct stat st;
    return ::stat(hostDir.c_str(), &st) == 0 ? PackHostTime(st.st_mtim.tv_sec) : 0;
}

void Deliver(FindState& s, SearchRec& rec) {
    const FindState::Found& f = s.entries[s.next++];
    rec.attr = f.attr;
    rec.time = f.time;
    rec.size = f.size;
    rec.name = f.name;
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
        state->entries.push_back({0, DeviceTime(), 0, mask});
        Deliver(*state, rec);
        rec.state = std::move(state);
        return errOk;
    }
    const std::string hostDir = r.hostPath.substr(0, r.hostPath.rfind('/'));
    const bool root = slash == 2;

    auto state = std::make_shared<FindState>();
    if (root && (attr & faVolumeID)) {
        std::string label;
        if (GetVolumeLabel(static_cast<uint8_t>(r.drive), label) == errOk && !label.empty()) {
            const std::string name = LabelEntryName(label);
            if (WildcardMatch(mask, name))
                state->entries.push_back({faVolumeID, DirTime(hostDir), 0, name});
        }
    }
    if (attr != faVolumeID) {
        const uint8_t allowed = static_cast<uint8_t>(attr & (faHidden | faSysFile | faDirectory));
        if (!root && (attr & faDirectory)) {
            const uint32_t t = DirTime(hostDir);
            if (WildcardMatch(mask, ".")) state->entries.push_back({faDirectory, t, 0, "."});
            if (WildcardMatch(mask, "..")) state->entries.push_back({faDirectory, t, 0, ".."});
        }
        std::vector<NamedEntry> names;
        if (!ListDirectory(hostDir, DriveRootReal(r.drive), names)) return FromErrno(errno, errPathNotFound);
        std::vector<Candidate> found;
        for (const NamedEntry& n : names) {
            if (!WildcardMatch(mask, n.dos)) continue;
            const std::string path = hostDir + "/" + n.host;
            struct stat st;
            int64_t sec = 0, nsec = 0;
            if (!StatEntry(path, st, sec, nsec)) {
                if (errno != EACCES) continue;  // gone since the directory was read
                // Listed by name only: size, time and attributes stay unknown.
                const uint8_t a = n.type == DT_DIR ? uint8_t{faDirectory} : uint8_t{faArchive};
                if ((a & faDirectory) & ~allowed) continue;
                found.push_back({{a, kUnknownTime, 0, n.dos}, INT64_MAX, 0});
                continue;
            }
            const uint8_t a = AttrOf(path, st);
            if ((a & (faHidden | faSysFile | faDirectory)) & ~allowed) continue;
            const int32_t size = S_ISDIR(st.st_mode) ? 0 : CapSize(st.st_size);
            found.push_back({{a, PackHostTime(st.st_mtim.tv_sec), size, n.dos}, sec, nsec});
        }
        std::sort(found.begin(), found.end(), [](const Candidate& x, const Candidate& y) {
            if (x.bornSec != y.bornSec) return x.bornSec < y.bornSec;
            if (x.bornNsec != y.bornNsec) return x.bornNsec < y.bornNsec;
            return x.found.name < y.found.name;
        });
        for (Candidate& c : found) state->entries.push_back(std::move(c.found));
    }
    if (state->entries.empty()) return errNoMoreFiles;
    Deliver(*state, rec);
    rec.state = std::move(state);
    return errOk;
}

uint16_t FindNext(SearchRec& rec) {
    if (!rec.state || rec.state->next >= rec.state->entries.size()) return errNoMoreFiles;
    Deliver(*rec.state, rec);
    return errOk;
}

}  // namespace dos
