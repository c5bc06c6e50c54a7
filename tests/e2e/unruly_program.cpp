// A host program that treats its terminal badly, for the tests of kov's text
// screen. Copied onto the drive under the name that picks its behaviour, so
// that a click on it in the shell runs it without arguments:
//   FLOOD.COM  puts the terminal in raw mode and sends 20,000 cursor-position
//              queries without reading, then reads the answers for up to 20 s
//              and writes how many came into FLOOD.LOG (current directory)
//   SPIN.COM   writes its process id into SPIN.PID and spins at full CPU
//   DEAF.COM   the same into DEAF.PID, deaf to SIGHUP, SIGINT and SIGTERM
//   JAM.COM    reads keys one at a time with the terminal's signals on, sends
//              the 20,000 queries, and spins (JAM.PID) without reading a key:
//              its input is full
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr int kQueries = 20000;

bool SendQueries() {
    const char query[] = "\x1b[6n";
    for (int i = 0; i < kQueries; ++i) {
        const char* p = query;
        size_t left = sizeof query - 1;
        while (left > 0) {
            const ssize_t n = ::write(1, p, left);
            if (n <= 0) return false;
            p += n;
            left -= static_cast<size_t>(n);
        }
    }
    return true;
}

int Flood() {
    termios raw{};
    if (::tcgetattr(0, &raw) != 0) return 2;
    ::cfmakeraw(&raw);
    ::tcsetattr(0, TCSANOW, &raw);
    if (!SendQueries()) return 3;
    // Each answer is ESC [ row ; col R.
    int answers = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (answers < kQueries && std::chrono::steady_clock::now() < until) {
        pollfd p{0, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(0, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) answers += buf[i] == 'R';
    }
    std::ofstream("FLOOD.LOG") << answers << "\n";
    return answers == kQueries ? 0 : 1;
}

[[noreturn]] void Spin(const char* pidFile, bool deaf);

int Jam() {
    termios keys{};
    if (::tcgetattr(0, &keys) != 0) return 2;
    keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    ::tcsetattr(0, TCSANOW, &keys);
    if (!SendQueries()) return 3;
    Spin("JAM.PID", false);
}

void Spin(const char* pidFile, bool deaf) {
    if (deaf)
        for (int sig : {SIGHUP, SIGINT, SIGTERM}) ::signal(sig, SIG_IGN);
    std::ofstream(pidFile) << ::getpid() << "\n";
    std::printf("spinning\n");
    std::fflush(stdout);
    volatile unsigned long turns = 0;
    for (;;) turns = turns + 1;
}

}  // namespace

int main(int, char** argv) {
    std::string name = argv[0];
    name = name.substr(name.find_last_of('/') + 1);
    if (name == "FLOOD.COM") return Flood();
    if (name == "SPIN.COM") Spin("SPIN.PID", false);
    if (name == "DEAF.COM") Spin("DEAF.PID", true);
    if (name == "JAM.COM") return Jam();
    std::fprintf(stderr, "unruly_program: named %s, not FLOOD.COM, SPIN.COM, DEAF.COM or JAM.COM\n", name.c_str());
    return 2;
}
