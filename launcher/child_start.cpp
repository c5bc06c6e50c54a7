// The start of a program's process: between its start and the program
// the child only makes system calls, so that it can share kov's memory.
#include "launcher/child_start.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process/confine_writes.h"

namespace runner {

namespace {

// In the child: the terminal becomes its controlling terminal and its
// standard input, output and error, in a session of its own.
bool AttachTerminal(int fd) {
    if (::setsid() < 0 || ::ioctl(fd, TIOCSCTTY, 0) != 0) return false;
    for (int std = 0; std < 3; ++std)
        if (::dup2(fd, std) < 0) return false;
    if (fd > 2) ::close(fd);
    return true;
}

}  // namespace

pid_t StartChild(const ChildStart& start) {
#if defined(__SANITIZE_ADDRESS__)
    const pid_t pid = ::fork();
#else
    const pid_t pid = ::vfork();
#endif
    if (pid != 0) return pid;
    // The program ends when the process that started it ends, however
    // that ends (a signal that could be forwarded or SIGKILL alike). The
    // parent may have gone before the request was made: check it after.
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != start.parent) ::_exit(127);
    ::sigaction(SIGINT, start.oldInt, nullptr);
    ::sigaction(SIGQUIT, start.oldQuit, nullptr);
    int failure[2] = {0, 0};
    if (start.terminalFd >= 0 && !AttachTerminal(start.terminalFd)) {
        failure[0] = 3;
    } else if (start.workDir && ::chdir(start.workDir) != 0) {
        failure[0] = 1;
    } else if (start.confinement && !start.confinement->Enforce()) {
        failure[0] = 4;
    } else {
        ::execve(start.path, start.argv, start.envp);
        failure[0] = 2;
    }
    failure[1] = errno;
    ssize_t ignored = ::write(start.report, failure, sizeof failure);
    (void)ignored;
    ::_exit(127);
}

}  // namespace runner
