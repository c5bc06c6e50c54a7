// Whether two DOS names reach one host entry. Drive letters may share a
// folder and links may lead anywhere inside a drive, so a comparison of DOS
// names alone cannot tell that a copy would read the file it writes.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"

namespace dos {

namespace {

bool StatOf(std::string_view path, struct stat& st) {
    ResolvedPath r;
    if (Resolve(path, r) != errOk || !r.exists) return false;
    return ::stat(r.hostPath.c_str(), &st) == 0;
}

std::string RealHost(std::string_view path) {
    ResolvedPath r;
    if (Resolve(path, r) != errOk || !r.exists) return {};
    char buf[PATH_MAX];
    if (::realpath(r.hostPath.c_str(), buf) == nullptr) return {};
    return buf;
}

}  // namespace

bool SameEntry(std::string_view a, std::string_view b) {
    struct stat sa {}, sb {};
    if (!StatOf(a, sa) || !StatOf(b, sb)) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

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
