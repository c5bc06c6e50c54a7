// kov's own window, on a private X server (Xvfb) that the benchmark starts:
//
//   BM_HandOverRoundTrip  the real shell in kov's window, driven by a script:
//                         a right click on a text file runs the viewer and the
//                         shell's screen comes back. round_trip_ms is
//                         (kov with 5 hand-overs - kov with none) / 5. With
//                         KOV_BENCH_BASE_DIST naming the distribution folder of
//                         an older build, the same is timed for it in paired
//                         runs and ratio is ours over its (target <= 1: no
//                         slower than a window closed and opened again).
//   BM_IdleTextScreen     kov showing its text screen while a program sleeps:
//                         kov's CPU (all threads) as a share of a core (target
//                         < 0.2, as the shell's idle poll) and its wake-ups a
//                         second.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/child_run.h"
#include "bench/x_server.h"

// SDL's start-up leaves an allocation of the system's message bus library
// behind; it is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace fs = std::filesystem;

namespace {

constexpr int kHandOvers = 5;

// A machine with a distribution installed in C:\UTILS and a one-line text
// file A.TXT, the second entry of the root.
struct WindowMachine {
    std::string root;
    explicit WindowMachine(const std::string& dist) {
        char tmpl[] = "/tmp/kov-bench-window-XXXXXX";
        root = ::mkdtemp(tmpl);
        fs::create_directories(root + "/C/UTILS");
        for (const auto& e : fs::directory_iterator(dist))
            if (e.is_regular_file()) fs::copy_file(e.path(), root + "/C/UTILS/" + e.path().filename().string());
        std::ofstream(root + "/C/A.TXT") << "one line\r\n";
        std::ofstream(root + "/machine") << "drive C " << root << "/C\ncurrent C:\\\nlauncher C:\\UTILS\\KOV.COM\n";
        std::string trips = "wait 2\n";
        for (int i = 0; i < kHandOvers; ++i) trips += "click 100 57 right\nwait 2\nkey q\nwait 2\n";
        std::ofstream(root + "/trips") << trips << "key Esc\n";
        std::ofstream(root + "/none") << "wait 2\nkey Esc\n";
    }
    ~WindowMachine() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    bench::ChildRun Kov(const std::string& dist, const std::string& script) const {
        return bench::Run({dist + "/kov"}, {"DISPLAY=" + bench::X().display, "KOV_DISPLAY=sdl",
                                            "KOV_MACHINE=" + root + "/machine", "KOV_SCRIPT=" + root + "/" + script});
    }
    // Seconds of one hand-over's round trip, from a pair of runs.
    bool RoundTrip(const std::string& dist, double& seconds) const {
        const bench::ChildRun many = Kov(dist, "trips");
        const bench::ChildRun none = Kov(dist, "none");
        if (!many.ok || many.exitCode != 0 || !none.ok || none.exitCode != 0) return false;
        seconds = (many.wallSeconds - none.wallSeconds) / kHandOvers;
        return true;
    }
};

void BM_HandOverRoundTrip(benchmark::State& state) {
    if (bench::X().display.empty()) {
        state.SkipWithError("Xvfb is not installed or did not start");
        return;
    }
    const std::string ours = KOV_DIST_DIR;
    const char* baseEnv = std::getenv("KOV_BENCH_BASE_DIST");
    const std::string base = baseEnv && *baseEnv ? baseEnv : "";
    WindowMachine mine(ours);
    std::unique_ptr<WindowMachine> theirs = base.empty() ? nullptr : std::make_unique<WindowMachine>(base);
    std::vector<double> trip, baseTrip;
    for (auto _ : state) {
        for (int i = 0; i < 7; ++i) {
            double t = 0, b = 0;
            if (!mine.RoundTrip(ours, t) || (theirs && !theirs->RoundTrip(base, b))) {
                state.SkipWithError("kov did not end with 0");
                return;
            }
            trip.push_back(t);
            if (theirs) baseTrip.push_back(b);
        }
    }
    state.counters["round_trip_ms"] = bench::Median(trip) * 1e3;
    if (theirs) {
        state.counters["base_round_trip_ms"] = bench::Median(baseTrip) * 1e3;
        state.counters["ratio"] = bench::Median(trip) / bench::Median(baseTrip);
        state.SetLabel("target: ratio <= 1");
    } else {
        state.SetLabel("set KOV_BENCH_BASE_DIST to an older build's dist folder for the ratio (target <= 1)");
    }
}
BENCHMARK(BM_HandOverRoundTrip)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_IdleTextScreen(benchmark::State& state) {
    const std::string fakeShell = KOV_DIST_DIR "/../tests/launcher/kov_fake_shell";
    if (bench::X().display.empty() || !fs::exists(fakeShell)) {
        state.SkipWithError("needs Xvfb and the target kov_fake_shell");
        return;
    }
    char tmpl[] = "/tmp/kov-bench-idle-text-XXXXXX";
    const std::string root = ::mkdtemp(tmpl);
    fs::create_directories(root + "/C/UTILS");
    fs::copy_file(fakeShell, root + "/C/UTILS/KOV.PRG");
    fs::copy_file(KOV_DIST_DIR "/KOV.COM", root + "/C/UTILS/KOV.COM");
    fs::copy_file("/bin/sleep", root + "/C/UTILS/SLEEP.COM");
    std::ofstream(root + "/machine") << "drive C " << root << "/C\ncurrent C:\\\nlauncher C:\\UTILS\\KOV.COM\n";
    std::ofstream(root + "/plan") << "2\tC:\\UTILS\\SLEEP.COM\t8\n0\n";
    for (auto _ : state) {
        const pid_t pid = bench::Spawn({KOV_DIST_DIR "/kov"}, {"DISPLAY=" + bench::X().display, "KOV_DISPLAY=sdl",
                                                              "KOV_MACHINE=" + root + "/machine",
                                                              "FAKE_SHELL_PLAN=" + root + "/plan",
                                                              "FAKE_SHELL_LOG=" + root + "/log"});
        if (pid < 0) {
            state.SkipWithError("kov did not start");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the program runs, the screen is drawn
        constexpr double kSeconds = 5;
        const double cpu0 = bench::ProcessCpu(pid), sw0 = bench::VoluntarySwitches(pid);
        std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
        const double cpu1 = bench::ProcessCpu(pid), sw1 = bench::VoluntarySwitches(pid);
        state.counters["cpu_percent"] = (cpu1 - cpu0) / kSeconds * 100;
        state.counters["waits_per_s"] = (sw1 - sw0) / kSeconds;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    state.SetLabel("target: cpu_percent < 0.2 (the shell's idle poll)");
}
BENCHMARK(BM_IdleTextScreen)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
