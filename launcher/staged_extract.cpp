/*
 * Unpacked files are kept apart from a destination folder and then moved in by rename, without
 * overwriting. MakeStaging comes first, then MoveStagedIn, which walks both trees together and
 * gathers a line for each entry left out. RemoveStaging comes last, since it deletes whatever was
 * not moved.
 */
#include "launcher/staged_extract.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "launcher/leftovers.h"
#include "platform/process/printable.h"

namespace runner {

namespace fs = std::filesystem;

namespace {

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The names of a folder's entries, links not followed.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* e = ::readdir(dir)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(dir);
    // readdir gives no fixed order; sorting makes the moves and the refusal lines come out the
    // same each time.
    std::sort(names.begin(), names.end());
    return names;
}

// lstat does not follow links, so a link to a directory is never merged into and nothing lands
// outside the destination through it.
bool IsRealDirectory(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void MoveIn(const std::string& from, const std::string& to, const std::string& dosTo,
            std::vector<std::string>& refused) {
    const std::vector<std::string> existing = Names(to);
    for (const auto& name : Names(from)) {
        const std::string src = from + "/" + name;
        // DOS names are one name whatever their case: NUMS.TXT is taken
        // by nums.txt.
        auto same = std::find_if(existing.begin(), existing.end(),
                                 [&](const std::string& e) { return Upper(e) == Upper(name); });
        if (same == existing.end()) {
            // RENAME_NOREPLACE covers a name that appeared after the listing: the rename fails and
            // the entry is refused below.
            if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, (to + "/" + name).c_str(), RENAME_NOREPLACE) == 0)
                continue;
        } else if (IsRealDirectory(src) && IsRealDirectory(to + "/" + *same)) {
            // The existing spelling is kept: staged "sub" meeting "SUB" under "C:\OUT\" goes on
            // with "C:\OUT\SUB\".
            MoveIn(src, to + "/" + *same, dosTo + *same + "\\", refused);
            continue;
        }
        refused.push_back(proc::Printable(dosTo + (same == existing.end() ? name : *same), 4096) +
                          " is already there and was not replaced");
    }
}

}  // namespace

std::string MakeStaging(const std::string& hostDest) {
    // Being inside hostDest normally keeps staging on the same file system, which rename needs.
    std::string pattern = hostDest + "/.kov-unpack-XXXXXX";
    if (!::mkdtemp(pattern.data())) return std::string();
    NoteTemporary(pattern);
    return pattern;
}

void RemoveStaging(const std::string& staging) {
    std::error_code ec;
    if (!staging.empty()) fs::remove_all(staging, ec);
}

std::vector<std::string> MoveStagedIn(const std::string& staging, const std::string& hostDest,
                                      const std::string& dosDest) {
    std::vector<std::string> refused;
    MoveIn(staging, hostDest, dosDest, refused);
    return refused;
}

}  // namespace runner
