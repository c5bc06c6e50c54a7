// The folders of image drives: a FAT file system served through FUSE by
// kovfat keeps the short names itself, as the FAT's own, and the DOS names
// of its entries are those, never aliases of the store. The server hands
// them out as extended attributes: of a folder, the pairs of listed name
// and short name of every entry whose names differ; of an entry, its short
// name, which may also be set.
#include <dirent.h>
#include <fcntl.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/dos/alias_store.h"
#include "platform/dos/dos_internal.h"

namespace dos::detail {
namespace {

constexpr long kFuseMagic = 0x65735546;
constexpr const char* kShortName = "user.DOSSHORTNAME";
constexpr const char* kShortNames = "user.DOSSHORTNAMES";
constexpr size_t kMaxValue = 65536;  // the largest value of an extended attribute

bool OnFuse(int dirFd) {
    struct statfs fs;
    return ::fstatfs(dirFd, &fs) == 0 && fs.f_type == kFuseMagic;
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

bool ImageFolderNames(int dirFd, AliasTable& table) {
    if (!OnFuse(dirFd)) return false;
    std::string data(kMaxValue, '\0');
    const ssize_t n = ::fgetxattr(dirFd, kShortNames, data.data(), data.size());
    if (n < 0 && errno != E2BIG && errno != ERANGE) return false;
    table = AliasTable{};
    table.known = true;
    if (n >= 0) {
        data.resize(static_cast<size_t>(n));
        AddPairs(data, table);
    } else {
        AskEachEntry(dirFd, table);
    }
    return true;
}

bool IsImageFolder(int dirFd) {
    if (!OnFuse(dirFd)) return false;
    return ::fgetxattr(dirFd, kShortNames, nullptr, 0) >= 0 || errno == E2BIG || errno == ERANGE;
}

bool SetImageShortName(const std::string& hostDir, const std::string& host, const std::string& dos) {
    struct statfs fs;
    if (::statfs(hostDir.c_str(), &fs) != 0 || fs.f_type != kFuseMagic) return false;
    const std::string path = hostDir + "/" + host;
    if (::setxattr(path.c_str(), kShortName, dos.data(), dos.size(), 0) == 0) return true;
    // Any answer but "no such attribute" comes from an image folder, which
    // keeps the short name it gave (another entry holds the one asked for).
    return errno != ENOTSUP && errno != EOPNOTSUPP && errno != ENOSYS;
}

}  // namespace dos::detail
