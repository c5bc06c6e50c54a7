// Find-first/find-next against what `ls -l` does in the same folder: read
// the directory and stat every entry. In this process, paired run by run;
// each ratio is a median of the pairs. The folders are new, so the DOS layer
// reads them afresh every time (it keeps a listing only of a folder that has
// not changed for a while).
//
//   BM_FindAllOverReaddirStat   every entry of 5,000 (a quarter long names
//                               that need aliases) / readdir + stat of all
//                               (target <= 3); ns_per_entry of the listing
//   BM_First512Of50000          find-first and 511 find-next in 50,000 entries,
//                               what the shell reads / readdir + stat of all
//                               50,000 (target <= 1.5)
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/child_run.h"
#include "platform/dos/dos.h"
#include "platform/machine/machine.h"

namespace {

namespace fs = std::filesystem;

struct Folders {
    std::string base;
    Folders() {
        char tmpl[] = "/tmp/kov-bench-find-XXXXXX";
        base = ::mkdtemp(tmpl);
        fs::create_directories(base + "/C/BIG");
        for (int i = 0; i < 5000; ++i) {
            // A mix of DOS names and long names that need aliases.
            std::string name = i % 4 == 0 ? "long file name " : "F";
            name += std::to_string(i);
            name += i % 4 == 0 ? ".text" : ".DAT";
            std::ofstream(base + "/C/BIG/" + name) << i;
        }
        fs::create_directories(base + "/C/HUGE");
        for (int i = 0; i < 50000; ++i) {
            const std::string path = base + "/C/HUGE/F" + std::to_string(100000 + i) + ".DAT";
            const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
            if (fd >= 0) ::close(fd);
        }
        machine::MachineConfig config;
        config.drives[2] = {true, base + "/C", false, false};
        machine::Install(config);
    }
    ~Folders() {
        std::error_code ec;
        fs::remove_all(base, ec);
    }
};

Folders& TheFolders() {
    static Folders folders;
    return folders;
}

// What `ls -l` pays before it prints: the names and a stat of each.
int ReaddirStat(const std::string& dir) {
    int n = 0;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return 0;
    struct stat st;
    while (dirent* e = ::readdir(d)) n += ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    ::closedir(d);
    return n;
}

int Find(const char* pattern, int most) {
    int n = 0;
    dos::SearchRec rec;
    for (uint16_t e = dos::FindFirst(pattern, dos::faAnyFile, rec); e == 0 && n < most; e = dos::FindNext(rec)) ++n;
    return n;
}

template <typename Fn>
double SecondsOf(Fn fn) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Paired(benchmark::State& state, int pairs, const char* pattern, int most, const std::string& dir,
            const char* target) {
    TheFolders();
    std::vector<double> find, base;
    int found = 0;
    for (auto _ : state) {
        for (int i = 0; i < pairs; ++i) {
            find.push_back(SecondsOf([&] { found = Find(pattern, most); }));
            base.push_back(SecondsOf([&] { benchmark::DoNotOptimize(ReaddirStat(dir)); }));
        }
    }
    state.counters["ratio"] = bench::Median(find) / bench::Median(base);
    state.counters["entries"] = found;
    state.counters["ns_per_entry"] = bench::Median(find) * 1e9 / found;
    state.counters["find_ms"] = bench::Median(find) * 1e3;
    state.SetLabel(target);
}

void BM_FindAllOverReaddirStat(benchmark::State& state) {
    Paired(state, 41, "C:\\BIG\\*.*", 1 << 30, TheFolders().base + "/C/BIG", "target: ratio <= 3");
}
BENCHMARK(BM_FindAllOverReaddirStat)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_First512Of50000(benchmark::State& state) {
    Paired(state, 11, "C:\\HUGE\\*.*", 512, TheFolders().base + "/C/HUGE", "target: ratio <= 1.5");
}
BENCHMARK(BM_First512Of50000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
