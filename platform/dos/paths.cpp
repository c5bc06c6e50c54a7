// Resolution of DOS paths into host paths inside the drive folders, and the
// directory calls built on it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos/dos_internal.h"

namespace dos {
namespace {

using namespace detail;

bool IsSep(char c) { return c == '\\' || c == '/'; }

std::string CurDirOf(int drive) {
    return machine::StateCurrentDir(*M().state, drive);
}

void SetCurDirOf(int drive, const std::string& dir) {
    char* p = M().state->curDir[drive];
    std::memset(p, 0, sizeof(M().state->curDir[drive]));
    std::memcpy(p, dir.data(), dir.size());
}

std::vector<std::string> SplitDir(const std::string& dir) {
    std::vector<std::string> out;
    std::string part;
    for (char c : dir) {
        if (IsSep(c)) {
            if (!part.empty()) out.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) out.push_back(part);
    return out;
}

// The current directory of a drive as components of a path inside it. It
// comes from the machine file or from the shared state, which any program
// may have written: "." and ".." are applied as in any path (so nothing
// climbs above the root) and a name DOS could not have made puts the drive
// back at its root. The stored form is mended to match.
std::vector<std::string> CurDirComponents(int drive) {
    const std::string stored = CurDirOf(drive);
    std::vector<std::string> comps;
    bool valid = true;
    for (const std::string& c : SplitDir(stored)) {
        if (c == ".") continue;
        if (c == "..") {
            if (!comps.empty()) comps.pop_back();
            continue;
        }
        std::string norm;
        if (!NormalizeComponent(c, false, norm)) {
            valid = false;
            break;
        }
        comps.push_back(norm);
    }
    if (!valid) comps.clear();
    std::string mended;
    for (size_t i = 0; i < comps.size(); ++i) mended += (i ? "\\" : "") + comps[i];
    if (mended != stored) SetCurDirOf(drive, mended);
    return comps;
}

struct Parsed {
    int drive = 0;
    bool explicitDrive = false;
    bool driveOnly = false;  // "A:"
    std::vector<std::string> comps;
};

// Splits a DOS path into drive and normalised components ("." and ".." are
// applied here, so a root's ".." stays at the root).
uint16_t Parse(std::string_view path, Parsed& p, bool lexicalOnly = false) {
    if (path.find('\0') != std::string_view::npos) return errPathNotFound;
    p = Parsed{};
    p.drive = machine::StateCurrentDrive(*M().state, M().config);
    if (path.size() >= 2 && path[1] == ':') {
        const char letter = UpperChar(path[0]);
        if (letter < 'A' || letter > 'Z') return errInvalidDrive;
        p.drive = letter - 'A';
        p.explicitDrive = true;
        path.remove_prefix(2);
    }
    if (p.drive >= 26) return errInvalidDrive;
    if (!lexicalOnly)
        if (const uint16_t err = CheckDrive(p.drive)) return err;
    if (path.empty()) {
        if (!p.explicitDrive) return errPathNotFound;
        p.driveOnly = true;
    }
    if (path.empty() || !IsSep(path[0])) p.comps = CurDirComponents(p.drive);
    std::vector<std::string> raw = SplitDir(std::string(path));
    for (size_t i = 0; i < raw.size(); ++i) {
        const std::string& c = raw[i];
        if (c == ".") continue;
        if (c == "..") {
            if (!p.comps.empty()) p.comps.pop_back();
            continue;
        }
        if (c.find_first_not_of('.') == std::string::npos) return errPathNotFound;
        std::string norm;
        const bool last = i + 1 == raw.size();
        if (!NormalizeComponent(c, last, norm)) {
            if (!lexicalOnly) return errPathNotFound;
            norm = UpperName(c);
        }
        p.comps.push_back(norm);
    }
    return errOk;
}

enum class Found { Yes, No, Blocked };

// Finds the host entry of a DOS name in a host directory. Blocked: the host
// name the DOS name would create is taken by a link that leads out of the
// drive or nowhere, so nothing may be created or written under it.
// isDir tells, as far as the lookup already knows, whether the entry is a
// directory: Yes or No from its own type, Unknown for a link.
enum class Kind { Dir, NotDir, Unknown };

Found Lookup(const std::string& hostDir, const std::string& dosName, const std::string& rootReal,
             std::string& hostName, Kind& kind) {
    kind = Kind::Unknown;
    if (DeviceOf(dosName) != Device::None) return Found::No;  // a host entry of that name has an alias
    const std::string direct = DosToHost(dosName);
    struct stat st;
    const std::string full = hostDir + "/" + direct;
    if (::lstat(full.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode) || Confined(full, rootReal)) {
            hostName = direct;
            if (!S_ISLNK(st.st_mode)) kind = S_ISDIR(st.st_mode) ? Kind::Dir : Kind::NotDir;
            return Found::Yes;
        }
        return Found::Blocked;
    }
    const auto entries = Listing(hostDir, rootReal);
    if (!entries) return Found::No;
    for (const NamedEntry& e : *entries)
        if (e.dos == dosName) {
            hostName = e.host;
            if (e.type == DT_DIR) kind = Kind::Dir;
            else if (e.type != DT_LNK && e.type != DT_UNKNOWN) kind = Kind::NotDir;
            return Found::Yes;
        }
    return Found::No;
}

bool IsDir(const std::string& hostPath) {
    struct stat st;
    return ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A directory whose names the host does not give cannot be entered: DOS
// refuses a directory it cannot read.
bool CanList(const std::string& hostDir) {
    DIR* dir = ::opendir(hostDir.c_str());
    if (!dir) return false;
    ::closedir(dir);
    return true;
}

uint16_t ResolveParsed(const Parsed& p, ResolvedPath& out) {
    out = ResolvedPath{};
    out.drive = p.drive;
    const std::string rootReal = DriveRootReal(p.drive);
    if (rootReal.empty()) return errNotReady;
    std::string host = M().config.drives[p.drive].folder;
    std::string dos = std::string(1, static_cast<char>('A' + p.drive)) + ":\\";
    bool exists = true;
    for (size_t i = 0; i < p.comps.size(); ++i) {
        const std::string& comp = p.comps[i];
        const bool last = i + 1 == p.comps.size();
        // Every component is a name inside its directory: nothing that the
        // host would take as a step up or across.
        if (comp.empty() || comp == "." || comp == ".." || comp.find('/') != std::string::npos)
            return errPathNotFound;
        if (i > 0) dos += '\\';
        if (last && !HasWildcards(comp) && DeviceOf(comp) != Device::None) {
            out.device = true;
            host = DeviceHostPath(DeviceOf(comp));
            dos += comp;
            break;
        }
        std::string hostName;
        Kind kind = Kind::Unknown;
        const Found found =
            HasWildcards(comp) ? Found::No : Lookup(host, comp, rootReal, hostName, kind);
        if (found != Found::Yes) {
            if (!last) return errPathNotFound;
            if (found == Found::Blocked) return errAccessDenied;
            host += "/" + DosToHost(comp);
            dos += comp;
            exists = false;
            break;
        }
        host += "/" + hostName;
        dos += comp;
        // A directory on the way: the lookup's own look at the entry says so,
        // unless it is a link, which is followed.
        if (!last && (kind == Kind::NotDir || (kind == Kind::Unknown && !IsDir(host))))
            return errPathNotFound;
    }
    out.dosPath = dos;
    out.hostPath = host;
    out.exists = exists;
    return errOk;
}

// Resolves and insists on an existing entry without wildcards.
uint16_t ResolveExisting(std::string_view path, ResolvedPath& r, uint16_t missing = errFileNotFound) {
    if (const uint16_t err = Resolve(path, r)) return err;
    if (!r.exists) return missing;
    return errOk;
}

bool IsRoot(const ResolvedPath& r) { return r.dosPath.size() == 3; }

std::string LastName(const ResolvedPath& r) {
    const size_t slash = r.dosPath.rfind('\\');
    return r.dosPath.substr(slash + 1);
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

int DriveArg(uint8_t drive) {
    return drive == 0 ? machine::StateCurrentDrive(*M().state, M().config) : drive - 1;
}

}  // namespace

uint16_t Resolve(std::string_view dosPath, ResolvedPath& out) {
    Parsed p;
    if (const uint16_t err = Parse(dosPath, p)) return err;
    return ResolveParsed(p, out);
}

std::string FullPath(std::string_view dosPath) {
    Parsed p;
    if (Parse(dosPath, p, true) != errOk) return UpperName(dosPath);
    std::string out = std::string(1, static_cast<char>('A' + p.drive)) + ":\\";
    for (size_t i = 0; i < p.comps.size(); ++i) out += (i ? "\\" : "") + p.comps[i];
    return out;
}

bool IsLink(std::string_view path) {
    ResolvedPath r;
    if (Resolve(path, r) != errOk || !r.exists) return false;
    struct stat st;
    return ::lstat(r.hostPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

uint8_t GetCurrentDrive() { return static_cast<uint8_t>(machine::StateCurrentDrive(*M().state, M().config)); }

uint16_t SetCurrentDrive(uint8_t drive) {
    if (drive >= 26 || drive >= machine::LastDriveCount()) return errInvalidDrive;
    M().state->currentDrive = drive;
    return errOk;
}

uint16_t GetCurDir(uint8_t drive, std::string& dir) {
    const int d = DriveArg(drive);
    if (const uint16_t err = CheckDrive(d)) return err;
    Parsed p;
    p.drive = d;
    p.comps = CurDirComponents(d);
    std::string cur = CurDirOf(d);
    if (!cur.empty()) {
        // A current directory that has gone away falls back to the root.
        ResolvedPath r;
        if (ResolveParsed(p, r) != errOk || !r.exists || !IsDir(r.hostPath)) {
            cur.clear();
            SetCurDirOf(d, cur);
        }
    }
    dir = cur;
    return errOk;
}

uint16_t GetDir(uint8_t drive, std::string& dir) {
    const int d = DriveArg(drive);
    if (d < 0 || d >= 26) {
        dir.clear();
        return errInvalidDrive;
    }
    std::string cur;
    const uint16_t err = GetCurDir(static_cast<uint8_t>(d + 1), cur);
    dir = std::string(1, static_cast<char>('A' + d)) + ":\\" + cur;
    return err;
}

uint16_t ChDir(std::string_view path) {
    Parsed p;
    if (const uint16_t err = Parse(path, p)) return err;
    if (p.driveOnly) {
        std::string cur;
        if (const uint16_t err = GetCurDir(static_cast<uint8_t>(p.drive + 1), cur)) return err;
        return SetCurrentDrive(static_cast<uint8_t>(p.drive));
    }
    ResolvedPath r;
    if (ResolveParsed(p, r) != errOk || !r.exists || r.device || !IsDir(r.hostPath)) return errPathNotFound;
    if (!CanList(r.hostPath)) return errAccessDenied;
    const std::string dir = r.dosPath.substr(3);
    if (dir.size() >= sizeof(M().state->curDir[0])) return errPathNotFound;
    SetCurDirOf(p.drive, dir);
    if (p.explicitDrive) M().state->currentDrive = static_cast<uint8_t>(p.drive);
    return errOk;
}

namespace {

uint16_t MakeDirectory(std::string_view path, std::string_view like) {
    ResolvedPath r;
    if (const uint16_t err = Resolve(path, r)) return err;
    if (const uint16_t err = CheckWritable(r.drive)) return err;
    if (IsRoot(r) || r.exists || r.device) return errAccessDenied;
    if (HasWildcards(LastName(r))) return errPathNotFound;
    CarriedName carried{r.hostPath, {}};
    ResolvedPath original;
    if (!like.empty() && Resolve(like, original) == errOk) carried = CarryHostName(r, original);
    if (::mkdir(carried.hostPath.c_str(), 0755) != 0) return FromErrno(errno, errPathNotFound);
    KeepCarriedName(carried);
    return errOk;
}

}  // namespace

uint16_t MkDir(std::string_view path) { return MakeDirectory(path, {}); }

uint16_t MkDirLike(std::string_view path, std::string_view original) { return MakeDirectory(path, original); }

uint16_t RmDir(std::string_view path) {
    ResolvedPath r;
    if (const uint16_t err = Resolve(path, r)) return err == errFileNotFound ? uint16_t{errPathNotFound} : err;
    if (const uint16_t err = CheckWritable(r.drive)) return err;
    if (IsRoot(r)) return errCurrentDirectory;
    if (!r.exists || r.device || !IsDir(r.hostPath)) return errPathNotFound;
    if (r.dosPath.substr(3) == CurDirOf(r.drive)) return errCurrentDirectory;
    struct stat st;
    if (::lstat(r.hostPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // A link to a directory goes as a link; its target stays untouched.
        return ::unlink(r.hostPath.c_str()) == 0 ? uint16_t{errOk} : FromErrno(errno, errPathNotFound);
    }
    if (::rmdir(r.hostPath.c_str()) == 0) return errOk;
    if (errno != ENOTEMPTY && errno != EEXIST) return FromErrno(errno, errPathNotFound);
    if (!RemoveUnlistedLinks(r.hostPath, DriveRootReal(r.drive))) return errAccessDenied;
    if (::rmdir(r.hostPath.c_str()) != 0) return FromErrno(errno, errPathNotFound);
    return errOk;
}

uint16_t RemoveLink(std::string_view path) {
    ResolvedPath r;
    if (const uint16_t err = Resolve(path, r)) return err;
    if (const uint16_t err = CheckWritable(r.drive)) return err;
    if (!r.exists) return errFileNotFound;
    struct stat st;
    if (r.device || ::lstat(r.hostPath.c_str(), &st) != 0) return errAccessDenied;
    if (!S_ISLNK(st.st_mode) && !(S_ISREG(st.st_mode) && st.st_nlink > 1)) return errAccessDenied;
    if (::unlink(r.hostPath.c_str()) != 0) return FromErrno(errno);
    return errOk;
}

bool IsSharedFile(std::string_view path) {
    ResolvedPath r;
    if (Resolve(path, r) != errOk || !r.exists || r.device) return false;
    struct stat st;
    return ::lstat(r.hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1;
}

uint16_t Erase(std::string_view path) {
    ResolvedPath r;
    if (const uint16_t err = Resolve(path, r)) return err;
    if (const uint16_t err = CheckWritable(r.drive)) return err;
    if (!r.exists) return errFileNotFound;
    if (r.device) return errAccessDenied;
    struct stat st;
    if (::lstat(r.hostPath.c_str(), &st) != 0) return FromErrno(errno);
    if (!S_ISLNK(st.st_mode)) {
        if (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0) return errAccessDenied;
    } else if (::stat(r.hostPath.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0) return errAccessDenied;
    }
    if (::unlink(r.hostPath.c_str()) != 0) return FromErrno(errno);
    return errOk;
}

uint16_t EraseName(std::string_view path) {
    ResolvedPath r;
    if (const uint16_t err = Resolve(path, r)) return err;
    if (const uint16_t err = CheckWritable(r.drive)) return err;
    if (!r.exists) return errFileNotFound;
    if (r.device) return errAccessDenied;
    struct stat st;
    if (::lstat(r.hostPath.c_str(), &st) != 0) return FromErrno(errno);
    if (S_ISDIR(st.st_mode)) return errAccessDenied;
    if (::unlink(r.hostPath.c_str()) != 0) return FromErrno(errno);
    return errOk;
}

namespace {

uint16_t RenameEntry(std::string_view from, std::string_view to, bool acrossDrives) {
    ResolvedPath a, b;
    if (const uint16_t err = Resolve(from, a)) return err;
    if (const uint16_t err = Resolve(to, b)) return err;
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
    if (::renameat2(AT_FDCWD, a.hostPath.c_str(), AT_FDCWD, b.hostPath.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) return errAccessDenied;
        if (errno == EXDEV) return errNotSameDevice;
        if (errno != EINVAL && errno != ENOSYS) return FromErrno(errno, errPathNotFound);
        // Without an atomic no-replace rename: a file gets its new name as a
        // hard link, which never replaces an entry, before the old name goes.
        struct stat st;
        if (::lstat(b.hostPath.c_str(), &st) == 0) return errAccessDenied;
        if (::lstat(a.hostPath.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            if (::link(a.hostPath.c_str(), b.hostPath.c_str()) != 0)
                return errno == EEXIST ? uint16_t{errAccessDenied} : FromErrno(errno, errPathNotFound);
            ::unlink(a.hostPath.c_str());
        } else if (::rename(a.hostPath.c_str(), b.hostPath.c_str()) != 0) {
            return FromErrno(errno, errPathNotFound);
        }
    }
    KeepCarriedName(carried);
    return errOk;
}

}  // namespace

uint16_t Rename(std::string_view from, std::string_view to) { return RenameEntry(from, to, false); }

uint16_t MoveWhole(std::string_view from, std::string_view to) { return RenameEntry(from, to, true); }

uint16_t GetFAttr(std::string_view path, uint8_t& attr) {
    ResolvedPath r;
    if (const uint16_t err = ResolveExisting(path, r)) return err;
    if (r.device) {
        attr = 0;
        return errOk;
    }
    struct stat st;
    if (::stat(r.hostPath.c_str(), &st) != 0) return FromErrno(errno);
    attr = AttrOf(r.hostPath, st);
    return errOk;
}

uint16_t SetFAttr(std::string_view path, uint8_t attr) {
    ResolvedPath r;
    if (const uint16_t err = Resolve(path, r)) return err;
    if (const uint16_t err = CheckWritable(r.drive)) return err;
    if (!r.exists) return errFileNotFound;
    if (IsRoot(r) || r.device || (attr & faVolumeID)) return errAccessDenied;
    struct stat st;
    if (::stat(r.hostPath.c_str(), &st) != 0) return FromErrno(errno);
    const bool dir = S_ISDIR(st.st_mode);
    if ((attr & faDirectory) && !dir) return errAccessDenied;
    // The attributes of a file with further names on the host belong to
    // all of them: they are left alone rather than changed under names the
    // user did not touch.
    if (!dir && st.st_nlink > 1 && (AttrOf(r.hostPath, st) & ~faDirectory) != (attr & ~faDirectory))
        return errAccessDenied;
    if (!dir) {
        const mode_t mode = (attr & faReadOnly) ? (st.st_mode & ~S_IWUSR) : (st.st_mode | S_IWUSR);
        if (::chmod(r.hostPath.c_str(), mode & 07777) != 0) return FromErrno(errno);
    }
    const uint8_t stored = static_cast<uint8_t>((attr & ~faDirectory) | (dir ? faDirectory : 0));
    if (!WriteAttrXattr(r.hostPath, stored) && errno != ENOTSUP) return FromErrno(errno);
    return errOk;
}

int64_t DiskFree(uint8_t drive) {
    const int d = DriveArg(drive);
    if (CheckDrive(d) != errOk) return -1;
    struct statvfs vfs;
    if (::statvfs(M().config.drives[d].folder.c_str(), &vfs) != 0) return -1;
    int64_t free = static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
    const long long limit = M().faults[d].failWritesAfter;
    if (limit >= 0 && limit < free) free = limit;
    return free > 2147483647 ? 2147483647 : free;
}

int64_t DiskSize(uint8_t drive) {
    const int d = DriveArg(drive);
    if (CheckDrive(d) != errOk) return -1;
    struct statvfs vfs;
    if (::statvfs(M().config.drives[d].folder.c_str(), &vfs) != 0) return -1;
    const int64_t size = static_cast<int64_t>(vfs.f_blocks) * static_cast<int64_t>(vfs.f_frsize);
    return size > 2147483647 ? 2147483647 : size;
}

int LastDriveCount() { return machine::LastDriveCount(); }

}  // namespace dos
