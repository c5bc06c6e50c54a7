#include "launcher/mounts.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

#include "launcher/leftovers.h"
#include "launcher/mount_engines.h"
#include "launcher/mount_table.h"
#include "launcher/run_command.h"
#include "platform/fat/volume.h"
#include "platform/process/printable.h"

namespace launcher {
namespace {

using Clock = std::chrono::steady_clock;

// How long a server may take to mount: kovfat at once, sshfs after its
// connection (ssh's own ConnectTimeout is a little shorter).
constexpr auto kImageMountTime = std::chrono::seconds(10);
constexpr auto kRemoteMountTime = std::chrono::seconds(20);
constexpr const char* kConnectTimeout = "ConnectTimeout=12";
// How long an ending kov waits for rclone's uploads.
constexpr auto kUploadTime = std::chrono::seconds(60);

std::string Where(const machine::MachineConfig& config, int d) {
    const int line = config.drives[d].line;
    return proc::Printable(config.sourcePath, 4096) + (line > 0 ? ":" + std::to_string(line) : "") +
           ": drive " + char('A' + d) + ": ";
}

// A private folder: created with mode 0700, or an existing one that is
// ours and no link.
bool PrivateFolder(const std::string& path) {
    // EEXIST passes here because the lstat below decides: it does not follow a link, so a link to
    // a folder is refused, as is a folder of another user.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// A server's last words are taken as the reason it failed. A log that is absent or empty gives "".
std::string LastLine(const std::string& path) {
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    return proc::Printable(last, 400);
}

// What kovfat's log says of the faults of an image it serves read-only
// ("kovfat: IMAGE: served read-only: FAULTS"): FAULTS, "" when it serves it
// as it is.
std::string ServedReadOnly(const std::string& log) {
    std::ifstream in(log, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string mark = ": served read-only: ";
    const size_t at = text.rfind(mark);
    if (at == std::string::npos) return "";
    std::string faults = text.substr(at + mark.size());
    faults = faults.substr(0, faults.find('\n'));
    // The faults name the image's own entries, whose names may hold control
    // characters: they reach the user's terminal only as printable text.
    return faults.empty() ? faults : proc::Printable(faults, 2000);
}

// The folder of a server that ended by itself holds only what was created
// in it locally after the server went; never a mount.
void RemoveGone(const std::string& path) {
    // Checked first, since remove_all would otherwise go down into a live mount and delete the
    // files on the image or the remote machine.
    if (IsMountPoint(path)) return;
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

bool Listable(const std::string& point) {
    DIR* dir = ::opendir(point.c_str());
    if (!dir) return false;
    errno = 0;
    while (::readdir(dir)) {}
    const bool ok = errno == 0;
    ::closedir(dir);
    return ok;
}

// Signal 0 only tests for the process. EPERM means that it exists but belongs to another user, so
// it counts as alive.
bool Alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// Starts a server in the background with its messages in errFile. It has
// its own process group, so a Ctrl-C at the terminal does not reach it, and
// it ends when kov ends, whatever ends kov.
pid_t StartServer(const std::vector<std::string>& argv, const std::string& errFile) {
    std::vector<char*> cargv;
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    // Taken before the fork, for the child to compare with its own parent afterwards.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::setpgid(0, 0);
    // The death signal covers only a parent that ends after this call; the comparison catches one
    // that ended between fork and prctl. Linux ties the signal to the thread that forked, so
    // MountAll must be called from a thread that lasts as long as the mounts.
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) ::_exit(127);
    const int in = ::open("/dev/null", O_RDONLY);
    // Output and errors both go to this log, which LastLine reads when the mount fails.
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || err < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(err, 1);
    ::dup2(err, 2);
    ::close_range(3, ~0U, 0);
    ::execv(cargv[0], cargv.data());
    // Goes to the log through descriptor 2, so a server that cannot be started is explained in the
    // same way as one that fails later.
    const std::string why = std::string("cannot start ") + cargv[0] + ": " + std::strerror(errno) + "\n";
    ssize_t ignored = ::write(2, why.data(), why.size());
    (void)ignored;
    ::_exit(127);
}

// Waits until point is mounted; false when the server ended first or the
// time ran out (the server is then stopped).
bool WaitMounted(const std::string& point, pid_t server, Clock::duration limit) {
    const auto start = Clock::now(), until = start + limit;
    for (;;) {
        if (IsMountPoint(point)) return true;
        int status = 0;
        if (::waitpid(server, &status, WNOHANG) == server) return false;
        if (Clock::now() > until) {
            ::kill(server, SIGKILL);
            ::waitpid(server, &status, 0);
            return false;
        }
        // kovfat mounts a few milliseconds after its start, which a user
        // waits for at kov's: it is looked for every millisecond at first.
        const bool early = Clock::now() - start < std::chrono::milliseconds(50);
        std::this_thread::sleep_for(std::chrono::milliseconds(early ? 1 : 5));
    }
}

// The runs' mount points, as the signal handler needs them: plain memory
// that a handler may read.
struct HandlerCopy {
    // One entry for each drive letter. A log path is its mount point plus ".log", hence the longer
    // array.
    char points[26][512];
    char logs[26][520];
    pid_t servers[26];
    char runDir[512];
    // Entries below count are complete; the handler reads no others.
    volatile sig_atomic_t count;
};
HandlerCopy gCopy;
// Looked up ahead of time, because a search of the PATH allocates memory and is not allowed in a
// handler. Empty when there is no fusermount3.
char gFusermount[512];

// Detaches every mount at once (busy or not), asks the servers to end and
// removes the folders; then the signal takes its course. Only calls that a
// signal handler may make.
void OnEndingSignal(int sig) {
    for (int k = 0; k < gCopy.count; ++k) {
        if (::umount2(gCopy.points[k], MNT_DETACH) != 0 && gFusermount[0] != '\0') {
            const pid_t pid = ::fork();
            if (pid == 0) {
                char* argv[] = {gFusermount, const_cast<char*>("-u"), const_cast<char*>("-z"),
                                const_cast<char*>("--"), gCopy.points[k], nullptr};
                ::execv(gFusermount, argv);
                ::_exit(127);
            }
            int status;
            if (pid > 0) ::waitpid(pid, &status, 0);
        }
        ::kill(gCopy.servers[k], SIGTERM);
        ::rmdir(gCopy.points[k]);
        ::unlink(gCopy.logs[k]);
    }
    ::rmdir(gCopy.runDir);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void InstallHandlers() {
    static bool done = false;
    if (done) return;
    done = true;
    struct sigaction sa {};
    sa.sa_handler = OnEndingSignal;
    // All signals are blocked while the handler runs, so a second Ctrl-C cannot cut the cleaning
    // short. The signal it raises at its end stays pending until it returns, and then ends kov
    // with the default action.
    sigfillset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        struct sigaction old {};
        ::sigaction(sig, nullptr, &old);
        // Under nohup, for example, SIGHUP stays ignored and the mounts outlive the terminal.
        if (old.sa_handler == SIG_IGN) continue;  // started to ignore it: keep that
        ::sigaction(sig, &sa, nullptr);
    }
}

void CopyForHandler(const std::string& runDir, const std::vector<std::pair<std::string, pid_t>>& mounts) {
    // Zero while the entries change and set again as the last step, so a signal in between finds
    // no half-written entry. The arrays hold at most 26 mounts.
    gCopy.count = 0;
    std::snprintf(gCopy.runDir, sizeof gCopy.runDir, "%s", runDir.c_str());
    int k = 0;
    for (const auto& [point, pid] : mounts) {
        std::snprintf(gCopy.points[k], sizeof gCopy.points[k], "%s", point.c_str());
        std::snprintf(gCopy.logs[k], sizeof gCopy.logs[k], "%s.log", point.c_str());
        gCopy.servers[k] = pid;
        ++k;
    }
    gCopy.count = k;
}

// Stops the server of a mount: unmounted (lazily when busy), it ends by
// itself; one that does not is ended.
void StopServer(const std::string& point, pid_t server) {
    // For a server without a watch thread: it reaps the server itself, which would compete with
    // the waitpid of a watch.
    if (IsMountPoint(point) && Unmount(point, false) != 0) Unmount(point, true);
    const auto until = Clock::now() + std::chrono::seconds(10);
    int status = 0;
    for (;;) {
        // Ends the loop both when the server was reaped and when waitpid fails, as there is then
        // nothing left to wait for.
        if (::waitpid(server, &status, WNOHANG) != 0) break;
        if (Clock::now() > until) {
            ::kill(server, SIGKILL);
            ::waitpid(server, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A killed server can leave its mount behind without anyone to answer for it; the folder can
    // be removed only once that is detached.
    if (IsMountPoint(point)) Unmount(point, true);
    ::rmdir(point.c_str());
}

}  // namespace

void Mounts::StartWatch(Watch& w) {
    // The thread keeps a reference to w, so w must stay at its address until StopWatched has
    // joined the thread.
    w.thread = std::thread([&w] {
        int status = 0;
        while (::waitpid(w.server, &status, 0) < 0 && errno == EINTR) {}
        // A mount whose server is gone gives only errors, so it is detached even if files on it
        // are open.
        if (IsMountPoint(w.point)) Unmount(w.point, true);
        // Moved aside, not removed: whatever was created in it after the
        // server went cannot keep it in place.
        if (!IsMountPoint(w.point) && ::rmdir(w.point.c_str()) != 0)
            ::rename(w.point.c_str(), (w.point + ".gone").c_str());
        // Set last, when the folder has been dealt with as well.
        w.ended = true;
    });
}

void Mounts::StopWatched(Watch& w) {
    // The plain unmount comes first because it lets the server finish its work; the lazy one is
    // for a mount still in use.
    if (IsMountPoint(w.point) && Unmount(w.point, false) != 0) Unmount(w.point, true);
    // Unmounted, a server ends by itself; sshfs after a lost connection may
    // need to be told, and one that still does not end is ended.
    auto waitEnd = [&w](std::chrono::milliseconds limit) {
        const auto until = Clock::now() + limit;
        while (!w.ended && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return w.ended.load();
    };
    // A server gets 2 seconds to end by itself and 3 more after SIGTERM, then SIGKILL. The join
    // that follows waits for the watch thread to reap it and leave the folder, after which w may
    // be destroyed.
    if (!waitEnd(std::chrono::milliseconds(2000))) {
        ::kill(w.server, SIGTERM);
        if (!waitEnd(std::chrono::milliseconds(3000))) ::kill(w.server, SIGKILL);
    }
    w.thread.join();
}

std::string MountBase() { return runner::MountBase(); }

std::string FuseUnavailable() {
    // Opened rather than only looked for, so that a device that is present but refuses this user
    // is reported too.
    const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0) return std::string("no FUSE device (/dev/fuse: ") + std::strerror(errno) + ")";
    ::close(fd);
    if (::geteuid() != 0 && FusermountPath().empty())
        return "fusermount3 is missing (it mounts FUSE file systems for users other than root)";
    return "";
}

void CleanStaleMounts() {
    const std::string base = MountBase();
    DIR* dir = ::opendir(base.c_str());
    if (!dir) return;
    std::vector<std::string> runs;
    while (dirent* e = ::readdir(dir)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        if (pid != ::getpid() && Alive(static_cast<pid_t>(pid))) continue;
        runs.push_back(base + "/" + e->d_name);
    }
    ::closedir(dir);
    for (const std::string& run : runs) {
        for (char letter = 'A'; letter <= 'Z'; ++letter) {
            const std::string point = run + "/" + letter;
            if (IsMountPoint(point)) Unmount(point, true);
            ::rmdir(point.c_str());
            ::unlink((point + ".log").c_str());
            RemoveGone(point + ".gone");
        }
        ::rmdir(run.c_str());
    }
    runner::CleanStaleTemporaries(base);
}

bool Mounts::Prepare(std::string& error) {
    // A filled runDir_ means that all of this is done. It is called for the first drive that needs
    // a mount, so a run without one makes no folder and installs no handlers.
    if (!runDir_.empty()) return true;
    const std::string base = MountBase();
    if (!PrivateFolder(base)) {
        error = "cannot make the mount folder " + proc::Printable(base, 4096) + ": " + std::strerror(errno);
        return false;
    }
    runDir_ = base + "/" + std::to_string(::getpid());
    if (!PrivateFolder(runDir_)) {
        error = "cannot make the mount folder " + proc::Printable(runDir_, 4096) + ": " + std::strerror(errno);
        // Emptied again, so that the next drive does not take the folder as ready.
        runDir_.clear();
        return false;
    }
    // Before the handlers are installed, because they read it.
    std::snprintf(gFusermount, sizeof gFusermount, "%s", FusermountPath().c_str());
    InstallHandlers();
    return true;
}

bool Mounts::MountAll(machine::MachineConfig& config, std::vector<std::string>& errors,
                      std::vector<std::string>& notes) {
    std::string fuseProblem;
    bool checked = false;
    for (int d = 0; d < 26; ++d) {
        machine::DriveMap& map = config.drives[d];
        if (!map.mapped) continue;
        const machine::DriveKind kind = machine::KindOf(map);
        if (kind == machine::DriveKind::folder) continue;
        const bool image = kind == machine::DriveKind::fatImage;
        const bool engine = kind != machine::DriveKind::fatImage && kind != machine::DriveKind::sshfs;
        const std::string source = map.remote ? map.source : map.folder;
        const std::string where = Where(config, d) + proc::Printable(source, 4096) + ": ";
        auto fail = [&](const std::string& why) {
            if (map.remote) {
                notes.push_back(where + "not ready (" + why + ")");
                map.folder.clear();
            } else {
                errors.push_back(where + why);
            }
        };
        if (!checked) {
            fuseProblem = FuseUnavailable();
            checked = true;
        }
        if (!fuseProblem.empty()) {
            fail(fuseProblem);
            continue;
        }
        std::vector<std::string> argv;
        if (engine) {
            std::string why;
            if (!EngineCommand(map, kind, argv, why)) {
                fail(why);
                continue;
            }
            if (machine::ReadOnlyKind(kind)) map.readonly = true;
        } else if (image) {
            // An image that holds no FAT file system is refused here with
            // the cause; kovfat checks the whole file system as it starts.
            std::string why;
            if (!fat::Volume::Open(map.folder, true, why)) {
                fail(why);
                continue;
            }
            std::error_code ec;
            std::string server = machine::ProgramFolder(ec) + "/kovfat";
            if (ec || ::access(server.c_str(), X_OK) != 0) server = runner::FindOnHostPath("kovfat");
            if (server.empty()) {
                fail("kovfat, which serves disk images, is not beside kov nor on the PATH");
                continue;
            }
            argv = {server};
            if (map.readonly) argv.push_back("--readonly");
            argv.insert(argv.end(), {"--", map.folder, ""});
        } else {
            const std::string sshfs = runner::FindOnHostPath("sshfs");
            if (sshfs.empty()) {
                fail("sshfs is not installed");
                continue;
            }
            argv = {sshfs, "-f", "-o", "BatchMode=yes", "-o", kConnectTimeout, "-o", "ServerAliveInterval=3",
                    "-o", "ServerAliveCountMax=2"};
            if (const char* cfg = std::getenv("KOV_SSH_CONFIG"); cfg && *cfg) {
                argv.push_back("-F");
                argv.push_back(cfg);
            }
            if (map.readonly) {
                argv.push_back("-o");
                argv.push_back("ro");
            }
            // What the user wrote is never read as an option.
            argv.push_back("--");
            argv.push_back(map.source);
            argv.push_back("");
        }
        std::string error;
        if (!Prepare(error)) {
            fail(error);
            continue;
        }
        const std::string point = runDir_ + "/" + char('A' + d);
        ::mkdir(point.c_str(), 0700);
        for (auto& a : argv)
            if (a.empty()) a = point;
        const std::string log = point + ".log";
        const pid_t server = StartServer(argv, log);
        if (server < 0) {
            fail(std::string("mount failed: cannot start a process: ") + std::strerror(errno));
            ::rmdir(point.c_str());
            continue;
        }
        // sshfs mounts before its connection stands: the first look at the
        // folder waits for the connection and fails without it.
        struct stat root;
        bool up = WaitMounted(point, server, image ? kImageMountTime : kRemoteMountTime);
        // rclone mounts before it has asked the remote anything: its root
        // is listed once, so that a remote that cannot be reached is a drive
        // that is not ready.
        if (up && kind == machine::DriveKind::rclone && !Listable(point)) {
            StopServer(point, server);
            ::mkdir(point.c_str(), 0700);
            up = false;
        }
        if (up && map.remote && ::stat(point.c_str(), &root) != 0) {
            StopServer(point, server);
            ::mkdir(point.c_str(), 0700);
            up = false;
        }
        if (!up) {
            const std::string said = LastLine(log);
            fail("mount failed" + (said.empty() ? std::string() : ": " + said));
            ::rmdir(point.c_str());
            ::unlink(log.c_str());
            continue;
        }
        // kovfat serves a damaged image read-only and says why before it
        // mounts; the user is told so, and the shell finds the drive
        // write-protected.
        if (image && !map.readonly) {
            const std::string faults = ServedReadOnly(log);
            if (!faults.empty()) {
                notes.push_back(where + "served read-only: " + faults);
                map.readonly = true;
            }
        }
        auto watch = std::make_unique<Watch>();
        watch->server = server;
        watch->point = point;
        StartWatch(*watch);
        mounted_.push_back({d, point, server, std::move(watch),
                            kind == machine::DriveKind::rclone ? RcloneCacheFolder() : std::string()});
        if (map.source.empty()) map.source = map.folder;
        map.folder = point;
    }
    std::vector<std::pair<std::string, pid_t>> copy;
    for (const auto& m : mounted_) copy.emplace_back(m.point, m.server);
    CopyForHandler(runDir_, copy);
    return errors.empty();
}

Mounts::~Mounts() { UnmountAll(); }

void Mounts::UnmountAll() {
    gCopy.count = 0;
    for (Mounted& m : mounted_) {
        // rclone uploads a written file after it is closed, and drops what
        // is left when it is unmounted: it is given the time to finish.
        // What it cannot upload stays in its cache and goes up at the next
        // mount of the drive.
        if (!m.uploads.empty()) {
            const auto until = Clock::now() + kUploadTime;
            while (!m.watch->ended && PendingUploads(m.uploads) > 0 && Clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (const int left = PendingUploads(m.uploads); left > 0)
                std::fprintf(stderr, "kov: drive %c: %d file(s) not uploaded yet; rclone uploads them when the drive is next mounted\n",
                             'A' + m.drive, left);
        }
        StopWatched(*m.watch);
        ::unlink((m.point + ".log").c_str());
    }
    mounted_.clear();
    if (!runDir_.empty()) {
        for (char letter = 'A'; letter <= 'Z'; ++letter) {
            ::unlink((runDir_ + "/" + letter + ".log").c_str());
            RemoveGone(runDir_ + "/" + letter + ".gone");
        }
        ::rmdir(runDir_.c_str());
        runDir_.clear();
    }
    runner::ForgetTemporaries();
    runner::CleanStaleTemporaries(MountBase());
}

}  // namespace launcher
