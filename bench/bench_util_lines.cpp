// The Util window's file at 10,000 lines: reading it through the DOS layer
// (what every page drawn and every deletion does) against a plain getline
// of the host file, and writing it anew (a deletion's KOV_UTIL.NEW).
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

}  // namespace

BENCHMARK_MAIN();
