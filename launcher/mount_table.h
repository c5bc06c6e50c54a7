// The host's table of mounts, and unmounting one of kov's FUSE mounts.
#pragma once

#include <string>

namespace launcher {

// True when path is a mount point (read from /proc/self/mountinfo, so that a
// mount whose server has gone answers as quickly as any other).
bool IsMountPoint(const std::string& path);

// Unmounts a FUSE mount: directly when kov may, else through fusermount3.
// Lazy: detaches it even while files on it are open. 0 or errno.
int Unmount(const std::string& point, bool lazy);

// The fusermount3 program; "" when there is none.
std::string FusermountPath();

}  // namespace launcher
