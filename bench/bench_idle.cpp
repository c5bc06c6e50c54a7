// CPU used by an idle poll loop (the shell waiting for input) under the SDL
// display: expected next to none, since a poll that finds nothing blocks for
// the next event or a few milliseconds.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/display/display.h"
#include "platform/graphics/graph.h"
#include "platform/input/input.h"
#include "platform/machine/machine.h"

// SDL's start-up leaves an allocation of the system's message bus library
// behind; it is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

double CpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

void BM_IdlePollLoop(benchmark::State& state) {
    const char* x = std::getenv("DISPLAY");
    if (!x || !*x) {
        state.SkipWithError("DISPLAY is not set: run under Xvfb to measure the idle poll of the sdl display");
        return;
    }
    setenv("KOV_DISPLAY", "sdl", 1);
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
    for (auto _ : state) {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        const double cpuStart = CpuSeconds();
        long polls = 0;
        double wall = 0;
        do {
            int mx = 0, my = 0, buttons = 0;
            input::MouseGetState(mx, my, buttons);
            if (input::KeyPressed()) input::ReadKey();
            ++polls;
            wall = std::chrono::duration<double>(Clock::now() - start).count();
        } while (wall < 2.0);
        state.counters["cpu_per_wall"] = (CpuSeconds() - cpuStart) / wall;
        state.counters["polls_per_second"] = static_cast<double>(polls) / wall;
    }
    gfx::CloseGraph();
}

BENCHMARK(BM_IdlePollLoop)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
