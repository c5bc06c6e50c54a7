// The Util window's file at 10,000 lines: reading it through the DOS layer
// (what every page drawn and every deletion does) against a plain getline
// of the host file, and writing it anew (a deletion's KOV_UTIL.NEW).
//
//   BM_HugeEmptyFileMemory  20 MB of empty lines (10 million): what the
//                           window and the archiver lines do with it (count,
//                           the last page, one line, a deletion) and how much
//                           the peak memory of the process grew (target: a
//                           few MiB at most, not hundreds); whole_file_MiB is
//                           the growth of reading it whole, for comparison
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "shell/programs/text_lines.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLines = 10000;

struct Folder {
    std::string base;
    Folder() {
        char tmpl[] = "/tmp/kov-bench-util-XXXXXX";
        base = ::mkdtemp(tmpl);
        fs::create_directories(base + "/C/UTILS");
        std::ofstream f(base + "/C/UTILS/KOV_UTIL.DAT", std::ios::binary);
        for (int i = 0; i < kLines; ++i) f << "v C:\\UTILS\\FILE" << i << ".TXT with some arguments\r\n";
        machine::MachineConfig config;
        config.drives[2] = {true, base + "/C", false, false};
        machine::Install(config);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(base, ec);
    }
};

Folder& TheFolder() {
    static Folder folder;
    return folder;
}

void BM_ReadUtilLines(benchmark::State& state) {
    TheFolder();
    std::vector<std::string> lines;
    for (auto _ : state) {
        ReadTextLines("C:\\UTILS\\KOV_UTIL.DAT", lines, 255);
        benchmark::DoNotOptimize(lines.data());
    }
    state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_ReadUtilLines);

void BM_GetlineBaseline(benchmark::State& state) {
    const std::string path = TheFolder().base + "/C/UTILS/KOV_UTIL.DAT";
    std::vector<std::string> lines;
    for (auto _ : state) {
        lines.clear();
        std::ifstream f(path, std::ios::binary);
        std::string line;
        while (std::getline(f, line)) lines.push_back(line);
        benchmark::DoNotOptimize(lines.data());
    }
}
BENCHMARK(BM_GetlineBaseline);

void BM_WriteUtilLines(benchmark::State& state) {
    TheFolder();
    std::vector<std::string> lines;
    ReadTextLines("C:\\UTILS\\KOV_UTIL.DAT", lines, 255);
    for (auto _ : state) WriteTextLines("C:\\UTILS\\KOV_UTIL.NEW", lines);
}
BENCHMARK(BM_WriteUtilLines);

// The peak resident memory of this process so far, in MiB.
double PeakMiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    return -1;
}

void BM_HugeEmptyFileMemory(benchmark::State& state) {
    const std::string host = TheFolder().base + "/C/UTILS/HUGE.DAT";
    {
        std::ofstream f(host, std::ios::binary);
        std::string crlf;
        for (int i = 0; i < (1 << 19); ++i) crlf += "\r\n";  // 1 MiB
        for (int i = 0; i < 20; ++i) f << crlf;
        f << "last\r\n";
    }
    const std::string dos = "C:\\UTILS\\HUGE.DAT";
    int count = 0;
    std::vector<std::string> page;
    const double before = PeakMiB();
    for (auto _ : state) {
        CountTextLines(dos, count);
        ReadTextLineRange(dos, count - 30, 31, page, 255);
        std::vector<std::string> one;
        ReadTextLineRange(dos, count, 1, one, 255);
        CopyTextLinesWithout(dos, "C:\\UTILS\\HUGE.NEW", 1, 255);
        benchmark::DoNotOptimize(one.data());
    }
    const double bounded = PeakMiB() - before;
    std::vector<std::string> whole;
    ReadTextLines(dos, whole, 255);
    const double wholeGrowth = PeakMiB() - before;
    state.counters["lines"] = count;
    state.counters["peak_growth_MiB"] = bounded;
    state.counters["whole_file_MiB"] = wholeGrowth;
    state.SetLabel("target: peak_growth_MiB of a few MiB, not hundreds");
    std::error_code ec;
    fs::remove(host, ec);
    fs::remove(TheFolder().base + "/C/UTILS/HUGE.NEW", ec);
}
BENCHMARK(BM_HugeEmptyFileMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
