// Listing the subdirectories of a directory with one resolution of its path.
#include "platform/dos/find_dirs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/dos/dos_internal.h"

namespace dos {
namespace {

using namespace detail;

uint16_t ListHost(const std::string& hostPath, const std::string& rootReal, uint8_t attr,
                  std::vector<SubdirEntry>& out) {
    out.clear();
    std::vector<NamedEntry> names;
    const int dirFd = ::open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return errPathNotFound;
    if (!ListDirectoryAt(dirFd, hostPath, rootReal, names)) {
        ::close(dirFd);
        return errPathNotFound;
    }
    const uint8_t allowed = static_cast<uint8_t>(attr & (faHidden | faSysFile));
    for (const NamedEntry& n : names) {
        // The directory read tells most entries' kind: files need no look.
        if (n.type != DT_DIR && n.type != DT_LNK && n.type != DT_UNKNOWN) continue;
        struct stat st;
        if (::fstatat(dirFd, n.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        const bool link = S_ISLNK(st.st_mode);
        if (link && ::fstatat(dirFd, n.host.c_str(), &st, 0) != 0) continue;
        if (!S_ISDIR(st.st_mode)) continue;
        std::string path = hostPath + "/" + n.host;
        const uint8_t a = AttrOf(path, st);
        if ((a & (faHidden | faSysFile)) & ~allowed) continue;
        out.push_back({n.dos, a, link, std::move(path), rootReal});
    }
    ::close(dirFd);
    std::sort(out.begin(), out.end(),
              [](const SubdirEntry& a, const SubdirEntry& b) { return a.hostPath < b.hostPath; });
    return errOk;
}

}  // namespace

uint16_t FindSubdirectories(std::string_view dir, uint8_t attr, std::vector<SubdirEntry>& out) {
    out.clear();
    ResolvedPath r;
    if (const uint16_t err = Resolve(dir, r)) return err;
    if (!r.exists) return errPathNotFound;
    return ListHost(r.hostPath, DriveRootReal(r.drive), attr, out);
}

uint16_t FindSubdirectories(const SubdirEntry& dir, uint8_t attr, std::vector<SubdirEntry>& out) {
    out.clear();
    struct stat st;
    if (dir.link || dir.hostPath.empty() || ::lstat(dir.hostPath.c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode))
        return errAccessDenied;
    return ListHost(dir.hostPath, dir.rootReal, attr, out);
}

}  // namespace dos
