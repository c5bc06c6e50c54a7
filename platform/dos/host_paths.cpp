// Host paths given from outside DOS (files dropped onto the window) as DOS
// paths: inside a drive through the names DOS lists, outside every drive
// through a drive of their own that only reads.
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "platform/dos/dos_internal.h"

namespace dos {

namespace {

// The DOS path of the host entry folder/name inside drive d, each folder
// on the way and the entry named as DOS lists them; false when one of them
// is not listed (a link out of the drive, a name that is gone).
bool WalkFromRoot(int d, const std::string& folder, const std::string& name, std::string& dosPath) {
    using namespace detail;
    const std::string root = DriveRootReal(d);
    if (root.empty() || !Confined(folder, root)) return false;
    std::string rel = folder.size() > root.size() ? folder.substr(root.size() + (root == "/" ? 0 : 1)) : "";
    rel += (rel.empty() ? "" : "/") + name;
    std::string host = root, path = std::string(1, static_cast<char>('A' + d)) + ":";
    size_t start = 0;
    while (start < rel.size()) {
        size_t slash = rel.find('/', start);
        if (slash == std::string::npos) slash = rel.size();
        const std::string part = rel.substr(start, slash - start);
        start = slash + 1;
        if (part.empty()) continue;
        std::vector<NamedEntry> entries;
        if (!ListDirectory(host, root, entries)) return false;
        bool found = false;
        for (const NamedEntry& e : entries)
            if (e.host == part) {
                path += "\\" + e.dos;
                found = true;
                break;
            }
        if (!found) return false;
        host += (host == "/" ? "" : "/") + part;
    }
    dosPath = path;
    return true;
}

}  // namespace

bool SplitHostPath(const std::string& hostPath, std::string& folderReal, std::string& name) {
    std::string path = hostPath;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    if (path.empty() || path[0] != '/' || slash == std::string::npos) return false;
    name = path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    // The folder is taken with its links resolved; the entry itself is not
    // followed, so that a link is copied as the Copy command copies links.
    char* real = ::realpath(slash == 0 ? "/" : path.substr(0, slash).c_str(), nullptr);
    if (!real) return false;
    folderReal = real;
    std::free(real);
    return true;
}

bool DosPathOfHost(const std::string& hostPath, std::string& dosPath) {
    std::string folder, name;
    if (!SplitHostPath(hostPath, folder, name)) return false;
    const machine::Machine& m = detail::M();
    for (int d = 0; d < 26; ++d) {
        if (!m.config.drives[d].mapped || detail::CheckDrive(d) != errOk) continue;
        if (WalkFromRoot(d, folder, name, dosPath)) return true;
    }
    return false;
}

int MapPrivateDrive(const std::string& folder) {
    machine::Machine& m = detail::M();
    // From the last letter down: the floppy letters are the last choice.
    for (int d = std::min(26, LastDriveCount()) - 1; d >= 0; --d) {
        machine::DriveMap& map = m.config.drives[d];
        if (map.mapped) continue;
        map = machine::DriveMap{};
        map.mapped = true;
        map.folder = folder;
        map.readonly = true;
        return d;
    }
    return -1;
}

void UnmapPrivateDrive(int drive) {
    if (drive < 0 || drive >= 26) return;
    detail::M().config.drives[drive] = machine::DriveMap{};
}

}  // namespace dos
