// Running programs as child processes for the benchmarks: the wall-clock time
// of one run from spawn to exit, the child's CPU time and peak memory from
// wait4, and medians of paired runs, so that a ratio sees the same machine
// load on both sides.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

struct ChildRun {
    bool ok = false;        // started and ended by exit (any code)
    int exitCode = -1;
    double wallSeconds = 0;
    double cpuSeconds = 0;  // user + system of the child
    double peakMiB = 0;     // its largest resident set
};

inline double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// The environment of this process with extra "NAME=value" strings first
// (they win over inherited ones, since getenv finds the first).
inline std::vector<std::string> EnvWith(const std::vector<std::string>& extra) {
    std::vector<std::string> env(extra);
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    return env;
}

// Starts a program with its output going to /dev/null; the pid, or -1.
inline pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = EnvWith(extraEnv);
    std::vector<char*> envp;
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Waits for a child and fills in what wait4 tells of it.
inline void Reap(pid_t pid, ChildRun& run) {
    int status = 0;
    rusage ru{};
    if (::wait4(pid, &status, 0, &ru) != pid) return;
    run.ok = WIFEXITED(status);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.cpuSeconds = Seconds(ru.ru_utime) + Seconds(ru.ru_stime);
    run.peakMiB = static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// Runs a program to its end, timed by the wall clock.
inline ChildRun Run(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {}) {
    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = Spawn(args, extraEnv);
    if (pid < 0) return run;
    Reap(pid, run);
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace bench
