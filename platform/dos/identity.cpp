// Where a directory lies on the host, and links copied as links. Drive
// letters may share a folder and links may lead anywhere inside a drive, so
// a comparison of DOS names alone cannot tell that a tree copy would write
// into the tree it reads.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/host_files.h"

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
    return errOk;
}

}  // namespace dos
