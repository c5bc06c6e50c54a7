#include "launcher/leftovers.h"

#include <dirent.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace runner {
namespace {

constexpr const char* kSuffix = ".tmp";

// Only folders of the kinds kov makes are ever removed, whatever a record
// that another program could have written says.
bool OneOfOurs(const std::string& folder) {
    if (folder.empty() || folder[0] != '/') return false;
    const std::string name = folder.substr(folder.rfind('/') + 1);
    for (const char* prefix : {"kov-archiver-", ".kov-unpack-", "kov-dos-", "kov-view-"})
        if (name.rfind(prefix, 0) == 0 && name.size() > std::string(prefix).size()) return true;
    return false;
}

bool Alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

void RemoveNoted(const std::string& folder) {
    if (!OneOfOurs(folder)) return;
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return;
    // A drive view whose server died with its maker may still be mounted.
    ::umount2(folder.c_str(), MNT_DETACH);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);  // links are removed as links
}

}  // namespace

std::string MountBase() {
    if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x) return std::string(x) + "/kov-mounts";
    return "/tmp/kov-mounts-" + std::to_string(::geteuid());
}

void NoteTemporary(const std::string& folder) {
    const std::string base = MountBase();
    if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return;
    struct stat st;
    if (::lstat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return;
    std::ofstream(base + "/" + std::to_string(::getpid()) + kSuffix, std::ios::app) << folder << '\n';
}

namespace {

void RemoveRecord(const std::string& record) {
    {
        std::ifstream in(record);
        std::string folder;
        while (std::getline(in, folder)) RemoveNoted(folder);
    }
    ::unlink(record.c_str());
}

}  // namespace

void ForgetTemporaries() {
    const std::string record = MountBase() + "/" + std::to_string(::getpid()) + kSuffix;
    struct stat st;
    if (::lstat(record.c_str(), &st) == 0 && S_ISREG(st.st_mode)) RemoveRecord(record);
}

void CleanStaleTemporaries(const std::string& mountBase) {
    // One read of the folder, as every start and end of kov makes it: the
    // names alone tell the records, nothing else is looked at.
    DIR* dir = ::opendir(mountBase.c_str());
    if (!dir) return;
    std::vector<std::string> records;
    const pid_t self = ::getpid();
    while (const dirent* e = ::readdir(dir)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || std::strcmp(end, kSuffix) != 0) continue;
        if (pid == self || Alive(static_cast<pid_t>(pid))) continue;
        records.push_back(mountBase + "/" + e->d_name);
    }
    ::closedir(dir);
    for (const std::string& record : records) RemoveRecord(record);
}

}  // namespace runner
