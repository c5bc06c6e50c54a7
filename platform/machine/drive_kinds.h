// What kind of drive a machine file's line names when it is no plain
// folder: the file found where the folder would stand (a FAT image, a CD
// image, a CUE sheet, an archive) or the remote it names (an sshfs folder,
// an rclone remote "rclone:REMOTE:path").
#pragma once

#include <string>
#include <vector>

#include "platform/machine/machine.h"

namespace machine {

enum class DriveKind { folder, fatImage, cdImage, cueSheet, archive, sshfs, rclone };

// The prefix that makes a remote an rclone remote.
inline constexpr const char* kRclonePrefix = "rclone:";

// The kind of a drive. Files are told apart by their first bytes (a CUE
// sheet by its name): anything that is neither a CD image nor an archive is
// left to kovfat as a FAT image.
DriveKind KindOf(const DriveMap& map);
DriveKind FileKind(const std::string& path);

// Drives that are never written: CD images and archives.
bool ReadOnlyKind(DriveKind kind);

// The files of a CUE sheet, as they stand on its FILE lines, taken from the
// sheet's own folder, and the one that holds the first data track (which
// has to start the file: the CD's file system lies there).
struct CueSheet {
    std::vector<std::string> files;     // host paths, in order
    std::vector<std::string> names;     // the names as the sheet writes them
    std::string dataFile;               // "" when the sheet has no data track
};
// False with a message ("line N: ...") for a sheet that cannot be read, a
// file that is missing, or a data track that does not start its file.
bool ReadCueSheet(const std::string& path, CueSheet& sheet, std::string& error);

}  // namespace machine
