#include "launcher/install_stamp.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace launcher {

namespace {

constexpr const char* kHeader = "kov install stamp 1";

// The identity of a file or folder (name in the folder dir, or a path) as a
// line's field; "-" when it is not there.
std::string Identity(int dir, const std::string& name, long long& changed) {
    struct stat st;
    if (::fstatat(dir, name.c_str(), &st, 0) != 0) return "-";
    const long long ctime = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    changed = std::max(changed, ctime);
    char text[160];
    std::snprintf(text, sizeof text, "%llu:%llu:%lld:%lld.%09ld:%lld", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino), static_cast<long long>(st.st_size),
                  static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec, ctime);
    return text;
}

// The lines of the stamp: the folders, then for each regular file of the
// distribution its identity and that of its copy, then COMMAND.COM in C:\.
// changed: the latest change time among them.
void StampLines(const InstallPlaces& p, const std::vector<std::string>& names, std::string& out,
                long long& changed) {
    out = std::string(kHeader) + "\n";
    out += "dist " + p.dist + "\nutils " + p.utils + "\nroot " + p.root + "\n";
    out += "dist/ " + Identity(AT_FDCWD, p.dist, changed) + "\n";
    out += "utils/ " + Identity(AT_FDCWD, p.utils, changed) + "\n";
    // The files by their names in the folders, each path walked once.
    const int dist = ::open(p.dist.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int utils = ::open(p.utils.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (const std::string& name : names)
        out += "file " + name + " " + (dist >= 0 ? Identity(dist, name, changed) : "?") + " " +
               (utils >= 0 ? Identity(utils, name, changed) : "?") + "\n";
    if (dist >= 0) ::close(dist);
    if (utils >= 0) ::close(utils);
    out += "root/COMMAND.COM " + Identity(AT_FDCWD, p.root + "/COMMAND.COM", changed) + "\n";
}

// The names of the regular files of the distribution, sorted.
std::vector<std::string> DistNames(const std::string& dist) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(dist.c_str());
    if (!dir) return names;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        if (::fstatat(::dirfd(dir), e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool ReadText(const std::string& path, std::string& text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[8192];
    ssize_t got;
    while ((got = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(got));
    ::close(fd);
    return got == 0;
}

}  // namespace

bool StampHolds(const std::string& stampFile, const InstallPlaces& places) {
    std::string text;
    if (!ReadText(stampFile, text)) return false;
    // The names of the files come from the stamp: a file added to or taken
    // from the distribution changes the identity of its folder.
    std::vector<std::string> names;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos) return false;
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.rfind("file ", 0) != 0) continue;
        const size_t space = line.find(' ', 5);
        if (space == std::string::npos) return false;
        names.push_back(line.substr(5, space - 5));
    }
    std::string now;
    long long changed = 0;
    StampLines(places, names, now, changed);
    return now == text;
}

void WriteStamp(const std::string& stampFile, const InstallPlaces& places) {
    // The clock as file times read it, before the files are looked at: a
    // change after this moment gets a later change time than any recorded.
    timespec before{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &before);
    const long long started = static_cast<long long>(before.tv_sec) * 1000000000LL + before.tv_nsec;
    std::string text;
    long long changed = 0;
    StampLines(places, DistNames(places.dist), text, changed);
    // Within the tick a file last changed in, it can change again with the
    // same times: such a stamp would not see that change.
    if (changed >= started) {
        ::unlink(stampFile.c_str());
        return;
    }
    const std::string temp = stampFile + ".kov-new";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!written || ::rename(temp.c_str(), stampFile.c_str()) != 0) ::unlink(temp.c_str());
}

}  // namespace launcher
