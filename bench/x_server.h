// What the window benchmarks share: a private X server for the run, and the
// CPU time and voluntary sleeps of a process read from /proc, summed over its
// threads.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace bench {

// Xvfb on a display it chooses itself (-displayfd); display stays empty when
// it is not installed or did not start.
struct XServer {
    pid_t pid = -1;
    std::string display;
    XServer() {
        for (const char* path : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"}) {
            if (::access(path, X_OK) != 0) continue;
            int fds[2];
            if (::pipe(fds) != 0) return;
            pid = ::fork();
            if (pid == 0) {
                const int null = ::open("/dev/null", O_RDWR);
                ::dup2(null, 1);
                ::dup2(null, 2);
                ::close(fds[0]);
                const std::string fd = std::to_string(fds[1]);
                ::execl(path, "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
                        "tcp", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            ::close(fds[1]);
            char c = 0;
            std::string number;
            while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
            ::close(fds[0]);
            if (!number.empty()) display = ":" + number;
            return;
        }
    }
    ~XServer() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
};

inline XServer& X() {
    static XServer server;
    return server;
}

// CPU seconds of every thread of a process (the scheduler's own count).
inline double ProcessCpu(pid_t pid) {
    double total = 0;
    std::error_code ec;
    for (const auto& t : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream sched(t.path() / "schedstat");
        double ns = 0;
        if (sched >> ns) total += ns / 1e9;
    }
    return total;
}

// How often the threads of a process went to sleep of their own accord: its
// wake-ups.
inline double VoluntarySwitches(pid_t pid) {
    double total = 0;
    std::error_code ec;
    for (const auto& t : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(t.path() / "status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stod(line.substr(24));
    }
    return total;
}

}  // namespace bench
