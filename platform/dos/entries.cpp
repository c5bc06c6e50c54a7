// The calls on one entry of a directory: new directories, removals, erases,
// renames and attributes. Each works on the entry where the resolution found
// it: inside a run through the descriptor of its directory, whose kept
// listing follows every change.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/dos/dos_internal.h"
#include "platform/dos/run_cache.h"

namespace dos {
namespace {

using namespace detail;

bool IsRoot(const ResolvedPath& r) { return r.dosPath.size() == 3; }

std::string LastName(const ResolvedPath& r) { return r.dosPath.substr(r.dosPath.rfind('\\') + 1); }

std::string LastHostName(const std::string& hostPath) { return hostPath.substr(hostPath.rfind('/') + 1); }

std::string HostDirOf(const std::string& hostPath) { return hostPath.substr(0, hostPath.rfind('/')); }

int StatAt(const HostAt& at, struct stat& st, bool follow) {
    return ::fstatat(at.dir, at.name.c_str(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW);
}

// An existing entry that is no device, on a drive that may be written: what
// every call that removes a name starts with.
uint16_t ResolveRemovable(std::string_view path, ResolvedPath& r, HostAt& at) {
    if (const uint16_t err = ResolveAt(path, r, at)) return err;
    if (const uint16_t err = CheckWritable(r.drive)) return err;
    if (!r.exists) return errFileNotFound;
    if (r.device) return errAccessDenied;
    return errOk;
}

// A directory that DOS sees empty may still hold links it does not list
// (out of the drive, or leading nowhere). Those links are removed, never
// what they point to; false when the directory holds anything else.
bool RemoveUnlistedLinks(const std::string& hostDir, const std::string& rootReal) {
    if (rootReal.empty()) return false;
    DIR* dir = ::opendir(hostDir.c_str());
    if (!dir) return false;
    const int fd = ::dirfd(dir);
    std::vector<std::string> links;
    bool onlyLinks = true;
    while (const struct dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode) ||
            Confined(hostDir + "/" + name, rootReal)) {
            onlyLinks = false;
            break;
        }
        links.push_back(name);
    }
    bool removed = onlyLinks;
    for (size_t i = 0; removed && i < links.size(); ++i) removed = ::unlinkat(fd, links[i].c_str(), 0) == 0;
    ::closedir(dir);
    return removed;
}

uint16_t MakeDirectory(std::string_view path, std::string_view like) {
    ResolvedPath r;
    HostAt at;
    if (const uint16_t err = ResolveAt(path, r, at)) return err;
    if (const uint16_t err = CheckWritable(r.drive)) return err;
    if (IsRoot(r) || r.exists || r.device) return errAccessDenied;
    if (HasWildcards(LastName(r))) return errPathNotFound;
    CarriedName carried{r.hostPath, {}};
    ResolvedPath original;
    if (!like.empty() && Resolve(like, original) == errOk) carried = CarryHostName(r, original);
    const std::string name = at.dir == AT_FDCWD ? carried.hostPath : LastHostName(carried.hostPath);
    if (::mkdirat(at.dir, name.c_str(), 0755) != 0) return FromErrno(errno, errPathNotFound);
    KeepCarriedName(carried);
    if (InRun()) {
        RunNoteMade(carried.hostPath, LastName(r), DT_DIR);
        // A directory just made holds nothing: its listing is known.
        RunKeepListing(carried.hostPath, std::make_shared<const std::vector<NamedEntry>>());
    }
    return errOk;
}

// The kind of an entry as the run's listing of its directory knows it
// (DT_UNKNOWN when it does not).
unsigned char RunKindOf(const ResolvedPath& r) {
    NamedEntry e;
    if (!InRun() || RunFindName(HostDirOf(r.hostPath), LastName(r), e) != RunName::Found) return DT_UNKNOWN;
    return e.type;
}

}  // namespace

uint16_t MkDir(std::string_view path) { return MakeDirectory(path, {}); }

uint16_t MkDirLike(std::string_view path, std::string_view original) { return MakeDirectory(path, original); }

uint16_t RmDir(std::string_view path) {
    ResolvedPath r;
    HostAt at;
    if (const uint16_t err = ResolveAt(path, r, at)) return err == errFileNotFound ? uint16_t{errPathNotFound} : err;
    if (const uint16_t err = CheckWritable(r.drive)) return err;
    if (IsRoot(r)) return errCurrentDirectory;
    struct stat st;
    // One look at the entry itself; a link is followed to see that it leads
    // to a directory.
    if (!r.exists || r.device || StatAt(at, st, false) != 0) return errPathNotFound;
    const bool link = S_ISLNK(st.st_mode);
    if (link && StatAt(at, st, true) != 0) return errPathNotFound;
    if (!S_ISDIR(st.st_mode)) return errPathNotFound;
    if (r.dosPath.substr(3) == machine::StateCurrentDir(*M().state, r.drive)) return errCurrentDirectory;
    if (link) {
        // A link to a directory goes as a link; its target stays untouched.
        if (InRun()) RunForgetAll();
        return ::unlinkat(at.dir, at.name.c_str(), 0) == 0 ? uint16_t{errOk} : FromErrno(errno, errPathNotFound);
    }
    if (::unlinkat(at.dir, at.name.c_str(), AT_REMOVEDIR) != 0) {
        if (errno != ENOTEMPTY && errno != EEXIST) return FromErrno(errno, errPathNotFound);
        if (!RemoveUnlistedLinks(r.hostPath, DriveRootReal(r.drive))) return errAccessDenied;
        if (::unlinkat(at.dir, at.name.c_str(), AT_REMOVEDIR) != 0) return FromErrno(errno, errPathNotFound);
    }
    // What the run kept below the directory goes with it.
    if (InRun()) RunForgetRemoved(r);
    return errOk;
}

uint16_t RemoveLink(std::string_view path) {
    ResolvedPath r;
    HostAt at;
    if (const uint16_t err = ResolveRemovable(path, r, at)) return err;
    struct stat st;
    if (StatAt(at, st, false) != 0) return errAccessDenied;
    if (!S_ISLNK(st.st_mode) && !(S_ISREG(st.st_mode) && st.st_nlink > 1)) return errAccessDenied;
    // A link may have led the run to a directory.
    if (InRun()) RunForgetAll();
    if (::unlinkat(at.dir, at.name.c_str(), 0) != 0) return FromErrno(errno);
    return errOk;
}

bool IsSharedFile(std::string_view path) {
    ResolvedPath r;
    HostAt at;
    if (ResolveAt(path, r, at) != errOk || !r.exists || r.device) return false;
    struct stat st;
    return StatAt(at, st, false) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1;
}

uint16_t Erase(std::string_view path) {
    ResolvedPath r;
    HostAt at;
    if (const uint16_t err = ResolveRemovable(path, r, at)) return err;
    struct stat st;
    if (StatAt(at, st, false) != 0) return FromErrno(errno);
    if (!S_ISLNK(st.st_mode)) {
        if (S_ISDIR(st.st_mode) || (AttrOf(r.hostPath, st) & faReadOnly)) return errAccessDenied;
    } else if (StatAt(at, st, true) == 0) {
        if (S_ISDIR(st.st_mode) || (AttrOf(r.hostPath, st) & faReadOnly)) return errAccessDenied;
    }
    if (::unlinkat(at.dir, at.name.c_str(), 0) != 0) return FromErrno(errno);
    if (InRun()) RunNoteGone(r.hostPath);
    return errOk;
}

uint16_t EraseName(std::string_view path) {
    ResolvedPath r;
    HostAt at;
    if (const uint16_t err = ResolveRemovable(path, r, at)) return err;
    // A directory is refused by the host's unlink itself (EISDIR gives 5, as
    // does a look at it first); the run's listing may tell it already.
    if (RunKindOf(r) == DT_DIR) return errAccessDenied;
    if (::unlinkat(at.dir, at.name.c_str(), 0) != 0) return FromErrno(errno);
    if (InRun()) RunNoteGone(r.hostPath);
    return errOk;
}

namespace {

uint16_t RenameEntry(std::string_view from, std::string_view to, bool acrossDrives) {
    ResolvedPath a, b;
    HostAt atA, atB;
    if (const uint16_t err = ResolveAt(from, a, atA)) return err;
    if (const uint16_t err = ResolveAt(to, b, atB)) return err;
    if (a.drive != b.drive && !acrossDrives) return errNotSameDevice;
    // A drive told to fail (the tests' full disks and bad drives) stands for
    // a disk of its own: nothing moves onto or off it without being copied.
    if (a.drive != b.drive && (M().faults[a.drive].failWritesAfter >= 0 || M().faults[b.drive].failWritesAfter >= 0 ||
                               M().faults[a.drive].failReads || M().faults[b.drive].failReads))
        return errNotSameDevice;
    if (const uint16_t err = CheckWritable(a.drive)) return err;
    if (const uint16_t err = CheckWritable(b.drive)) return err;
    if (!a.exists) return errFileNotFound;
    if (IsRoot(a) || IsRoot(b) || a.device || b.device) return errAccessDenied;
    if (HasWildcards(LastName(b))) return errPathNotFound;
    if (b.exists) return errAccessDenied;
    if (b.dosPath.compare(0, a.dosPath.size() + 1, a.dosPath + "\\") == 0) return errAccessDenied;
    // A move to another directory under the same DOS name keeps the host name.
    const CarriedName carried = CarryHostName(b, a);
    b.hostPath = carried.hostPath;
    if (atB.dir != AT_FDCWD) atB.name = LastHostName(carried.hostPath);
    else atB.name = carried.hostPath;
    // A file moved inside a run is followed in both listings; anything else
    // (a directory, or an entry the run does not know) makes it start afresh.
    const unsigned char kind = RunKindOf(a);
    if (InRun() && kind != DT_REG) RunForgetAll();
    if (::renameat2(atA.dir, atA.name.c_str(), atB.dir, atB.name.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) return errAccessDenied;
        if (errno == EXDEV) return errNotSameDevice;
        if (errno != EINVAL && errno != ENOSYS) return FromErrno(errno, errPathNotFound);
        if (InRun()) RunForgetAll();
        // Without an atomic no-replace rename: a file gets its new name as a
        // hard link, which never replaces an entry, before the old name goes.
        struct stat st;
        if (::lstat(b.hostPath.c_str(), &st) == 0) return errAccessDenied;
        bool linked = false;
        if (::lstat(a.hostPath.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            if (::link(a.hostPath.c_str(), b.hostPath.c_str()) == 0) {
                linked = true;
                ::unlink(a.hostPath.c_str());
            } else if (errno == EEXIST) {
                return errAccessDenied;
            }
        }
        // A file system with neither (a cloud remote's mount answers a link
        // with EIO): the name was seen free just now, and a plain rename
        // takes it. A real fault of the disk fails the rename too.
        if (!linked && ::rename(a.hostPath.c_str(), b.hostPath.c_str()) != 0) {
            return FromErrno(errno, errPathNotFound);
        }
    }
    KeepCarriedName(carried);
    if (InRun() && kind == DT_REG) {
        RunNoteGone(a.hostPath);
        RunNoteMade(b.hostPath, LastName(b), DT_REG);
    }
    return errOk;
}

}  // namespace

uint16_t Rename(std::string_view from, std::string_view to) { return RenameEntry(from, to, false); }

uint16_t MoveWhole(std::string_view from, std::string_view to) { return RenameEntry(from, to, true); }

uint16_t GetFAttr(std::string_view path, uint8_t& attr) {
    ResolvedPath r;
    HostAt at;
    if (const uint16_t err = ResolveAt(path, r, at)) return err;
    if (!r.exists) return errFileNotFound;
    if (r.device) {
        attr = 0;
        return errOk;
    }
    struct stat st;
    if (StatAt(at, st, true) != 0) return FromErrno(errno);
    attr = AttrOf(r.hostPath, st);
    return errOk;
}

uint16_t SetFAttr(std::string_view path, uint8_t attr) {
    ResolvedPath r;
    HostAt at;
    if (const uint16_t err = ResolveAt(path, r, at)) return err;
    if (const uint16_t err = CheckWritable(r.drive)) return err;
    if (!r.exists) return errFileNotFound;
    if (IsRoot(r) || r.device || (attr & faVolumeID)) return errAccessDenied;
    struct stat st;
    if (StatAt(at, st, true) != 0) return FromErrno(errno);
    const bool dir = S_ISDIR(st.st_mode);
    if ((attr & faDirectory) && !dir) return errAccessDenied;
    // The attributes of a file with further names on the host belong to
    // all of them: they are left alone rather than changed under names the
    // user did not touch.
    if (!dir && st.st_nlink > 1 && (AttrOf(r.hostPath, st) & ~faDirectory) != (attr & ~faDirectory))
        return errAccessDenied;
    // The host mode changes only with the read-only mark: a file server's
    // mark in the record, over a writable mode, stays as the server set it.
    if (!dir && (AttrOf(r.hostPath, st) & faReadOnly) != (attr & faReadOnly)) {
        const mode_t mode = (attr & faReadOnly) ? (st.st_mode & ~S_IWUSR) : (st.st_mode | S_IWUSR);
        if (::fchmodat(at.dir, at.name.c_str(), mode & 07777, 0) != 0) return FromErrno(errno);
    }
    const uint8_t stored = static_cast<uint8_t>((attr & ~faDirectory) | (dir ? faDirectory : 0));
    ForgetArchiveMarks();
    if (!WriteAttrXattr(r.hostPath, stored) && errno != ENOTSUP) return FromErrno(errno);
    return errOk;
}

}  // namespace dos
