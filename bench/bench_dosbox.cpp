// A real DOS .COM program clicked in the shell: the round trip from the
// click through the program in DOSBox to the shell's screen back, against
// the same program started by hand in DOSBox (`dosbox -c ... -exit`), both
// headless (SDL_VIDEODRIVER=dummy). Timed by the wall clock, paired run by
// run:
//
//   round trip = kov clicking the program and quitting - kov quitting at once
//   ratio      = round trip / dosbox -c "mount c ..." -c "c:" -c HELLO.COM -c exit -exit
//                (target <= 1.3)
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/child_run.h"

namespace {

namespace fs = std::filesystem;

const std::string kLauncher = KOV_DIST_DIR "/kov";
const std::string kHello = KOV_DIST_DIR "/../tests/e2e/dos/HELLO.COM";

std::string Dosbox() {
    for (const char* p : {"/usr/bin/dosbox", "/usr/local/bin/dosbox"})
        if (::access(p, X_OK) == 0) return p;
    return "";
}

struct BenchMachine {
    std::string root;
    BenchMachine() {
        char tmpl[] = "/tmp/kov-bench-dosbox-XXXXXX";
        root = ::mkdtemp(tmpl);
        fs::create_directories(root + "/C/UTILS");
        fs::create_directories(root + "/C/WORK");
        for (const auto& e : fs::directory_iterator(KOV_DIST_DIR))
            if (e.is_regular_file()) fs::copy_file(e.path(), root + "/C/UTILS/" + e.path().filename().string());
        fs::copy_file(KOV_DIST_DIR "/COMMAND.COM", root + "/C/COMMAND.COM");
        fs::copy_file(kHello, root + "/C/WORK/HELLO.COM");
        fs::create_directories(root + "/hand");
        fs::copy_file(kHello, root + "/hand/HELLO.COM");
        std::ofstream(root + "/machine") << "drive C " << root << "/C\ncurrent C:\\WORK\n"
                                         << "launcher C:\\UTILS\\KOV.COM\nenv COMSPEC=C:\\COMMAND.COM\n";
        // C:\WORK lists "..", then HELLO.COM; No to the arguments question.
        std::ofstream(root + "/click.script") << "wait 2\nclick 100 57\nwait 1\nclick 270 260\nwait 2\nkey Esc\n";
        std::ofstream(root + "/quit.script") << "wait 2\nwait 1\nwait 2\nkey Esc\n";
    }
    ~BenchMachine() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    bench::ChildRun Kov(const std::string& script) const {
        return bench::Run({kLauncher}, {"KOV_MACHINE=" + root + "/machine", "KOV_SCRIPT=" + root + "/" + script,
                                        "KOV_DISPLAY=headless"});
    }
    bench::ChildRun ByHand(const std::string& dosbox) const {
        // -exit closes DOSBox after a program named on its command line
        // only; after -c commands it takes a last "-c exit".
        return bench::Run({dosbox, "-c", "mount c " + root + "/hand", "-c", "c:", "-c", "HELLO.COM", "-c", "exit", "-exit"},
                          {"SDL_VIDEODRIVER=dummy"});
    }
};

void BM_DosProgramRoundTrip(benchmark::State& state) {
    const std::string dosbox = Dosbox();
    if (!fs::exists(kLauncher) || !fs::exists(kHello) || dosbox.empty()) {
        state.SkipWithError("needs kov, the tests' HELLO.COM (nasm) and dosbox");
        return;
    }
    BenchMachine machine;
    std::vector<double> trip, hand;
    for (auto _ : state) {
        for (int i = 0; i < 7; ++i) {
            fs::remove(machine.root + "/C/WORK/OUT.TXT");
            const bench::ChildRun click = machine.Kov("click.script");
            const bool wrote = fs::exists(machine.root + "/C/WORK/OUT.TXT");
            const bench::ChildRun quit = machine.Kov("quit.script");
            const bench::ChildRun byHand = machine.ByHand(dosbox);
            if (!click.ok || click.exitCode != 0 || !wrote || !quit.ok || quit.exitCode != 0 || !byHand.ok) {
                state.SkipWithError("a run failed (or the program wrote no OUT.TXT)");
                return;
            }
            trip.push_back(click.wallSeconds - quit.wallSeconds);
            hand.push_back(byHand.wallSeconds);
        }
    }
    state.counters["ratio"] = bench::Median(trip) / bench::Median(hand);
    state.counters["round_trip_ms"] = bench::Median(trip) * 1e3;
    state.counters["by_hand_ms"] = bench::Median(hand) * 1e3;
    state.SetLabel("target: ratio <= 1.3");
}
BENCHMARK(BM_DosProgramRoundTrip)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
