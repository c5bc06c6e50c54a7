// Ctrl+C and Ctrl+Break in a batch file: the running program has ended on
// them (or the interpreter was between lines), and DOS asks whether the
// batch job ends.
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <istream>
#include <ostream>

#include "launcher/run_command.h"
#include "tools/command/interpreter.h"

namespace cmd {

namespace {

// One key of the answer, as typed: on a terminal without waiting for Enter
// and without its echo; -1 at the end of the input.
int ReadAnswerKey(Shell& sh) {
    if (!sh.terminalIn) {
        char c = 0;
        return sh.in.get(c) ? static_cast<unsigned char>(c) : -1;
    }
    termios old{};
    const bool raw = ::tcgetattr(STDIN_FILENO, &old) == 0;
    if (raw) {
        termios keys = old;
        keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        keys.c_cc[VMIN] = 1;
        keys.c_cc[VTIME] = 0;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &keys);
    }
    unsigned char c = 0;
    ssize_t n;
    do n = ::read(STDIN_FILENO, &c, 1);
    while (n < 0 && errno == EINTR);
    if (raw) ::tcsetattr(STDIN_FILENO, TCSANOW, &old);
    return n == 1 ? c : -1;
}

}  // namespace

bool BatchBreakEnds(Shell& sh) {
    if (!runner::TakeInterrupt()) return false;
    bool ends = true;  // the end of the input answers Y
    Print(sh, "Terminate batch job (Y/N)? ");
    sh.out.flush();
    for (;;) {
        const int key = ReadAnswerKey(sh);
        if (key < 0) break;
        if (key == 'y' || key == 'Y' || key == 'n' || key == 'N') {
            ends = key == 'y' || key == 'Y';
            Print(sh, ends ? "Y" : "N");
            break;
        }
    }
    PrintLn(sh);
    // A Ctrl+C at the question itself asks nothing more.
    runner::TakeInterrupt();
    if (ends) sh.batchEnded = true;
    return ends;
}

}  // namespace cmd
