// Copying 1 MiB of small files (256 of 4 KiB in 8 directories) from a FAT12
// floppy image, served by kovfat through FUSE, to a host folder through the
// shell's copy, against `mcopy -s` of the same tree out of the same image.
// BM_CopyFromFloppyImage prints "time_vs_mcopy" (ours / mcopy's; target
// <= 2), the median of runs paired one by one. BM_CopyFromHostFolder is the
// same copy out of a host folder holding the same tree: what the shell's copy
// costs without FUSE and the image.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/machine/machine.h"
#include "shell/core/globals.h"
#include "shell/fileops/copy_move.h"
#include "shell/panel/entry_table.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kDirs = 8, kFilesPerDir = 32, kFileSize = 4096;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

int Spawn(std::vector<std::string> args, pid_t* background = nullptr) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    if (background) {
        *background = pid;
        return 0;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Mounted(const std::string& point) {
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.find(" " + point + " ") != std::string::npos) return true;
    return false;
}

struct Floppy {
    std::string base, image, point;
    pid_t server = -1;
    bool ok = false;
    Floppy() {
        char tmpl[] = "/tmp/kov-bench-image-XXXXXX";
        base = ::mkdtemp(tmpl);
        image = base + "/floppy.img";
        point = base + "/A";
        fs::create_directories(base + "/C");
        fs::create_directories(point);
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
        if (Spawn({std::string(KOV_DIST_DIR) + "/kovfat", image, point}, &server) != 0) return;
        const auto until = Clock::now() + std::chrono::seconds(10);
        while (!Mounted(point) && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!Mounted(point)) return;
        machine::MachineConfig config;
        config.drives[0] = {true, point, true, false};
        config.drives[1] = {true, base + "/B", false, false};
        config.drives[2] = {true, base + "/C", false, false};
        machine::Install(config);
        InstallDir = "C:\\UTILS\\";
        dos::ChDir("A:\\");
        dos::SetCurrentDrive(0);
        CurrentDir = "A:\\";
        ok = true;
    }
    ~Floppy() {
        if (server > 0) {
            ::umount2(point.c_str(), 0);
            int status;
            ::waitpid(server, &status, 0);
        }
        std::error_code ec;
        if (!Mounted(point)) fs::remove_all(base, ec);
    }
};

Floppy& TheFloppy() {
    static Floppy floppy;
    return floppy;
}

// The shell's copy of TREE from the current drive into C:, timed.
double TimedCopyToC() {
    const auto t0 = Clock::now();
    Aborted = false;
    OverwriteAll = true;
    {
        const dos::FolderRun run;  // as the Copy command holds it
        CopyDir("C:\\", "TREE", "");
    }
    return Seconds(t0);
}

void BM_CopyFromFloppyImage(benchmark::State& state) {
    Floppy& floppy = TheFloppy();
    if (!floppy.ok) {
        state.SkipWithError("no FUSE mount of the floppy image (FUSE, mkfs.fat, mtools, kovfat)");
        return;
    }
    std::vector<double> ratios;
    double ours = 0;
    for (auto _ : state) {
        fs::remove_all(floppy.base + "/C/TREE");
        fs::remove_all(floppy.base + "/MCOPY");
        fs::create_directories(floppy.base + "/MCOPY");
        const double t = TimedCopyToC();
        state.SetIterationTime(t);
        ours += t;
        if (!fs::exists(floppy.base + "/C/TREE/D7/F31.DAT")) state.SkipWithError("the copy failed");
        const auto m0 = Clock::now();
        Spawn({"mcopy", "-s", "-n", "-i", floppy.base + "/mcopy.img", "::TREE", floppy.base + "/MCOPY"});
        ratios.push_back(t / Seconds(m0));
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["time_vs_mcopy"] = ratios[ratios.size() / 2];
    state.counters["ms_per_copy"] = 1000 * ours / static_cast<double>(ratios.size());
}
BENCHMARK(BM_CopyFromFloppyImage)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CopyFromHostFolder(benchmark::State& state) {
    Floppy& floppy = TheFloppy();
    if (!floppy.ok) {
        state.SkipWithError("no FUSE mount of the floppy image (FUSE, mkfs.fat, mtools, kovfat)");
        return;
    }
    dos::SetCurrentDrive(1);
    dos::ChDir("B:\\");
    CurrentDir = "B:\\";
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
    dos::SetCurrentDrive(0);
    dos::ChDir("A:\\");
    CurrentDir = "A:\\";
    state.counters["ms_per_copy"] = 1000 * ours / runs;
}
BENCHMARK(BM_CopyFromHostFolder)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
