// `ls -l` of a FAT16 image's root of 16,384 entries served by kovfat,
// against `ls -l` of a host folder of the same names. Each run mounts the
// image afresh, as a user's first listing finds it. BM_ListFatRoot prints
// "time_vs_host" (ours / the host folder's; goal <= 3), the median of runs
// paired one by one, and "us_per_entry" at 4,096 and at 16,384 entries: the
// same cost an entry at both when a lookup does not grow with the folder.
// BM_ListFatRootAgain is the listing a while after a first one of the mount.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/mount_tools.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using bench::Clock;

int Spawn(std::vector<std::string> args, pid_t* background = nullptr) {
    return bench::SpawnTool(std::move(args), background, bench::Output::NoStdout);
}
double Seconds(Clock::time_point since) { return bench::SecondsSince(since); }

using bench::Mounted;

// A host folder of count empty files F00001.TXT... and a FAT16 image whose
// root holds the same.
struct Root {
    std::string base, host, image, point;
    bool ok = false;
    explicit Root(int count) {
        char tmpl[] = "/tmp/kov-bench-fat-listing-XXXXXX";
        base = ::mkdtemp(tmpl);
        host = base + "/host";
        image = base + "/disk.img";
        point = base + "/mnt";
        fs::create_directories(host);
        fs::create_directories(point);
        std::vector<std::string> mcopy = {"mcopy", "-b", "-m", "-i", image};
        for (int k = 1; k <= count; ++k) {
            char name[16];
            std::snprintf(name, sizeof name, "F%05d.TXT", k);
            std::ofstream(host + "/" + name);
            mcopy.push_back(host + "/" + name);
        }
        mcopy.push_back("::");
        ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
        if (Spawn({"mkfs.fat", "-C", "-F", "16", "-r", std::to_string(count), image, "65536"}) != 0) return;
        ok = Spawn(mcopy) == 0;
    }
    ~Root() {
        std::error_code ec;
        if (!Mounted(point)) fs::remove_all(base, ec);
    }
    // One listing of a fresh mount, timed without the mount; with a pause,
    // the listing a while after a first one, as a user lists a folder again.
    double TimedListOfMount(std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
        pid_t server = -1;
        if (Spawn({std::string(KOV_DIST_DIR) + "/kovfat", image, point}, &server) != 0) return -1;
        const auto until = Clock::now() + std::chrono::seconds(10);
        while (!Mounted(point) && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        double t = -1;
        if (Mounted(point)) {
            if (pause.count() > 0) {
                Spawn({"ls", "-l", point});
                std::this_thread::sleep_for(pause);
            }
            const auto t0 = Clock::now();
            if (Spawn({"ls", "-l", point}) == 0) t = Seconds(t0);
            ::umount2(point.c_str(), 0);
        }
        int status;
        ::waitpid(server, &status, 0);
        return t;
    }
    double TimedListOfHost() {
        const auto t0 = Clock::now();
        return Spawn({"ls", "-l", host}) == 0 ? Seconds(t0) : -1;
    }
};

// The roots, made once a size for both benchmarks.
Root& RootOf(int count) {
    static std::map<int, std::unique_ptr<Root>> roots;
    auto& root = roots[count];
    if (!root) root = std::make_unique<Root>(count);
    return *root;
}

void BM_ListFatRoot(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Root& root = RootOf(count);
    if (!root.ok) {
        state.SkipWithError("no FAT16 image (mkfs.fat, mtools)");
        return;
    }
    std::vector<double> ratios;
    double ours = 0;
    for (auto _ : state) {
        const double t = root.TimedListOfMount();
        if (t < 0) {
            state.SkipWithError("no FUSE mount of the image (FUSE, kovfat)");
            return;
        }
        state.SetIterationTime(t);
        ours += t;
        ratios.push_back(t / root.TimedListOfHost());
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["time_vs_host"] = ratios[ratios.size() / 2];
    state.counters["time_vs_host_goal"] = 3;
    state.counters["us_per_entry"] = 1e6 * ours / static_cast<double>(ratios.size()) / count;
}
BENCHMARK(BM_ListFatRoot)->Arg(4096)->Arg(16384)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same listing 5.5 s after a first one of the mount: longer than the
// kernel kept what it learned before (5 s), so that the figure shows what it
// keeps now. "time_vs_host" against the host folder's listing (goal <= 3).
void BM_ListFatRootAgain(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Root& root = RootOf(count);
    if (!root.ok) {
        state.SkipWithError("no FAT16 image (mkfs.fat, mtools)");
        return;
    }
    std::vector<double> ratios;
    for (auto _ : state) {
        const double t = root.TimedListOfMount(std::chrono::milliseconds(5500));
        if (t < 0) {
            state.SkipWithError("no FUSE mount of the image (FUSE, kovfat)");
            return;
        }
        state.SetIterationTime(t);
        ratios.push_back(t / root.TimedListOfHost());
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["time_vs_host"] = ratios[ratios.size() / 2];
    state.counters["time_vs_host_goal"] = 3;
}
BENCHMARK(BM_ListFatRootAgain)->Arg(16384)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
