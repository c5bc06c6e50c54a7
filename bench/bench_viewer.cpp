// The viewer V.COM on a terminal (a pseudo-terminal of 80 x 24) against
// `head -c 4096` of the same file: the wall time from the start of the
// child to its first output, and its peak memory (maxrss from wait4). The
// files are sparse: 1 MB and 1 GB of zeros (shown as a hex dump), and the
// same sizes with 64 KB of text lines at the start (shown as text). The
// viewer shows its first page, is sent q and ends.
// Counters: first_ms and rss_kb of the viewer, head_first_ms and
// head_rss_kb of head, ratio = first_ms / head_first_ms and rss_ratio.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kViewer = KOV_DIST_DIR "/V.COM";

struct BenchFiles {
    std::string root;
    BenchFiles() {
        char tmpl[] = "/tmp/kov-bench-viewer-XXXXXX";
        root = ::mkdtemp(tmpl);
        fs::create_directories(root + "/C");
        std::ofstream(root + "/machine") << "drive C " << root << "/C\ncurrent C:\\\n";
        std::string text;
        for (int i = 0; text.size() < 64 * 1024; ++i)
            text += "line " + std::to_string(i) + " of the text at the start of a large file\r\n";
        for (const auto& [name, size] : {std::pair<std::string, long long>{"1MB", 1LL << 20}, {"1GB", 1LL << 30}}) {
            std::ofstream(root + "/C/" + name + ".BIN").close();
            std::ofstream(root + "/C/" + name + ".TXT", std::ios::binary) << text;
            fs::resize_file(root + "/C/" + name + ".BIN", static_cast<uintmax_t>(size));
            fs::resize_file(root + "/C/" + name + ".TXT", static_cast<uintmax_t>(size));
        }
    }
    ~BenchFiles() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

BenchFiles& Files() {
    static BenchFiles files;
    return files;
}

struct ChildRun {
    bool ok = false;
    double firstSeconds = 0;  // start to first output byte
    long maxRssKb = 0;
};

// Runs argv on a new pseudo-terminal. Once `until` has appeared in its
// output (or at once when `until` is empty), `keys` are typed; then the
// output is read to its end and the child reaped.
ChildRun RunOnTerminal(const std::vector<std::string>& argv, const std::string& until, const std::string& keys) {
    ChildRun run;
    winsize ws{};
    ws.ws_row = 24;
    ws.ws_col = 80;
    int master = -1;
    const auto start = Clock::now();
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) return run;
    if (pid == 0) {
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    std::string output;
    bool first = false, typed = until.empty();
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    char buf[65536];
    while (Clock::now() < deadline) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0) continue;
        const ssize_t got = ::read(master, buf, sizeof buf);
        if (got <= 0) break;  // the child has ended (EIO on the master)
        if (!first) {
            run.firstSeconds = std::chrono::duration<double>(Clock::now() - start).count();
            first = true;
        }
        if (!typed) {
            output.append(buf, static_cast<size_t>(got));
            if (output.find(until) != std::string::npos) {
                typed = true;
                if (::write(master, keys.data(), keys.size()) < 0) break;
            }
        }
    }
    int status = 0;
    rusage usage{};
    if (!typed || !first) ::kill(pid, SIGKILL);
    ::wait4(pid, &status, 0, &usage);
    ::close(master);
    run.maxRssKb = usage.ru_maxrss;
    run.ok = first && typed && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

void BM_ViewerFirstPage(benchmark::State& state, const std::string& file) {
    if (!fs::exists(kViewer)) {
        state.SkipWithError("build V.COM first");
        return;
    }
    BenchFiles& files = Files();
    ::setenv("KOV_MACHINE", (files.root + "/machine").c_str(), 1);
    double viewerTotal = 0, headTotal = 0;
    long viewerRss = 0, headRss = 0;
    for (auto _ : state) {
        const ChildRun viewer = RunOnTerminal({kViewer, file}, "-- more --", "q");
        const ChildRun head = RunOnTerminal({"head", "-c", "4096", files.root + "/C/" + file}, "", "");
        if (!viewer.ok || !head.ok) {
            state.SkipWithError("the viewer or head did not run to its end");
            return;
        }
        state.SetIterationTime(viewer.firstSeconds);
        viewerTotal += viewer.firstSeconds;
        headTotal += head.firstSeconds;
        viewerRss = std::max(viewerRss, viewer.maxRssKb);
        headRss = std::max(headRss, head.maxRssKb);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["first_ms"] = viewerTotal * 1e3 / n;
    state.counters["head_first_ms"] = headTotal * 1e3 / n;
    state.counters["ratio"] = headTotal > 0 ? viewerTotal / headTotal : 0;
    state.counters["rss_kb"] = static_cast<double>(viewerRss);
    state.counters["head_rss_kb"] = static_cast<double>(headRss);
    state.counters["rss_ratio"] = headRss > 0 ? static_cast<double>(viewerRss) / static_cast<double>(headRss) : 0;
}

BENCHMARK_CAPTURE(BM_ViewerFirstPage, hex_1MB, std::string("1MB.BIN"))
    ->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ViewerFirstPage, hex_1GB, std::string("1GB.BIN"))
    ->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ViewerFirstPage, text_1MB, std::string("1MB.TXT"))
    ->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ViewerFirstPage, text_1GB, std::string("1GB.TXT"))
    ->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
