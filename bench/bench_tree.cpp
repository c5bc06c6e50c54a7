// The tree scan of a drive of 600 and of 20,000 directories against
// `find FOLDER -type d | sort` of the same folder, and opening the tree from
// the cache that the scan wrote. The "ratio" counter of BM_BuildTree is the
// time of one scan divided by the time of one find and sort; that of
// BM_LoadTree is the time of one cache read divided by one scan.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "platform/dos/dos.h"
#include "platform/machine/machine.h"
#include "shell/core/globals.h"
#include "shell/panel/entry_table.h"
#include "shell/tree/tree.h"
#include "shell/tree/tree_cache.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Makes folder drive C: with the shell in its root, as a scan starts.
void UseDrive(const std::string& folder) {
    machine::MachineConfig config;
    config.drives[2] = {true, folder, false, false};
    machine::Install(config);
    InstallDir = "C:\\UTILS\\";
    dos::ChDir("C:\\");
    CurrentDir = "C:\\";
}

// A drive folder of about the given number of directories: top-level
// directories of 20 children each, those of 50 (or fewer) each, and a few
// files in every leaf.
struct Drive {
    std::string base, folder;
    int dirs = 0;
    explicit Drive(int wanted) {
        char tmpl[] = "/tmp/kov-bench-tree-XXXXXX";
        base = ::mkdtemp(tmpl);
        folder = base + "/C";
        fs::create_directories(folder + "/UTILS");
        dirs = 1;
        const int leaves = wanted >= 1000 ? 50 : 5;
        for (int a = 0; dirs < wanted; ++a) {
            const std::string top = folder + "/TOP" + std::to_string(a);
            fs::create_directory(top);
            ++dirs;
            for (int b = 0; b < 20 && dirs < wanted; ++b) {
                const std::string mid = top + "/MID" + std::to_string(b);
                fs::create_directory(mid);
                ++dirs;
                for (int c = 0; c < leaves && dirs < wanted; ++c) {
                    const std::string leaf = mid + "/LEAF" + std::to_string(c);
                    fs::create_directory(leaf);
                    ++dirs;
                    if (c % 10 == 0) std::ofstream(leaf + "/FILE.TXT") << c;
                }
            }
        }
    }
    ~Drive() {
        std::error_code ec;
        fs::remove_all(base, ec);
    }
    void Use() const { UseDrive(folder); }
};

// A drive shaped like a copy of /usr/include: 1,220 folders holding 8,400
// files, most with names too long for DOS (so with aliases), as in a
// drive of sources.
struct SourceDrive {
    std::string base, folder;
    int dirs = 1;
    SourceDrive() {
        char tmpl[] = "/tmp/kov-bench-tree-src-XXXXXX";
        base = ::mkdtemp(tmpl);
        folder = base + "/C";
        fs::create_directories(folder + "/UTILS");
        // The aliases the layer remembers are kept with the benchmark.
        ::setenv("XDG_STATE_HOME", (base + "/state").c_str(), 1);
        int files = 0;
        for (int a = 0; dirs < 1220; ++a) {
            const std::string top = folder + "/library_" + std::to_string(a);
            fs::create_directory(top);
            ++dirs;
            for (int b = 0; b < 19 && dirs < 1220; ++b) {
                const std::string sub = top + "/component" + std::to_string(b);
                fs::create_directory(sub);
                ++dirs;
                for (int f = 0; f < 7 && files < 8400; ++f, ++files)
                    std::ofstream(sub + "/header_of_part_" + std::to_string(f) + ".h") << "#pragma once\n";
            }
        }
    }
    ~SourceDrive() {
        std::error_code ec;
        fs::remove_all(base, ec);
    }
    void Use() const { UseDrive(folder); }
};

Drive& DriveOf(int dirs) {
    static std::map<int, Drive> drives;
    auto it = drives.find(dirs);
    if (it == drives.end()) it = drives.try_emplace(dirs, dirs).first;
    return it->second;
}

// find FOLDER -type d | sort, run without a shell: find writes into a pipe
// that sort reads, sort's output is thrown away.
void FindAndSort(const std::string& folder) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    const pid_t find = ::fork();
    if (find == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        ::execlp("find", "find", folder.c_str(), "-type", "d", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const pid_t sort = ::fork();
    if (sort == 0) {
        ::dup2(fds[0], 0);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::close(fds[0]);
        ::close(fds[1]);
        ::execlp("sort", "sort", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[0]);
    ::close(fds[1]);
    int status = 0;
    ::waitpid(find, &status, 0);
    ::waitpid(sort, &status, 0);
}

double SecondsOf(const std::function<void()>& run, int times) {
    const auto t0 = Clock::now();
    for (int i = 0; i < times; ++i) run();
    return std::chrono::duration<double>(Clock::now() - t0).count() / times;
}

void BM_FindSort(benchmark::State& state) {
    const Drive& d = DriveOf(static_cast<int>(state.range(0)));
    for (auto _ : state) FindAndSort(d.folder);
    state.counters["dirs"] = d.dirs;
}

void BM_BuildTree(benchmark::State& state) {
    const Drive& d = DriveOf(static_cast<int>(state.range(0)));
    d.Use();
    const double base = SecondsOf([&] { FindAndSort(d.folder); }, 5);
    int count = 0;
    const auto t0 = Clock::now();
    for (auto _ : state) {
        count = BuildTree();
        benchmark::DoNotOptimize(count);
    }
    const double scan =
        std::chrono::duration<double>(Clock::now() - t0).count() / static_cast<double>(state.iterations());
    state.counters["records"] = count;
    state.counters["ratio"] = scan / base;
}

void BM_LoadTree(benchmark::State& state) {
    const Drive& d = DriveOf(static_cast<int>(state.range(0)));
    d.Use();
    const double scan = SecondsOf([] { BuildTree(); }, 2);
    int count = 0;
    const auto t0 = Clock::now();
    for (auto _ : state) {
        count = LoadTree();
        benchmark::DoNotOptimize(count);
    }
    const double load =
        std::chrono::duration<double>(Clock::now() - t0).count() / static_cast<double>(state.iterations());
    state.counters["records"] = count;
    state.counters["ratio"] = load / scan;
}

// The scan of a drive whose folders hold files, over find and sort of it
// (ratio <= 1.2): the listing already tells folders from files, so a file
// costs no look of its own.
void BM_BuildTreeWithFiles(benchmark::State& state) {
    static SourceDrive d;
    d.Use();
    BuildTree();  // the first scan gives the aliases; later ones read them
    const double base = SecondsOf([&] { FindAndSort(d.folder); }, 5);
    int count = 0;
    const auto t0 = Clock::now();
    for (auto _ : state) {
        count = BuildTree();
        benchmark::DoNotOptimize(count);
    }
    const double scan =
        std::chrono::duration<double>(Clock::now() - t0).count() / static_cast<double>(state.iterations());
    state.counters["records"] = count;
    state.counters["ratio"] = scan / base;
    state.SetLabel("target: ratio <= 1.2");
}

// find and sort run as child processes: timed by the wall clock.
BENCHMARK(BM_FindSort)->Arg(600)->Arg(20000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTree)->Arg(600)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTree)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTreeWithFiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
