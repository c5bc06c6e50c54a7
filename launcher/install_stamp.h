// What the last check of the default machine against the distribution
// found, kept in a file of the machine's folder: the identity (inode, size,
// modification and change time) of every file of the distribution, of its
// copy in C:\UTILS, of COMMAND.COM in C:\ and of the folders themselves.
// While every one is as it was, a check would find nothing to do: kov reads
// the stamp and makes one stat a file instead of reading and comparing the
// folders. Any change, the user's or a build's, sends it to the full check.
#pragma once

#include <string>

namespace launcher {

// The folders the check compared: the distribution, C:\UTILS and C:\ on the
// host.
struct InstallPlaces {
    std::string dist, utils, root;
};

// True when the stamp file was written for these folders and each of the
// files and folders it names is as it was then.
bool StampHolds(const std::string& stampFile, const InstallPlaces& places);

// Writes the stamp of the folders as they are now, after a check that left
// them up to date. A file changed in the last tick of the clock before the
// stamp could change again unseen within that tick: then no stamp is
// written, and the next start checks again.
void WriteStamp(const std::string& stampFile, const InstallPlaces& places);

}  // namespace launcher
