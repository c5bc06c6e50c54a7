// Copying through the shell's file commands against `cp -a` of the same
// data on the same file system, both timed by the wall clock in one run.
// BM_CopyBigFile prints "speed_vs_cp" (cp's time / ours; target >= 0.9) for
// a 256 MiB file; BM_CopyTree prints "time_vs_cp" (ours / cp's; goal
// <= 0.7) for 10,000 small files in 500 directories and 100,000 in 5,000,
// run by the Copy command over its work list as a click on Copy runs it,
// and "us_per_file" (ours), which stays the same at both sizes when the
// cost is linear in the files; "cpus:2" runs both sides on two processors
// (a 2-core laptop). Each ratio is the median of the ratios of runs paired
// one by one, as the page cache and the other work of the machine change
// from run to run. The "Titled" runs do the same as the shell does in kov's
// window: the progress goes into the window's title through the shared
// screen, as often as it may. BM_MoveTree runs the Move command against `mv`.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/display/shared_screen.h"
#include "platform/dos/copy_ahead.h"
#include "platform/dos/dos.h"
#include "platform/machine/machine.h"
#include "shell/core/globals.h"
#include "shell/fileops/copy_move.h"
#include "shell/fileops/delete_rename.h"
#include "shell/fileops/progress.h"
#include "shell/fileops/work_list.h"
#include "shell/panel/entry_table.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kBigSize = 256u << 20;
constexpr int kDirs = 500, kFilesPerDir = 20;
constexpr int kLargeDirs = 5000;  // BIGTREE: ten times TREE

void MakeTree(const std::string& root, int dirs) {
    for (int d = 0; d < dirs; ++d) {
        const std::string dir = root + "/D" + std::to_string(d);
        fs::create_directories(dir);
        for (int f = 0; f < kFilesPerDir; ++f)
            std::ofstream(dir + "/F" + std::to_string(f) + ".TXT") << std::string(100 + f, 'x');
    }
}

struct Drives {
    std::string base;
    Drives() {
        char tmpl[] = "/tmp/kov-bench-copy-XXXXXX";
        base = ::mkdtemp(tmpl);
        fs::create_directories(base + "/C/TREE");
        fs::create_directories(base + "/D");
        {
            std::vector<char> chunk(1 << 20);
            for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 2654435761u >> 13);
            std::ofstream big(base + "/C/BIG.BIN", std::ios::binary);
            for (size_t done = 0; done < kBigSize; done += chunk.size()) big.write(chunk.data(), chunk.size());
        }
        MakeTree(base + "/C/TREE", kDirs);
        machine::MachineConfig config;
        config.drives[2] = {true, base + "/C", false, false};
        config.drives[3] = {true, base + "/D", false, false};
        machine::Install(config);
        InstallDir = "C:\\UTILS\\";
        dos::ChDir("C:\\");
        CurrentDir = "C:\\";
    }
    ~Drives() {
        std::error_code ec;
        fs::remove_all(base, ec);
    }
};

Drives& TheDrives() {
    static Drives drives;
    return drives;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// cp -a from to, as a child process, timed by the wall clock.
double TimeCp(const std::string& from, const std::string& to) {
    std::vector<std::string> args = {"cp", "-a", from, to};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto t0 = Clock::now();
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "cp", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return Seconds(t0);
}

// The shared screen of a window, as kov hands it to the shell; nobody reads
// the socket, so its news are dropped once it is full, as with a busy kov.
void OpenWindowLink() {
    static display::SharedScreenLink link;
    if (link.screen || !display::CreateSharedScreen(link)) return;
    ::setenv("KOV_SCREEN_FD", std::to_string(link.memoryFd).c_str(), 1);
    ::setenv("KOV_EVENTS_FD", std::to_string(link.childSocket).c_str(), 1);
    display::SharedInput();
}

void BM_CopyBigFile(benchmark::State& state) {
    const bool titled = state.range(0) != 0;
    if (titled) OpenWindowLink();
    Drives& d = TheDrives();
    double ours = 0;
    int runs = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        fs::remove(d.base + "/D/BIG.BIN");
        fs::remove(d.base + "/D/CP.BIN");
        const auto t0 = Clock::now();
        Aborted = false;
        OverwriteAll = true;
        if (titled) ProgressBegin("Copying");
        const CopyOutcome outcome = CopyFile("BIG.BIN", "D:\\", false);
        if (titled) ProgressEnd();
        const double t = Seconds(t0);
        state.SetIterationTime(t);
        if (outcome != CopyOutcome::Copied) state.SkipWithError("the copy failed");
        ours += t;
        ratios.push_back(TimeCp(d.base + "/C/BIG.BIN", d.base + "/D/CP.BIN") / t);
        ++runs;
    }
    state.counters["speed_vs_cp"] = Median(ratios);
    state.counters["MiB_per_s"] = runs * 256.0 / ours;
}
BENCHMARK(BM_CopyBigFile)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond)->ArgName("titled")->Arg(0);

// Times ours and theirs once each an iteration, the two taking turns at
// going first; the iteration's time is ours. Returns ours over theirs of
// each iteration.
template <typename Ours, typename Theirs>
std::vector<double> TakeTurns(benchmark::State& state, const Ours& ours, const Theirs& theirs) {
    std::vector<double> ratios;
    for (auto _ : state) {
        const bool oursFirst = ratios.size() % 2 == 0;
        const double first = oursFirst ? ours() : theirs();
        const double second = oursFirst ? theirs() : ours();
        const double t = oursFirst ? first : second;
        state.SetIterationTime(t);
        ratios.push_back(t / (oursFirst ? second : first));
    }
    return ratios;
}

// Runs both sides of a benchmark on the first two processors this process
// may use (children inherit it), for as long as it lives.
class TwoProcessors {
public:
    explicit TwoProcessors(bool on) {
        if (!on || ::sched_getaffinity(0, sizeof old_, &old_) != 0) return;
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int c = 0, n = 0; c < CPU_SETSIZE && n < 2; ++c)
            if (CPU_ISSET(c, &old_)) {
                CPU_SET(c, &two);
                ++n;
            }
        set_ = ::sched_setaffinity(0, sizeof two, &two) == 0;
    }
    ~TwoProcessors() {
        if (set_) ::sched_setaffinity(0, sizeof old_, &old_);
    }

private:
    cpu_set_t old_{};
    bool set_ = false;
};

// The Copy command of one directory of the current directory, as a click on
// Copy with it marked runs it.
void CopyCommand(const char* dir, const std::string& target) {
    Aborted = false;
    OverwriteAll = true;
    MarkedCount = 1;
    WorkList[1] = {dir, "", dos::faDirectory};
    CopyFiles(target);
}

// Args: titled, dirs (of 20 files), cpus (0: all).
void BM_CopyTree(benchmark::State& state) {
    const bool titled = state.range(0) != 0;
    const int dirs = static_cast<int>(state.range(1));
    const bool two = state.range(2) == 2;
    if (titled) OpenWindowLink();
    Drives& d = TheDrives();
    const char* tree = dirs == kDirs ? "TREE" : "BIGTREE";
    if (!fs::exists(d.base + "/C/" + tree)) MakeTree(d.base + "/C/" + tree, dirs);
    const TwoProcessors cpus(two);
    double oursTotal = 0;
    const auto ours = [&] {
        fs::remove_all(d.base + "/D/" + tree);
        const auto t0 = Clock::now();
        if (titled) ProgressBegin("Copying");
        CopyCommand(tree, "D:\\");
        if (titled) ProgressEnd();
        const double t = Seconds(t0);
        oursTotal += t;
        return t;
    };
    const auto theirs = [&] {
        fs::remove_all(d.base + "/D/CPTREE");
        return TimeCp(d.base + "/C/" + tree, d.base + "/D/CPTREE");
    };
    const long long before = dos::CopyAheadJobsStarted();
    // Each copy follows the removal of its own last copy, and the two take
    // turns at going first: the disk is still busy with what went before,
    // which costs the copy that follows it more.
    const std::vector<double> ratios = TakeTurns(state, ours, theirs);
    const double files = static_cast<double>(dirs) * kFilesPerDir;
    state.counters["time_vs_cp"] = Median(ratios);
    state.counters["files"] = files;
    state.counters["us_per_file"] = oursTotal / static_cast<double>(ratios.size()) / files * 1e6;
    state.counters["on_workers"] =
        static_cast<double>(dos::CopyAheadJobsStarted() - before) / static_cast<double>(ratios.size()) / files;
    state.SetLabel("goal: time_vs_cp <= 0.7");
}
BENCHMARK(BM_CopyTree)
    ->Iterations(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ArgNames({"titled", "dirs", "cpus"})
    ->Args({0, kDirs, 0})
    ->Args({0, kDirs, 2});
// 100,000 files: fewer pairs, each about five seconds.
BENCHMARK(BM_CopyTree)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ArgNames({"titled", "dirs", "cpus"})
    ->Args({0, kLargeDirs, 0});

// rm -rf of a folder, as a child process, timed by the wall clock.
double TimeRm(const std::string& folder) {
    std::vector<std::string> args = {"rm", "-rf", folder};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto t0 = Clock::now();
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "rm", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return Seconds(t0);
}

// Del of the tree of 10,000 files against rm -rf of the same: "time_vs_rm"
// (ours / rm's; target <= 1.5).
void BM_DeleteTree(benchmark::State& state) {
    Drives& d = TheDrives();
    const auto ours = [&] {
        TimeCp(d.base + "/C/TREE", d.base + "/D/TREE");
        dos::ChDir("D:\\");
        const auto t0 = Clock::now();
        {
            const dos::FolderRun run;  // as the Del command holds it
            DeleteDir("TREE");
        }
        const double t = Seconds(t0);
        dos::ChDir("C:\\");
        if (fs::exists(d.base + "/D/TREE")) state.SkipWithError("the tree is still there");
        return t;
    };
    const auto theirs = [&] {
        TimeCp(d.base + "/C/TREE", d.base + "/D/RMTREE");
        return TimeRm(d.base + "/D/RMTREE");
    };
    // Each tree is deleted right after its own copy, so that both meet the
    // same state of the disk, and the two take turns at going first.
    const std::vector<double> ratios = TakeTurns(state, ours, theirs);
    state.counters["time_vs_rm"] = Median(ratios);
    state.SetLabel("target: time_vs_rm <= 1.5");
}
BENCHMARK(BM_DeleteTree)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

// mv from to, as a child process, timed by the wall clock.
double TimeMv(const std::string& from, const std::string& to) {
    std::vector<std::string> args = {"mv", from, to};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto t0 = Clock::now();
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "mv", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return Seconds(t0);
}

// The Move command of the tree of 10,000 files (a click on Move with it
// marked) against mv of the same: within one drive and to another drive
// letter on the same host file system (one rename each, so mv's start is
// most of its time), and from a drive on another file system (tmpfs), where
// every file is copied and its source erased: "time_vs_mv" (ours / mv's;
// goal <= 0.7 across file systems, where the work is the files').
void BM_MoveTree(benchmark::State& state) {
    Drives& d = TheDrives();
    const int kind = static_cast<int>(state.range(0));  // 0 another letter, 1 one drive, 2 another file system
    std::string fromBase = d.base + "/C";
    if (kind == 2) {
        char tmpl[] = "/dev/shm/kov-bench-move-XXXXXX";
        if (::mkdtemp(tmpl) == nullptr) {
            state.SkipWithError("no /dev/shm");
            return;
        }
        fromBase = tmpl;
        machine::Current().config.drives[4] = {true, fromBase, false, false};
    }
    const std::string fromDrive = kind == 2 ? "E:\\" : "C:\\";
    const std::string into = kind == 1 ? "C:\\MOVED\\" : "D:\\";
    const std::string landed = d.base + (kind == 1 ? "/C/MOVED/MV" : "/D/MV");
    fs::create_directories(d.base + "/C/MOVED");
    const auto ours = [&] {
        fs::remove_all(landed);
        TimeCp(d.base + "/C/TREE", fromBase + "/MV");
        dos::ChDir(fromDrive);
        CurrentDir = fromDrive;
        Aborted = false;
        MarkedCount = 1;
        WorkList[1] = {"MV", "", dos::faDirectory};
        const auto t0 = Clock::now();
        MoveFiles(into);
        const double t = Seconds(t0);
        dos::ChDir("C:\\");
        CurrentDir = "C:\\";
        if (!fs::exists(landed + "/D499/F19.TXT") || fs::exists(fromBase + "/MV")) state.SkipWithError("not moved");
        return t;
    };
    const auto theirs = [&] {
        const std::string to = d.base + (kind == 1 ? "/C/MOVED/MVBYMV" : "/D/MVBYMV");
        fs::remove_all(to);
        TimeCp(d.base + "/C/TREE", fromBase + "/MVBYMV");
        return TimeMv(fromBase + "/MVBYMV", to);
    };
    const std::vector<double> ratios = TakeTurns(state, ours, theirs);
    fs::remove_all(d.base + "/C/MOVED/MVBYMV");
    fs::remove_all(d.base + "/D/MVBYMV");
    fs::remove_all(landed);
    if (kind == 2) {
        fs::remove_all(fromBase);
        machine::Current().config.drives[4] = {};
    }
    state.counters["time_vs_mv"] = Median(ratios);
    state.SetLabel(kind == 0   ? "to another drive letter, one rename; goal: time_vs_mv <= 5"
                   : kind == 1 ? "within one drive, one rename; goal: time_vs_mv <= 5"
                               : "from another file system, 10,000 files; goal: time_vs_mv <= 0.7");
}
BENCHMARK(BM_MoveTree)->ArgName("kind")->Arg(0)->Arg(1)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveTree)->ArgName("kind")->Arg(2)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

// With the window's link open from here on: after the plain runs.
BENCHMARK(BM_CopyBigFile)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond)->ArgName("titled")->Arg(1);
BENCHMARK(BM_CopyTree)
    ->Iterations(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ArgNames({"titled", "dirs", "cpus"})
    ->Args({1, kDirs, 0});

}  // namespace

BENCHMARK_MAIN();
