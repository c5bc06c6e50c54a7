// Pseudo-terminals for the programs of the text screen.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/terminal/terminal.h"

namespace term {

bool OpenPty(Pty& pty) {
    pty = Pty{};
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return false;
    char name[128] = {};
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
        ::close(master);
        return false;
    }
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        ::close(master);
        return false;
    }
    winsize size{};
    size.ws_row = kRows;
    size.ws_col = kCols;
    ::ioctl(master, TIOCSWINSZ, &size);
    pty.master = master;
    pty.slave = slave;
    pty.slaveName = name;
    return true;
}

void ClosePty(Pty& pty) {
    if (pty.slave >= 0) ::close(pty.slave);
    if (pty.master >= 0) ::close(pty.master);
    pty = Pty{};
}

bool AttachChildToPty(int slave) {
    if (::setsid() < 0) return false;
    if (::ioctl(slave, TIOCSCTTY, 0) != 0) return false;
    for (int fd = 0; fd < 3; ++fd)
        if (::dup2(slave, fd) < 0) return false;
    if (slave > 2) ::close(slave);
    return true;
}

}  // namespace term
