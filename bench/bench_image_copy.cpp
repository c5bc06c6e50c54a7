// A user's first copy of a run from a floppy image: 1 MiB of small files (256
// of 4 KiB in 8 directories) on a FAT12 image, mounted afresh before every
// copy as kov mounts it at its start (its own look at the image, then
// kovfat's, which checks it again), copied through the shell's copy to a
// host folder, against `mcopy -s` of the same tree out of a copy of the image.
// BM_FirstCopyFromFloppyImage prints "time_vs_mcopy" (ours / mcopy's; goal
// <= 1.5, "time_vs_mcopy_goal"), the median of runs paired one by one, the two
// sides taking turns at going first, and "mount_ms", the mount's own time,
// which is not in the copy's. Both sides read the image through the page
// cache: the mount reads all of its directories and tables when it checks
// it, and mcopy's copy of the image stays in the cache between its runs.
// BM_FirstUseOfAColdFloppyImage takes the mount and the copy together
// against mcopy, both images dropped from the page cache first.
// BM_CopyFromHostFolder is the same copy out of a host folder holding the
// same tree: what the shell's copy costs without FUSE and the image.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/mount_tools.h"
#include "launcher/mounts.h"
#include "bench/child_run.h"
#include "platform/dos/dos.h"
#include "platform/machine/machine.h"
#include "shell/core/globals.h"
#include "shell/fileops/copy_move.h"
#include "shell/fileops/work_list.h"
#include "shell/panel/entry_table.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using bench::Clock;

constexpr int kDirs = 8, kFilesPerDir = 32, kFileSize = 4096;

int Spawn(std::vector<std::string> args, pid_t* background = nullptr) {
    return bench::SpawnTool(std::move(args), background, bench::Output::Shown);
}
double Seconds(Clock::time_point since) { return bench::SecondsSince(since); }

struct Floppy {
    std::string base, image;
    bool ok = false;
    Floppy() {
        char tmpl[] = "/tmp/kov-bench-image-XXXXXX";
        base = ::mkdtemp(tmpl);
        image = base + "/floppy.img";
        fs::create_directories(base + "/C");
        for (int d = 0; d < kDirs; ++d) {
            const std::string dir = base + "/TREE/D" + std::to_string(d);
            fs::create_directories(dir);
            for (int f = 0; f < kFilesPerDir; ++f)
                std::ofstream(dir + "/F" + std::to_string(f) + ".DAT") << std::string(kFileSize, char('a' + f % 26));
        }
        // A floppy written an hour ago, as floppies are: the files and
        // directories keep those dates on the image (mcopy -m).
        const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
        for (const auto& e : fs::recursive_directory_iterator(base + "/TREE")) fs::last_write_time(e.path(), past);
        fs::last_write_time(base + "/TREE", past);
        ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
        if (Spawn({"mkfs.fat", "-C", "-F", "12", image, "1440"}) != 0) return;
        if (Spawn({"mcopy", "-s", "-m", "-i", image, base + "/TREE", "::"}) != 0) return;
        // mtools reads its own copy: kovfat holds the image locked.
        fs::copy_file(image, base + "/mcopy.img");
        fs::create_directories(base + "/B");
        fs::copy(base + "/TREE", base + "/B/TREE", fs::copy_options::recursive);
        // kov finds kovfat beside itself, else on the PATH.
        const char* path = std::getenv("PATH");
        ::setenv("PATH", (std::string(KOV_DIST_DIR) + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
        ok = true;
    }
    ~Floppy() {
        std::error_code ec;
        fs::remove_all(base, ec);
    }
    // The machine of a run: A: the image (its mount point once mounted),
    // B: the host tree, C: where the copies go.
    machine::MachineConfig Config() const {
        machine::MachineConfig config;
        config.drives[0] = {true, image, true, false};
        config.drives[1] = {true, base + "/B", false, false};
        config.drives[2] = {true, base + "/C", false, false};
        return config;
    }
};

Floppy& TheFloppy() {
    static Floppy floppy;
    return floppy;
}

void StartOn(int drive) {
    InstallDir = "C:\\UTILS\\";
    const std::string root = std::string(1, char('A' + drive)) + ":\\";
    dos::SetCurrentDrive(drive);
    dos::ChDir(root);
    CurrentDir = root;
}

// The shell's copy of TREE from the current drive into C:, timed.
double TimedCopyToC() {
    const auto t0 = Clock::now();
    // The Copy command of TREE, marked in the current directory, as a click
    // on Copy runs it.
    Aborted = false;
    OverwriteAll = true;
    MarkedCount = 1;
    WorkList[1] = {"TREE", "", dos::faDirectory};
    CopyFiles("C:\\");
    return Seconds(t0);
}

double TimedMcopy(const Floppy& floppy) {
    fs::remove_all(floppy.base + "/MCOPY");
    fs::create_directories(floppy.base + "/MCOPY");
    const auto m0 = Clock::now();
    Spawn({"mcopy", "-s", "-n", "-i", floppy.base + "/mcopy.img", "::TREE", floppy.base + "/MCOPY"});
    const double t = Seconds(m0);
    return fs::exists(floppy.base + "/MCOPY/TREE/D7/F31.DAT") ? t : -1;
}

void BM_FirstCopyFromFloppyImage(benchmark::State& state) {
    Floppy& floppy = TheFloppy();
    if (!floppy.ok) {
        state.SkipWithError("no floppy image (mkfs.fat, mtools)");
        return;
    }
    std::vector<double> ratios, mounts;
    double ours = 0;
    int run = 0;
    for (auto _ : state) {
        const bool mcopyFirst = run++ % 2 == 1;
        const double m1 = mcopyFirst ? TimedMcopy(floppy) : 0;
        fs::remove_all(floppy.base + "/C/TREE");
        machine::MachineConfig config = floppy.Config();
        std::vector<std::string> errors, notes;
        launcher::Mounts mounted;
        const auto mount0 = Clock::now();
        if (!mounted.MountAll(config, errors, notes)) {
            state.SkipWithError(("no FUSE mount of the floppy image: " + (errors.empty() ? "" : errors[0])).c_str());
            return;
        }
        mounts.push_back(Seconds(mount0));
        machine::Install(config);
        StartOn(0);
        const double t = TimedCopyToC();
        mounted.UnmountAll();
        state.SetIterationTime(t);
        ours += t;
        if (!fs::exists(floppy.base + "/C/TREE/D7/F31.DAT")) state.SkipWithError("the copy failed");
        const double m = mcopyFirst ? m1 : TimedMcopy(floppy);
        if (m <= 0) state.SkipWithError("mcopy failed");
        ratios.push_back(t / m);
    }
    state.counters["time_vs_mcopy"] = bench::Median(ratios);
    state.counters["time_vs_mcopy_goal"] = 1.5;
    state.counters["ms_per_copy"] = 1000 * ours / static_cast<double>(ratios.size());
    state.counters["mount_ms"] = 1000 * bench::Median(mounts);
}
BENCHMARK(BM_FirstCopyFromFloppyImage)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

// Drops what the page cache holds of a file, as after a reboot.
void DropCached(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// The same from images the page cache does not hold: kov's mount and the
// copy together against mcopy, each reading its image from the disk first
// ("first_use_vs_mcopy"; no goal, shown beside the copy's own figure).
void BM_FirstUseOfAColdFloppyImage(benchmark::State& state) {
    Floppy& floppy = TheFloppy();
    if (!floppy.ok) {
        state.SkipWithError("no floppy image (mkfs.fat, mtools)");
        return;
    }
    std::vector<double> ratios;
    int run = 0;
    for (auto _ : state) {
        const bool mcopyFirst = run++ % 2 == 1;
        auto coldMcopy = [&] {
            DropCached(floppy.base + "/mcopy.img");
            return TimedMcopy(floppy);
        };
        const double m1 = mcopyFirst ? coldMcopy() : 0;
        fs::remove_all(floppy.base + "/C/TREE");
        DropCached(floppy.image);
        machine::MachineConfig config = floppy.Config();
        std::vector<std::string> errors, notes;
        launcher::Mounts mounted;
        const auto t0 = Clock::now();
        if (!mounted.MountAll(config, errors, notes)) {
            state.SkipWithError(("no FUSE mount of the floppy image: " + (errors.empty() ? "" : errors[0])).c_str());
            return;
        }
        machine::Install(config);
        StartOn(0);
        TimedCopyToC();
        const double t = Seconds(t0);
        mounted.UnmountAll();
        state.SetIterationTime(t);
        if (!fs::exists(floppy.base + "/C/TREE/D7/F31.DAT")) state.SkipWithError("the copy failed");
        const double m = mcopyFirst ? m1 : coldMcopy();
        if (m <= 0) state.SkipWithError("mcopy failed");
        ratios.push_back(t / m);
    }
    state.counters["first_use_vs_mcopy"] = bench::Median(ratios);
}
BENCHMARK(BM_FirstUseOfAColdFloppyImage)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CopyFromHostFolder(benchmark::State& state) {
    Floppy& floppy = TheFloppy();
    if (!floppy.ok) {
        state.SkipWithError("no floppy image (mkfs.fat, mtools)");
        return;
    }
    machine::MachineConfig config = floppy.Config();
    config.drives[0] = {};
    machine::Install(config);
    StartOn(1);
    double ours = 0;
    int runs = 0;
    for (auto _ : state) {
        fs::remove_all(floppy.base + "/C/TREE");
        const double t = TimedCopyToC();
        state.SetIterationTime(t);
        ours += t;
        ++runs;
        if (!fs::exists(floppy.base + "/C/TREE/D7/F31.DAT")) state.SkipWithError("the copy failed");
    }
    state.counters["ms_per_copy"] = 1000 * ours / runs;
}
BENCHMARK(BM_CopyFromHostFolder)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
