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
#include "platform/dos/run_cache.h"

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
    // Every relative path asks for them: the last answer is kept for as
    // long as the stored form stays the same.
    static struct {
        int drive = -1;
        std::string stored;
        std::vector<std::string> comps;
    } last;
    if (last.drive == drive && last.stored == stored) return last.comps;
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
    last = {drive, CurDirOf(drive), comps};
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
    // The parts between separators, read in place.
    size_t at = 0;
    const auto next = [&](std::string_view& part) {
        while (at < path.size() && IsSep(path[at])) ++at;
        if (at >= path.size()) return false;
        const size_t from = at;
        while (at < path.size() && !IsSep(path[at])) ++at;
        part = path.substr(from, at - from);
        return true;
    };
    std::string_view c;
    bool more = next(c);
    while (more) {
        std::string_view following;
        more = next(following);
        const bool last = !more;
        if (c == ".") {
        } else if (c == "..") {
            if (!p.comps.empty()) p.comps.pop_back();
        } else if (c.find_first_not_of('.') == std::string_view::npos) {
            return errPathNotFound;
        } else {
            std::string norm;
            if (!NormalizeComponent(c, last, norm)) {
                if (!lexicalOnly) return errPathNotFound;
                norm = UpperName(c);
            }
            p.comps.push_back(std::move(norm));
        }
        c = following;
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

Kind KindOfType(unsigned char type) {
    if (type == DT_DIR) return Kind::Dir;
    return type != DT_LNK && type != DT_UNKNOWN ? Kind::NotDir : Kind::Unknown;
}

// dirFd is the open directory inside a run (AT_FDCWD outside one).
// type is the entry's own type where the lookup learnt it (DT_UNKNOWN
// otherwise).
Found Lookup(int dirFd, const std::string& hostDir, const std::string& dosName, const std::string& rootReal,
             std::string& hostName, Kind& kind, unsigned char& type) {
    kind = Kind::Unknown;
    type = DT_UNKNOWN;
    if (DeviceOf(dosName) != Device::None) return Found::No;  // a host entry of that name has an alias
    if (dirFd != AT_FDCWD) {
        // The run's listing of the folder, kept up to date by its own
        // changes, knows every name in it.
        NamedEntry kept;
        switch (RunFindName(hostDir, dosName, kept)) {
            case RunName::Found:
                hostName = kept.host;
                kind = KindOfType(kept.type);
                type = kept.type;
                return Found::Yes;
            case RunName::Absent: return Found::No;
            case RunName::Unknown: break;
        }
    }
    const std::string direct = DosToHost(dosName);
    struct stat st;
    const auto full = [&] { return hostDir + "/" + direct; };
    const int found = dirFd != AT_FDCWD ? ::fstatat(dirFd, direct.c_str(), &st, AT_SYMLINK_NOFOLLOW)
                                        : ::lstat(full().c_str(), &st);
    if (found == 0) {
        if (!S_ISLNK(st.st_mode) || Confined(full(), rootReal)) {
            hostName = direct;
            if (!S_ISLNK(st.st_mode)) kind = S_ISDIR(st.st_mode) ? Kind::Dir : Kind::NotDir;
            if (S_ISREG(st.st_mode)) type = DT_REG;
            return Found::Yes;
        }
        return Found::Blocked;
    }
    const auto entries = Listing(hostDir, rootReal);
    if (!entries) return Found::No;
    for (const NamedEntry& e : *entries)
        if (e.dos == dosName) {
            hostName = e.host;
            kind = KindOfType(e.type);
            type = e.type;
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
// Inside a run the listing is read here and kept, as the directory entered
// is about to be listed anyway; a listing kept already shows it can be read.
bool CanList(const std::string& hostDir, int drive) {
    if (InRun()) return RunHasListing(hostDir) || Listing(hostDir, DriveRootReal(drive)) != nullptr;
    DIR* dir = ::opendir(hostDir.c_str());
    if (!dir) return false;
    ::closedir(dir);
    return true;
}

// Inside a run: the deepest directory on the way that the run has resolved
// (the drive's folder at the least), so that the resolution goes on from its
// descriptor. nullptr when the folder cannot be opened.
RunDirRef RunStart(const Parsed& p, std::string& host, std::string& dos, size_t& start) {
    // The deepest directory first: most often the one a file lies in.
    std::string prefix = dos;
    const size_t dirs = p.comps.empty() ? 0 : p.comps.size() - 1;
    for (size_t i = 0; i < dirs; ++i) prefix += (i ? "\\" : "") + p.comps[i];
    for (size_t k = dirs;; --k) {
        if (RunDirRef known = RunDirOf(prefix)) {
            host = known->host;
            dos = prefix;
            start = k;
            return known;
        }
        if (k == 0) break;
        prefix.resize(k == 1 ? dos.size() : prefix.rfind('\\'));
    }
    start = 0;
    const int fd = ::open(host.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return RunKeepDir(dos, host, fd);
}

uint16_t ResolveParsed(const Parsed& p, ResolvedPath& out, HostAt* at = nullptr) {
    out = ResolvedPath{};
    out.drive = p.drive;
    const std::string rootReal = DriveRootReal(p.drive);
    if (rootReal.empty()) return errNotReady;
    std::string host = M().config.drives[p.drive].folder;
    std::string dos = std::string(1, static_cast<char>('A' + p.drive)) + ":\\";
    bool exists = true;
    size_t start = 0;
    int dirFd = AT_FDCWD;
    RunDirRef dir;
    if (InRun()) {
        dir = RunStart(p, host, dos, start);
        if (dir) dirFd = dir->fd;
    }
    std::string leaf;
    unsigned char leafType = DT_UNKNOWN;
    for (size_t i = start; i < p.comps.size(); ++i) {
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
        unsigned char type = DT_UNKNOWN;
        const Found found =
            HasWildcards(comp) ? Found::No : Lookup(dirFd, host, comp, rootReal, hostName, kind, type);
        if (found != Found::Yes) {
            if (!last) return errPathNotFound;
            if (found == Found::Blocked) return errAccessDenied;
            leaf = DosToHost(comp);
            host += "/" + leaf;
            dos += comp;
            exists = false;
            break;
        }
        host += "/" + hostName;
        dos += comp;
        if (last) {
            leaf = hostName;
            leafType = type;
        } else if (dirFd != AT_FDCWD) {
            // The run opens the directory once: a real one without following
            // anything, a link (which the lookup found inside the drive) to
            // where it leads.
            if (kind == Kind::NotDir) return errPathNotFound;
            if (kind == Kind::Unknown) RunNoteLinkDir();
            const int fd = ::openat(dirFd, hostName.c_str(),
                                    O_PATH | O_DIRECTORY | O_CLOEXEC | (kind == Kind::Dir ? O_NOFOLLOW : 0));
            if (fd < 0) return errPathNotFound;
            dir = RunKeepDir(dos, host, fd);
            dirFd = dir->fd;
        } else if (kind == Kind::NotDir || (kind == Kind::Unknown && !IsDir(host))) {
            // A directory on the way: the lookup's own look at the entry says
            // so, unless it is a link, which is followed.
            return errPathNotFound;
        }
    }
    out.dosPath = dos;
    out.hostPath = host;
    out.exists = exists;
    if (at) {
        if (dirFd != AT_FDCWD && !out.device && !leaf.empty()) {
            *at = HostAt{dirFd, leaf, dir, leafType};
        } else {
            *at = HostAt{AT_FDCWD, host, nullptr};
        }
    }
    return errOk;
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

uint16_t detail::ResolveAt(std::string_view dosPath, ResolvedPath& out, HostAt& at) {
    Parsed p;
    if (const uint16_t err = Parse(dosPath, p)) return err;
    return ResolveParsed(p, out, &at);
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
    HostAt at;
    if (ResolveAt(path, r, at) != errOk || !r.exists) return false;
    struct stat st;
    return ::fstatat(at.dir, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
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
    if (!CanList(r.hostPath, r.drive)) return errAccessDenied;
    const std::string dir = r.dosPath.substr(3);
    if (dir.size() >= sizeof(M().state->curDir[0])) return errPathNotFound;
    SetCurDirOf(p.drive, dir);
    if (p.explicitDrive) M().state->currentDrive = static_cast<uint8_t>(p.drive);
    return errOk;
}

// Blocks times their size, as far as int64_t goes: a network file system
// can report a size of nearly 2^64 bytes for a remote without a limit.
static int64_t Bytes(uint64_t blocks, uint64_t unit) {
    uint64_t bytes = 0;
    if (__builtin_mul_overflow(blocks, unit, &bytes) || bytes > static_cast<uint64_t>(INT64_MAX)) return INT64_MAX;
    return static_cast<int64_t>(bytes);
}

int64_t DiskFree(uint8_t drive) {
    const int d = DriveArg(drive);
    if (CheckDrive(d) != errOk) return -1;
    struct statvfs vfs;
    if (::statvfs(M().config.drives[d].folder.c_str(), &vfs) != 0) return -1;
    int64_t free = Bytes(vfs.f_bavail, vfs.f_frsize);
    const long long limit = M().faults[d].failWritesAfter;
    if (limit >= 0 && limit < free) free = limit;
    return free > 2147483647 ? 2147483647 : free;
}

int64_t DiskSize(uint8_t drive) {
    const int d = DriveArg(drive);
    if (CheckDrive(d) != errOk) return -1;
    struct statvfs vfs;
    if (::statvfs(M().config.drives[d].folder.c_str(), &vfs) != 0) return -1;
    const int64_t size = Bytes(vfs.f_blocks, vfs.f_frsize);
    return size > 2147483647 ? 2147483647 : size;
}

int LastDriveCount() { return machine::LastDriveCount(); }

}  // namespace dos
