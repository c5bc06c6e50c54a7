// A machine whose drives are folders under a fresh temporary directory.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/harness/harness.h"

namespace fs = std::filesystem;

namespace harness {

namespace {

// Any test program using the harness saves the screen of a failed test.
const bool kScreenshotsRegistered = (InstallFailureScreenshots(), true);

// Either case gives the same index: 'c' and 'C' are both 2. Other characters can fall outside 0 to
// 25 ('1' gives -16), so callers check the range before indexing the drives.
int DriveIndex(char letter) { return std::toupper(static_cast<unsigned char>(letter)) - 'A'; }

// Read-only folders (write-protection tests) would stop the clean-up.
void MakeRemovable(const std::string& root) {
    // The root comes first because it must be readable to be listed. Inside the loop a directory
    // gets its permissions before the next increment descends into it. Symbolic links are left
    // out, since changing permissions through one would alter a folder outside the tree.
    std::error_code ec;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
}

}  // namespace

TempMachine::TempMachine() {
    // mkdtemp replaces the six X's in place, so it needs a writable string, which afterwards holds
    // the real name.
    std::string tmpl = (fs::temp_directory_path() / "kov-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed for " + tmpl);
    root = tmpl;
    // The short names the layer remembers stay with this machine, for the
    // test and the programs it starts.
    ::setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
    // Needs root to be set, since the drive's folder is created below it.
    MapDrive('C');
    config.current = "C:\\";
    config.sourcePath = root + "/machine";
}

TempMachine::~TempMachine() {
    MakeRemovable(root);
    // The overload with an error code reports failure without throwing, which matters in a
    // destructor.
    std::error_code ec;
    fs::remove_all(root, ec);
}

std::string TempMachine::MapDrive(char letter, bool removable, bool readonly) {
    const int i = DriveIndex(letter);
    if (i < 0 || i >= 26) throw std::invalid_argument("no drive letter");
    const std::string folder = root + "/" + static_cast<char>('A' + i);
    fs::create_directories(folder);
    machine::DriveMap& d = config.drives[static_cast<size_t>(i)];
    d.mapped = true;
    d.folder = folder;
    d.removable = removable;
    d.readonly = readonly;
    // Only this drive's entry is copied, so other changes made directly to the installed machine
    // stay.
    if (installed) machine::Current().config.drives[static_cast<size_t>(i)] = d;
    return folder;
}

// "C:\DIR\A.TXT" gives root/C/DIR/A.TXT. A path without a drive letter takes the drive of
// config.current, but not its directory: "A.TXT" and "\A.TXT" both name the file at the top of
// that drive.
std::string TempMachine::HostPath(const std::string& dosPath) const {
    std::string rest = dosPath;
    int drive = DriveIndex(config.current.empty() ? 'C' : config.current[0]);
    if (rest.size() >= 2 && rest[1] == ':') {
        drive = DriveIndex(rest[0]);
        rest = rest.substr(2);
    }
    // An unmapped drive still gets a path, root/<letter>, though no folder need exist there.
    std::string host = (drive >= 0 && drive < 26 && config.drives[static_cast<size_t>(drive)].mapped)
                           ? config.drives[static_cast<size_t>(drive)].folder
                           : root + "/" + static_cast<char>('A' + drive);
    for (char& c : rest)
        if (c == '\\') c = '/';
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    // "C:\" leaves nothing after the slashes are stripped and gives the drive's folder itself,
    // without a final slash.
    if (!rest.empty()) host += "/" + rest;
    return host;
}

void TempMachine::WriteFile(const std::string& dosPath, const std::string& content) {
    const fs::path host = HostPath(dosPath);
    fs::create_directories(host.parent_path());
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + host.string());
}

// A file that cannot be opened reads as an empty string, just like an empty file; a test that
// cares about the difference has to check existence as well.
std::string TempMachine::ReadFile(const std::string& dosPath) const {
    std::ifstream in(HostPath(dosPath), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void TempMachine::MakeDir(const std::string& dosPath) { fs::create_directories(HostPath(dosPath)); }

void TempMachine::SetEnv(const std::string& name, const std::string& value) {
    // Replaces the value of the first entry with exactly this name, case included, or appends a
    // new one, so the order of the other variables is kept.
    auto set = [&](std::vector<std::pair<std::string, std::string>>& env) {
        for (auto& [k, v] : env) {
            if (k == name) {
                v = value;
                return;
            }
        }
        env.emplace_back(name, value);
    };
    set(config.env);
    if (installed) set(machine::Current().config.env);
}

void TempMachine::SetCurrent(const std::string& dosDir) {
    config.current = dosDir;
    // Before Install() the path in config is enough; afterwards the running machine's shared state
    // has to follow, which needs a path with a drive letter.
    if (!installed || dosDir.size() < 2 || dosDir[1] != ':') return;
    machine::SharedState* s = machine::Current().state;
    if (!s) return;
    const int drive = DriveIndex(dosDir[0]);
    if (drive < 0 || drive >= 26) return;
    s->currentDrive = static_cast<uint8_t>(drive);
    // The state keeps the drive as a number and the directory without outer backslashes:
    // "C:\DIST\" becomes drive 2 and "DIST", and "C:\" becomes drive 2 and an empty string.
    std::string dir = dosDir.substr(2);
    while (!dir.empty() && dir.front() == '\\') dir.erase(0, 1);
    while (!dir.empty() && dir.back() == '\\') dir.pop_back();
    char* slot = s->curDir[drive];
    // A directory longer than the slot is cut, leaving room for the closing zero byte.
    const size_t n = std::min(dir.size(), sizeof(s->curDir[drive]) - 1);
    dir.copy(slot, n);
    slot[n] = '\0';
}

void TempMachine::Install() {
    machine::Install(config);
    // Set last: what was changed before this point reaches the machine through config.
    installed = true;
}

machine::Machine& TempMachine::M() { return machine::Current(); }

}  // namespace harness
