// File handles: open, create, read, write, seek, close, date and time.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/copy_ahead.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/dosattrib.h"
#include "platform/dos/host_files.h"
#include "platform/dos/run_cache.h"

namespace dos {
namespace {

using namespace detail;

constexpr int kFirstHandle = 5;  // 0 to 4 are the standard devices
constexpr size_t kMaxHandles = 250;
constexpr const char* kDosAttribName = "user.DOSATTRIB";

struct OpenFile {
    int fd = -1;
    int drive = 0;
    bool canRead = false;
    bool canWrite = false;
    bool written = false;
    bool timeSet = false;
    bool writtenAfterTime = false;  // the time must be put back at close
    uint32_t time = 0;
    Device device = Device::None;
    bool deviceEnded = false;  // CON: Ctrl+Z was read
    bool archived = false;     // made with the archive attribute: writes need not mark it
    int execBits = -1;         // the execute permissions as opened or made, -1 when not known
    // The look at the file the open took: its size and times stand until
    // the handle first reads, writes or moves, so a copy asks only once.
    bool looked = false;
    int64_t size = 0;
    timespec atime{}, mtime{};
    // Opened for a copy, whose worker does these itself: the descriptor
    // still waits for nothing (O_NONBLOCK), the new file's attribute record
    // is still to be written. Any other use of the handle does them first.
    bool nonBlocking = false;
    std::string pendingAttr;
};

std::vector<OpenFile>& Table() {
    static std::vector<OpenFile> table;
    return table;
}

OpenFile* Lookup(int handle) {
    std::vector<OpenFile>& t = Table();
    const int i = handle - kFirstHandle;
    if (i < 0 || static_cast<size_t>(i) >= t.size() || t[i].fd < 0) return nullptr;
    return &t[i];
}

// Lookup for a use of the descriptor: what a copy left to its worker is
// done now.
OpenFile* Ready(int handle) {
    OpenFile* f = Lookup(handle);
    if (!f) return nullptr;
    if (f->nonBlocking) {
        ::fcntl(f->fd, F_SETFL, 0);
        f->nonBlocking = false;
    }
    if (!f->pendingAttr.empty()) {
        ::fsetxattr(f->fd, kDosAttribName, f->pendingAttr.data(), f->pendingAttr.size(), 0);
        f->pendingAttr.clear();
    }
    return f;
}

int AddHandle(const OpenFile& f) {
    std::vector<OpenFile>& t = Table();
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i].fd < 0) {
            t[i] = f;
            return static_cast<int>(i) + kFirstHandle;
        }
    if (t.size() >= kMaxHandles) return -1;
    t.push_back(f);
    return static_cast<int>(t.size() - 1) + kFirstHandle;
}

uint16_t ApplyTime(int fd, uint32_t time) {
    int64_t seconds = 0;
    if (!UnpackToHost(time, seconds)) return errInvalidData;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = 0;
    return ::futimens(fd, times) == 0 ? uint16_t{errOk} : FromErrno(errno);
}

// Marks a written file for backup (archive), unless it already reads so.
void MarkArchive(OpenFile& f) {
    if (f.archived) return;
    uint8_t a = 0;
    if (ReadAttrXattrFd(f.fd, a) && (a & faArchive) == 0) WriteAttrXattrFd(f.fd, a | faArchive);
}

constexpr mode_t kExec = S_IXUSR | S_IXGRP | S_IXOTH;

// A handle on NUL or CON. Nothing on the host is made or changed: NUL reads
// from and writes to /dev/null, CON reads the program's standard input and
// writes its standard output. The other devices have nothing attached.
uint16_t OpenDevice(Device device, uint8_t access, int& handle) {
    if (device == Device::Unattached) return errNotReady;
    int fd = device == Device::Con ? ::fcntl(0, F_DUPFD_CLOEXEC, 0) : -1;
    if (fd < 0) fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd < 0) return FromErrno(errno);
    OpenFile f;
    f.fd = fd;
    f.canRead = access != omWrite;
    f.canWrite = access != omRead;
    f.device = device;
    handle = AddHandle(f);
    if (handle < 0) {
        ::close(fd);
        return errTooManyFiles;
    }
    return errOk;
}

// Reads the console as DOS does: what one line of input gives, up to a
// Ctrl+Z, which ends the input.
uint16_t ReadConsole(OpenFile& f, uint8_t* p, uint32_t count, uint32_t& done) {
    if (f.deviceEnded || count == 0) return errOk;
    ssize_t n;
    do {
        n = ::read(f.fd, p, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return FromErrno(errno);
    done = static_cast<uint32_t>(n);
    for (uint32_t i = 0; i < done; ++i)
        if (p[i] == 0x1A) {
            done = i;
            f.deviceEnded = true;
            break;
        }
    return errOk;
}

uint16_t WriteDevice(const OpenFile& f, const uint8_t* p, uint32_t count, uint32_t& done) {
    const int fd = f.device == Device::Con ? 1 : f.fd;
    while (done < count) {
        const ssize_t n = ::write(fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return f.device == Device::Con ? uint16_t{errWriteFault} : FromErrno(errno);
        }
        done += static_cast<uint32_t>(n);
    }
    return errOk;
}

}  // namespace

namespace {

// OpenRegular relative to a directory, with the look at the open file.
int OpenRegularAt(int dirFd, const std::string& name, int flags, struct stat& st, bool keepNonBlocking = false) {
    // Without waiting: a file swapped for a pipe since the look at it must
    // not hold the open up, and is refused once it is open.
    const int fd = ::openat(dirFd, name.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0) return -1;
    // Of the flags that can be changed the open asked for none but the one
    // that goes again here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        (!keepNonBlocking && ::fcntl(fd, F_SETFL, flags & (O_APPEND | O_DIRECT | O_NOATIME)) != 0)) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

}  // namespace

void detail::ForgetArchiveMarks() {
    for (OpenFile& f : Table()) f.archived = false;
}

int detail::OpenRegular(const std::string& hostPath, int flags) {
    struct stat st;
    return OpenRegularAt(AT_FDCWD, hostPath, flags, st);
}

namespace {

uint16_t OpenHandle(std::string_view path, uint8_t mode, int& handle, bool forCopy) {
    handle = -1;
    const uint8_t access = mode & 0x07;
    if (access > omReadWrite) return errInvalidAccess;
    ResolvedPath r;
    HostAt at;
    if (const uint16_t err = ResolveAt(path, r, at)) return err;
    if (r.device) return OpenDevice(DeviceOf(r.dosPath.substr(r.dosPath.rfind('\\') + 1)), access, handle);
    if (!r.exists) return errFileNotFound;
    struct stat st;
    // A pipe, a device or a socket is no file: its open or its reads could
    // wait for ever, or never end. A read of an entry the resolution saw as
    // a plain file itself (not a link) needs no look before the open, which
    // does not wait and refuses anything but a file once it is open.
    const bool knownFile = access == omRead && at.type == DT_REG;
    if (!knownFile) {
        if (::fstatat(at.dir, at.name.c_str(), &st, 0) != 0) return FromErrno(errno);
        if (!S_ISREG(st.st_mode)) return errAccessDenied;
        if (access != omRead && (AttrOf(r.hostPath, st) & faReadOnly)) return errAccessDenied;
    }
    const int flags = access == omRead ? O_RDONLY : access == omWrite ? O_WRONLY : O_RDWR;
    const bool keepNonBlocking = forCopy && flags == O_RDONLY;
    // Believed a plain file: a link put in its place since is not followed.
    const int fd = OpenRegularAt(at.dir, at.name, flags | (knownFile ? O_NOFOLLOW : 0), st, keepNonBlocking);
    if (fd < 0) return FromErrno(errno == ELOOP ? EACCES : errno);
    OpenFile f;
    f.fd = fd;
    f.drive = r.drive;
    f.canRead = access != omWrite;
    f.canWrite = access != omRead;
    f.nonBlocking = keepNonBlocking;
    f.execBits = static_cast<int>(st.st_mode & kExec);
    f.looked = true;
    f.size = static_cast<int64_t>(st.st_size);
    f.atime = st.st_atim;
    f.mtime = st.st_mtim;
    handle = AddHandle(f);
    if (handle < 0) {
        ::close(fd);
        return errTooManyFiles;
    }
    return errOk;
}

}  // namespace

uint16_t Open(std::string_view path, uint8_t mode, int& handle) { return OpenHandle(path, mode, handle, false); }

uint16_t OpenToCopy(std::string_view path, int& handle) { return OpenHandle(path, omRead, handle, true); }

namespace {

// Creates, truncating an existing file, or with exclusive only a file that
// does not exist yet (80 otherwise). A new file made as a copy of like (a
// DOS path, empty for none) takes like's host name where it can.
uint16_t CreateFile(std::string_view path, uint8_t attr, bool exclusive, int& handle,
                    std::string_view like = {}, bool forCopy = false) {
    handle = -1;
    ResolvedPath r;
    HostAt at;
    if (const uint16_t err = ResolveAt(path, r, at)) return err;
    const size_t slash = r.dosPath.rfind('\\');
    const std::string name = r.dosPath.substr(slash + 1);
    if (r.device) return OpenDevice(DeviceOf(name), omReadWrite, handle);  // the drive is not written
    if (const uint16_t err = CheckWritable(r.drive)) return err;
    if (name.empty() || HasWildcards(name)) return errPathNotFound;
    if (attr & (faVolumeID | faDirectory)) return errAccessDenied;
    if (r.exists && exclusive) return errFileExists;
    bool fresh = exclusive;
    if (r.exists) {
        struct stat st;
        if (::fstatat(at.dir, at.name.c_str(), &st, 0) != 0) return FromErrno(errno);
        if (!S_ISREG(st.st_mode) || (AttrOf(r.hostPath, st) & faReadOnly)) return errAccessDenied;
        // A link, or a file with further names, is never written through:
        // the name gets a new file of its own, and what the link leads to,
        // or the other names, keep their contents.
        if (::fstatat(at.dir, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return FromErrno(errno);
        if (S_ISLNK(st.st_mode) || st.st_nlink > 1) {
            if (::unlinkat(at.dir, at.name.c_str(), 0) != 0) return FromErrno(errno);
            if (InRun()) RunNoteGone(r.hostPath);
            fresh = true;
        }
    }
    CarriedName carried{r.hostPath, {}};
    ResolvedPath original;
    if (!like.empty() && !r.exists && Resolve(like, original) == errOk) carried = CarryHostName(r, original);
    // The carried name lies in the same directory.
    const std::string made = at.dir == AT_FDCWD ? carried.hostPath : carried.hostPath.substr(carried.hostPath.rfind('/') + 1);
    int fd = -1;
    if (fresh) {
        fd = ::openat(at.dir, made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    } else {
        // O_NOFOLLOW: a link put in the file's place since the look at it
        // is refused rather than followed.
        struct stat st;
        fd = OpenRegularAt(at.dir, made, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW, st);
    }
    if (fd < 0 && exclusive && errno == EEXIST) return errFileExists;
    if (fd < 0) return FromErrno(errno, errPathNotFound);
    KeepCarriedName(carried);
    if (InRun()) RunNoteMade(carried.hostPath, name, DT_REG);
    const uint8_t stored = static_cast<uint8_t>((attr & (faReadOnly | faHidden | faSysFile)) | faArchive);
    // A file just made holds no attributes to keep; one made for a copy
    // gets its record from the copy's worker.
    std::string pendingAttr;
    if (fresh && forCopy)
        pendingAttr = UpdateDosAttrib({}, stored);
    else if (fresh)
        WriteNewAttrXattrFd(fd, stored);
    else
        WriteAttrXattrFd(fd, stored);
    if (attr & faReadOnly) {
        struct stat st;
        if (::fstat(fd, &st) == 0) ::fchmod(fd, st.st_mode & 07777 & ~S_IWUSR);
    }
    OpenFile f;
    f.fd = fd;
    f.drive = r.drive;
    f.canRead = true;
    f.canWrite = true;
    f.archived = true;
    f.pendingAttr = std::move(pendingAttr);
    // Made with mode 0644: no execute permission, whatever the umask.
    if (fresh) f.execBits = 0;
    handle = AddHandle(f);
    if (handle < 0) {
        ::close(fd);
        return errTooManyFiles;
    }
    return errOk;
}

}  // namespace

uint16_t Create(std::string_view path, uint8_t attr, int& handle) {
    return CreateFile(path, attr, false, handle);
}

uint16_t CreateNew(std::string_view path, uint8_t attr, int& handle) {
    return CreateFile(path, attr, true, handle);
}

uint16_t CreateNewLike(std::string_view path, std::string_view original, uint8_t attr, int& handle) {
    return CreateFile(path, attr, true, handle, original);
}

uint16_t CreateCopyTarget(std::string_view path, std::string_view original, int& handle) {
    return CreateFile(path, faArchive, true, handle, original, true);
}

uint16_t Read(int handle, void* buf, uint32_t count, uint32_t& done) {
    done = 0;
    OpenFile* f = Ready(handle);
    if (!f) return errInvalidHandle;
    f->looked = false;
    if (!f->canRead) return errAccessDenied;
    if (f->device == Device::Con) return ReadConsole(*f, static_cast<uint8_t*>(buf), count, done);
    const machine::DriveFaults& faults = M().faults[f->drive];
    if (faults.notReady) return errNotReady;
    if (faults.failReads) return errReadFault;
    auto* p = static_cast<uint8_t*>(buf);
    while (done < count) {
        const ssize_t n = ::read(f->fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return FromErrno(errno);
        }
        if (n == 0) break;
        done += static_cast<uint32_t>(n);
    }
    return errOk;
}

uint16_t Write(int handle, const void* buf, uint32_t count, uint32_t& done) {
    done = 0;
    OpenFile* f = Ready(handle);
    if (!f) return errInvalidHandle;
    f->looked = false;
    if (!f->canWrite) return errAccessDenied;
    if (f->device != Device::None) return WriteDevice(*f, static_cast<const uint8_t*>(buf), count, done);
    if (const uint16_t err = CheckWritableOpen(f->drive)) return err;
    if (count == 0) {
        const off_t pos = ::lseek(f->fd, 0, SEEK_CUR);
        if (pos < 0 || ::ftruncate(f->fd, pos) != 0) return FromErrno(errno);
        f->written = true;
        f->writtenAfterTime = f->timeSet;
        return errOk;
    }
    if (const int delay = M().faults[f->drive].writeDelayMs; delay > 0) {
        const struct timespec pause{delay / 1000, (delay % 1000) * 1000000L};
        ::nanosleep(&pause, nullptr);
    }
    // A full disk takes what still fits and reports the shorter count.
    long long& room = M().faults[f->drive].failWritesAfter;
    uint32_t want = count;
    if (room >= 0 && static_cast<long long>(want) > room) want = static_cast<uint32_t>(room);
    const auto* p = static_cast<const uint8_t*>(buf);
    while (done < want) {
        const ssize_t n = ::write(f->fd, p + done, want - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == ENOSPC || errno == EFBIG) break;
            if (errno == EIO) return errWriteFault;
            return FromErrno(errno);
        }
        done += static_cast<uint32_t>(n);
    }
    if (room >= 0) room -= done;
    if (done > 0 && !f->written) MarkArchive(*f);
    if (done > 0) {
        f->written = true;
        f->writtenAfterTime = f->timeSet;
    }
    return errOk;
}

uint16_t Seek(int handle, int64_t offset, uint8_t from, int64_t& pos) {
    pos = 0;
    OpenFile* f = Lookup(handle);
    if (!f) return errInvalidHandle;
    f->looked = false;
    if (from > seekEnd) return errInvalidFunction;
    if (f->device != Device::None) return errOk;  // a device has no position
    const int whence = from == seekSet ? SEEK_SET : from == seekCur ? SEEK_CUR : SEEK_END;
    const off_t r = ::lseek(f->fd, static_cast<off_t>(offset), whence);
    if (r < 0) return FromErrno(errno);
    pos = static_cast<int64_t>(r);
    return errOk;
}

uint16_t Close(int handle) {
    OpenFile* f = Ready(handle);
    if (!f) return errInvalidHandle;
    // Writes after the time was set keep the time that was set.
    if (f->timeSet && f->writtenAfterTime) ApplyTime(f->fd, f->time);
    const int rc = ::close(f->fd);
    f->fd = -1;
    return rc == 0 ? uint16_t{errOk} : FromErrno(errno);
}

uint16_t GetFileTime(int handle, uint32_t& time) {
    time = 0;
    OpenFile* f = Lookup(handle);
    if (!f) return errInvalidHandle;
    if (f->timeSet) {
        time = f->time;
        return errOk;
    }
    if (f->device != Device::None) {
        time = DeviceTime();
        return errOk;
    }
    struct stat st;
    if (::fstat(f->fd, &st) != 0) return FromErrno(errno);
    time = ImageAwareTime(st.st_mtim.tv_sec, f->fd, "");
    return errOk;
}

uint16_t SetFileTime(int handle, uint32_t time) {
    OpenFile* f = Ready(handle);
    if (!f) return errInvalidHandle;
    f->looked = false;
    if (f->device != Device::None) return errOk;  // a device keeps no date
    if (const uint16_t err = CheckWritableOpen(f->drive)) return err;
    if (const uint16_t err = ApplyTime(f->fd, time)) return err;
    f->timeSet = true;
    f->writtenAfterTime = false;
    f->time = time;
    return errOk;
}

uint16_t FileSizeOf(int handle, int64_t& size) {
    size = 0;
    OpenFile* f = Lookup(handle);
    if (!f) return errInvalidHandle;
    if (f->device != Device::None) return errOk;
    if (f->looked) {
        size = f->size;
        return errOk;
    }
    struct stat st;
    if (::fstat(f->fd, &st) != 0) return FromErrno(errno);
    size = static_cast<int64_t>(st.st_size);
    return errOk;
}

uint16_t CopyExecuteBits(int fromHandle, int toHandle) {
    OpenFile* from = Ready(fromHandle);
    OpenFile* to = Ready(toHandle);
    if (!from || !to) return errInvalidHandle;
    // Known alike from the open and the making of the two: nothing to do.
    if (from->execBits >= 0 && from->execBits == to->execBits) return errOk;
    struct stat sf {}, st {};
    if (::fstat(from->fd, &sf) != 0 || ::fstat(to->fd, &st) != 0) return FromErrno(errno);
    const mode_t exec = S_IXUSR | S_IXGRP | S_IXOTH;
    const mode_t mode = (st.st_mode & 07777 & ~exec) | (sf.st_mode & exec);
    if (mode != (st.st_mode & 07777) && ::fchmod(to->fd, mode) != 0) return FromErrno(errno);
    return errOk;
}

uint16_t GetHostTimes(int handle, HostTimes& times) {
    times = HostTimes{};
    OpenFile* f = Lookup(handle);
    if (!f) return errInvalidHandle;
    if (f->device != Device::None) return errAccessDenied;  // a device keeps no times
    if (f->looked) {
        times = {f->atime, f->mtime};
        return errOk;
    }
    struct stat st;
    if (::fstat(f->fd, &st) != 0) return FromErrno(errno);
    times = {st.st_atim, st.st_mtim};
    return errOk;
}

uint16_t SetHostTimes(int handle, const HostTimes& times) {
    OpenFile* f = Ready(handle);
    if (!f) return errInvalidHandle;
    f->looked = false;
    if (f->device != Device::None) return errOk;
    if (const uint16_t err = CheckWritableOpen(f->drive)) return err;
    const timespec both[2] = {times.atime, times.mtime};
    if (::futimens(f->fd, both) != 0) return FromErrno(errno);
    f->timeSet = true;
    f->writtenAfterTime = false;
    f->time = PackHostTime(times.mtime.tv_sec);
    return errOk;
}

CopyStep CopyBetween(int fromHandle, int toHandle, uint32_t count, void* buffer, uint32_t bufferSize) {
    CopyStep step;
    OpenFile* from = Ready(fromHandle);
    OpenFile* to = Ready(toHandle);
    if (!from || !to) {
        step.readError = errInvalidHandle;
        return step;
    }
    from->looked = false;
    to->looked = false;
    // The kernel copies between two files of the drives; devices, and drives
    // told to fail or to be slow (the tests' full disks, bad and slow
    // drives), take the way through the buffer, which the read and write
    // calls account for.
    const bool plain = from->device == Device::None && to->device == Device::None && from->canRead &&
                       to->canWrite && !M().faults[from->drive].notReady && !M().faults[from->drive].failReads &&
                       M().faults[to->drive].failWritesAfter < 0 && M().faults[to->drive].writeDelayMs == 0;
    // A pair of drives the kernel was found unable to copy between goes
    // through the buffer without asking again.
    if (plain && !KernelCopyFails(from->drive, to->drive) && CheckWritableOpen(to->drive) == errOk) {
        bool kernelCannot = false;
        while (step.done < count) {
            const ssize_t n = ::copy_file_range(from->fd, nullptr, to->fd, nullptr, count - step.done, 0);
            if (n > 0) {
                step.done += static_cast<uint32_t>(n);
                // Less than asked for is most often the end of the source:
                // the step ends, and the next one finds the end without a
                // second look here.
                if (static_cast<uint32_t>(n) < count - (step.done - static_cast<uint32_t>(n))) break;
                continue;
            }
            if (n == 0) break;  // the end of the source
            if (errno == EINTR) continue;
            if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT) {
                step.writeFailed = true;
                break;
            }
            // Other file systems, or an error that must be told to one side:
            // the way through the buffer says which.
            kernelCannot = true;
            if (step.done == 0 && detail::KernelCannotCopy(errno)) NoteKernelCopyFails(from->drive, to->drive);
            break;
        }
        if (step.done > 0 && !to->written) MarkArchive(*to);
        if (step.done > 0) {
            to->written = true;
            to->writtenAfterTime = to->timeSet;
        }
        if (!kernelCannot || step.done > 0) return step;
    }
    // Through the buffer: one read and one write of at most its size.
    if (buffer == nullptr || bufferSize == 0) {
        step.readError = errInsufficientMemory;
        return step;
    }
    uint32_t got = 0, put = 0;
    step.readError = Read(fromHandle, buffer, std::min(count, bufferSize), got);
    if (step.readError != errOk || got == 0) return step;
    step.writeFailed = Write(toHandle, buffer, got, put) != errOk || put != got;
    step.done = put;
    return step;
}

bool detail::TakeHostPair(int fromHandle, int toHandle, HostPair& pair) {
    OpenFile* from = Lookup(fromHandle);
    OpenFile* to = Lookup(toHandle);
    if (!from || !to || from == to) return false;
    const machine::Machine& m = M();
    // As CopyBetween: devices and the tests' faulty or slow drives take the
    // buffer of the calling thread, whose reads and writes account for them;
    // an image's or a remote folder's server gets its writes one file at a
    // time, in order. Reads from one may run ahead: the server's order of
    // writes is not touched, and the next file's open overlaps the last
    // one's read. A copy not made as new (attributes still to mark) stays.
    if (!m.config.drives[to->drive].source.empty()) return false;
    for (const OpenFile* f : {from, to}) {
        if (f->device != Device::None) return false;
        const machine::DriveFaults& faults = m.faults[f->drive];
        if (faults.notReady || faults.failReads || faults.failWritesAfter >= 0 || faults.writeDelayMs > 0)
            return false;
    }
    if (!from->canRead || !to->canWrite || !to->archived || to->timeSet || to->written) return false;
    if (CheckWritableOpen(to->drive) != errOk) return false;
    pair.fromFd = from->fd;
    pair.toFd = to->fd;
    pair.fromDrive = from->drive;
    pair.toDrive = to->drive;
    pair.execBitsDiffer = !(from->execBits >= 0 && from->execBits == to->execBits);
    pair.blockingToSet = from->nonBlocking;
    pair.attrName = kDosAttribName;
    pair.attrRecord = std::move(to->pendingAttr);
    to->pendingAttr.clear();
    from->fd = -1;
    to->fd = -1;
    return true;
}

}  // namespace dos
