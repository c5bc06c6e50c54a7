// Listing the subdirectories of a directory with one resolution of its path.
#include "platform/dos/find_dirs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos/dos_internal.h"

namespace dos {
namespace {

using namespace detail;

// Lists the directory open as dirFd (which this closes).
uint16_t ListOpen(int dirFd, const std::string& hostPath, const std::string& rootReal, uint8_t attr,
                  std::vector<SubdirEntry>& out) {
    out.clear();
    std::vector<NamedEntry> names;
    // The directory read tells most entries' kind: files are neither looked
    // at nor named.
    if (!ListMaybeDirsAt(dirFd, hostPath, rootReal, names)) {
        ::close(dirFd);
        return errPathNotFound;
    }
    const uint8_t allowed = static_cast<uint8_t>(attr & (faHidden | faSysFile));
    for (const NamedEntry& n : names) {
        struct stat st = {};
        bool link = false;
        if (n.type == DT_DIR) {
            st.st_mode = S_IFDIR;  // all that the attributes of a directory need
        } else {
            if (::fstatat(dirFd, n.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            link = S_ISLNK(st.st_mode);
            if (link && ::fstatat(dirFd, n.host.c_str(), &st, 0) != 0) continue;
            if (!S_ISDIR(st.st_mode)) continue;
        }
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
    const int dirFd = ::open(r.hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return errPathNotFound;
    return ListOpen(dirFd, r.hostPath, DriveRootReal(r.drive), attr, out);
}

uint16_t FindSubdirectories(const SubdirEntry& dir, uint8_t attr, std::vector<SubdirEntry>& out) {
    out.clear();
    if (dir.link || dir.hostPath.empty()) return errAccessDenied;
    // Opened without following a link: a directory that has become one
    // since it was found is not entered.
    const int dirFd = ::open(dir.hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) return errno == ELOOP || errno == ENOTDIR || errno == ENOENT ? errAccessDenied : errPathNotFound;
    return ListOpen(dirFd, dir.hostPath, dir.rootReal, attr, out);
}

}  // namespace dos
