/*
 * Looks up mount points in the kernel's list and detaches them. IsMountPoint decodes each listed
 * path before comparing it, and Unmount tries the system call first, turning to the program
 * FusermountPath finds only on EPERM. Nothing is cached, so each call sees the current table.
 */
#include "launcher/mount_table.h"

#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "launcher/run_command.h"

namespace launcher {
namespace {

// The octal escapes (\040 for a blank) of a mountinfo field undone.
std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size()) {
            const std::string digits = s.substr(i + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
                // For \040 the digits 040 give 32, a blank; i += 3 and the loop's own step pass
                // all four characters.
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

}  // namespace

bool IsMountPoint(const std::string& path) {
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, dev, root, point;
        // The fifth field is the mount point; the match is exact, so a trailing slash in path
        // finds nothing.
        if (fields >> id >> parent >> dev >> root >> point && Unescape(point) == path) return true;
    }
    return false;
}

std::string FusermountPath() {
    std::string path = runner::FindOnHostPath("fusermount3");
    if (path.empty() && ::access("/usr/bin/fusermount3", X_OK) == 0) path = "/usr/bin/fusermount3";
    return path;
}

int Unmount(const std::string& point, bool lazy) {
    if (::umount2(point.c_str(), lazy ? MNT_DETACH : 0) == 0) return 0;
    const int direct = errno;
    // Other errors, such as EBUSY, go back unchanged, so a caller can try again lazily.
    if (direct != EPERM) return direct;
    // A user other than root unmounts their FUSE mounts through fusermount3.
    const std::string fusermount = FusermountPath();
    if (fusermount.empty()) return direct;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const char* lazyArgv[] = {fusermount.c_str(), "-u", "-q", "-z", "--", point.c_str(), nullptr};
        const char* plainArgv[] = {fusermount.c_str(), "-u", "-q", "--", point.c_str(), nullptr};
        ::execv(fusermount.c_str(), const_cast<char* const*>(lazy ? lazyArgv : plainArgv));
        ::_exit(127);
    }
    if (pid < 0) return errno;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // The exit status carries no errno: any failure, even 127 from a failed execv, becomes EBUSY.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : EBUSY;
}

}  // namespace launcher
