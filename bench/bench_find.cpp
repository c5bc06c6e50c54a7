// Find-first/find-next over a folder of 5,000 entries against a plain
// readdir of the same folder. The "ratio" counter of BM_FindAll is the time
// of one full find listing divided by the time of one readdir listing.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos/dos.h"
#include "platform/machine/machine.h"

namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 5000;

struct Folder {
    std::string base;
    Folder() {
        char tmpl[] = "/tmp/kov-bench-find-XXXXXX";
        base = ::mkdtemp(tmpl);
        fs::create_directories(base + "/C/BIG");
        for (int i = 0; i < kEntries; ++i) {
            // A mix of DOS names and long names that need aliases.
            std::string name = i % 4 == 0 ? "long file name " : "F";
            name += std::to_string(i);
            name += i % 4 == 0 ? ".text" : ".DAT";
            std::ofstream(base + "/C/BIG/" + name) << i;
        }
        machine::MachineConfig config;
        config.drives[2] = {true, base + "/C", false, false};
        machine::Install(config);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(base, ec);
    }
};

Folder& TheFolder() {
    static Folder folder;
    return folder;
}

int ReaddirOnce(const std::string& dir) {
    int n = 0;
    DIR* d = ::opendir(dir.c_str());
    while (dirent* e = ::readdir(d)) n += e->d_name[0] != 0;
    ::closedir(d);
    return n;
}

int FindOnce() {
    int n = 0;
    dos::SearchRec rec;
    for (uint16_t e = dos::FindFirst("C:\\BIG\\*.*", dos::faAnyFile, rec); e == 0; e = dos::FindNext(rec)) ++n;
    return n;
}

void BM_Readdir(benchmark::State& state) {
    const std::string dir = TheFolder().base + "/C/BIG";
    for (auto _ : state) benchmark::DoNotOptimize(ReaddirOnce(dir));
    state.counters["entries"] = ReaddirOnce(dir);
}

void BM_FindAll(benchmark::State& state) {
    Folder& folder = TheFolder();
    const std::string dir = folder.base + "/C/BIG";
    // The readdir baseline for the ratio, measured alongside.
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    constexpr int kBaseRuns = 20;
    for (int i = 0; i < kBaseRuns; ++i) benchmark::DoNotOptimize(ReaddirOnce(dir));
    const double baseSeconds = std::chrono::duration<double>(Clock::now() - t0).count() / kBaseRuns;
    int found = 0;
    const auto t1 = Clock::now();
    for (auto _ : state) {
        found = FindOnce();
        benchmark::DoNotOptimize(found);
    }
    const double findSeconds =
        std::chrono::duration<double>(Clock::now() - t1).count() / static_cast<double>(state.iterations());
    state.counters["entries"] = found;
    state.counters["ratio"] = findSeconds / baseSeconds;
}

// Find-next alone: the directory is read once per find-first.
void BM_FindNext(benchmark::State& state) {
    TheFolder();
    dos::SearchRec rec;
    dos::FindFirst("C:\\BIG\\*.*", dos::faAnyFile, rec);
    for (auto _ : state) {
        if (dos::FindNext(rec) != 0) {
            state.PauseTiming();
            dos::FindFirst("C:\\BIG\\*.*", dos::faAnyFile, rec);
            state.ResumeTiming();
        }
    }
}

BENCHMARK(BM_Readdir)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindNext);

}  // namespace

BENCHMARK_MAIN();
