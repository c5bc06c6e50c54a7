// The launcher's round trip: the shell hands a command over, kov runs it and
// starts the shell again. The fake shell of the launcher tests stands in for
// the shell and a copy of /bin/true for the command. Timed by the wall clock,
// paired run by run:
//
//   round trip = (kov with 10 hand-overs - kov with none) / 10
//   ratio      = round trip / a plain start of the stand-in shell   (target <= 2.5)
//   over_bare  = round trip / a bare start of /bin/true
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/child_run.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRoundTrips = 10;
const std::string kLauncher = KOV_DIST_DIR "/kov";
const std::string kFakeShell = KOV_DIST_DIR "/../tests/launcher/kov_fake_shell";

struct BenchMachine {
    std::string root;
    BenchMachine() {
        char tmpl[] = "/tmp/kov-bench-launch-XXXXXX";
        root = ::mkdtemp(tmpl);
        fs::create_directories(root + "/C/UTILS");
        fs::copy_file(kFakeShell, root + "/C/UTILS/KOV.PRG");
        fs::copy_file(KOV_DIST_DIR "/KOV.COM", root + "/C/UTILS/KOV.COM");
        fs::copy_file("/bin/true", root + "/C/UTILS/TRUE.COM");
        std::ofstream(root + "/machine") << "drive C " << root << "/C\ncurrent C:\\\n"
                                         << "launcher C:\\UTILS\\KOV.COM\n";
        std::ofstream trips(root + "/trips");
        for (int i = 0; i < kRoundTrips; ++i) trips << "2\tC:\\UTILS\\TRUE.COM\t\n";
        trips << "0\n";
        std::ofstream(root + "/none") << "0\n";
    }
    ~BenchMachine() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // The fake shell counts its runs in its log: a fresh log starts its plan.
    bench::ChildRun Kov(const std::string& plan) const {
        std::error_code ec;
        fs::remove(root + "/log", ec);
        return bench::Run({kLauncher}, {"KOV_MACHINE=" + root + "/machine", "FAKE_SHELL_PLAN=" + root + "/" + plan,
                                        "FAKE_SHELL_LOG=" + root + "/log"});
    }
};

void BM_LauncherRoundTrip(benchmark::State& state) {
    if (!fs::exists(kLauncher) || !fs::exists(kFakeShell)) {
        state.SkipWithError("build the targets kov and kov_fake_shell first");
        return;
    }
    BenchMachine machine;
    std::vector<double> trip, shell, bare;
    for (auto _ : state) {
        for (int i = 0; i < 15; ++i) {
            const bench::ChildRun many = machine.Kov("trips");
            const bench::ChildRun none = machine.Kov("none");
            if (!many.ok || many.exitCode != 0 || !none.ok || none.exitCode != 0) {
                state.SkipWithError(("kov did not end with 0 but " + std::to_string(many.exitCode) + " and " +
                                     std::to_string(none.exitCode)).c_str());
                return;
            }
            trip.push_back((many.wallSeconds - none.wallSeconds) / kRoundTrips);
            shell.push_back(bench::Run({kFakeShell}).wallSeconds);
            bare.push_back(bench::Run({"/bin/true"}).wallSeconds);
        }
    }
    state.counters["ratio"] = bench::Median(trip) / bench::Median(shell);
    state.counters["over_bare"] = bench::Median(trip) / bench::Median(bare);
    state.counters["round_trip_us"] = bench::Median(trip) * 1e6;
    state.SetLabel("target: ratio <= 2.5");
}
BENCHMARK(BM_LauncherRoundTrip)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
