// Pseudo-terminals for the programs of the text screen.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/terminal/terminal.h"

namespace term {

bool OpenPty(Pty& pty) {
    // Every failure below leaves both descriptors at -1. Descriptors already held in pty are
    // forgotten here, not closed, so call ClosePty first.
    pty = Pty{};
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return false;
    char name[128] = {};
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
        ::close(master);
        return false;
    }
    // O_NOCTTY keeps the slave from becoming the controlling terminal of this process; the child
    // claims it in AttachChildToPty.
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        ::close(master);
        return false;
    }
    winsize size{};
    size.ws_row = kRows;
    size.ws_col = kCols;
    ::ioctl(master, TIOCSWINSZ, &size);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    pty.master = master;
    pty.slave = slave;
    pty.slaveName = name;
    return true;
}

void ClosePty(Pty& pty) {
    if (pty.slave >= 0) ::close(pty.slave);
    if (pty.master >= 0) ::close(pty.master);
    // Back to -1, so a second call closes nothing.
    pty = Pty{};
}

bool AttachChildToPty(int slave) {
    // The new session has to come first: only a session leader without a controlling terminal can
    // take one with TIOCSCTTY.
    if (::setsid() < 0) return false;
    if (::ioctl(slave, TIOCSCTTY, 0) != 0) return false;
    for (int fd = 0; fd < 3; ++fd)
        if (::dup2(slave, fd) < 0) return false;
    // A slave numbered 0 to 2 is itself one of the standard descriptors and must stay open.
    if (slave > 2) ::close(slave);
    return true;
}

void InputQueue::Put(int master, std::string_view bytes) {
    // Only unwritten bytes count as waiting, and the min keeps the unsigned subtraction from
    // wrapping. With 1048570 bytes waiting, room is 6, so a Put of 10 bytes keeps the first 6.
    const size_t room = kMaxQueued - std::min(kMaxQueued, queued_.size() - sent_);
    queued_.append(bytes.substr(0, std::min(room, bytes.size())));
    Flush(master);
}

bool InputQueue::Flush(int master) {
    while (!Empty() && master >= 0) {
        const ssize_t n = ::write(master, queued_.data() + sent_, queued_.size() - sent_);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // full (EAGAIN) or gone: the rest waits
        sent_ += static_cast<size_t>(n);
    }
    // Erasing moves the remaining bytes forward, so it is put off until all is written or 64 KB
    // has gone out. The erase and the reset of sent_ belong together, as Empty compares the two.
    if (sent_ > 0 && (Empty() || sent_ >= 64 * 1024)) {
        queued_.erase(0, sent_);
        sent_ = 0;
    }
    return Empty();
}

void InputQueue::Clear() {
    queued_.clear();
    sent_ = 0;
}

int SignalOfCharacter(int master, uint8_t ch, bool& flush) {
    termios t{};
    // On the master the settings are the slave's, as the program set them.
    if (master < 0 || ::tcgetattr(master, &t) != 0 || !(t.c_lflag & ISIG) || ch == _POSIX_VDISABLE) return 0;
    // flush is set even when no signal character matches, but is left untouched by the early
    // return above.
    flush = !(t.c_lflag & NOFLSH);
    if (ch == t.c_cc[VINTR]) return SIGINT;
    if (ch == t.c_cc[VQUIT]) return SIGQUIT;
    if (ch == t.c_cc[VSUSP]) return SIGTSTP;
    return 0;
}

bool SignalForeground(int master, int sig) {
    const pid_t group = ::tcgetpgrp(master);
    // A negative pid addresses the whole group. Without the test, a failed lookup (-1) would
    // signal process 1, and 0 would signal the caller's own group.
    return group > 0 && ::kill(-group, sig) == 0;
}

}  // namespace term
