// Drive checks, host error mapping, attributes and packed times.
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <string>

#include "platform/dos/dos_internal.h"
#include "platform/dos/dosattrib.h"
#include "platform/dos/run_cache.h"

namespace dos::detail {
namespace {

constexpr const char* kAttrName = "user.DOSATTRIB";

ssize_t GetStored(const std::string* path, int fd, char* buf, size_t size) {
    return fd >= 0 ? ::fgetxattr(fd, kAttrName, buf, size) : ::getxattr(path->c_str(), kAttrName, buf, size);
}

// A value too long for the buffer of the first read, read at its size.
bool ReadLong(const std::string* path, int fd, std::string& value) {
    for (int tries = 0; tries < 3; ++tries) {
        ssize_t n = GetStored(path, fd, nullptr, 0);
        if (n <= 0 || n > 65536) return false;
        value.resize(static_cast<size_t>(n));
        n = GetStored(path, fd, value.data(), value.size());
        if (n >= 0) {
            value.resize(static_cast<size_t>(n));
            return n > 0;
        }
        if (errno != ERANGE) return false;
    }
    return false;
}

// The stored value of a path or an open file (fd >= 0), handed to `use`;
// false when there is none. Most values fit the buffer on the stack.
template <typename Use>
bool WithStored(const std::string* path, int fd, Use use) {
    char buf[256];
    const ssize_t n = GetStored(path, fd, buf, sizeof(buf));
    if (n > 0) return use(std::string_view(buf, static_cast<size_t>(n)));
    if (n < 0 && errno == ERANGE) {
        std::string value;
        if (ReadLong(path, fd, value)) return use(std::string_view(value));
    }
    return false;
}

bool ReadAttr(const std::string* path, int fd, uint8_t& attr) {
    return WithStored(path, fd, [&](std::string_view value) {
        uint32_t word = 0;
        if (!ParseDosAttrib(value, word)) return false;
        attr = static_cast<uint8_t>(word & kOwnedAttrBits);
        return true;
    });
}

// Writes the bits the layer owns and keeps the rest of what is stored.
bool WriteAttr(const std::string* path, int fd, uint8_t attr) {
    std::string value;
    if (!WithStored(path, fd, [&](std::string_view old) {
            value = UpdateDosAttrib(old, attr);
            return true;
        }))
        value = UpdateDosAttrib({}, attr);
    return fd >= 0 ? ::fsetxattr(fd, kAttrName, value.data(), value.size(), 0) == 0
                   : ::setxattr(path->c_str(), kAttrName, value.data(), value.size(), 0) == 0;
}

}  // namespace

machine::Machine& M() { return machine::Current(); }

namespace {

// The look at a drive's folder that the drive check just took: a path is
// checked and then resolved at once, and the resolution needs the same look.
// A look older than a few milliseconds is not used: it would be no fresher
// than the one a resolution makes itself.
struct FolderLook {
    int drive = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    long long takenMs = 0;
};
FolderLook g_lastLook;

long long NowMs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

uint16_t CheckDrive(int drive) {
    if (drive < 0 || drive >= 26) return errInvalidDrive;
    machine::Machine& m = M();
    const machine::DriveMap& map = m.config.drives[drive];
    // A run takes a folder it has found as still there, for a moment; the
    // drive passed every other check when it was found.
    if (InRun()) {
        RunKeepFresh();
        if (map.mapped && !m.faults[drive].notReady && RunDriveSeen(drive, map.folder)) return errOk;
    }
    if (drive >= machine::LastDriveCount()) return errInvalidDrive;
    if (!map.mapped || m.faults[drive].notReady) return errNotReady;
    struct stat st;
    if (::stat(map.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return errNotReady;
    g_lastLook = FolderLook{drive, st.st_dev, st.st_ino, NowMs()};
    if (InRun()) RunDriveLooked(drive, map.folder);
    return errOk;
}

uint16_t CheckWritableOpen(int drive) {
    machine::Machine& m = M();
    const machine::DriveMap& map = m.config.drives[drive];
    if (!map.mapped || m.faults[drive].notReady) return errNotReady;
    if (map.readonly) return errWriteProtect;
    return errOk;
}

uint16_t CheckWritable(int drive) {
    if (const uint16_t err = CheckDrive(drive)) return err;
    if (M().config.drives[drive].readonly) return errWriteProtect;
    return errOk;
}

// Every path of a drive is checked against the drive's real folder, so it is
// looked up for every resolved path. A realpath costs a lookup and a readlink
// for each component of the folder; one stat shows whether the folder is
// still the one resolved last time.
std::string DriveRootReal(int drive) {
    struct Known {
        std::string folder, real;
        dev_t dev = 0;
        ino_t ino = 0;
    };
    static Known known[26];
    const std::string& folder = M().config.drives[drive].folder;
    if (InRun() && RunDriveSeen(drive, folder))
        if (const std::string* real = RunRootReal(drive)) return *real;
    struct stat st {};
    if (g_lastLook.drive == drive && NowMs() - g_lastLook.takenMs <= 20) {
        st.st_dev = g_lastLook.dev;
        st.st_ino = g_lastLook.ino;
    } else if (::stat(folder.c_str(), &st) != 0) {
        return "";
    }
    g_lastLook.drive = -1;  // one look serves one resolution
    Known& k = known[drive];
    if (k.real.empty() || k.folder != folder || k.dev != st.st_dev || k.ino != st.st_ino) {
        char* real = ::realpath(folder.c_str(), nullptr);
        if (!real) return "";
        k = Known{folder, real, st.st_dev, st.st_ino};
        std::free(real);
    }
    if (InRun()) RunKeepRootReal(drive, k.real);
    return k.real;
}

uint16_t FromErrno(int e, uint16_t notFound) {
    switch (e) {
        case 0: return errOk;
        case ENOENT: return notFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return errPathNotFound;
        case EMFILE:
        case ENFILE: return errTooManyFiles;
        case ENOMEM: return errInsufficientMemory;
        case EXDEV: return errNotSameDevice;
        // A remote drive whose server went away is a drive that is not ready.
        case ENOTCONN:
        case ECONNABORTED:
        case ECONNRESET:
        case EHOSTDOWN:
        case EHOSTUNREACH: return errNotReady;
        case EROFS: return errWriteProtect;
        case EIO: return errReadFault;
        case EBADF: return errInvalidHandle;
        case EINVAL: return errInvalidFunction;
        default: return errAccessDenied;  // EACCES, EPERM, EEXIST, ENOTEMPTY, EISDIR, EBUSY...
    }
}

bool ReadAttrXattr(const std::string& hostPath, uint8_t& attr) { return ReadAttr(&hostPath, -1, attr); }

bool ReadAttrXattrFd(int fd, uint8_t& attr) { return ReadAttr(nullptr, fd, attr); }

bool WriteAttrXattr(const std::string& hostPath, uint8_t attr) { return WriteAttr(&hostPath, -1, attr); }

bool WriteAttrXattrFd(int fd, uint8_t attr) { return WriteAttr(nullptr, fd, attr); }

bool WriteNewAttrXattrFd(int fd, uint8_t attr) {
    const std::string value = UpdateDosAttrib({}, attr);
    return ::fsetxattr(fd, kAttrName, value.data(), value.size(), 0) == 0;
}

uint8_t AttrOf(const std::string& hostPath, const struct stat& st) {
    uint8_t stored = 0;
    const bool has = ReadAttrXattr(hostPath, stored);
    return AttrFromStored(has, stored, st);
}

uint8_t AttrFromStored(bool has, uint8_t stored, const struct stat& st) {
    if (S_ISDIR(st.st_mode)) {
        uint8_t a = faDirectory;
        if (has) a |= stored & (faReadOnly | faHidden | faSysFile | faArchive);
        return a;
    }
    // Read-only when the stored mark or the host mode says so: a file server
    // marks a file read-only in the record and leaves the mode writable.
    uint8_t a = has ? (stored & (faReadOnly | faHidden | faSysFile | faArchive)) : faArchive;
    if ((st.st_mode & S_IWUSR) == 0) a |= faReadOnly;
    return a;
}

uint32_t PackHostTime(int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm lt {};
    if (!::localtime_r(&t, &lt)) return PackTime(1980, 1, 1, 0, 0, 0);
    int year = lt.tm_year + 1900;
    if (year < 1980) return PackTime(1980, 1, 1, 0, 0, 0);
    if (year > 2107) return PackTime(2107, 12, 31, 23, 59, 58);
    return PackTime(static_cast<uint16_t>(year), static_cast<uint8_t>(lt.tm_mon + 1),
                    static_cast<uint8_t>(lt.tm_mday), static_cast<uint8_t>(lt.tm_hour),
                    static_cast<uint8_t>(lt.tm_min), static_cast<uint8_t>(lt.tm_sec));
}

bool UnpackToHost(uint32_t packed, int64_t& seconds) {
    const unsigned date = packed >> 16, time = packed & 0xFFFF;
    struct tm lt {};
    lt.tm_year = static_cast<int>((date >> 9) & 0x7F) + 80;
    lt.tm_mon = static_cast<int>((date >> 5) & 0x0F) - 1;
    lt.tm_mday = static_cast<int>(date & 0x1F);
    lt.tm_hour = static_cast<int>((time >> 11) & 0x1F);
    lt.tm_min = static_cast<int>((time >> 5) & 0x3F);
    lt.tm_sec = static_cast<int>((time & 0x1F) * 2);
    if (lt.tm_mon < 0 || lt.tm_mon > 11 || lt.tm_mday < 1 || lt.tm_mday > 31 || lt.tm_hour > 23 ||
        lt.tm_min > 59 || lt.tm_sec > 59)
        return false;
    // mktime looks at the time zone file on every call, and a copy sets the
    // time of every file it makes, most of them alike: an answer is kept
    // for the rest of the second it was found in, so that a change of the
    // time zone is still seen within one.
    struct Known {
        uint32_t packed = 0;
        time_t t = 0;
        time_t second = -1;
    };
    static Known known;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    if (known.second == now.tv_sec && known.packed == packed) {
        seconds = static_cast<int64_t>(known.t);
        return true;
    }
    lt.tm_isdst = -1;
    const time_t t = ::mktime(&lt);
    if (t == static_cast<time_t>(-1)) return false;
    known = {packed, t, now.tv_sec};
    seconds = static_cast<int64_t>(t);
    return true;
}

}  // namespace dos::detail

namespace dos {

uint32_t PackTime(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
                  uint8_t second) {
    const uint32_t date = static_cast<uint32_t>(((year - 1980) & 0x7F) << 9 | (month & 0x0F) << 5 | (day & 0x1F));
    const uint32_t time = static_cast<uint32_t>((hour & 0x1F) << 11 | (minute & 0x3F) << 5 | ((second / 2) & 0x1F));
    return date << 16 | time;
}

}  // namespace dos
