#include "launcher/text_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/input/input.h"
#include "platform/input/script.h"
#include "launcher/window.h"

namespace launcher {

namespace {

using Clock = std::chrono::steady_clock;

// A script's next step waits until the program waits for its terminal and
// has printed nothing for this long, so that a step (a shot above all) sees
// what the last one caused, and steps meant for the shell stay for it.
constexpr auto kSettle = std::chrono::milliseconds(40);
// The longest sleep of the loop: the program's output wakes it earlier.
constexpr int kTickMs = 10;
// What is read after a program's end: what it printed last, bounded for
// whatever it left behind that prints on.
constexpr size_t kLastOutput = 1 << 20;

// The fields of /proc/PID/stat after the command's closing parenthesis:
// state, parent, process group, session.
bool ReadStat(const std::string& pid, char& state, long& session) {
    std::ifstream in("/proc/" + pid + "/stat");
    std::string text;
    if (!std::getline(in, text)) return false;
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream rest(text.substr(close + 1));
    long parent = 0, group = 0;
    rest >> state >> parent >> group >> session;
    return !rest.fail();
}

// True when the program (a session of its own, led by pid) waits for its
// terminal: every process of the session sleeps, and one of them sleeps in
// a read of the terminal. Where the kernel does not tell where a process
// sleeps, sleeping is taken as waiting.
bool WaitsForInput(int pid) {
    std::error_code ec;
    bool reading = false, any = false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        char state = 0;
        long session = 0;
        if (!ReadStat(name, state, session) || session != pid) continue;
        any = true;
        if (state != 'S') return false;
        std::ifstream wchan("/proc/" + name + "/wchan");
        std::string where;
        std::getline(wchan, where);
        if (where.empty() || where == "0" || where == "wait_woken" || where == "n_tty_read") reading = true;
    }
    return any && reading;
}

}  // namespace

TextScreen::TextScreen(Window* window) : window_(window), echo_(window == nullptr) {
    screen_.SetSend([this](const char* b, size_t n) { Send(b, n); });
}

TextScreen::~TextScreen() { term::ClosePty(pty_); }

int TextScreen::OpenForChild() {
    term::ClosePty(pty_);
    input_.Clear();
    if (!term::OpenPty(pty_)) return -1;
    return pty_.slave;
}

// The terminal's answers come while its output is parsed: they are queued,
// never written blocking, so that a program that asks without reading its
// answers cannot stop the parser.
void TextScreen::Send(const char* bytes, size_t count) { input_.Put(pty_.master, std::string_view(bytes, count)); }

bool TextScreen::FlushInput() { return !input_.Flush(pty_.master); }

void TextScreen::Key(uint8_t ch, uint8_t scan) {
    bool flush = false;
    const int sig = ch != 0 ? term::SignalOfCharacter(pty_.master, ch, flush) : 0;
    if (sig != 0 && !input_.Empty()) {
        // The program's input is full, so the line discipline would see the
        // key only once the program reads: the signal is raised here, and
        // what waited is dropped as the discipline drops it.
        if (flush) input_.Clear();
        term::SignalForeground(pty_.master, sig);
        return;
    }
    screen_.Key(ch, scan);
}

void TextScreen::Clear() {
    screen_.Clear();
    Draw();
}

void TextScreen::Say(const std::string& line) {
    const std::string text = "\r\n" + line + "\r\n";
    // A line that starts where the program left the cursor would mix with
    // its output: a fresh line first unless the cursor is at the start.
    const std::string_view shown = screen_.CursorCol() == 0 ? std::string_view(text).substr(2) : text;
    screen_.Feed(shown.data(), shown.size());
}

// Reads what the program printed so far.
void TextScreen::TakeOutput(size_t most) {
    char buf[4096];
    for (size_t taken = 0; taken < most;) {
        pollfd p{pty_.master, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return;
        const ssize_t n = ::read(pty_.master, buf, sizeof buf);
        if (n <= 0) return;
        taken += static_cast<size_t>(n);
        screen_.Feed(buf, static_cast<size_t>(n));
        // Without a window, what the program prints also goes where kov's
        // own output goes, as it did before the text screen.
        if (echo_) (void)!::write(STDOUT_FILENO, buf, static_cast<size_t>(n));
        if (record_ && transcript_.size() < 8192) transcript_.append(buf, static_cast<size_t>(n));
        lastOutput_ = Clock::now();
    }
}

// One step of the script once the program has settled; its keys go to the
// program.
void TextScreen::TakeInput(int pid) {
    if (!input::ScriptActive()) return;
    if (Clock::now() - lastOutput_ < kSettle || !WaitsForInput(pid)) return;
    if (input::KeyPressed()) {
        const uint8_t ch = input::ReadKey();
        const uint8_t scan = ch == 0 ? input::ReadKey() : 0;
        screen_.Key(ch, scan);
    } else {
        input::Pump(0);
    }
    lastOutput_ = Clock::now();
}

void TextScreen::Print(const std::string& line) {
    const std::string text = line + "\r\n";
    screen_.Feed(text.data(), text.size());
    if (echo_) (void)!::write(STDOUT_FILENO, text.data(), text.size());
    Draw();
}

void TextScreen::Draw() {
    if (screen_.TakeChanged() || force_) term::Render(screen_, true);
    force_ = false;
}

int TextScreen::Serve(int pid) { return ServeIn(pid, false); }

int TextScreen::ServeShell(int pid) {
    record_ = true;
    transcript_.clear();
    const int status = ServeIn(pid, true);
    record_ = false;
    // A shell that ended before its graphics (a start-up failure) said why
    // on the text screen; the window closes with kov, so it is said on
    // kov's own output too.
    if (window_ && !window_->ShellShowedGraphics() && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
        !transcript_.empty())
        (void)!::write(STDERR_FILENO, transcript_.data(), transcript_.size());
    return status;
}

int TextScreen::ServeIn(int pid, bool shell) {
    // The program holds the terminal now: once it and whatever it started
    // have closed it, reading the master ends.
    ::close(pty_.slave);
    pty_.slave = -1;
    // The script may have moved on in the shell since the last program.
    input::ResetInput();
    lastOutput_ = Clock::now();
    int status = 0;
    if (window_) {
        status = window_->Serve(pid, *this, pty_.master, shell);
    } else {
        for (;;) {
            const short writing = FlushInput() ? POLLOUT : 0;
            pollfd p{pty_.master, static_cast<short>(POLLIN | writing), 0};
            ::poll(&p, 1, kTickMs);
            TakeOutput();
            FlushInput();
            Draw();
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid || (done < 0 && errno != EINTR)) break;
            TakeInput(pid);
            Draw();
        }
        // What it printed last, as far as it reached the terminal.
        TakeOutput(kLastOutput);
        Draw();
    }
    term::ClosePty(pty_);
    return status;
}

bool WantTextScreen() {
    const char* script = std::getenv("KOV_SCRIPT");
    return script && *script;
}

}  // namespace launcher
