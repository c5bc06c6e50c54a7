// A first copy from each drive kind that an engine serves: 1 MiB of small
// files (256 of 4 KiB in 8 directories) on a CD image (fuseiso), in a ZIP
// archive (archivemount) and on an rclone remote (rclone mount of an
// "rclone serve webdav" on 127.0.0.1), copied to a host folder by the
// shell's copy from a fresh mount, against the engine's own way: `cp -r`
// from a fresh mount of the same, and `rclone copy` of the remote.
// Each prints "time_vs_tool" (ours / the tool's; the median of runs paired
// one by one) and "ms_per_copy".
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/mount_tools.h"
#include "platform/dos/dos.h"
#include "platform/machine/machine.h"
#include "shell/core/globals.h"
#include "shell/fileops/copy_move.h"
#include "shell/panel/entry_table.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using bench::Clock;

constexpr int kDirs = 8, kFilesPerDir = 32, kFileSize = 4096;

int Spawn(std::vector<std::string> args, pid_t* background = nullptr) {
    return bench::SpawnTool(std::move(args), background, bench::Output::Quiet);
}
double Seconds(Clock::time_point since) { return bench::SecondsSince(since); }

using bench::Mounted;

int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// The tree, its CD image, its ZIP archive and an rclone server of it.
struct Sources {
    std::string base, point;
    pid_t webdav = -1;
    bool ok = false;
    Sources() {
        char tmpl[] = "/tmp/kov-bench-drives-XXXXXX";
        base = ::mkdtemp(tmpl);
        point = base + "/A";
        fs::create_directories(base + "/C");
        fs::create_directories(point);
        for (int d = 0; d < kDirs; ++d) {
            const std::string dir = base + "/SRC/TREE/D" + std::to_string(d);
            fs::create_directories(dir);
            for (int f = 0; f < kFilesPerDir; ++f)
                std::ofstream(dir + "/F" + std::to_string(f) + ".DAT") << std::string(kFileSize, char('a' + f % 26));
        }
        if (Spawn({"xorriso", "-as", "mkisofs", "-J", "-R", "-o", base + "/tree.iso", base + "/SRC"}) != 0) return;
        if (Spawn({"sh", "-c", "cd '" + base + "/SRC' && zip -qr '" + base + "/tree.zip' TREE"}) != 0) return;
        const std::string addr = "127.0.0.1:" + std::to_string(FreePort());
        std::ofstream(base + "/rclone.conf") << "[bench]\ntype = webdav\nurl = http://" << addr << "/\nvendor = other\n";
        ::setenv("RCLONE_CONFIG", (base + "/rclone.conf").c_str(), 1);
        if (Spawn({"rclone", "serve", "webdav", "--config", "/dev/null", "--addr", addr, base + "/SRC"}, &webdav) != 0)
            return;
        const auto until = Clock::now() + std::chrono::seconds(20);
        while (Spawn({"rclone", "lsf", "bench:"}) != 0)
            if (Clock::now() > until) return;
        machine::MachineConfig config;
        config.drives[0] = {true, point, true, true};
        config.drives[2] = {true, base + "/C", false, false};
        machine::Install(config);
        InstallDir = "C:\\UTILS\\";
        ok = true;
    }
    ~Sources() {
        if (webdav > 0) {
            ::kill(webdav, SIGTERM);
            int status;
            ::waitpid(webdav, &status, 0);
        }
        std::error_code ec;
        if (!Mounted(point)) fs::remove_all(base, ec);
    }
    // Mounts with the engine's command line (the mount point last) and
    // waits for it; the engine's process id, -1 when it did not mount.
    pid_t Mount(std::vector<std::string> argv) const {
        pid_t pid = -1;
        argv.push_back(point);
        if (Spawn(argv, &pid) != 0) return -1;
        const auto until = Clock::now() + std::chrono::seconds(20);
        while (!Mounted(point) && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return Mounted(point) ? pid : -1;
    }
    void Unmount(pid_t pid) const {
        Spawn({"fusermount", "-u", point});
        int status;
        ::waitpid(pid, &status, 0);
    }
};

Sources& TheSources() {
    static Sources sources;
    return sources;
}

// The shell's copy of A:\TREE into C:, timed.
double TimedShellCopy() {
    dos::SetCurrentDrive(0);
    dos::ChDir("A:\\");
    CurrentDir = "A:\\";
    const auto t0 = Clock::now();
    Aborted = false;
    OverwriteAll = true;
    {
        const dos::FolderRun run;
        CopyDir("C:\\", "TREE", "");
    }
    return Seconds(t0);
}

// Pairs a first copy by the shell with one by the tool, each from a fresh
// mount by engine (rclone copy needs none: tool is then run as it is).
void FirstCopies(benchmark::State& state, const std::vector<std::string>& engine,
                 const std::vector<std::string>& tool, bool toolOnMount) {
    Sources& s = TheSources();
    if (!s.ok) {
        state.SkipWithError("cannot make the sources (xorriso, zip, rclone)");
        return;
    }
    std::vector<double> ratios;
    double ours = 0;
    for (auto _ : state) {
        fs::remove_all(s.base + "/C/TREE");
        fs::remove_all(s.base + "/OUT");
        pid_t pid = s.Mount(engine);
        if (pid < 0) {
            state.SkipWithError("the engine did not mount");
            return;
        }
        const double t = TimedShellCopy();
        s.Unmount(pid);
        state.SetIterationTime(t);
        ours += t;
        if (!fs::exists(s.base + "/C/TREE/D7/F31.DAT")) state.SkipWithError("the shell's copy failed");
        pid = toolOnMount ? s.Mount(engine) : 0;
        const auto t0 = Clock::now();
        Spawn(tool);
        const double theirs = Seconds(t0);
        if (toolOnMount) s.Unmount(pid);
        if (!fs::exists(s.base + "/OUT/TREE/D7/F31.DAT") && !fs::exists(s.base + "/OUT/D7/F31.DAT"))
            state.SkipWithError("the tool's copy failed");
        ratios.push_back(t / theirs);
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["time_vs_tool"] = ratios[ratios.size() / 2];
    state.counters["ms_per_copy"] = 1000 * ours / static_cast<double>(ratios.size());
}

void BM_FirstCopyFromCdImage(benchmark::State& state) {
    const Sources& s = TheSources();
    FirstCopies(state, {"fuseiso", "-n", "--", s.base + "/tree.iso"},
                {"cp", "-r", s.point + "/TREE", s.base + "/OUT"}, true);
}
BENCHMARK(BM_FirstCopyFromCdImage)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FirstCopyFromZipArchive(benchmark::State& state) {
    const Sources& s = TheSources();
    FirstCopies(state, {"archivemount", "-o", "readonly", "-f", s.base + "/tree.zip"},
                {"cp", "-r", s.point + "/TREE", s.base + "/OUT"}, true);
}
BENCHMARK(BM_FirstCopyFromZipArchive)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FirstCopyFromRcloneRemote(benchmark::State& state) {
    const Sources& s = TheSources();
    FirstCopies(state, {"rclone", "mount", "--vfs-cache-mode", "writes", "--cache-dir", s.base + "/cache", "--", "bench:"},
                {"rclone", "copy", "bench:TREE", s.base + "/OUT"}, false);
}
BENCHMARK(BM_FirstCopyFromRcloneRemote)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
