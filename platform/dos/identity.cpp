// Where a directory lies on the host, and links copied as links. Drive
// letters may share a folder and links may lead anywhere inside a drive, so
// a comparison of DOS names alone cannot tell that a tree copy would write
// into the tree it reads.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/host_files.h"
#include "platform/dos/run_cache.h"

namespace dos {

namespace {

std::string RealHost(std::string_view path) {
    ResolvedPath r;
    if (Resolve(path, r) != errOk || !r.exists) return {};
    char buf[PATH_MAX];
    if (::realpath(r.hostPath.c_str(), buf) == nullptr) return {};
    return buf;
}

}  // namespace

bool DirWithin(std::string_view inner, std::string_view dir) {
    const std::string in = RealHost(inner);
    const std::string d = RealHost(dir);
    if (in.empty() || d.empty()) return false;
    if (in == d) return true;
    const std::string prefix = d.back() == '/' ? d : d + "/";
    return in.compare(0, prefix.size(), prefix) == 0;
}

uint16_t CopyLink(std::string_view from, std::string_view to) {
    ResolvedPath src, dst;
    if (const uint16_t err = Resolve(from, src)) return err;
    if (!src.exists) return errFileNotFound;
    struct stat st {};
    if (::lstat(src.hostPath.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return errAccessDenied;
    if (const uint16_t err = Resolve(to, dst)) return err;
    if (dst.exists) return errAccessDenied;
    if (const uint16_t err = detail::CheckWritable(dst.drive)) return err;
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
    const ssize_t n = ::readlink(src.hostPath.c_str(), target.data(), target.size());
    if (n < 0) return detail::FromErrno(errno);
    target.resize(static_cast<size_t>(n));
    if (::symlink(target.c_str(), dst.hostPath.c_str()) != 0) return detail::FromErrno(errno);
    if (detail::InRun()) detail::RunNoteMade(dst.hostPath, dst.dosPath.substr(dst.dosPath.rfind('\\') + 1), DT_LNK);
    return errOk;
}

namespace {

// The host names of the links in hostDir that lead out of the drive or
// nowhere: the entries the DOS listing leaves out.
std::vector<std::string> UnlistedLinks(const std::string& hostDir, const std::string& rootReal) {
    std::vector<std::string> out;
    DIR* dir = ::opendir(hostDir.c_str());
    if (!dir) return out;
    const int fd = ::dirfd(dir);
    while (const struct dirent* e = ::readdir(dir)) {
        // The directory read tells most entries' kind: only links need a look.
        if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
        struct stat st;
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) &&
            !detail::Confined(hostDir + "/" + e->d_name, rootReal))
            out.push_back(e->d_name);
    }
    ::closedir(dir);
    return out;
}

uint16_t CarryLink(const std::string& from, const std::string& to, bool byRename) {
    if (byRename) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return errOk;
        return detail::FromErrno(errno);
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(from.c_str(), target.data(), target.size());
    if (n < 0) return detail::FromErrno(errno);
    target.resize(static_cast<size_t>(n));
    return ::symlink(target.c_str(), to.c_str()) == 0 ? uint16_t{errOk} : detail::FromErrno(errno);
}

}  // namespace

uint16_t CarryUnlistedLinks(std::string_view from, std::string_view to, bool byRename) {
    ResolvedPath src, dst;
    if (const uint16_t err = Resolve(from, src)) return err;
    if (const uint16_t err = Resolve(to, dst)) return err;
    if (!src.exists || !dst.exists || src.device || dst.device) return errPathNotFound;
    if (byRename && src.drive != dst.drive) return errNotSameDevice;
    // A listing the run keeps without links shows that the directory has
    // none the listing left out.
    if (detail::InRun() && detail::RunListingWithoutLinks(src.hostPath)) return errOk;
    const std::vector<std::string> links = UnlistedLinks(src.hostPath, detail::DriveRootReal(src.drive));
    if (links.empty()) return errOk;
    if (const uint16_t err = detail::CheckWritable(dst.drive)) return err;
    if (byRename)
        if (const uint16_t err = detail::CheckWritable(src.drive)) return err;
    uint16_t first = errOk;
    if (detail::InRun()) {
        detail::RunDropListing(src.hostPath);
        detail::RunDropListing(dst.hostPath);
    }
    for (const std::string& name : links) {
        const uint16_t err = CarryLink(src.hostPath + "/" + name, dst.hostPath + "/" + name, byRename);
        if (first == errOk) first = err;
    }
    return first;
}

}  // namespace dos
