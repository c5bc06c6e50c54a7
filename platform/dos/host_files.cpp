/*
 * Answers questions about the host files behind DOS paths and changes their execute bits and
 * times. Each function resolves its paths anew and keeps no state, so an answer holds only for the
 * moment of the call. Those that need a file's attributes get them through HostStat.
 */
#include "platform/dos/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"

namespace dos {

namespace {

bool HostStat(std::string_view path, std::string& host, struct stat& st) {
    ResolvedPath r;
    if (Resolve(path, r) != errOk || !r.exists) return false;
    host = r.hostPath;
    return ::stat(host.c_str(), &st) == 0;
}

}  // namespace

bool SameFile(std::string_view a, std::string_view b) {
    std::string ha, hb;
    struct stat sa, sb;
    if (!HostStat(a, ha, sa) || !HostStat(b, hb, sb)) return false;
    // An inode number is unique only within its device, so both must match; hard links to one file
    // match too.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool HostNameOf(std::string_view path, std::string& name) {
    ResolvedPath r;
    if (Resolve(path, r) != errOk || !r.exists || r.device) return false;
    const size_t slash = r.hostPath.find_last_of('/');
    name = slash == std::string::npos ? r.hostPath : r.hostPath.substr(slash + 1);
    return !name.empty();
}

bool CopyExecutePermission(std::string_view from, std::string_view to) {
    std::string hf, ht;
    struct stat sf, st;
    if (!HostStat(from, hf, sf) || !HostStat(to, ht, st)) return false;
    const mode_t exec = S_IXUSR | S_IXGRP | S_IXOTH;
    // Execute bits are replaced, not added: a copy of 0755 whose original has 0640 becomes 0644.
    const mode_t mode = (st.st_mode & 07777 & ~exec) | (sf.st_mode & exec);
    // An unchanged mode succeeds without a chmod, which the host refuses to users who do not own
    // the file.
    return mode == (st.st_mode & 07777) || ::chmod(ht.c_str(), mode) == 0;
}

uint16_t GetHostTimesOf(std::string_view path, HostTimes& times) {
    times = HostTimes{};
    std::string host;
    struct stat st;
    if (!HostStat(path, host, st)) return errPathNotFound;
    times = {st.st_atim, st.st_mtim};
    return errOk;
}

uint16_t SetHostTimesOf(std::string_view path, const HostTimes& times) {
    ResolvedPath r;
    if (const uint16_t err = Resolve(path, r)) return err;
    if (!r.exists || r.device) return errPathNotFound;
    if (const uint16_t err = detail::CheckWritable(r.drive)) return err;
    const timespec both[2] = {times.atime, times.mtime};
    // A link gets the times itself; its target keeps its own.
    return ::utimensat(AT_FDCWD, r.hostPath.c_str(), both, AT_SYMLINK_NOFOLLOW) == 0 ? uint16_t{errOk}
                                                                                     : detail::FromErrno(errno);
}

}  // namespace dos
