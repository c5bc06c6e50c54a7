// Start-up cost of the directory panel: reading a folder of 512 entries into
// the entry table and drawing the list, headless, against `ls -la` of the
// same folder (a fresh process, as a user would run it). The ratio counter
// is the panel's time over ls's; the target is 2 or less. When KOV.PRG is in
// the distribution folder the whole shell's start-up is measured against ls
// the same way: to its first screen written to a PNG file by a one-line
// script, and to its first poll (the same without the PNG encoding).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/graphics/graph.h"
#include "platform/machine/machine.h"
#include "shell/core/globals.h"
#include "shell/panel/entry_table.h"
#include "shell/panel/file_list.h"
#include "shell/panel/read_directory.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kEntries = 512;

// A drive folder whose root holds 512 files, made once per run.
struct Folder {
    std::string root;   // temporary directory
    std::string drive;  // root/C, drive C:
    std::string machineFile, script, scriptNoShot;
    Folder() {
        char tmpl[] = "/tmp/kov-bench-XXXXXX";
        root = mkdtemp(tmpl);
        drive = root + "/C";
        fs::create_directories(drive);
        for (int k = 0; k < kEntries; ++k)
            std::ofstream(drive + "/F" + std::to_string(10000 + k) + ".DAT") << std::string(k, 'x');
        machineFile = root + "/machine";
        std::ofstream(machineFile) << "drive C " << drive << "\ncurrent C:\\\n";
        script = root + "/script";
        std::ofstream(script) << "shot " << root << "/first.png\n";
        scriptNoShot = root + "/script-no-shot";
        std::ofstream(scriptNoShot) << "wait 1\n";
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Folder& TheFolder() {
    static Folder folder;
    return folder;
}

void EnterPanel() {
    static bool done = false;
    if (done) return;
    Folder& f = TheFolder();
    machine::MachineConfig config;
    config.drives[2].mapped = true;
    config.drives[2].folder = f.drive;
    config.current = "C:\\";
    machine::Install(config);
    setenv("KOV_DISPLAY", "headless", 1);
    int driver = gfx::Detect, mode = 0;
    gfx::InitGraph(driver, mode, "");
    SortOrder = 1;
    done = true;
}

void ReadAndShow() {
    FileMask = "*.*";
    ReadDirectory(false);
    TopIndex = 1;
    ShowDirectory(1);
    benchmark::DoNotOptimize(gfx::Framebuffer());
}

// Runs a program with its output drained through a pipe; returns its status.
int RunDrained(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStrings(extraEnv);
    for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char buf[65536];
    while (read(fds[0], buf, sizeof buf) > 0) {
    }
    close(fds[0]);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

void LsLa() { RunDrained({"/bin/ls", "-la", TheFolder().drive}, {}); }

std::string ShellPath() { return std::string(KOV_DIST_DIR) + "/KOV.PRG"; }

// The shell without a launcher: its first screen, then the script ends it
// (after writing the screen to a PNG file, or at the first poll).
void StartShell(const std::string& script) {
    Folder& f = TheFolder();
    RunDrained({ShellPath()}, {"KOV_MACHINE=" + f.machineFile, "KOV_DISPLAY=headless",
                               "KOV_SCRIPT=" + script});
}

template <typename Fn>
double SecondsOf(Fn fn) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PanelReadAndShow512(benchmark::State& state) {
    EnterPanel();
    for (auto _ : state) ReadAndShow();
    state.counters["entries"] = Count;
}
BENCHMARK(BM_PanelReadAndShow512)->Unit(benchmark::kMicrosecond);

void BM_LsLa512(benchmark::State& state) {
    TheFolder();
    for (auto _ : state) LsLa();
}
BENCHMARK(BM_LsLa512)->Unit(benchmark::kMicrosecond);

// Both in turn in every iteration, so that the ratio sees the same machine
// load on both sides.
void BM_PanelOverLs(benchmark::State& state) {
    EnterPanel();
    double panel = 0, ls = 0;
    for (auto _ : state) {
        panel += SecondsOf(ReadAndShow);
        ls += SecondsOf(LsLa);
    }
    state.counters["ratio"] = panel / ls;
}
BENCHMARK(BM_PanelOverLs)->Unit(benchmark::kMicrosecond);

void ShellOverLs(benchmark::State& state, const std::string& script) {
    if (!fs::exists(ShellPath())) {
        state.SkipWithError("KOV.PRG is not in the distribution folder");
        return;
    }
    double shell = 0, ls = 0;
    for (auto _ : state) {
        shell += SecondsOf([&] { StartShell(script); });
        ls += SecondsOf(LsLa);
    }
    state.counters["ratio"] = shell / ls;
    state.counters["shell_ms"] = shell * 1000 / static_cast<double>(state.iterations());
}

void BM_ShellStartupWithShotOverLs(benchmark::State& state) {
    ShellOverLs(state, TheFolder().script);
}
BENCHMARK(BM_ShellStartupWithShotOverLs)->Unit(benchmark::kMillisecond);

void BM_ShellStartupOverLs(benchmark::State& state) {
    ShellOverLs(state, TheFolder().scriptNoShot);
}
BENCHMARK(BM_ShellStartupOverLs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
