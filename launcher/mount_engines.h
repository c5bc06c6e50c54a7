// The engines that serve the drives kov mounts besides its own kovfat and
// sshfs: fuseiso for CD images (an ISO image, or the data track of a CUE
// sheet's BIN), archivemount for archives, rclone for rclone remotes.
#pragma once

#include <string>
#include <vector>

#include "platform/machine/drive_kinds.h"

namespace launcher {

// The command line that serves map (of kind, one of cdImage, cueSheet,
// archive, rclone), with an empty word where the mount point goes. False
// with the cause (an engine that is missing, named with its Debian
// package; a CUE sheet that cannot be used).
bool EngineCommand(const machine::DriveMap& map, machine::DriveKind kind, std::vector<std::string>& argv,
                   std::string& why);

// Where rclone keeps its VFS cache: kov's state folder.
std::string RcloneCacheFolder();

// The files rclone still has to upload from its VFS cache in cacheFolder
// (written and closed, not yet on the remote).
int PendingUploads(const std::string& cacheFolder);

}  // namespace launcher
