// kovdosview: serves the machine's host drives through FUSE as DOS sees
// them, for DOSBox. Usage:
//   kovdosview MOUNTPOINT READY_FD LETTER MODE FOLDER [LETTER MODE FOLDER...]
// MODE is "rw", "ro", "rwr" or "ror" (the last two: removable). The mount
// point holds one folder per drive letter; below it every name is the 8.3
// name the DOS layer gives the entry (code page 437 bytes, aliases
// included), every call goes through the layer's own DOS calls, so links
// that lead out of a drive are absent, a created file gets the host name a
// DOS name gets in the shell and a rename keeps the host name's meaning.
// One byte is written to READY_FD once the kernel talks to the server. It
// ends, unmounting and removing the (then empty) mount point, on SIGTERM,
// SIGINT or SIGHUP.
#define FUSE_USE_VERSION 31
#include <fuse.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/dosview/view_paths.h"
#include "platform/machine/machine.h"

namespace {

int gReadyFd = -1;
std::vector<char> gLetters;

// Every entry DOS lists with the right attribute bits.
constexpr uint8_t kAll = dos::faReadOnly | dos::faHidden | dos::faSysFile | dos::faDirectory | dos::faArchive;

bool Served(char letter) {
    for (char l : gLetters)
        if (l == letter) return true;
    return false;
}

void FillFrom(const dos::SearchRec& rec, struct stat* st) {
    std::memset(st, 0, sizeof *st);
    const bool dir = (rec.attr & dos::faDirectory) != 0;
    // A read-only file is one DOSBox may not open for writing.
    st->st_mode = dir ? (S_IFDIR | 0755) : (S_IFREG | ((rec.attr & dos::faReadOnly) ? 0444 : 0644));
    st->st_nlink = dir ? 2 : 1;
    st->st_uid = ::getuid();
    st->st_gid = ::getgid();
    st->st_size = dir ? 0 : rec.size;
    st->st_blksize = 4096;
    st->st_blocks = (st->st_size + 511) / 512;
    int64_t seconds = 0;
    if (dos::detail::UnpackToHost(rec.time, seconds)) st->st_mtime = st->st_atime = st->st_ctime = seconds;
}

void FillFolder(struct stat* st) {
    std::memset(st, 0, sizeof *st);
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
    st->st_uid = ::getuid();
    st->st_gid = ::getgid();
}

// The DOS path of a path of the view, or an errno.
int DosPathOf(const char* path, dosview::ViewPath& out) {
    if (!dosview::ParseViewPath(path, out)) return -ENOENT;
    if (out.letter && !Served(out.letter)) return -ENOENT;
    return 0;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info*) {
    dosview::ViewPath v;
    if (int rc = DosPathOf(path, v)) return rc;
    if (!v.letter || v.root) {
        FillFolder(st);
        return 0;
    }
    dos::SearchRec rec;
    if (uint16_t e = dos::FindFirst(v.dos, kAll, rec)) return dosview::ErrnoOf(e == dos::errNoMoreFiles ? 2 : e);
    FillFrom(rec, st);
    return 0;
}

int ReadDir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
    dosview::ViewPath v;
    if (int rc = DosPathOf(path, v)) return rc;
    fill(buf, ".", nullptr, 0, fuse_fill_dir_flags{});
    fill(buf, "..", nullptr, 0, fuse_fill_dir_flags{});
    if (!v.letter) {
        for (char l : gLetters) {
            struct stat st;
            FillFolder(&st);
            fill(buf, std::string(1, l).c_str(), &st, 0, fuse_fill_dir_flags{});
        }
        return 0;
    }
    const std::string pattern = v.dos + (v.root ? "*.*" : "\\*.*");
    dos::SearchRec rec;
    uint16_t e = dos::FindFirst(pattern, kAll, rec);
    if (e == dos::errNoMoreFiles) return 0;
    if (e) return dosview::ErrnoOf(e);
    for (; e == dos::errOk; e = dos::FindNext(rec)) {
        if (rec.name == "." || rec.name == "..") continue;
        struct stat st;
        FillFrom(rec, &st);
        fill(buf, rec.name.c_str(), &st, 0, fuse_fill_dir_flags{});
    }
    return 0;
}

uint8_t ModeOf(int flags) {
    switch (flags & O_ACCMODE) {
        case O_WRONLY: return dos::omWrite;
        case O_RDWR: return dos::omReadWrite;
        default: return dos::omRead;
    }
}

// A file of a drive (not a folder of the view itself).
int EntryPath(const char* path, dosview::ViewPath& v) {
    if (int rc = DosPathOf(path, v)) return rc;
    if (!v.letter) return -EACCES;
    if (v.root) return -EISDIR;
    return 0;
}

// Count 0 at the position sets the file's size to it, as DOS does.
int SizeOpen(int handle, off_t size) {
    int64_t pos = 0;
    uint32_t done = 0;
    if (uint16_t e = dos::Seek(handle, size, dos::seekSet, pos)) return dosview::ErrnoOf(e);
    if (uint16_t e = dos::Write(handle, nullptr, 0, done)) return dosview::ErrnoOf(e);
    return 0;
}

int Open(const char* path, fuse_file_info* fi) {
    dosview::ViewPath v;
    if (int rc = EntryPath(path, v)) return rc;
    int handle = -1;
    if (uint16_t e = dos::Open(v.dos, ModeOf(fi->flags), handle)) return dosview::ErrnoOf(e);
    if ((fi->flags & O_TRUNC) && (fi->flags & O_ACCMODE) != O_RDONLY) {
        if (int rc = SizeOpen(handle, 0)) {
            dos::Close(handle);
            return rc;
        }
    }
    fi->fh = static_cast<uint64_t>(handle);
    return 0;
}

int Create(const char* path, mode_t, fuse_file_info* fi) {
    dosview::ViewPath v;
    if (int rc = EntryPath(path, v)) return rc;
    int handle = -1;
    const uint16_t e = (fi->flags & O_EXCL) ? dos::CreateNew(v.dos, 0, handle) : dos::Create(v.dos, 0, handle);
    if (e) return dosview::ErrnoOf(e);
    fi->fh = static_cast<uint64_t>(handle);
    return 0;
}

int Release(const char*, fuse_file_info* fi) {
    dos::Close(static_cast<int>(fi->fh));
    return 0;
}

int Read(const char*, char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    const int handle = static_cast<int>(fi->fh);
    int64_t pos = 0;
    uint32_t done = 0;
    if (uint16_t e = dos::Seek(handle, offset, dos::seekSet, pos)) return dosview::ErrnoOf(e);
    if (uint16_t e = dos::Read(handle, buf, static_cast<uint32_t>(size), done)) return dosview::ErrnoOf(e);
    return static_cast<int>(done);
}

int Write(const char*, const char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    if (size == 0) return 0;
    const int handle = static_cast<int>(fi->fh);
    int64_t pos = 0;
    uint32_t done = 0;
    if (uint16_t e = dos::Seek(handle, offset, dos::seekSet, pos)) return dosview::ErrnoOf(e);
    const uint16_t e = dos::Write(handle, buf, static_cast<uint32_t>(size), done);
    if (done > 0) return static_cast<int>(done);
    // DOS tells a full disk by a short count.
    return e ? dosview::ErrnoOf(e) : -ENOSPC;
}

int Truncate(const char* path, off_t size, fuse_file_info* fi) {
    if (fi) return SizeOpen(static_cast<int>(fi->fh), size);
    dosview::ViewPath v;
    if (int rc = EntryPath(path, v)) return rc;
    int handle = -1;
    if (uint16_t e = dos::Open(v.dos, dos::omWrite, handle)) return dosview::ErrnoOf(e);
    const int rc = SizeOpen(handle, size);
    dos::Close(handle);
    return rc;
}

int Mkdir(const char* path, mode_t) {
    dosview::ViewPath v;
    if (int rc = EntryPath(path, v)) return rc == -EISDIR ? -EEXIST : rc;
    return dosview::ErrnoOf(dos::MkDir(v.dos));
}

int Unlink(const char* path) {
    dosview::ViewPath v;
    if (int rc = EntryPath(path, v)) return rc;
    return dosview::ErrnoOf(dos::Erase(v.dos));
}

int Rmdir(const char* path) {
    dosview::ViewPath v;
    if (int rc = EntryPath(path, v)) return rc == -EISDIR ? -EBUSY : rc;
    return dosview::ErrnoOf(dos::RmDir(v.dos));
}

int Rename(const char* from, const char* to, unsigned int flags) {
    if (flags & RENAME_EXCHANGE) return -EINVAL;
    dosview::ViewPath a, b;
    if (int rc = EntryPath(from, a)) return rc;
    if (int rc = EntryPath(to, b)) return rc;
    if (a.letter != b.letter) return -EXDEV;
    // DOS renames onto no existing name.
    dos::SearchRec rec;
    if (dos::FindFirst(b.dos, kAll, rec) == dos::errOk) return -EEXIST;
    return dosview::ErrnoOf(dos::Rename(a.dos, b.dos));
}

int Chmod(const char* path, mode_t mode, fuse_file_info*) {
    dosview::ViewPath v;
    if (int rc = EntryPath(path, v)) return rc;
    uint8_t attr = 0;
    if (uint16_t e = dos::GetFAttr(v.dos, attr)) return dosview::ErrnoOf(e);
    if (attr & dos::faDirectory) return 0;  // a directory's mode says nothing of DOS
    attr = static_cast<uint8_t>((mode & S_IWUSR) ? (attr & ~dos::faReadOnly) : (attr | dos::faReadOnly));
    return dosview::ErrnoOf(dos::SetFAttr(v.dos, attr & ~dos::faDirectory));
}

int Chown(const char*, uid_t, gid_t, fuse_file_info*) { return 0; }

int Utimens(const char* path, const timespec tv[2], fuse_file_info* fi) {
    if (tv[1].tv_nsec == UTIME_OMIT) return 0;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const int64_t seconds = tv[1].tv_nsec == UTIME_NOW ? now.tv_sec : tv[1].tv_sec;
    const uint32_t packed = dos::detail::PackHostTime(seconds);
    if (fi) return dosview::ErrnoOf(dos::SetFileTime(static_cast<int>(fi->fh), packed));
    dosview::ViewPath v;
    if (int rc = EntryPath(path, v)) return rc;
    int handle = -1;
    // DOS keeps a time of files only.
    if (uint16_t e = dos::Open(v.dos, dos::omRead, handle)) return dosview::ErrnoOf(e);
    const uint16_t e = dos::SetFileTime(handle, packed);
    dos::Close(handle);
    return dosview::ErrnoOf(e);
}

int StatFs(const char* path, struct statvfs* st) {
    dosview::ViewPath v;
    if (int rc = DosPathOf(path, v)) return rc;
    const char letter = v.letter ? v.letter : gLetters.front();
    const auto drive = static_cast<uint8_t>(letter - 'A' + 1);
    const int64_t size = dos::DiskSize(drive), free = dos::DiskFree(drive);
    std::memset(st, 0, sizeof *st);
    st->f_bsize = st->f_frsize = 512;
    st->f_blocks = size > 0 ? static_cast<fsblkcnt_t>(size / 512) : 0;
    st->f_bfree = st->f_bavail = free > 0 ? static_cast<fsblkcnt_t>(free / 512) : 0;
    st->f_namemax = 12;
    return 0;
}

void* Init(fuse_conn_info*, fuse_config* cfg) {
    // Folders may change on the host while a program runs: the kernel looks
    // again soon, and a removed file goes at once, as on DOS.
    cfg->hard_remove = 1;
    cfg->entry_timeout = cfg->attr_timeout = 1;
    cfg->negative_timeout = 0;
    cfg->direct_io = 1;
    if (gReadyFd >= 0) {
        const char ready = 1;
        (void)!::write(gReadyFd, &ready, 1);
        ::close(gReadyFd);
        gReadyFd = -1;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6 || (argc - 3) % 3 != 0) {
        std::fprintf(stderr, "usage: kovdosview MOUNTPOINT READY_FD LETTER MODE FOLDER...\n");
        return 2;
    }
    machine::MachineConfig config;
    for (int i = 3; i + 2 < argc; i += 3) {
        const std::string letter = argv[i], mode = argv[i + 1], folder = argv[i + 2];
        if (letter.size() != 1 || letter[0] < 'A' || letter[0] > 'Z' || folder.empty() || folder[0] != '/' ||
            (mode != "rw" && mode != "ro" && mode != "rwr" && mode != "ror")) {
            std::fprintf(stderr, "kovdosview: bad drive %s %s %s\n", argv[i], argv[i + 1], argv[i + 2]);
            return 2;
        }
        machine::DriveMap& map = config.drives[letter[0] - 'A'];
        map.mapped = true;
        map.folder = folder;
        map.readonly = mode[1] == 'o';
        map.removable = mode.size() == 3;
        gLetters.push_back(letter[0]);
    }
    config.lastDrive = 26;
    config.current = std::string(1, gLetters.front()) + ":\\";
    machine::Install(config);
    gReadyFd = std::atoi(argv[2]);

    fuse_operations ops{};
    ops.getattr = GetAttr;
    ops.readdir = ReadDir;
    ops.open = Open;
    ops.create = Create;
    ops.release = Release;
    ops.read = Read;
    ops.write = Write;
    ops.truncate = Truncate;
    ops.mkdir = Mkdir;
    ops.unlink = Unlink;
    ops.rmdir = Rmdir;
    ops.rename = Rename;
    ops.chmod = Chmod;
    ops.chown = Chown;
    ops.utimens = Utimens;
    ops.statfs = StatFs;
    ops.init = Init;

    std::vector<std::string> args = {"kovdosview", argv[1], "-f", "-s", "-o", "fsname=kovdosview,subtype=kovdosview"};
    std::vector<char*> cargs;
    for (auto& a : args) cargs.push_back(a.data());
    const int rc = fuse_main(static_cast<int>(cargs.size()), cargs.data(), &ops, nullptr);
    // The mount point was made for this server alone: once unmounted it
    // goes, also when the program that made it was ended first.
    ::rmdir(argv[1]);
    return rc;
}
