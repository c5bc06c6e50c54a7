// A full screen of text (80 x 60 characters of the 8 x 8 font through
// OutTextXY) against clearing the framebuffer with memset; the text run
// reports how many memsets one redraw costs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "platform/graphics/graph.h"

namespace {

// Safe to call from each benchmark: the static flag lets only the first call open graphics,
// whichever benchmark runs first. The display variable is set before InitGraph so that it is in
// place when the driver is detected.
void EnterGraphics() {
    static bool done = false;
    if (done) return;
    setenv("KOV_DISPLAY", "headless", 1);
    int driver = gfx::Detect, mode = 0;
    gfx::InitGraph(driver, mode, "");
    done = true;
}

std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (int r = 0; r < 60; ++r) {
        std::string s;
        // Codes run from 33 to 126, so no cell is a blank. Row 0 starts with '!' (33), row 1 with
        // 'q' (33 + 80 = 113), and the run wraps to '!' again at column 14 of row 1.
        for (int c = 0; c < 80; ++c) s += static_cast<char>(33 + (r * 80 + c) % 94);
        rows.push_back(s);
    }
    return rows;
}

void RedrawText(const std::vector<std::string>& rows) {
    gfx::SetFillStyle(gfx::SolidFill, 11);
    gfx::Bar(0, 0, gfx::kWidth - 1, gfx::kHeight - 1);
    gfx::SetColor(0);
    // The last row, 59, starts at y = 472 and fills the lines to 479.
    for (int r = 0; r < 60; ++r) gfx::OutTextXY(0, r * 8, rows[r]);
}

// Average over 2000 fills. The static buffer is already zeroed when the clock starts, so
// first-touch page faults stay out of the figure.
double MemsetSeconds() {
    static std::vector<uint8_t> buffer(gfx::kWidth * gfx::kHeight);
    constexpr int kRounds = 2000;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
        std::memset(buffer.data(), i & 15, buffer.size());
        // Without these two barriers the compiler could drop fills that the next round overwrites.
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRounds;
}

void BM_TextRedraw(benchmark::State& state) {
    EnterGraphics();
    auto rows = Rows();
    // Taken before the clock below starts, so it adds nothing to the redraw time.
    double memset = MemsetSeconds();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        RedrawText(rows);
        benchmark::DoNotOptimize(gfx::Framebuffer());
    }
    double perRedraw =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / state.iterations();
    state.counters["memsets_per_redraw"] = perRedraw / memset;
    // The library multiplies 4,800 by the iterations and divides by the time: characters per
    // second.
    state.counters["chars"] = benchmark::Counter(80 * 60, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TextRedraw)->Unit(benchmark::kMicrosecond);

void BM_FramebufferMemset(benchmark::State& state) {
    std::vector<uint8_t> buffer(gfx::kWidth * gfx::kHeight);
    int i = 0;
    for (auto _ : state) {
        std::memset(buffer.data(), ++i & 15, buffer.size());
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FramebufferMemset)->Unit(benchmark::kMicrosecond);

void BM_ClearDevice(benchmark::State& state) {
    EnterGraphics();
    for (auto _ : state) {
        gfx::ClearDevice();
        benchmark::DoNotOptimize(gfx::Framebuffer());
    }
}
BENCHMARK(BM_ClearDevice)->Unit(benchmark::kMicrosecond);

// One screenshot of a full screen of text, written to a PNG file.
void BM_Screenshot(benchmark::State& state) {
    EnterGraphics();
    // Drawn once, outside the timed loop.
    RedrawText(Rows());
    // The process id keeps simultaneous runs from sharing a file; each iteration rewrites it, so
    // one removal is enough.
    const std::string path = "/tmp/kov-bench-shot-" + std::to_string(::getpid()) + ".png";
    for (auto _ : state) benchmark::DoNotOptimize(display::WritePng(path, nullptr));
    std::remove(path.c_str());
}
BENCHMARK(BM_Screenshot)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
