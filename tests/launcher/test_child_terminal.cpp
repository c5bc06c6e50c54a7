// A program started with a terminal of the caller's runs on it: it has a
// controlling terminal of its own, finds TERM, and the caller serves the
// terminal while it runs and gets its exit status back.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "launcher/run_command.h"
#include "platform/terminal/terminal.h"

namespace {

// Collects what the program prints until it ends.
class RecordingTerminal : public runner::ChildTerminal {
public:
    ~RecordingTerminal() override { term::ClosePty(pty_); }
    int OpenForChild() override {
        term::ClosePty(pty_);
        return term::OpenPty(pty_) ? pty_.slave : -1;
    }
    int Serve(int pid) override {
        ::close(pty_.slave);
        pty_.slave = -1;
        served = true;
        int status = 0;
        for (;;) {
            pollfd p{pty_.master, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
                char buf[512];
                const ssize_t n = ::read(pty_.master, buf, sizeof buf);
                if (n > 0) output.append(buf, static_cast<size_t>(n));
            }
            if (::waitpid(pid, &status, WNOHANG) == pid) break;
        }
        for (;;) {  // what is left
            pollfd p{pty_.master, POLLIN, 0};
            char buf[512];
            if (::poll(&p, 1, 50) <= 0 || !(p.revents & POLLIN)) break;
            const ssize_t n = ::read(pty_.master, buf, sizeof buf);
            if (n <= 0) break;
            output.append(buf, static_cast<size_t>(n));
        }
        return status;
    }
    std::string output;
    bool served = false;

private:
    term::Pty pty_;
};

TEST(ChildTerminal, TheProgramRunsOnItWithTermSet) {
    RecordingTerminal terminal;
    const runner::Result r = runner::Spawn("/usr/bin/printenv", {"printenv", "TERM"}, "", &terminal);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_TRUE(terminal.served);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(terminal.output, "xterm\r\n");
}

TEST(ChildTerminal, ItIsTheProgramsControllingTerminalAndItsExitCodeComesBack) {
    RecordingTerminal terminal;
    // tty names its terminal and fails when its input is none.
    const runner::Result r = runner::Spawn("/usr/bin/tty", {"tty"}, "", &terminal);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exitCode, 0) << terminal.output;
    EXPECT_EQ(terminal.output.rfind("/dev/pts/", 0), 0u) << terminal.output;
    RecordingTerminal second;
    const runner::Result failing = runner::Spawn("/bin/false", {"false"}, "", &second);
    ASSERT_TRUE(failing.started);
    EXPECT_EQ(failing.exitCode, 1);
}

TEST(ChildTerminal, AProgramThatCannotStartIsNotServed) {
    RecordingTerminal terminal;
    const runner::Result r = runner::Spawn("/nonexistent/program", {"program"}, "", &terminal);
    EXPECT_FALSE(r.started);
    EXPECT_FALSE(terminal.served);
    EXPECT_FALSE(r.error.empty());
}

}  // namespace
