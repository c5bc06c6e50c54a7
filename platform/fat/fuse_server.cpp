// kovfat: serves the FAT file system of a disk image as a folder through
// FUSE, for as long as kov runs. Usage: kovfat [--readonly] [--debug] [--]
// IMAGE MOUNTPOINT
//
// Names are the entries' long names where they have them, else their short
// names; attributes are the user.DOSATTRIB
// extended attribute of every entry and the volume label the
// user.DOSVOLUME attribute of the root folder: the forms in which the DOS
// layer keeps them on any host folder. It ends, unmounting, on SIGTERM,
// SIGINT or SIGHUP, and when kov ends (the launcher starts it so).
#define FUSE_USE_VERSION 31
#include <fuse.h>
#include <fcntl.h>
#include <sys/file.h>
#include <linux/limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/fat/file_system.h"

namespace {

constexpr const char* kAttrName = "user.DOSATTRIB";
constexpr const char* kLabelName = "user.DOSVOLUME";
// The short name of an entry (CP437), and of a folder the pairs of listed
// name and short name of its entries whose names differ from their short
// names: how the DOS layer learns the FAT's own short names.
constexpr const char* kShortName = "user.DOSSHORTNAME";
constexpr const char* kShortNames = "user.DOSSHORTNAMES";
constexpr const char* kTimeName = "user.DOSTIME";
// Of a folder, the attributes of all its entries at once (pairs of listed
// name and user.DOSATTRIB's text): a listing's one request for them all.
constexpr const char* kAttrNames = "user.DOSATTRIBS";

fat::FileSystem* Fs() { return static_cast<fat::FileSystem*>(fuse_get_context()->private_data); }

void Fill(const fat::Status& s, struct stat* st) {
    std::memset(st, 0, sizeof *st);
    const bool ro = (s.attr & fat::kReadOnly) != 0 && !s.directory;
    st->st_mode = s.directory ? (S_IFDIR | 0755) : (S_IFREG | (ro ? 0444 : 0644));
    st->st_nlink = s.directory ? 2 : 1;
    st->st_uid = ::getuid();
    st->st_gid = ::getgid();
    st->st_size = s.size;
    st->st_blksize = 4096;
    st->st_blocks = (s.size + 511) / 512;
    st->st_mtime = s.modified;
    st->st_atime = s.accessed;
    st->st_ctim = s.directory ? s.changed : timespec{s.modified, 0};
}

int GetAttr(const char* path, struct stat* st, fuse_file_info*) {
    fat::Status s;
    if (int rc = Fs()->Stat(path, s)) return rc;
    Fill(s, st);
    return 0;
}

// The listing of an open directory, taken when it is read from its start:
// the kernel asks for it a buffer at a time, at the offsets given here.
struct OpenListing {
    bool read = false;
    uint64_t changes = 0;  // the file system's count of changes when it was taken
    std::vector<fat::Listed> listed;
};

OpenListing* ListingOf(fuse_file_info* fi) { return reinterpret_cast<OpenListing*>(fi->fh); }

int ReadDir(const char* path, void* buf, fuse_fill_dir_t fill, off_t off, fuse_file_info* fi,
            fuse_readdir_flags flags) {
    // With the attributes in the listing the kernel needs no look-up of
    // each entry, which a DOS listing of the directory or `ls -l` would
    // cost. The library hands the kernel attributes only for entries
    // filled at their offsets (1 ".", 2 "..", then the entries).
    const auto plus = (flags & FUSE_READDIR_PLUS) ? FUSE_FILL_DIR_PLUS : fuse_fill_dir_flags{};
    OpenListing* open = ListingOf(fi);
    if (off == 0 || !open->read) {
        if (int rc = Fs()->List(path, open->listed)) return rc;
        open->read = true;
        open->changes = Fs()->Changes();
    }
    // After a change the listing goes on with the entries it began with,
    // each handed on with what it holds now: the kernel would take what
    // the listing found for current.
    const bool current = open->changes == Fs()->Changes();
    const std::string folder = std::strcmp(path, "/") == 0 ? "" : path;
    const off_t end = static_cast<off_t>(open->listed.size()) + 2;
    for (off_t at = off; at < end; ++at) {
        const off_t next = at + 1;
        if (at < 2) {
            if (fill(buf, at == 0 ? "." : "..", nullptr, next, fuse_fill_dir_flags{})) break;
            continue;
        }
        const fat::Listed& l = open->listed[static_cast<size_t>(at - 2)];
        fat::Status now = l.status;
        // A refused entry, and one gone since, is looked up on its own,
        // which answers EIO or ENOENT.
        const bool known = !l.refused && (current || Fs()->Stat(folder + "/" + l.name, now) == 0);
        struct stat st;
        Fill(now, &st);
        if (fill(buf, l.name.c_str(), &st, next, known ? plus : fuse_fill_dir_flags{})) break;
    }
    return 0;
}

int ReleaseDir(const char*, fuse_file_info* fi) {
    delete ListingOf(fi);
    return 0;
}

// Whether the kernel opens files without asking (set in Init where it can). Every check an open would make is the kernel's own:
// the permissions (default_permissions), a read-only mount, a truncation
// (sent as a change of the size). Two requests fewer for every file a copy
// reads; the kernel keeps what it cached of a file across opens, and every
// change goes through this server, which the kernel sees.
bool gOpenWithoutAsking = false;

// Every change goes through this server and the kernel drops a directory's
// cached listing when it changes one, so listings may be kept. (Directories
// are opened here: the listing's state lives with the open directory.)
int OpenDir(const char* path, fuse_file_info* fi) {
    fat::Status s;
    if (int rc = Fs()->Stat(path, s)) return rc;
    if (!s.directory) return -ENOTDIR;
    fi->cache_readdir = 1;
    fi->keep_cache = 1;
    fi->fh = reinterpret_cast<uint64_t>(new OpenListing);
    return 0;
}

int Open(const char* path, fuse_file_info* fi) {
    if (gOpenWithoutAsking) return -ENOSYS;
    fat::Status s;
    if (int rc = Fs()->Stat(path, s)) return rc;
    if (s.directory) return -EISDIR;
    if ((fi->flags & O_ACCMODE) != O_RDONLY) {
        if (Fs()->ReadOnly()) return -EROFS;
        if (s.attr & fat::kReadOnly) return -EACCES;
    }
    if (fi->flags & O_TRUNC) return Fs()->Truncate(path, 0);
    fi->keep_cache = 1;
    return 0;
}

int Create(const char* path, mode_t, fuse_file_info*) { return Fs()->CreateFile(path); }

int Read(const char* path, char* buf, size_t size, off_t offset, fuse_file_info*) {
    size_t done = 0;
    if (int rc = Fs()->Read(path, static_cast<uint64_t>(offset), size, buf, done)) return rc;
    return static_cast<int>(done);
}

int Write(const char* path, const char* buf, size_t size, off_t offset, fuse_file_info*) {
    size_t done = 0;
    const int rc = Fs()->Write(path, static_cast<uint64_t>(offset), size, buf, done);
    if (done > 0) return static_cast<int>(done);
    return rc;
}

int Truncate(const char* path, off_t size, fuse_file_info*) {
    return Fs()->Truncate(path, static_cast<uint64_t>(size));
}

int Mkdir(const char* path, mode_t) { return Fs()->MakeDirectory(path); }
int Unlink(const char* path) { return Fs()->RemoveFile(path); }
int Rmdir(const char* path) { return Fs()->RemoveDirectory(path); }

int Rename(const char* from, const char* to, unsigned int flags) {
    if (flags & ~RENAME_NOREPLACE) return -EINVAL;
    return Fs()->Rename(from, to, (flags & RENAME_NOREPLACE) != 0);
}

int Chmod(const char* path, mode_t mode, fuse_file_info*) {
    fat::Status s;
    if (int rc = Fs()->Stat(path, s)) return rc;
    if (s.directory) return 0;  // a directory's read-only bit is its attribute's
    return Fs()->SetAttributes(path, (mode & S_IWUSR) ? 0 : fat::kReadOnly, fat::kReadOnly);
}

int Chown(const char*, uid_t, gid_t, fuse_file_info*) { return 0; }

int Utimens(const char* path, const timespec tv[2], fuse_file_info*) {
    timespec now[2];
    const timespec* a = &tv[0];
    const timespec* m = &tv[1];
    clock_gettime(CLOCK_REALTIME, &now[0]);
    now[1] = now[0];
    if (tv[0].tv_nsec == UTIME_OMIT) a = nullptr;
    else if (tv[0].tv_nsec == UTIME_NOW) a = &now[0];
    if (tv[1].tv_nsec == UTIME_OMIT) m = nullptr;
    else if (tv[1].tv_nsec == UTIME_NOW) m = &now[1];
    return Fs()->SetTimes(path, a, m);
}

int StatFs(const char*, struct statvfs* st) {
    std::memset(st, 0, sizeof *st);
    const uint32_t cb = Fs()->ClusterBytes();
    st->f_bsize = st->f_frsize = cb;
    st->f_blocks = Fs()->TotalBytes() / cb;
    st->f_bfree = st->f_bavail = Fs()->FreeBytes() / cb;
    st->f_namemax = 255;
    return 0;
}

// The attribute byte as the DOS layer reads it: hex text.
int GetXattr(const char* path, const char* name, char* value, size_t size) {
    std::string text;
    if (std::strcmp(name, kAttrName) == 0) {
        fat::Status s;
        if (int rc = Fs()->Stat(path, s)) return rc;
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%x", s.attr & 0x3F);
        text = buf;
    } else if (std::strcmp(name, kLabelName) == 0 && std::strcmp(path, "/") == 0) {
        if (int rc = Fs()->GetLabel(text)) return rc;
    } else if (std::strcmp(name, kTimeName) == 0) {
        // The packed date and time as the FAT holds them, as hex text.
        fat::Status s;
        if (int rc = Fs()->Stat(path, s)) return rc;
        if (s.written == 0) return -ENODATA;
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%08x", static_cast<unsigned>(s.written));
        text = buf;
    } else if (std::strcmp(name, kShortName) == 0) {
        if (int rc = Fs()->GetShortName(path, text)) return rc;
    } else if (std::strcmp(name, kShortNames) == 0) {
        if (int rc = Fs()->ShortNames(path, text)) return rc;
        if (text.size() > XATTR_SIZE_MAX) return -E2BIG;
    } else if (std::strcmp(name, kAttrNames) == 0) {
        if (int rc = Fs()->Attributes(path, text)) return rc;
        if (text.size() > XATTR_SIZE_MAX) return -E2BIG;
    } else {
        return std::strncmp(name, "user.", 5) == 0 ? -ENODATA : -ENOTSUP;
    }
    if (size == 0) return static_cast<int>(text.size());
    if (size < text.size()) return -ERANGE;
    std::memcpy(value, text.data(), text.size());
    return static_cast<int>(text.size());
}

// The kernel learns of a change of a directory's entries from the requests
// that make one, all but a short name or attributes given to an entry: then
// it is told that the directory's times changed, so that a listing kept by
// them is not taken for current. (It forgets the directory's attributes and
// cached listing; nothing of the request waits on either.)
void FolderChanged(const char* path) {
    std::string folder = path;
    folder.erase(folder.find_last_of('/'));
    fuse_invalidate_path(fuse_get_context()->fuse, folder.empty() ? "/" : folder.c_str());
}

int SetXattr(const char* path, const char* name, const char* value, size_t size, int) {
    const std::string text(value, size);
    if (std::strcmp(name, kLabelName) == 0 && std::strcmp(path, "/") == 0) return Fs()->SetLabel(text);
    if (std::strcmp(name, kShortName) == 0) {
        const int rc = Fs()->SetShortName(path, text);
        if (rc == 0) FolderChanged(path);
        return rc;
    }
    if (std::strcmp(name, kAttrName) != 0) return -ENOTSUP;
    char* end = nullptr;
    const unsigned long attr = std::strtoul(text.c_str(), &end, 16);
    if (end == text.c_str()) return -EINVAL;
    fat::Status s;
    if (int rc = Fs()->Stat(path, s)) return rc;
    // A file's read-only bit is its write permission (chmod).
    uint8_t mask = fat::kHidden | fat::kSystem | fat::kArchive;
    if (s.directory) mask |= fat::kReadOnly;
    const int rc = Fs()->SetAttributes(path, static_cast<uint8_t>(attr), mask);
    if (rc == 0 && std::strcmp(path, "/") != 0) FolderChanged(path);
    return rc;
}

int RemoveXattr(const char* path, const char* name) {
    if (std::strcmp(name, kLabelName) == 0 && std::strcmp(path, "/") == 0) return Fs()->RemoveLabel();
    return std::strcmp(name, kAttrName) == 0 ? -EPERM : -ENODATA;
}

int ListXattr(const char* path, char* list, size_t size) {
    std::string names = std::string(kAttrName) + '\0';
    std::string label;
    if (std::strcmp(path, "/") == 0 && Fs()->GetLabel(label) == 0) names += std::string(kLabelName) + '\0';
    if (size == 0) return static_cast<int>(names.size());
    if (size < names.size()) return -ERANGE;
    std::memcpy(list, names.data(), names.size());
    return static_cast<int>(names.size());
}

int Fsync(const char*, int, fuse_file_info*) { return Fs()->Sync(); }

void* Init(fuse_conn_info* conn, fuse_config* cfg) {
    gOpenWithoutAsking = (conn->capable & FUSE_CAP_NO_OPEN_SUPPORT) != 0;
    // Without an open request an O_TRUNC comes as a change of the size.
    if (gOpenWithoutAsking) conn->want &= ~FUSE_CAP_ATOMIC_O_TRUNC;
    conn->want &= ~FUSE_CAP_READDIRPLUS_AUTO;
    // Every change goes through this server and the kernel sees each (the
    // one it does not, a folder's entry given another short name or other
    // attributes, it is told of), so it keeps what it learned for as long
    // as a run is likely to last: a later listing or copy asks nothing
    // again. Deleting is immediate, as on DOS.
    cfg->hard_remove = 1;
    cfg->entry_timeout = cfg->attr_timeout = 3600;
    cfg->kernel_cache = 1;
    cfg->use_ino = 0;
    return fuse_get_context()->private_data;
}

void Destroy(void* data) { static_cast<fat::FileSystem*>(data)->Sync(); }

}  // namespace

int main(int argc, char** argv) {
    // kovfat [--readonly] [--debug] [--] IMAGE MOUNTPOINT, or the older IMAGE
    // MOUNTPOINT [--readonly]. After "--" nothing reads as an option,
    // whatever the image's name. --debug writes every request the kernel
    // makes on standard error: what a change costs in round trips.
    bool readOnly = false, debug = false;
    std::vector<const char*> names;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        if (options && std::strcmp(argv[i], "--") == 0)
            options = false;
        else if (options && std::strcmp(argv[i], "--readonly") == 0)
            readOnly = true;
        else if (options && std::strcmp(argv[i], "--debug") == 0)
            debug = true;
        else if (options && argv[i][0] == '-')
            names.push_back(nullptr);
        else
            names.push_back(argv[i]);
    }
    if (names.size() != 2 || !names[0] || !names[1] || !*names[0] || !*names[1]) {
        std::fprintf(stderr, "usage: kovfat [--readonly] [--debug] [--] IMAGE MOUNTPOINT\n");
        return 2;
    }
    const char* image = names[0];
    const char* mountPoint = names[1];
    // Two servers writing one image would each keep their own table and
    // destroy the other's work: the second one refuses.
    // A server whose drive was just unmounted may still be ending (after its
    // kov was killed, say): it is given a moment to let go.
    const int lock = ::open(image, O_RDONLY | O_CLOEXEC);
    bool locked = lock < 0;
    for (int tries = 0; !locked && tries < 100; ++tries) {
        locked = ::flock(lock, (readOnly ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0;
        if (!locked) ::usleep(20 * 1000);
    }
    if (!locked) {
        std::fprintf(stderr, "kovfat: %s: the image is in use by another program\n", image);
        return 4;
    }
    std::string error;
    std::unique_ptr<fat::Volume> volume = fat::Volume::Open(image, readOnly, error);
    if (!volume) {
        std::fprintf(stderr, "kovfat: %s: %s\n", image, error.c_str());
        return 3;
    }
    fat::FileSystem fs(std::move(volume));
    // A damaged image is served read-only, as a kernel driver remounts one
    // on errors: no change can spread the damage, and fsck.fat repairs it.
    if (!fs.Faults().empty() && !readOnly) {
        std::fprintf(stderr, "kovfat: %s: served read-only: %s\n", image, fat::FaultSummary(fs.Faults()).c_str());
        fs.ServeReadOnly();
        readOnly = true;
    }

    fuse_operations ops{};
    ops.getattr = GetAttr;
    ops.readdir = ReadDir;
    ops.opendir = OpenDir;
    ops.releasedir = ReleaseDir;
    ops.open = Open;
    ops.create = Create;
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
    ops.getxattr = GetXattr;
    ops.setxattr = SetXattr;
    ops.removexattr = RemoveXattr;
    ops.listxattr = ListXattr;
    ops.fsync = Fsync;
    ops.init = Init;
    ops.destroy = Destroy;

    std::string fuseOptions = "fsname=kovfat,subtype=kovfat,default_permissions";
    if (readOnly) fuseOptions += ",ro";
    std::vector<std::string> args = {"kovfat", "-f", "-s", "-o", fuseOptions, "--", mountPoint};
    if (debug) args.insert(args.begin() + 1, "-d");
    std::vector<char*> cargs;
    for (auto& a : args) cargs.push_back(a.data());
    return fuse_main(static_cast<int>(cargs.size()), cargs.data(), &ops, &fs);
}
