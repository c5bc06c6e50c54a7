#include "launcher/confined_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "launcher/leftovers.h"
#include "launcher/staged_extract.h"
#include "platform/dos/dos.h"
#include "platform/machine/machine.h"
#include "platform/process/confine_writes.h"
#include "platform/process/printable.h"

namespace runner {

namespace fs = std::filesystem;

namespace {

// The host path with every link resolved, "" when some part is missing.
std::string RealPath(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

bool Inside(const std::string& path, const std::string& root) {
    if (path == root) return true;
    const std::string prefix = root.back() == '/' ? root : root + "/";
    return path.compare(0, prefix.size(), prefix) == 0;
}

bool ChangedSince(const struct stat& st, const timespec& since) {
    return st.st_ctim.tv_sec > since.tv_sec ||
           (st.st_ctim.tv_sec == since.tv_sec && st.st_ctim.tv_nsec >= since.tv_nsec);
}

std::string DosStyle(std::string relative) {
    for (char& c : relative)
        if (c == '/') c = '\\';
    return relative;
}

// A fresh folder for one run's temporary files, removed with all it holds
// (links as links) after the run.
struct PrivateTemp {
    std::string path;
    PrivateTemp() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kov-archiver-XXXXXX";
        if (::mkdtemp(pattern.data())) {
            path = pattern;
            NoteTemporary(path);
        }
    }
    PrivateTemp(const PrivateTemp&) = delete;
    PrivateTemp& operator=(const PrivateTemp&) = delete;
    ~PrivateTemp() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

// TMPDIR names the folder while the program runs, and what it was after.
struct TempDirForChildren {
    bool had = false;
    std::string old;
    explicit TempDirForChildren(const std::string& folder) {
        if (const char* v = std::getenv("TMPDIR")) {
            had = true;
            old = v;
        }
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    TempDirForChildren(const TempDirForChildren&) = delete;
    TempDirForChildren& operator=(const TempDirForChildren&) = delete;
    ~TempDirForChildren() {
        if (had)
            ::setenv("TMPDIR", old.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
};

}  // namespace

std::vector<std::string> RemoveEscapingLinks(const std::string& hostFolder, const std::string& hostDriveRoot,
                                             const timespec& since) {
    std::vector<std::string> removed;
    std::error_code ec;
    // The walk never enters a link: a link to a folder is looked at as a
    // link, and what it leads to is not walked.
    fs::recursive_directory_iterator it(hostFolder, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string path = it->path().string();
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || !ChangedSince(st, since)) continue;
        const std::string target = RealPath(path);
        if (!target.empty() && Inside(target, hostDriveRoot)) continue;
        if (::unlink(path.c_str()) == 0) removed.push_back(fs::path(path).lexically_relative(hostFolder).string());
    }
    return removed;
}

ConfinedResult RunConfined(std::string_view progPath, std::string_view tail, const std::string& dosFolder,
                           bool runThere) {
    ConfinedResult out;
    Result& result = out.run;
    const std::string shown = proc::Printable(dosFolder);
    dos::ResolvedPath resolved;
    struct stat st{};
    const bool there = dos::Resolve(dosFolder, resolved) == dos::errOk && resolved.exists &&
                       ::stat(resolved.hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    const machine::DriveMap* drive =
        there ? &machine::Current().config.drives[static_cast<size_t>(resolved.drive)] : nullptr;
    const std::string folder = there ? RealPath(resolved.hostPath) : "";
    const std::string driveRoot = drive && drive->mapped ? RealPath(drive->folder) : "";
    if (folder.empty() || driveRoot.empty() || !Inside(folder, driveRoot)) {
        result.error = "The archiver's directory " + shown + " is not available; nothing was run";
        return out;
    }
    Program program;
    if (!FindProgram(progPath, program, result.error)) return out;
    // Packers write their work files into TMPDIR and move the finished
    // archive into place: they get a private folder of their own for it.
    PrivateTemp temp;
    proc::WriteConfinement confinement;
    std::string why;
    if (temp.path.empty()) {
        result.error = "The archiver was not run: no folder for its temporary files";
        return out;
    }
    const std::string staging = runThere ? MakeStaging(folder) : "";
    if (runThere && staging.empty()) {
        result.error = "The archiver was not run: no room to unpack in " + shown;
        return out;
    }
    if (!confinement.Prepare({runThere ? staging : folder, temp.path}, why)) {
        RemoveStaging(staging);
        // Without confinement an archive could write anywhere: refusing is
        // the only safe answer.
        result.error = "The archiver was not run: " + why;
        return out;
    }
    // File systems stamp changes with the coarse clock: a link made by the
    // archiver is never stamped before this.
    timespec since{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &since);
    {
        TempDirForChildren tmpdir(temp.path);
        result = RunProgram(program, SplitTail(tail), &confinement, staging);
    }
    std::string prefix = resolved.dosPath;
    if (prefix.back() != '\\') prefix += '\\';
    const std::string letter = std::string(1, static_cast<char>('A' + resolved.drive)) + ":";
    // What was unpacked beside the directory is judged where it ends up: a
    // relative link leads elsewhere from there. Moving an entry stamps it,
    // and links inside moved folders were made during the run, so the
    // sweep below still finds each one.
    std::vector<std::string> refused;
    if (runThere) {
        if (result.started) refused = MoveStagedIn(staging, folder, prefix);
        RemoveStaging(staging);
    }
    if (result.started)
        for (const auto& link : RemoveEscapingLinks(folder, driveRoot, since))
            out.notes.push_back("The link " + proc::Printable(prefix + DosStyle(link), 4096) + " led out of drive " +
                                letter + " and was removed");
    for (auto& line : refused) out.notes.push_back(std::move(line));
    return out;
}

}  // namespace runner
