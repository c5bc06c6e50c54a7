// The launcher's round trip (the shell hands over, the command runs, the
// shell starts again) against a bare fork and exec of /bin/true. The fake
// shell of the launcher tests stands in for the shell; one run of kov makes
// kRoundTrips hand-overs. The counter "ratio" is the time of one round trip
// divided by the time of one bare start.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kRoundTrips = 10;
const std::string kLauncher = KOV_DIST_DIR "/kov";
const std::string kFakeShell = KOV_DIST_DIR "/../tests/launcher/kov_fake_shell";

int SpawnAndWait(const std::string& path) {
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct BenchMachine {
    std::string root;
    BenchMachine() {
        char tmpl[] = "/tmp/kov-bench-XXXXXX";
        root = mkdtemp(tmpl);
        fs::create_directories(root + "/C/UTILS");
        fs::copy_file(kFakeShell, root + "/C/UTILS/KOV.PRG");
        fs::copy_file(KOV_DIST_DIR "/KOV.COM", root + "/C/UTILS/KOV.COM");
        fs::copy_file("/bin/true", root + "/C/UTILS/TRUE.COM");
        std::ofstream(root + "/machine") << "drive C " << root << "/C\ncurrent C:\\\n"
                                         << "launcher C:\\UTILS\\KOV.COM\n";
        std::ofstream plan(root + "/plan");
        for (int i = 0; i < kRoundTrips; ++i) plan << "2\tC:\\UTILS\\TRUE.COM\t\n";
        plan << "0\n";
        setenv("KOV_MACHINE", (root + "/machine").c_str(), 1);
        setenv("FAKE_SHELL_PLAN", (root + "/plan").c_str(), 1);
        setenv("FAKE_SHELL_LOG", (root + "/log").c_str(), 1);
    }
    ~BenchMachine() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

void BM_LauncherRoundTrip(benchmark::State& state) {
    if (!fs::exists(kLauncher) || !fs::exists(kFakeShell)) {
        state.SkipWithError("build the targets kov and kov_fake_shell first");
        return;
    }
    BenchMachine machine;
    using Clock = std::chrono::steady_clock;
    Clock::duration launcher{}, bare{};
    for (auto _ : state) {
        fs::remove(machine.root + "/log");
        auto t0 = Clock::now();
        if (SpawnAndWait(kLauncher) != 0) {
            state.SkipWithError("kov did not end with 0");
            return;
        }
        auto t1 = Clock::now();
        state.PauseTiming();
        auto t2 = Clock::now();
        SpawnAndWait("/bin/true");
        auto t3 = Clock::now();
        state.ResumeTiming();
        launcher += t1 - t0;
        bare += t3 - t2;
    }
    double perTrip = std::chrono::duration<double>(launcher).count() / kRoundTrips;
    double perStart = std::chrono::duration<double>(bare).count();
    state.counters["ratio"] = perStart > 0 ? perTrip / perStart : 0;
    state.counters["round_trip_us"] = benchmark::Counter(
        perTrip * 1e6 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_LauncherRoundTrip)->Unit(benchmark::kMillisecond);

void BM_BareForkExec(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(SpawnAndWait("/bin/true"));
}
BENCHMARK(BM_BareForkExec)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
