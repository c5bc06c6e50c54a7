// The shell's start, as a user meets it: KOV.PRG run as a process (headless,
// a script that ends it after its first frame), timed by the wall clock and
// paired run by run with the command it is compared with, so that both sides
// see the same machine load. Every ratio is a median of the pairs.
//
//   BM_StartupOverLs       shell start in a 512-entry folder / `ls -la` of it   (target <= 1.2)
//                          and the shell's peak memory                          (5-6 MiB)
//   BM_LargeFolderStartup  50,000-entry start / 512-entry start                 (target <= 4)
//                          50,000-entry start / `ls -la` of the 50,000          (target < 1)
//   BM_LargeFolderStartupAfterChange  the first 50,000-entry start after a file
//                          was added to the folder / 512-entry start            (target <= 4)
//   BM_ShotOverPlainStart  a start that writes a screenshot / one that does not (target <= 1.2)
//   BM_StartThroughKovOverLs  `kov` as a user runs it (the default machine of a
//                          fresh home, installed by a first start, its C:
//                          holding 512 entries and current), headless, to the
//                          shell's first frame / `ls -la` of C:  (target <= 1.25);
//                          shell_over_ls the shell alone in the same folder,
//                          kov_over_shell_ms the difference of the medians
//
// KOV_BENCH_DIST names another distribution folder to measure (an older
// build, for a before-and-after comparison).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/child_run.h"

namespace fs = std::filesystem;

namespace {

std::string DistDir() {
    const char* env = std::getenv("KOV_BENCH_DIST");
    return env && *env ? env : KOV_DIST_DIR;
}

std::string ShellPath() { return DistDir() + "/KOV.PRG"; }

// A drive folder whose root holds `entries` files, with its machine file.
struct Folder {
    std::string root, drive, machineFile;
    Folder(const std::string& base, int entries, bool sized) {
        root = base + "/" + std::to_string(entries);
        drive = root + "/C";
        fs::create_directories(drive);
        for (int k = 0; k < entries; ++k) {
            const std::string path = drive + "/F" + std::to_string(100000 + k) + ".DAT";
            if (sized) {
                std::ofstream(path) << std::string(static_cast<size_t>(k), 'x');
            } else {
                const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
                if (fd >= 0) ::close(fd);
            }
        }
        machineFile = root + "/machine";
        std::ofstream(machineFile) << "drive C " << drive << "\ncurrent C:\\\n";
        // Dated a day back, as a folder that has been there a while: the DOS
        // layer trusts a listing it keeps only for a folder not changed in
        // the last seconds.
        const timespec dayAgo[2] = {{::time(nullptr) - 86400, 0}, {::time(nullptr) - 86400, 0}};
        ::utimensat(AT_FDCWD, drive.c_str(), dayAgo, 0);
    }
};

struct Fixture {
    std::string base, plainScript, shotScript, shotFile;
    Folder* small = nullptr;
    Folder* large = nullptr;
    Fixture() {
        char tmpl[] = "/tmp/kov-bench-start-XXXXXX";
        base = ::mkdtemp(tmpl);
        small = new Folder(base, 512, true);
        large = new Folder(base, 50000, false);
        // One poll with the first frame drawn, then the used-up script ends the run.
        plainScript = base + "/plain.kov";
        std::ofstream(plainScript) << "wait 1\n";
        shotFile = base + "/first.png";
        shotScript = base + "/shot.kov";
        std::ofstream(shotScript) << "shot " << shotFile << "\n";
    }
    ~Fixture() {
        delete small;
        delete large;
        std::error_code ec;
        fs::remove_all(base, ec);
    }
};

Fixture& F() {
    static Fixture fixture;
    return fixture;
}

bench::ChildRun StartShell(const Folder& folder, const std::string& script) {
    // The aliases and stored listings stay with the benchmark's folders.
    return bench::Run({ShellPath()}, {"KOV_MACHINE=" + folder.machineFile, "KOV_DISPLAY=headless",
                                      "XDG_STATE_HOME=" + F().base + "/state",
                                      "KOV_SCRIPT=" + script});
}

bench::ChildRun LsLa(const Folder& folder) { return bench::Run({"/bin/ls", "-la", folder.drive}); }

bool Usable(benchmark::State& state) {
    if (fs::exists(ShellPath())) return true;
    state.SkipWithError(("no shell at " + ShellPath()).c_str());
    return false;
}

// A run that did not end as the script ends it (code 3) measures nothing.
bool Ended(benchmark::State& state, const bench::ChildRun& run) {
    if (run.ok && run.exitCode == 3) return true;
    state.SkipWithError(("the shell ended with code " + std::to_string(run.exitCode)).c_str());
    return false;
}

constexpr int kPairs = 41;

void BM_StartupOverLs(benchmark::State& state) {
    if (!Usable(state)) return;
    Fixture& f = F();
    std::vector<double> shell, ls;
    double peak = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            const bench::ChildRun s = StartShell(*f.small, f.plainScript);
            if (!Ended(state, s)) return;
            shell.push_back(s.wallSeconds);
            peak = std::max(peak, s.peakMiB);
            ls.push_back(LsLa(*f.small).wallSeconds);
        }
    }
    state.counters["ratio"] = bench::Median(shell) / bench::Median(ls);
    state.counters["shell_ms"] = bench::Median(shell) * 1e3;
    state.counters["ls_ms"] = bench::Median(ls) * 1e3;
    state.counters["peak_MiB"] = peak;
    state.SetLabel("target: ratio <= 1.2, peak 5-6 MiB");
}
BENCHMARK(BM_StartupOverLs)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Waits until the large folder has been there a while (its change time
// settled), so that the next start stores its listing and the starts after
// read it.
void SettleLargeFolder(const Folder& folder) {
    struct stat st;
    if (::stat(folder.drive.c_str(), &st) != 0) return;
    const double settled = static_cast<double>(st.st_ctim.tv_sec) + st.st_ctim.tv_nsec / 1e9 + 2.1;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const double wait = settled - (static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9);
    if (wait > 0) ::usleep(static_cast<useconds_t>(wait * 1e6));
}

void BM_LargeFolderStartup(benchmark::State& state) {
    if (!Usable(state)) return;
    Fixture& f = F();
    SettleLargeFolder(*f.large);
    std::vector<double> large, small, ls;
    for (auto _ : state) {
        for (int i = 0; i < 9; ++i) {
            const bench::ChildRun l = StartShell(*f.large, f.plainScript);
            if (!Ended(state, l)) return;
            large.push_back(l.wallSeconds);
            small.push_back(StartShell(*f.small, f.plainScript).wallSeconds);
            ls.push_back(LsLa(*f.large).wallSeconds);
        }
    }
    state.counters["over_512"] = bench::Median(large) / bench::Median(small);
    state.counters["over_ls"] = bench::Median(large) / bench::Median(ls);
    state.counters["shell_ms"] = bench::Median(large) * 1e3;
    state.counters["ls_ms"] = bench::Median(ls) * 1e3;
    state.SetLabel("target: over_512 <= 4, over_ls < 1");
}
BENCHMARK(BM_LargeFolderStartup)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The first start after the 50,000-entry folder changed: one file is added
// to it (as another program would) before each such start, paired with the
// 512-entry start, the two taking turns at going first. The folder's
// listing was stored before the first addition.
void BM_LargeFolderStartupAfterChange(benchmark::State& state) {
    if (!Usable(state)) return;
    Fixture& f = F();
    SettleLargeFolder(*f.large);
    if (!Ended(state, StartShell(*f.large, f.plainScript))) return;  // stores its listing
    std::vector<double> large, small;
    std::vector<std::string> added;
    for (auto _ : state) {
        for (int i = 0; i < 15; ++i) {
            const bool largeFirst = i % 2 == 0;
            if (!largeFirst) small.push_back(StartShell(*f.small, f.plainScript).wallSeconds);
            added.push_back(f.large->drive + "/ADDED" + std::to_string(i) + ".DAT");
            const int fd = ::open(added.back().c_str(), O_CREAT | O_WRONLY, 0644);
            if (fd >= 0) ::close(fd);
            const bench::ChildRun l = StartShell(*f.large, f.plainScript);
            if (!Ended(state, l)) return;
            large.push_back(l.wallSeconds);
            if (largeFirst) small.push_back(StartShell(*f.small, f.plainScript).wallSeconds);
        }
    }
    for (const std::string& path : added) ::unlink(path.c_str());
    state.counters["over_512"] = bench::Median(large) / bench::Median(small);
    state.counters["shell_ms"] = bench::Median(large) * 1e3;
    state.counters["small_ms"] = bench::Median(small) * 1e3;
    state.SetLabel("target: over_512 <= 4");
}
BENCHMARK(BM_LargeFolderStartupAfterChange)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ShotOverPlainStart(benchmark::State& state) {
    if (!Usable(state)) return;
    Fixture& f = F();
    std::vector<double> shot, plain;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            const bench::ChildRun s = StartShell(*f.small, f.shotScript);
            if (!Ended(state, s)) return;
            shot.push_back(s.wallSeconds);
            plain.push_back(StartShell(*f.small, f.plainScript).wallSeconds);
        }
    }
    if (!fs::exists(f.shotFile)) {
        state.SkipWithError("the shot was not written");
        return;
    }
    state.counters["ratio"] = bench::Median(shot) / bench::Median(plain);
    state.counters["png_KiB"] = static_cast<double>(fs::file_size(f.shotFile)) / 1024.0;
    state.SetLabel("target: ratio <= 1.2");
}
BENCHMARK(BM_ShotOverPlainStart)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// A home whose default machine kov installed at its first start, with C:
// made current and filled up to 512 entries (UTILS and COMMAND.COM among
// them).
struct UserHome {
    std::string home, data, drive, script;
    bool ok = false;
    UserHome() {
        char tmpl[] = "/tmp/kov-bench-home-XXXXXX";
        home = ::mkdtemp(tmpl);
        data = home + "/.local/share";
        drive = data + "/kov/C";
        script = home + "/first-frame.kov";
        std::ofstream(script) << "wait 1\n";
        const bench::ChildRun first = Kov();
        const std::string machine = data + "/kov/machine";
        if (!first.ok || !fs::exists(machine)) return;
        std::ifstream in(machine);
        std::string text, line;
        while (std::getline(in, line)) text += (line.rfind("current ", 0) == 0 ? "current C:\\" : line) + "\n";
        in.close();
        std::ofstream(machine) << text;
        int entries = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(drive)) ++entries;
        for (int k = 0; entries < 512; ++k, ++entries)
            std::ofstream(drive + "/F" + std::to_string(100000 + k) + ".DAT") << std::string(static_cast<size_t>(k), 'x');
        const timespec dayAgo[2] = {{::time(nullptr) - 86400, 0}, {::time(nullptr) - 86400, 0}};
        ::utimensat(AT_FDCWD, drive.c_str(), dayAgo, 0);
        ok = Kov().exitCode == 3;
    }
    ~UserHome() {
        std::error_code ec;
        fs::remove_all(home, ec);
    }
    // Nothing but the home and the script: the default machine, as a user
    // starts kov.
    bench::ChildRun Kov() const {
        return bench::Run({DistDir() + "/kov"}, {"HOME=" + home, "XDG_DATA_HOME=" + data, "KOV_MACHINE=",
                                                 "KOV_DISPLAY=headless", "KOV_SCRIPT=" + script});
    }
    bench::ChildRun Shell() const {
        return bench::Run({ShellPath()}, {"HOME=" + home, "XDG_DATA_HOME=" + data, "KOV_MACHINE=",
                                          "KOV_DISPLAY=headless", "KOV_SCRIPT=" + script});
    }
};

void BM_StartThroughKovOverLs(benchmark::State& state) {
    if (!Usable(state)) return;
    if (!fs::exists(DistDir() + "/kov")) {
        state.SkipWithError("no kov in the distribution folder");
        return;
    }
    UserHome user;
    if (!user.ok) {
        state.SkipWithError("kov did not start on the default machine of a fresh home");
        return;
    }
    std::vector<double> kov, shell, ls;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            // The three take turns at going first, so that none is always
            // the one that meets a machine just woken up.
            for (int k = 0; k < 3; ++k) {
                switch ((i + k) % 3) {
                    case 0: {
                        const bench::ChildRun run = user.Kov();
                        if (!Ended(state, run)) return;
                        kov.push_back(run.wallSeconds);
                        break;
                    }
                    case 1: ls.push_back(bench::Run({"/bin/ls", "-la", user.drive}).wallSeconds); break;
                    default: shell.push_back(user.Shell().wallSeconds); break;
                }
            }
        }
    }
    state.counters["ratio"] = bench::Median(kov) / bench::Median(ls);
    state.counters["shell_over_ls"] = bench::Median(shell) / bench::Median(ls);
    state.counters["kov_ms"] = bench::Median(kov) * 1e3;
    state.counters["shell_ms"] = bench::Median(shell) * 1e3;
    state.counters["ls_ms"] = bench::Median(ls) * 1e3;
    // What kov adds to the shell's start, over ls: what kov itself costs.
    state.counters["kov_over_shell_ms"] = (bench::Median(kov) - bench::Median(shell)) * 1e3;
    state.SetLabel("target: ratio <= 1.25");
}
BENCHMARK(BM_StartThroughKovOverLs)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
