// Runs a piece of a test as an ordinary user. Host permissions do not stop
// the super-user, so under root the piece runs in a child process that gives
// up its rights (user and group nobody) after the folder it works in has been
// handed to that user; what the piece returns comes back through a pipe.
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

namespace testutil {

inline std::string AsOrdinaryUser(const std::string& folder, const std::function<std::string()>& body) {
    if (::geteuid() != 0) return body();
    constexpr uid_t kNobody = 65534;
    namespace fs = std::filesystem;
    std::error_code ec;
    if (::lchown(folder.c_str(), kNobody, kNobody) != 0) return "cannot hand over " + folder;
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); ++it)
        if (::lchown(it->path().c_str(), kNobody, kNobody) != 0) return "cannot hand over " + it->path().string();
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid < 0) return "no child";
    if (pid == 0) {
        ::close(fds[0]);
        std::string report = ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0
                                 ? body()
                                 : "cannot give up the rights";
        const ssize_t n = ::write(fds[1], report.data(), report.size());
        ::_exit(n == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string report;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += " (the child failed)";
    return report;
}

}  // namespace testutil
