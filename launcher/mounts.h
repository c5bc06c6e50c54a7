// The drives that kov mounts for its run: a disk image (a FAT file system,
// served by kovfat) and a remote folder (served by sshfs), each through
// FUSE on a folder of its own under the run's mount folder
// ($XDG_RUNTIME_DIR/kov-mounts/PID, else /tmp/kov-mounts-UID/PID).
//
// They are mounted before the shell starts and unmounted on every end of
// kov: a return from Main, a signal that ends kov (its handler unmounts),
// and SIGKILL (the servers end with kov and unmount themselves; what is
// left behind, the next start of kov removes).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/machine/machine.h"

namespace launcher {

class Mounts {
public:
    Mounts() = default;
    Mounts(const Mounts&) = delete;
    Mounts& operator=(const Mounts&) = delete;
    ~Mounts();

    // Mounts every image and remote drive of config and makes its mount
    // point the drive's folder. An image that cannot be mounted is an error
    // (false, one message a problem in errors, "FILE:LINE: drive A: ...");
    // a remote folder that cannot be reached is a drive that is not ready
    // (a message in notes, and the drive keeps no folder).
    bool MountAll(machine::MachineConfig& config, std::vector<std::string>& errors,
                  std::vector<std::string>& notes);
    // Unmounts what MountAll mounted and waits for the servers; may be
    // called again.
    void UnmountAll();
    bool Empty() const { return mounted_.empty(); }

private:
    // A server that ends by itself (a remote server gone, sshfs with it)
    // takes its folder along: the drive is then not ready, instead of an
    // empty local folder that would swallow what is written to it.
    struct Watch {
        pid_t server = -1;
        std::string point;
        std::atomic<bool> ended{false};
        std::thread thread;
    };
    struct Mounted {
        int drive;
        std::string point;
        pid_t server;
        std::unique_ptr<Watch> watch;
        std::string uploads = {};  // rclone's VFS cache: what it has to upload before it ends
    };
    static void StartWatch(Watch& w);
    static void StopWatched(Watch& w);
    bool Prepare(std::string& error);
    std::vector<Mounted> mounted_;
    std::string runDir_;
};

// Removes what runs of kov that are gone left mounted or behind in the
// mount folder (a kov ended by SIGKILL). Runs of a kov still running are
// left alone.
void CleanStaleMounts();

// The folder that holds the mount folders of the runs.
std::string MountBase();

// Where a FUSE mount cannot work at all: no FUSE device, or (for a user
// other than root) no fusermount3. "" when it can.
std::string FuseUnavailable();

}  // namespace launcher
