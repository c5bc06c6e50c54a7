#include "launcher/mount_engines.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "launcher/run_command.h"

namespace launcher {
namespace {

std::string Engine(const char* program, const char* serves, std::string& why) {
    const std::string path = runner::FindOnHostPath(program);
    if (path.empty())
        why = std::string(program) + ", which serves " + serves + ", is not installed (Debian package " + program + ")";
    return path;
}

}  // namespace

// The folders down to path, each private to the user.
static void MakeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0700);
        if (slash == std::string::npos) return;
    }
}

std::string RcloneCacheFolder() {
    if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x == '/') return std::string(x) + "/kov/rclone";
    if (const char* home = std::getenv("HOME"); home && *home == '/') return std::string(home) + "/.local/state/kov/rclone";
    return "";
}

int PendingUploads(const std::string& cacheFolder) {
    // rclone marks a cached file that the remote does not have yet as dirty
    // in the file's record under vfsMeta.
    namespace fs = std::filesystem;
    int pending = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(cacheFolder + "/vfsMeta", ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::ifstream in(it->path());
        const std::string record((std::istreambuf_iterator<char>(in)), {});
        if (record.find("\"Dirty\": true") != std::string::npos) ++pending;
    }
    return pending;
}

bool EngineCommand(const machine::DriveMap& map, machine::DriveKind kind, std::vector<std::string>& argv,
                   std::string& why) {
    using machine::DriveKind;
    const std::string& file = map.source.empty() ? map.folder : map.source;
    if (kind == DriveKind::cdImage || kind == DriveKind::cueSheet) {
        std::string image = file;
        if (kind == DriveKind::cueSheet) {
            machine::CueSheet sheet;
            if (!machine::ReadCueSheet(file, sheet, why)) return false;
            if (sheet.dataFile.empty()) {
                why = "the CUE sheet has no data track";
                return false;
            }
            image = sheet.dataFile;
        }
        const std::string fuseiso = Engine("fuseiso", "CD images", why);
        if (fuseiso.empty()) return false;
        // -n: no mount table of its own in the user's home.
        argv = {fuseiso, "-n", "--", image, "", "-f", "-o", "ro"};
        return true;
    }
    if (kind == DriveKind::archive) {
        const std::string archivemount = Engine("archivemount", "archives", why);
        if (archivemount.empty()) return false;
        // archivemount adds options of its own after the words it is given,
        // so it takes no "--": the archive's path is absolute, never an option.
        if (file.empty() || file[0] != '/') {
            why = "the archive's path is not absolute";
            return false;
        }
        argv = {archivemount, "-o", "readonly", "-o", "ro", "-f", file, ""};
        return true;
    }
    if (kind == DriveKind::rclone) {
        const std::string rclone = Engine("rclone", "rclone remotes", why);
        if (rclone.empty()) return false;
        // A DOS program writes a file in place, seeks in it and renames it:
        // the VFS cache holds every file opened for writing and uploads it
        // whole a few seconds after it is closed (rclone's own delay, which
        // lets the rename that follows a save happen in the cache: a rename
        // during the upload leaves the remote with the old name). Short
        // timeouts make a server that went away an error soon, not a hang.
        argv = {rclone, "mount", "--vfs-cache-mode", "writes", "--vfs-write-back", "5s", "--dir-cache-time", "2s",
                "--contimeout", "5s", "--timeout", "20s", "--low-level-retries", "2", "--retries", "1"};
        if (const std::string cache = RcloneCacheFolder(); !cache.empty()) {
            MakeFolders(cache);
            argv.insert(argv.end(), {"--cache-dir", cache});
        }
        if (map.readonly) argv.push_back("--read-only");
        argv.insert(argv.end(), {"--", map.source.substr(std::string(machine::kRclonePrefix).size()), ""});
        return true;
    }
    why = "no engine serves this drive";
    return false;
}

}  // namespace launcher
