/*
 * Resolves DOS paths to host paths and answers from what the host's file system records: device
 * and inode for identity, mode bits for the execute permission. A path that does not resolve or
 * names no existing entry gives false.
 */
#include "platform/dos/host_files.h"

#include <sys/stat.h>

#include "platform/dos/dos.h"

namespace dos {

namespace {

bool HostStat(std::string_view path, std::string& host, struct stat& st) {
    ResolvedPath r;
    if (Resolve(path, r) != errOk || !r.exists) return false;
    host = r.hostPath;
    // stat follows links, so SameFile also finds a link and its target to be one file.
    return ::stat(host.c_str(), &st) == 0;
}

}  // namespace

bool SameFile(std::string_view a, std::string_view b) {
    std::string ha, hb;
    struct stat sa, sb;
    if (!HostStat(a, ha, sa) || !HostStat(b, hb, sb)) return false;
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
    // The original's execute bits replace the copy's: 0750 onto 0644 gives 0644 | 0110 = 0754.
    const mode_t mode = (st.st_mode & 07777 & ~exec) | (sf.st_mode & exec);
    return mode == (st.st_mode & 07777) || ::chmod(ht.c_str(), mode) == 0;
}

}  // namespace dos
