// Find-first / find-next: one read of the directory per search.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/dos/dos_internal.h"

namespace dos {

// A search holds the names of the directory in the order of writing; an
// entry is examined (stat, attributes, time) only when find-next reaches it,
// so that a caller that stops early (the shell keeps 512 entries) pays for
// no more than it takes.
struct FindState {
    struct Found {
        uint8_t attr;
        uint32_t time;
        int32_t size;
        std::string name;
    };
    std::vector<Found> first;         // the volume label, "." and ".."
    std::vector<detail::NamedEntry> names;  // matching names, in the order of writing
    std::string hostDir;
    uint8_t allowed = 0;              // hidden, system and directory bits asked for
    size_t nextFirst = 0, nextName = 0;
};

namespace {

using namespace detail;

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

// Examines one entry; false when it is gone or the attribute mask leaves it out.
bool Examine(const FindState& s, const NamedEntry& n, FindState::Found& f) {
    const std::string path = s.hostDir + "/" + n.host;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    const uint8_t a = AttrOf(path, st);
    if ((a & (faHidden | faSysFile | faDirectory)) & ~s.allowed) return false;
    f = {a, PackHostTime(st.st_mtim.tv_sec), S_ISDIR(st.st_mode) ? 0 : CapSize(st.st_size), n.dos};
    return true;
}

// The next entry of the search into rec; false when there is none.
bool Advance(FindState& s, SearchRec& rec) {
    if (s.nextFirst < s.first.size()) {
        Deliver(s.first[s.nextFirst++], rec);
        return true;
    }
    while (s.nextName < s.names.size()) {
        FindState::Found f;
        if (Examine(s, s.names[s.nextName++], f)) {
            Deliver(f, rec);
            return true;
        }
    }
    return false;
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
        std::vector<NamedEntry> names;
        if (!ListDirectory(hostDir, DriveRootReal(r.drive), names)) return errPathNotFound;
        for (NamedEntry& n : names)
            if (WildcardMatch(mask, n.dos)) state->names.push_back(std::move(n));
        // The order of writing is the inode number that the directory read
        // gives: the host hands numbers out in turn and again after a
        // delete, much as DOS fills the first free slot of a directory. A
        // creation time would need a stat of every entry, of thousands that
        // the caller may never take.
        std::sort(state->names.begin(), state->names.end(), [](const NamedEntry& x, const NamedEntry& y) {
            return x.ino != y.ino ? x.ino < y.ino : x.dos < y.dos;
        });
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
