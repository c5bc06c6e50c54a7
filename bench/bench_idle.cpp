// The shell in a window, on a private X server (Xvfb) that the benchmark
// starts:
//
//   BM_IdleShellInWindow   KOV.PRG waiting in its window with the date window
//                          on: CPU as a share of a core (target < 0.2%), waits a
//                          second (target <= 1: the clock's second; its redraw
//                          waits for no answer of the X server), threads (1) and
//                          peak memory (at most 17 MiB)
//   BM_IdleShellThroughKov KOV.PRG waiting in kov's window, started by kov as
//                          a user starts it: CPU of kov and the shell together
//                          as a share of a core (target < 0.1%) and their
//                          wake-ups a second (target <= 2), each also alone
//                          (kov's target <= 1: it shows each tick of the clock)
//   Both at the window's scale 1 and 2 (KOV_SCALE; the argument).
//   BM_CursorMoveOverFrame in this process, the window display: CPU of showing
//                          a mouse move that changes only the cursor over CPU of
//                          showing a wholly changed picture (target <= 0.1); poll_us is
//                          the poll that reads the window's events around either
//
// KOV_BENCH_DIST names another distribution folder to measure (an older
// build, for a before-and-after comparison).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench/child_run.h"
#include "bench/x_server.h"
#include "platform/display/display.h"
#include "platform/graphics/graph.h"
#include "platform/input/input.h"
#include "platform/machine/machine.h"

// SDL's start-up leaves an allocation of the system's message bus library
// behind; it is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace fs = std::filesystem;

namespace {

std::string DistDir() {
    const char* env = std::getenv("KOV_BENCH_DIST");
    return env && *env ? env : KOV_DIST_DIR;
}

// A number of /proc/PID/status ("Threads", "VmHWM" in kB, ...).
double StatusField(pid_t pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(name + ":", 0) == 0) return std::stod(line.substr(name.size() + 1));
    return -1;
}


void BM_IdleShellInWindow(benchmark::State& state) {
    const std::string shell = DistDir() + "/KOV.PRG";
    if (bench::X().display.empty()) {
        state.SkipWithError("Xvfb is not installed or did not start");
        return;
    }
    if (!fs::exists(shell)) {
        state.SkipWithError(("no shell at " + shell).c_str());
        return;
    }
    char tmpl[] = "/tmp/kov-bench-idle-XXXXXX";
    const std::string root = ::mkdtemp(tmpl);
    fs::create_directories(root + "/C");
    for (int k = 0; k < 40; ++k) std::ofstream(root + "/C/F" + std::to_string(k) + ".TXT") << k;
    std::ofstream(root + "/machine") << "drive C " << root << "/C\ncurrent C:\\\n";
    // The shell reads the launcher file beside it, with the shipped options:
    // the date and time window on, so that its clock ticks every second.
    for (auto _ : state) {
        const pid_t pid = bench::Spawn({shell}, {"DISPLAY=" + bench::X().display, "KOV_DISPLAY=sdl",
                                                  "KOV_SCALE=" + std::to_string(state.range(0)),
                                                  "KOV_MACHINE=" + root + "/machine"});
        if (pid < 0) {
            state.SkipWithError("the shell did not start");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // its window up and drawn
        constexpr double kSeconds = 5;
        const double cpu0 = bench::ProcessCpu(pid), wake0 = bench::VoluntarySwitches(pid);
        std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
        const double cpu1 = bench::ProcessCpu(pid), wake1 = bench::VoluntarySwitches(pid);
        state.counters["cpu_percent"] = (cpu1 - cpu0) / kSeconds * 100;
        state.counters["waits_per_s"] = (wake1 - wake0) / kSeconds;
        state.counters["threads"] = StatusField(pid, "Threads");
        state.counters["peak_MiB"] = StatusField(pid, "VmHWM") / 1024;
        const bool alive = cpu1 > 0;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        if (!alive) state.SkipWithError("the shell ended before it was measured");
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    state.SetLabel("scale " + std::to_string(state.range(0)) +
                   ": target cpu_percent < 0.2, waits_per_s <= 1 (the clock), 1 thread, peak <= 17 MiB");
}
// At scale 1 and 2: a line of the clock is four times the pixels at 2.
BENCHMARK(BM_IdleShellInWindow)->Arg(1)->Arg(2)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The first child of a process (the shell kov runs), -1 when none.
pid_t FirstChild(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    long child = -1;
    return in >> child ? static_cast<pid_t>(child) : -1;
}

void BM_IdleShellThroughKov(benchmark::State& state) {
    const std::string dist = DistDir();
    if (bench::X().display.empty()) {
        state.SkipWithError("Xvfb is not installed or did not start");
        return;
    }
    char tmpl[] = "/tmp/kov-bench-idle-kov-XXXXXX";
    const std::string root = ::mkdtemp(tmpl);
    fs::create_directories(root + "/C/UTILS");
    for (const auto& e : fs::directory_iterator(dist))
        if (e.is_regular_file()) fs::copy_file(e.path(), root + "/C/UTILS/" + e.path().filename().string());
    for (int k = 0; k < 40; ++k) std::ofstream(root + "/C/F" + std::to_string(k) + ".TXT") << k;
    std::ofstream(root + "/machine") << "drive C " << root << "/C\ncurrent C:\\\nlauncher C:\\UTILS\\KOV.COM\n";
    for (auto _ : state) {
        const pid_t kov = bench::Spawn({dist + "/kov"}, {"DISPLAY=" + bench::X().display, "KOV_DISPLAY=sdl",
                                                         "KOV_SCALE=" + std::to_string(state.range(0)),
                                                         "KOV_MACHINE=" + root + "/machine"});
        if (kov < 0) {
            state.SkipWithError("kov did not start");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));  // the window up, the shell drawn
        const pid_t shell = FirstChild(kov);
        if (shell < 0) {
            state.SkipWithError("kov runs no shell");
            ::kill(kov, SIGTERM);
            ::waitpid(kov, nullptr, 0);
            break;
        }
        constexpr double kSeconds = 6;
        const double kc0 = bench::ProcessCpu(kov), kw0 = bench::VoluntarySwitches(kov);
        const double sc0 = bench::ProcessCpu(shell), sw0 = bench::VoluntarySwitches(shell);
        std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
        const double kc1 = bench::ProcessCpu(kov), kw1 = bench::VoluntarySwitches(kov);
        const double sc1 = bench::ProcessCpu(shell), sw1 = bench::VoluntarySwitches(shell);
        state.counters["cpu_percent"] = ((kc1 - kc0) + (sc1 - sc0)) / kSeconds * 100;
        state.counters["waits_per_s"] = ((kw1 - kw0) + (sw1 - sw0)) / kSeconds;
        state.counters["kov_cpu_percent"] = (kc1 - kc0) / kSeconds * 100;
        state.counters["kov_waits_per_s"] = (kw1 - kw0) / kSeconds;
        state.counters["shell_waits_per_s"] = (sw1 - sw0) / kSeconds;
        ::kill(kov, SIGTERM);
        ::waitpid(kov, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    state.SetLabel("scale " + std::to_string(state.range(0)) +
                   ": target cpu_percent < 0.1, waits_per_s <= 2, kov_waits_per_s <= 1");
}
BENCHMARK(BM_IdleShellThroughKov)->Arg(1)->Arg(2)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

double ThreadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void BM_CursorMoveOverFrame(benchmark::State& state) {
    if (bench::X().display.empty()) {
        state.SkipWithError("Xvfb is not installed or did not start");
        return;
    }
    setenv("DISPLAY", bench::X().display.c_str(), 1);
    setenv("KOV_DISPLAY", "sdl", 1);
    setenv("KOV_SCALE", "1", 1);
    unsetenv("KOV_SCRIPT");
    machine::Install(machine::MachineConfig{});
    int driver = gfx::Detect, mode = 0;
    gfx::InitGraph(driver, mode, "");
    display::Backend* d = display::Current();
    if (!d || std::string(d->Name()) != "sdl") {
        gfx::CloseGraph();
        state.SkipWithError("no SDL window could be opened");
        return;
    }
    input::ResetInput();
    input::MouseReset();
    input::MouseShow();
    gfx::SetFillStyle(gfx::SolidFill, 11);
    gfx::Bar(0, 0, 639, 479);
    input::Pump(0);
    constexpr int kSteps = 400;
    double move = 0, frame = 0, poll = 0;
    display::CursorImage cursor = input::CurrentCursor();
    for (auto _ : state) {
        // What the display does for a move: the cursor alone changed.
        double t0 = ThreadCpu();
        for (int i = 0; i < kSteps; ++i) {
            cursor.x = 100 + i % 300;
            cursor.y = 100 + (i / 3) % 200;
            d->Present(cursor);
        }
        move = (ThreadCpu() - t0) / kSteps;
        // And for a change of the whole picture (a small change draws only
        // the rows it touched).
        t0 = ThreadCpu();
        for (int i = 0; i < kSteps; ++i) {
            gfx::SetFillStyle(gfx::SolidFill, 2 + i % 2);
            gfx::Bar(0, 0, 639, 479);
            d->Present(cursor);
        }
        frame = (ThreadCpu() - t0) / kSteps;
        // The poll around either: reading the window's events, the same for both.
        t0 = ThreadCpu();
        for (int i = 0; i < kSteps; ++i) input::Pump(0);
        poll = (ThreadCpu() - t0) / kSteps;
    }
    gfx::CloseGraph();
    state.counters["ratio"] = move / frame;
    state.counters["move_us"] = move * 1e6;
    state.counters["frame_us"] = frame * 1e6;
    state.counters["poll_us"] = poll * 1e6;
    state.SetLabel("target: ratio <= 0.1");
}
BENCHMARK(BM_CursorMoveOverFrame)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
