// Drives that kov's command line maps for one run. The launcher keeps them
// in the shared state, since its children read the machine file, which
// knows nothing of them.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "platform/machine/machine.h"
#include "platform/process/printable.h"

namespace machine {

namespace {

constexpr int kFirstRunLetter = 2;  // C:, the first drive that is no floppy

void MapRunDrive(MachineConfig& config, int d, const std::string& folder) {
    DriveMap& map = config.drives[d];
    map = DriveMap{};
    map.mapped = true;
    map.folder = folder;
    map.forThisRun = true;
    if (config.lastDrive > 0 && config.lastDrive < d + 1) config.lastDrive = d + 1;
}

// The folder as an absolute path without "." and ".." parts or a slash at
// its end; links are kept, as the machine file keeps them.
std::string Absolute(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string path = fs::absolute(folder, ec).lexically_normal().string();
    if (ec) path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

bool CheckRunFolders(const std::vector<std::string>& folders, std::string& error) {
    for (const std::string& given : folders) {
        const std::string shown = proc::Printable(given, 4096);
        struct stat st;
        if (given.empty() || ::stat(given.c_str(), &st) != 0) {
            error = "the folder " + (given.empty() ? std::string("''") : shown) + " does not exist";
            return false;
        }
        if (!S_ISDIR(st.st_mode)) {
            error = shown + " is not a folder";
            return false;
        }
        if (Absolute(given).size() >= kRunFolderMax) {
            error = "the folder name " + shown + " is too long";
            return false;
        }
    }
    return true;
}

bool MapRunFolders(MachineConfig& config, const std::vector<std::string>& folders, std::string& error) {
    if (!CheckRunFolders(folders, error)) return false;
    MachineConfig run = config;
    int next = kFirstRunLetter;
    for (const std::string& given : folders) {
        while (next < 26 && run.drives[next].mapped) ++next;
        if (next >= 26) {
            error = "no drive letter is left for " + proc::Printable(given, 4096);
            return false;
        }
        MapRunDrive(run, next, Absolute(given));
        if (&given == &folders.front()) {
            run.current = std::string(1, static_cast<char>('A' + next)) + ":\\";
            run.currentLine = 0;
        }
    }
    config = run;
    return true;
}

void ApplyRunDrives(MachineConfig& config, const SharedState& state) {
    for (int d = 0; d < 26; ++d) {
        const char* folder = state.runDrive[d];
        const size_t length = strnlen(folder, kRunFolderMax);
        if (length > 0 && length < kRunFolderMax) MapRunDrive(config, d, std::string(folder, length));
    }
}

}  // namespace machine
