// The machine of this process and the state it shares with the launcher.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>

#include "common/launcher_block.h"
#include "platform/machine/machine.h"
#include "platform/machine/drive_kinds.h"
#include "platform/process/printable.h"

namespace machine {
namespace {

struct FreeState {
    void operator()(SharedState* state) const { std::free(state); }
};

struct Holder {
    Machine machine;
    bool loaded = false;
    std::unique_ptr<SharedState, FreeState> privateState;
};

Holder& TheHolder() {
    static Holder holder;
    return holder;
}

bool MakeDirs(const std::string& path) {
    if (path.empty()) return false;
    std::string part;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (!part.empty() && ::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
        if (i < path.size()) part += path[i];
    }
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

MachineConfig DefaultConfig() {
    MachineConfig config;
    const std::string dir = DefaultMachineDir();
    config.drives[0].removable = true;
    config.drives[1].removable = true;
    config.drives[2].mapped = true;
    config.drives[2].folder = dir + "/C";
    config.current = "C:\\UTILS";
    config.launcher = "C:\\UTILS\\KOV.COM";
    config.env = {{"COMSPEC", "C:\\COMMAND.COM"}, {"PATH", "C:\\UTILS"}};
    return config;
}

// Creates the default machine file and its drive C: when the file is
// missing. A missing file that KOV_MACHINE names is an error: creating a
// machine wherever a mistyped name points would scatter folders over the disk.
MachineConfig LoadOrCreate() {
    const std::string path = MachineFilePath();
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return ParseMachineFile(path);
    if (!IsDefaultMachine())
        throw MachineFileError(proc::Printable(path, 4096) +
                               ": the machine file named by KOV_MACHINE does not exist");
    MakeDirs(DefaultMachineDir());
    MachineConfig config = DefaultConfig();
    MakeDirs(config.drives[2].folder + "/UTILS");
    std::ofstream out(path, std::ios::binary);
    if (out) out << FormatMachineFile(config);
    config.sourcePath = path;
    return config;
}

// The state inherited from the launcher, or nullptr.
SharedState* MapInherited() {
    const char* fdText = std::getenv("KOV_STATE_FD");
    if (!fdText || !*fdText) return nullptr;
    char* end = nullptr;
    const long fd = std::strtol(fdText, &end, 10);
    if (*end != '\0' || fd < 0 || fd > 1 << 20) return nullptr;
    struct stat st;
    if (::fstat(static_cast<int>(fd), &st) != 0 || st.st_size < static_cast<off_t>(sizeof(SharedState)))
        return nullptr;
    void* p = ::mmap(nullptr, sizeof(SharedState), PROT_READ | PROT_WRITE, MAP_SHARED,
                     static_cast<int>(fd), 0);
    if (p == MAP_FAILED) return nullptr;
    auto* state = static_cast<SharedState*>(p);
    if (state->magic != kStateMagic) {
        ::munmap(p, sizeof(SharedState));
        return nullptr;
    }
    return state;
}

void SetDrivePath(SharedState& state, const std::string& dosPath) {
    if (dosPath.size() < 2 || dosPath[1] != ':') return;
    const int d = (dosPath[0] & ~0x20) - 'A';
    if (d < 0 || d >= 26) return;
    state.currentDrive = static_cast<uint8_t>(d);
    std::string dir = dosPath.substr(2);
    while (!dir.empty() && (dir.front() == '\\' || dir.front() == '/')) dir.erase(0, 1);
    while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    for (char& c : dir) {
        if (c == '/') c = '\\';
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    if (dir.size() >= sizeof(state.curDir[d])) dir.clear();
    std::memset(state.curDir[d], 0, sizeof(state.curDir[d]));
    std::memcpy(state.curDir[d], dir.data(), dir.size());
}

}  // namespace

void InitState(SharedState& state, const MachineConfig& config) {
    std::memset(&state, 0, sizeof(state));
    FillFreshState(state, config);
}

void FillFreshState(SharedState& state, const MachineConfig& config) {
    state.magic = kStateMagic;
    state.currentDrive = 2;
    SetDrivePath(state, config.current);
    for (int d = 0; d < 26; ++d) {
        const DriveMap& map = config.drives[d];
        if (map.mapped && map.forThisRun && map.folder.size() < kRunFolderMax)
            std::memcpy(state.runDrive[d], map.folder.data(), map.folder.size());
    }
}

namespace {

// A test makes a drive of the programs it runs slow with KOV_SLOW_DRIVES,
// "C:20" (each write to C: waits 20 ms first; several joined by commas), so
// that long work can be watched while it runs.
void SlowDrivesFromEnvironment(Machine& m) {
    const char* env = std::getenv("KOV_SLOW_DRIVES");
    if (!env) return;
    for (const char* p = env; *p;) {
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
        if (letter >= 'A' && letter <= 'Z' && p[1] == ':') {
            char* end = nullptr;
            const long ms = std::strtol(p + 2, &end, 10);
            if (end != p + 2 && ms > 0 && ms <= 10000) m.faults[letter - 'A'].writeDelayMs = static_cast<int>(ms);
            p = end;
        }
        while (*p && *p != ',') ++p;
        if (*p == ',') ++p;
    }
}

}  // namespace

Machine& Current() {
    Holder& h = TheHolder();
    if (h.loaded) return h.machine;
    MachineConfig config = LoadOrCreate();
    if (const char* mounts = std::getenv("KOV_MOUNTS"); mounts && *mounts) ApplyMounts(config, mounts);
    SharedState* inherited = MapInherited();
    if (inherited) ApplyRunDrives(config, *inherited);
    Install(config, inherited);
    h.machine.sharedWithLauncher = inherited != nullptr;
    SlowDrivesFromEnvironment(h.machine);
    return h.machine;
}

void Install(const MachineConfig& config, SharedState* state) {
    Holder& h = TheHolder();
    h.machine.config = config;
    h.machine.faults = {};
    h.machine.temporaryDrive = -1;
    h.machine.sharedWithLauncher = false;
    if (state) {
        h.machine.state = state;
    } else {
        // A new state comes zeroed from calloc (fresh pages for its size):
        // only what FillFreshState writes is touched, as the launcher,
        // which makes a shared state at once, never uses most of it.
        if (!h.privateState) {
            h.privateState.reset(static_cast<SharedState*>(std::calloc(1, sizeof(SharedState))));
            if (!h.privateState) throw std::bad_alloc();
            FillFreshState(*h.privateState, config);
        } else {
            InitState(*h.privateState, config);
        }
        h.machine.state = h.privateState.get();
    }
    h.loaded = true;
}

void Reset() {
    Holder& h = TheHolder();
    h.loaded = false;
    h.machine = Machine{};
}

int CreateSharedState(const MachineConfig& config, SharedState** out) {
    const int fd = ::memfd_create("kov-state", 0);  // no CLOEXEC: the children inherit it
    if (fd < 0) return -1;
    if (::ftruncate(fd, sizeof(SharedState)) != 0) {
        ::close(fd);
        return -1;
    }
    void* p = ::mmap(nullptr, sizeof(SharedState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        ::close(fd);
        return -1;
    }
    auto* state = static_cast<SharedState*>(p);
    // A new memory file reads as zeros: clearing it first would only make
    // the kernel allocate every page of it before anything is written.
    FillFreshState(*state, config);
    state->launcherPid = static_cast<int32_t>(::getpid());
    if (out) *out = state;
    return fd;
}

uint8_t* LauncherSegment() {
    Machine& m = Current();
    if (!m.sharedWithLauncher || !m.state) return nullptr;
    if (m.state->launcherPid == 0 || m.state->launcherPid != static_cast<int32_t>(::getppid()))
        return nullptr;
    uint8_t* seg = m.state->segment;
    if (std::memcmp(seg + lblock::kImage, lblock::kSignature, sizeof(lblock::kSignature)) != 0)
        return nullptr;
    return seg;
}

int LastDriveCount() {
    const MachineConfig& c = Current().config;
    // The drive of a program started outside every drive folder counts even
    // beyond an explicit LASTDRIVE, or the program could not use it.
    const int temp = Current().temporaryDrive;
    if (c.lastDrive > 0) {
        const int count = temp + 1 > c.lastDrive ? temp + 1 : c.lastDrive;
        return count > 26 ? 26 : count;
    }
    int highest = 0;
    for (int d = 0; d < 26; ++d)
        if (c.drives[d].mapped) highest = d + 1;
    if (temp >= 0 && temp + 1 > highest) highest = temp + 1;
    return highest < 5 ? 5 : highest;
}

}  // namespace machine

namespace machine {

namespace {

std::string Where(const MachineConfig& config, int line) {
    // A setting the file does not make has no line to name.
    return proc::Printable(config.sourcePath, 4096) + (line > 0 ? ":" + std::to_string(line) : "") + ": ";
}

bool IsImage(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::vector<std::string> CheckMachine(const MachineConfig& config) {
    std::vector<std::string> problems;
    const int launcherDrive = config.launcher[0] - 'A';
    const int currentDrive = config.current[0] - 'A';
    for (int d = 0; d < 26; ++d) {
        const DriveMap& map = config.drives[d];
        if (!map.mapped) continue;
        // A remote folder is mounted for the run; one that cannot be reached
        // is a drive that is not ready, and kov starts all the same. It goes
        // to sshfs and from there to ssh, where a leading '-' reads as an
        // option and a control character splits or hides what it names.
        if (map.remote) {
            const std::string named = Where(config, map.line) + "drive " + char('A' + d) + ": the remote folder " +
                                      proc::Printable(map.source, 4096);
            // An rclone remote reaches rclone only after "--"; one that reads as
            // an option is refused all the same.
            const std::string rest = map.source.rfind(kRclonePrefix, 0) == 0
                                         ? map.source.substr(std::string(kRclonePrefix).size())
                                         : map.source;
            if (!rest.empty() && rest[0] == '-') {
                problems.push_back(named + " starts with '-'");
            } else {
                for (unsigned char c : map.source)
                    if (c < 0x20 || c == 0x7F) {
                        problems.push_back(named + " holds a control character");
                        break;
                    }
            }
            continue;
        }
        // A disk image stands where the folder would: kov mounts it.
        if (IsImage(map.folder)) continue;
        // An empty removable drive is a floppy drive without a disk; every
        // other drive, and the drives the launcher starts from, must be there.
        if (map.removable && d != launcherDrive && d != currentDrive) continue;
        if (IsFolder(map.folder)) continue;
        struct stat st;
        const bool exists = ::stat(map.folder.c_str(), &st) == 0;
        problems.push_back(Where(config, map.line) + "drive " + char('A' + d) + ": the folder " +
                           proc::Printable(map.folder, 4096) +
                           (exists ? " is not a folder" : " does not exist"));
    }
    auto unmapped = [&](int d, int line, const std::string& what, const std::string& value) {
        if (d < 0 || d >= 26 || config.drives[d].mapped) return;
        problems.push_back(Where(config, line) + what + " " + proc::Printable(value) + ": drive " +
                           char('A' + d) + ": is not mapped" + (line == 0 ? " (the default)" : ""));
    };
    unmapped(launcherDrive, config.launcherLine, "launcher", config.launcher);
    unmapped(currentDrive, config.currentLine, "current", config.current);
    return problems;
}

}  // namespace machine
