// The folders of image drives: a FAT file system served through FUSE by
// kovfat keeps the short names itself, as the FAT's own, and the DOS names
// of its entries are those, never aliases of the store. The server hands
// them out as extended attributes: of a folder, the pairs of listed name
// and short name of every entry whose names differ; of an entry, its short
// name, which may also be set; and of a folder, the attributes of all its
// entries, which a listing reads with one request instead of one an entry.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <unordered_map>

#include "platform/dos/alias_store.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/dosattrib.h"

namespace dos::detail {
namespace {

constexpr long kFuseMagic = 0x65735546;
constexpr const char* kShortName = "user.DOSSHORTNAME";
constexpr const char* kShortNames = "user.DOSSHORTNAMES";
constexpr const char* kAttrNames = "user.DOSATTRIBS";
constexpr size_t kMaxValue = 65536;  // the largest value of an extended attribute

// Whether a file system is a FUSE one, known by its device: a look at the
// file system itself would be a request to an image's server every time.
bool FuseDevice(dev_t dev, int fd, const char* path) {
    static std::mutex lock;
    static std::unordered_map<dev_t, bool> known;
    const std::lock_guard<std::mutex> hold(lock);
    if (const auto it = known.find(dev); it != known.end()) return it->second;
    struct statfs fs;
    const bool fuse = (fd >= 0 ? ::fstatfs(fd, &fs) : ::statfs(path, &fs)) == 0 && fs.f_type == kFuseMagic;
    known.emplace(dev, fuse);
    return fuse;
}

// The device of an open folder or a path, without a request to its server:
// a device asks nothing of the attributes, which a listing has just made
// stale (its time of access).
bool DeviceOf(int fd, const char* path, dev_t& dev) {
    struct statx sx;
    if (::statx(fd >= 0 ? fd : AT_FDCWD, fd >= 0 ? "" : path, fd >= 0 ? AT_EMPTY_PATH : 0, 0, &sx) != 0)
        return false;
    dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    return true;
}

bool OnFuse(int dirFd) {
    dev_t dev;
    return DeviceOf(dirFd, nullptr, dev) && FuseDevice(dev, dirFd, nullptr);
}

bool OnFuse(const std::string& path) {
    dev_t dev;
    return DeviceOf(-1, path.c_str(), dev) && FuseDevice(dev, -1, path.c_str());
}

// The FUSE devices on which a folder answered the short names: kovfat's,
// which serves every folder of its device so. Their other folders are
// known to be image folders without a request of their own.
std::mutex gImageDevicesLock;
std::unordered_map<dev_t, bool> gImageDevices;

bool KnownImageDevice(int dirFd) {
    dev_t dev;
    if (!DeviceOf(dirFd, nullptr, dev)) return false;
    const std::lock_guard<std::mutex> hold(gImageDevicesLock);
    return gImageDevices.count(dev) != 0;
}

void NoteImageDevice(int dirFd) {
    dev_t dev;
    if (!DeviceOf(dirFd, nullptr, dev)) return;
    const std::lock_guard<std::mutex> hold(gImageDevicesLock);
    gImageDevices.emplace(dev, true);
}

void AddPairs(const std::string& data, AliasTable& table) {
    size_t at = 0;
    while (at < data.size()) {
        const size_t hostEnd = data.find('\0', at);
        if (hostEnd == std::string::npos) break;
        const size_t dosEnd = data.find('\0', hostEnd + 1);
        if (dosEnd == std::string::npos) break;
        table.names.emplace_back(data.substr(at, hostEnd - at), data.substr(hostEnd + 1, dosEnd - hostEnd - 1));
        at = dosEnd + 1;
    }
}

// A folder whose pairs do not fit one attribute: each entry that is not
// its own DOS name is asked for its short name.
void AskEachEntry(int dirFd, AliasTable& table) {
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    char buf[64];
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        std::string candidate;
        if (name == "." || name == ".." || (ShortCandidate(name, candidate) && DosToHost(candidate) == name))
            continue;
        const std::string at = "/proc/self/fd/" + std::to_string(dirFd) + "/" + name;
        const ssize_t n = ::getxattr(at.c_str(), kShortName, buf, sizeof buf);
        if (n > 0) table.names.emplace_back(name, std::string(buf, static_cast<size_t>(n)));
    }
    ::closedir(dir);
}

}  // namespace

// Asked without a look at the file system first: the look would cost an
// image folder a request to its server, and a host folder answers at once
// that it has no such attribute.
bool ImageFolderNames(int dirFd, AliasTable& table) {
    char small[4096];
    std::string data;
    ssize_t n = ::fgetxattr(dirFd, kShortNames, small, sizeof small);
    if (n >= 0) {
        data.assign(small, static_cast<size_t>(n));
    } else if (errno == ERANGE) {
        data.resize(kMaxValue);
        n = ::fgetxattr(dirFd, kShortNames, data.data(), data.size());
        if (n >= 0) data.resize(static_cast<size_t>(n));
    }
    if (n < 0 && errno != E2BIG && errno != ERANGE) return false;
    if (!OnFuse(dirFd)) return false;  // a host folder's attribute of that name is no FAT's
    NoteImageDevice(dirFd);
    table = AliasTable{};
    table.known = true;
    if (n >= 0) AddPairs(data, table);
    else AskEachEntry(dirFd, table);
    return true;
}

std::shared_ptr<const ImageAttributes> ImageFolderAttributes(const std::string& hostDir) {
    char small[8192];
    std::string data;
    ssize_t n = ::getxattr(hostDir.c_str(), kAttrNames, small, sizeof small);
    if (n >= 0) {
        data.assign(small, static_cast<size_t>(n));
    } else if (errno == ERANGE) {
        data.resize(kMaxValue);
        n = ::getxattr(hostDir.c_str(), kAttrNames, data.data(), data.size());
        if (n >= 0) data.resize(static_cast<size_t>(n));
    }
    if (n < 0 || !OnFuse(hostDir)) return nullptr;
    AliasTable pairs;
    AddPairs(data, pairs);
    auto out = std::make_shared<ImageAttributes>();
    out->reserve(pairs.names.size());
    for (const auto& [host, text] : pairs.names) {
        uint32_t word = 0;
        if (ParseDosAttrib(text, word)) out->emplace(host, static_cast<uint8_t>(word & kOwnedAttrBits));
    }
    return out;
}

bool IsImageFolder(int dirFd) {
    // The device is known after the first look; the attribute is asked for
    // only where a server could answer.
    if (!OnFuse(dirFd)) return false;
    if (KnownImageDevice(dirFd)) return true;
    const bool image = ::fgetxattr(dirFd, kShortNames, nullptr, 0) >= 0 || errno == E2BIG || errno == ERANGE;
    if (image) NoteImageDevice(dirFd);
    return image;
}

uint32_t ImageAwareTime(int64_t seconds, int fd, const std::string& path) {
    const uint32_t packed = PackHostTime(seconds);
    // Only a time an hour after which summer time began can stand for one
    // the clocks skipped: every other time packs as written.
    const time_t t = static_cast<time_t>(seconds), before = t - 3600;
    struct tm now {}, earlier {};
    if (!::localtime_r(&t, &now) || !::localtime_r(&before, &earlier) || now.tm_isdst <= 0 || earlier.tm_isdst != 0)
        return packed;
    // A host file's attribute of that name is no FAT's.
    if (fd >= 0 ? !OnFuse(fd) : !OnFuse(path)) return packed;
    char text[16] = {};
    const ssize_t n = fd >= 0 ? ::fgetxattr(fd, "user.DOSTIME", text, sizeof text - 1)
                              : ::getxattr(path.c_str(), "user.DOSTIME", text, sizeof text - 1);
    if (n <= 0) return packed;
    char* end = nullptr;
    const unsigned long written = std::strtoul(text, &end, 16);
    return end != text && written != 0 && written <= 0xFFFFFFFFul ? static_cast<uint32_t>(written) : packed;
}

bool SetImageShortName(const std::string& hostDir, const std::string& host, const std::string& dos) {
    if (!OnFuse(hostDir)) return false;
    const std::string path = hostDir + "/" + host;
    if (::setxattr(path.c_str(), kShortName, dos.data(), dos.size(), 0) == 0) return true;
    // Any answer but "no such attribute" comes from an image folder, which
    // keeps the short name it gave (another entry holds the one asked for).
    return errno != ENOTSUP && errno != EOPNOTSUPP && errno != ENOSYS;
}

}  // namespace dos::detail
