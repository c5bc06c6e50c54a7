/*
 * Prepares the folder DOSBox works from for one program run, and clears it away afterwards. Make
 * creates the folder, links the ready drives into it and fills a DosboxRun from the machine's
 * state. The caller may still adjust that DosboxRun before WriteConfig turns it into the
 * configuration and the batch, so Make has to succeed first. Once DOSBox has ended, Read fetches
 * what was left in RUN, which must happen before the destructor deletes the folder.
 */
#include "launcher/dos_run_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "launcher/dosbox_cd_image.h"
#include "launcher/dos_screen.h"
#include "launcher/dos_program.h"
#include "launcher/leftovers.h"
#include "platform/dos/dos.h"
#include "platform/machine/machine.h"

namespace dosrun {

namespace fs = std::filesystem;

namespace {

// Characters that DOSBox's mount line takes as they are.
bool PlainPath(const std::string& path) {
    if (path.empty() || path[0] != '/') return false;
    for (char c : path)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '_' || c == '-'))
            return false;
    return true;
}

// A TMPDIR of "/var/tmp/" gives "/var/tmp"; a relative one, or one with a space in it, gives
// "/tmp".
std::string TempBase() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return PlainPath(base) ? base : "/tmp";
}

// Succeeds only when every byte was written and the close succeeded too, since some file systems
// report a failed write only then.
bool WriteFile(const std::string& path, const void* data, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        size -= static_cast<size_t>(n);
    }
    // The close stands first so that the descriptor is released even when bytes are left over.
    return ::close(fd) == 0 && size == 0;
}

bool IsFolder(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

RunFolder::~RunFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    fs::remove_all(path_, ec);  // removes the links themselves, never their targets
}

bool RunFolder::Make(const std::string& dosProgram, const std::string& tail, bool silent, DosboxRun& run,
                     std::string& error) {
    std::string pattern = TempBase() + "/kov-dos-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
    if (!::mkdtemp(pattern.data())) {
        error = std::string("cannot make a folder for DOSBox: ") + std::strerror(errno);
        return false;
    }
    // Set before anything else can fail: the destructor then removes the folder on each later
    // error return.
    path_ = pattern;
    runner::NoteTemporary(path_);
    const machine::MachineConfig& config = machine::Current().config;

    run = DosboxRun{};
    run.silent = silent;
    run.privateLetter = 0;
    // Searches downwards and stops at the first free letter: with Y: mapped and X: free, the run's
    // own drive is X:.
    for (char letter = 'Y'; letter >= 'D' && !run.privateLetter; --letter)
        if (!config.drives[letter - 'A'].mapped) run.privateLetter = letter;
    if (!run.privateLetter) {
        error = "DOSBox needs a free drive letter between D: and Y:";
        return false;
    }
    run.privateFolder = path_ + "/RUN";
    const auto& dump = ScreenDumpProgram();
    if (::mkdir(run.privateFolder.c_str(), 0700) != 0 ||
        !WriteFile(run.privateFolder + "/" + kScreenDumpProgram, dump.data(), dump.size())) {
        error = std::string("cannot prepare DOSBox's folder: ") + std::strerror(errno);
        return false;
    }

    // Drive Z: is DOSBox's own; a drive whose folder is not there is not ready.
    const uint8_t current = dos::GetCurrentDrive();
    for (int d = 0; d < 25; ++d) {
        const machine::DriveMap& map = config.drives[d];
        if (!map.mapped || !IsFolder(map.folder)) continue;
        const char letter = static_cast<char>('A' + d);
        const std::string link = path_ + "/" + letter;
        // A drive that cannot be linked is left out, and the run goes on without it.
        if (::symlink(map.folder.c_str(), link.c_str()) != 0) continue;
        run.drives.push_back(MountedDrive{letter, link, map.readonly, map.removable});
        run.drives.back().image = CdImageLinks(map, path_ + "/" + letter + ".CD");
        std::string dir;
        // GetDir counts drives from 1 for A:, with 0 for the current one, hence d + 1. A root such
        // as "C:\" has three characters and needs no entry; the current drive's directory goes
        // into currentDir below.
        if (d != current && dos::GetDir(static_cast<uint8_t>(d + 1), dir) == dos::errOk && dir.size() > 3)
            run.otherDirs.push_back(dir);
    }
    if (dos::GetDir(0, run.currentDir) != dos::errOk) {
        error = "the current drive is not ready";
        return false;
    }
    run.program = dosProgram;
    run.tail = tail;
    // DOSBox runs its own command interpreter; the machine's is passed on
    // only when it is a DOS program that DOSBox can run.
    for (const auto& [name, value] : config.env) {
        if (name == "COMSPEC") {
            dos::ResolvedPath resolved;
            if (dos::Resolve(value, resolved) != dos::errOk || !resolved.exists ||
                !runner::IsDosProgram(resolved.hostPath))
                continue;
        }
        run.env.emplace_back(name, value);
    }
    return true;
}

bool RunFolder::WriteConfig(const DosboxRun& run, std::string& error) {
    const std::string text = DosboxConfig(run), batch = DosboxBatch(run);
    if (!WriteFile(ConfigPath(), text.data(), text.size()) ||
        !WriteFile(run.privateFolder + "/" + kBatchFile, batch.data(), batch.size())) {
        error = std::string("cannot write DOSBox's configuration: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// Reading stops once the text has reached 1 MiB, so a huge file cannot fill memory. A read error
// returns what came before it.
std::string RunFolder::Read(const char* name) const {
    std::string text;
    const int fd = ::open((path_ + "/RUN/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0 && text.size() < (1u << 20)) text.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return text;
}

}  // namespace dosrun
