/*
 * Looks a bare program name up along PATH and returns the first regular, executable match outside
 * the mapped drive folders. Those folders are resolved once per call. Each PATH folder, and then
 * the candidate in it, is resolved and compared with them before the file is accepted.
 */
#include "platform/dos/host_programs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/machine/machine.h"

namespace dos {

namespace {

namespace fs = std::filesystem;

bool IsBareName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of(":\\/") == std::string_view::npos;
}

// The mapped drive folders as the kernel resolves them.
std::vector<fs::path> DriveFolders() {
    std::vector<fs::path> folders;
    for (const machine::DriveMap& d : machine::Current().config.drives) {
        if (!d.mapped || d.folder.empty()) continue;
        std::error_code ec;
        const fs::path real = fs::weakly_canonical(d.folder, ec);
        // A folder that cannot be resolved still counts, by its name with "." and ".." worked out
        // as text.
        folders.push_back(ec ? fs::path(d.folder).lexically_normal() : real);
    }
    return folders;
}

// Compared part by part, not as text: /srv/dos2 is not inside /srv/dos, while a folder is inside
// itself.
bool Inside(const fs::path& dir, const fs::path& folder) {
    auto d = dir.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++d) {
        if (f->empty()) continue;  // the slash a folder may end with
        if (d == dir.end() || *d != *f) return false;
    }
    return true;
}

}  // namespace

std::string HostProgramOnPath(std::string_view name) {
    if (!IsBareName(name)) return "";
    const char* env = std::getenv("PATH");
    // An unset PATH takes this default; one set but empty yields a single empty entry, which is
    // skipped, so nothing is found.
    const std::string_view list = env ? env : "/usr/local/bin:/usr/bin:/bin";
    const std::vector<fs::path> drives = DriveFolders();
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string_view::npos) end = list.size();
        const std::string dir(list.substr(start, end - start));
        // After the last entry this is size + 1, which ends the loop.
        start = end + 1;
        if (dir.empty() || dir[0] != '/') continue;
        std::error_code ec;
        const fs::path real = fs::weakly_canonical(dir, ec);
        if (ec) continue;
        bool inDrive = false;
        for (const fs::path& drive : drives) inDrive = inDrive || Inside(real, drive);
        if (inDrive) continue;
        // The file itself may be a link into a drive folder.
        const std::string candidate = dir + "/" + std::string(name);
        const fs::path target = fs::weakly_canonical(candidate, ec);
        if (ec) continue;
        for (const fs::path& drive : drives) inDrive = inDrive || Inside(target.parent_path(), drive);
        if (inDrive) continue;
        struct stat st{};
        // Folders can pass the X_OK test too, hence the check for a regular file.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

}  // namespace dos
