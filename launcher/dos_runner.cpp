#include "launcher/dos_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "launcher/dos_run_folder.h"
#include "launcher/dos_screen.h"
#include "launcher/dos_view.h"
#include "launcher/dos_window.h"
#include "launcher/dosbox_confine.h"
#include "platform/dos/dos.h"
#include "platform/machine/machine.h"
#include "platform/process/printable.h"

extern char** environ;

namespace runner {

namespace {

// What the process that runs DOSBox tells: DOSBox could not be started
// (errno), or how it ended (its wait status).
struct Report {
    int kind = 0;
    int value = 0;
};
constexpr int kExecFailed = 1;
constexpr int kEnded = 2;
constexpr int kNotConfined = 3;

bool EndsWithCom(std::string_view name) {
    if (name.size() < 4 || name[name.size() - 4] != '.') return false;
    std::string ext;
    for (char c : name.substr(name.size() - 3)) ext += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext == "COM";
}

// In a child: the terminal becomes its controlling terminal and its
// standard input, output and error, in a session of its own.
bool Attach(int fd) {
    if (::setsid() < 0 || ::ioctl(fd, TIOCSCTTY, 0) != 0) return false;
    for (int std = 0; std < 3; ++std)
        if (::dup2(fd, std) < 0) return false;
    if (fd > 2) ::close(fd);
    return true;
}

void WriteAll(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// A message on the terminal the program would have run on (kov's text
// screen), so that the window shows it; without one the caller says it.
// True when it was shown there.
bool ShowMessage(const std::string& text) {
    ChildTerminal* terminal = CurrentChildTerminal();
    const int fd = terminal ? terminal->OpenForChild() : -1;
    if (fd < 0) return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (Attach(fd)) WriteAll(STDOUT_FILENO, text + "\n");
        ::_exit(0);
    }
    if (pid > 0) terminal->Serve(pid);
    return pid > 0;
}

// The last line of DOSBox's log, for a message.
std::string LastLogLine(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, f)) {
            std::string line(buf);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            if (!line.empty()) text = line;
        }
        std::fclose(f);
    }
    return text;
}

}  // namespace

bool IsDosProgram(const std::string& hostPath) {
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned char head[512] = {};
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    if (n >= 2 && ((head[0] == 'M' && head[1] == 'Z') || (head[0] == 'Z' && head[1] == 'M'))) return true;
    if (!EndsWithCom(hostPath) || n < 0) return false;
    const bool elf = n >= 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
    const bool script = n >= 2 && head[0] == '#' && head[1] == '!';
    // Plain text is no machine code: such a file is left to the host, which
    // refuses it, rather than run as instructions.
    bool text = true;  // an empty file too
    for (ssize_t i = 0; i < n && text; ++i)
        text = head[i] == '\t' || head[i] == '\n' || head[i] == '\r' || (head[i] >= 0x20 && head[i] < 0x7F);
    return !elf && !script && !text;
}

std::string JoinTail(const std::vector<std::string>& args) {
    std::string tail;
    for (const auto& a : args) tail += (tail.empty() ? "" : " ") + a;
    return tail;
}

Result RunDosProgram(const Program& program, std::string_view tail) {
    Result result;
    auto fail = [&](const std::string& why) {
        result.error = "Cannot run " + proc::Printable(program.name) + ": " + why;
        result.errorShown = ShowMessage(result.error);
        return result;
    };
    const std::string dosbox = FindOnHostPath("dosbox");
    if (dosbox.empty())
        return fail("it is a DOS program, and DOSBox, which runs DOS programs, is not installed "
                    "(Debian package dosbox: apt-get install dosbox)");
    std::string folder;
    if (!WorkingFolder(folder, result.error)) return fail(result.error);

    // kov's window is open when its shared screen is passed on.
    const char* screen = std::getenv("KOV_SCREEN_FD");
    const bool window = screen && *screen;
    dosrun::RunFolder run;
    dosrun::DosboxRun setup;
    std::string error;
    if (!run.Make(program.dosPath, std::string(tail), !window, setup, error)) return fail(error);
    // DOSBox mounts the view of every host drive, so it names every entry as
    // the shell does; image drives stay kovfat's folders.
    dosrun::DriveView view;
    std::vector<dosrun::ViewDrive> viewed;
    const machine::MachineConfig& config = machine::Current().config;
    for (const auto& d : setup.drives)
        if (dosrun::ServedByView(d.letter))
            viewed.push_back({d.letter, config.drives[d.letter - 'A'].folder, d.readonly, d.removable});
    if (!viewed.empty() && !view.Start(viewed, error)) return fail(error);
    for (auto& d : setup.drives) {
        if (dosrun::ServedByView(d.letter)) d.folder = view.FolderOf(d.letter);
        std::string label;
        if (dos::GetVolumeLabel(static_cast<uint8_t>(d.letter - 'A'), label) == dos::errOk) d.label = label;
    }
    // DOSBox cannot enter a directory whose name holds accented letters: it
    // gets a drive letter of its own, so that the program runs in it.
    if (setup.currentDir.size() > 3 && dosrun::ServedByView(setup.currentDir[0]) &&
        !dosrun::DosboxTakesPath(setup.currentDir)) {
        for (char letter = 'X'; letter >= 'D' && !setup.hereLetter; --letter)
            if (!config.drives[letter - 'A'].mapped && letter != setup.privateLetter) setup.hereLetter = letter;
        std::string path = setup.currentDir.substr(2);
        for (char& ch : path)
            if (ch == '\\') ch = '/';
        setup.hereFolder = view.FolderOf(setup.currentDir[0]) + path;
    }
    // DOSBox's window takes the place of kov's (dos_window.h says why not
    // in it): its corner, its scale, full screen when kov's is.
    const machine::SharedState* state = machine::Current().state;
    const int kov = state && state->launcherPid ? state->launcherPid : static_cast<int>(::getpid());
    dosrun::KovPlace place;
    const bool placed = window && dosrun::KovWindowPlace(kov, place);
    if (placed) {
        setup.scale = place.scale;
        setup.fullscreen = place.fullscreen;
    }
    if (!run.WriteConfig(setup, error)) return fail(error);
    // A DOS program reaches the host only through the machine's drives.
    // Where the kernel cannot hold DOSBox to them, any program, or a batch
    // with Z:\MOUNT.COM, could change every file of the user: refused, as
    // an archiver is.
    const char* home = std::getenv("HOME");
    const char* xauthority = std::getenv("XAUTHORITY");
    const std::string homeFolder = home && *home == '/' ? home : "";
    const std::string authority =
        xauthority && *xauthority ? std::string(xauthority) : homeFolder.empty() ? "" : homeFolder + "/.Xauthority";
    proc::WriteConfinement confinement;
    if (!confinement.Prepare(dosrun::DosboxAccess(setup, run.Path(), dosbox, homeFolder, authority), error))
        return fail("DOSBox runs only kept to the machine's drives, and " + error);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        if (entry.rfind("SDL_", 0) != 0) env.emplace_back(entry);
    }
    if (!window) {
        env.emplace_back("SDL_VIDEODRIVER=dummy");
        env.emplace_back("SDL_AUDIODRIVER=dummy");
    } else if (placed && !place.fullscreen) {
        // (Full screen has no place to ask for.)
        env.emplace_back("SDL_VIDEO_WINDOW_POS=" + std::to_string(place.x) + "," + std::to_string(place.y));
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string confPath = run.ConfigPath();
    std::string name = "dosbox", conf = "-conf";
    char* argv[] = {name.data(), conf.data(), confPath.data(), nullptr};
    const std::string screenFile = run.Path() + "/RUN/" + dosrun::kScreenDumpFile;

    const int log = ::open(run.LogPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int report[2];
    if (log < 0 || ::pipe2(report, O_CLOEXEC) != 0) {
        if (log >= 0) ::close(log);
        return fail(std::string("cannot start DOSBox: ") + std::strerror(errno));
    }
    ChildTerminal* terminal = CurrentChildTerminal();
    const int terminalFd = terminal ? terminal->OpenForChild() : -1;
    if (terminalFd < 0) terminal = nullptr;

    struct sigaction ignore{}, oldInt{}, oldQuit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &oldInt);
    ::sigaction(SIGQUIT, &ignore, &oldQuit);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The process on the terminal: it starts DOSBox, waits for it (a
        // Ctrl+C on the terminal ends DOSBox, not this), and prints the
        // program's last screen.
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) ::_exit(127);
        if (terminalFd >= 0 && !Attach(terminalFd)) ::_exit(127);
        const pid_t self = ::getpid();
        // kov's text screen says what runs while DOSBox's window is over it.
        if (terminalFd >= 0) WriteAll(STDOUT_FILENO, proc::Printable(program.name) + " runs in DOSBox\r\n");
        const pid_t box = ::fork();
        if (box == 0) {
            if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != self) ::_exit(127);
            // DOSBox takes Ctrl+C on the terminal as the request to end
            // (its SDL does so only for a SIGINT left at its default), also
            // when kov was started with it ignored.
            ::signal(SIGINT, SIG_DFL);
            ::signal(SIGQUIT, SIG_DFL);
            int kind = kExecFailed;
            if (::dup2(log, STDOUT_FILENO) >= 0 && ::dup2(log, STDERR_FILENO) >= 0 &&
                ::chdir(run.Path().c_str()) == 0) {
                if (confinement.Enforce())
                    ::execve(dosbox.c_str(), argv, envp.data());
                else
                    kind = kNotConfined;
            }
            const Report r{kind, errno};
            (void)!::write(report[1], &r, sizeof r);
            ::_exit(127);
        }
        // A process of its own keeps DOSBox's window above kov's; it ends
        // with this one, after DOSBox.
        pid_t watch = -1;
        if (placed && box > 0) {
            watch = ::fork();
            if (watch == 0) {
                if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != self) ::_exit(0);
                dosrun::KeepDosboxAbove(kov, box);
                ::_exit(0);
            }
        }
        int status = 0;
        if (box > 0)
            while (::waitpid(box, &status, 0) < 0 && errno == EINTR) {}
        if (watch > 0) {
            ::kill(watch, SIGKILL);
            while (::waitpid(watch, nullptr, 0) < 0 && errno == EINTR) {}
        }
        std::vector<uint8_t> dump;
        if (FILE* f = std::fopen(screenFile.c_str(), "rb")) {
            uint8_t buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) dump.insert(dump.end(), buf, buf + n);
            std::fclose(f);
        }
        WriteAll(STDOUT_FILENO, dosrun::ScreenText(dump));
        const Report r{kEnded, box > 0 ? status : -1};
        (void)!::write(report[1], &r, sizeof r);
        ::_exit(0);
    }
    ::close(report[1]);
    ::close(log);
    int status = 0;
    if (pid > 0) {
        if (terminal)
            status = terminal->Serve(pid);
        else
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGQUIT, &oldQuit, nullptr);
    Report got, r;
    while (::read(report[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r))
        if (got.kind != kExecFailed && got.kind != kNotConfined) got = r;
    ::close(report[0]);

    if (pid < 0) return fail(std::string("cannot start DOSBox: ") + std::strerror(errno));
    if (got.kind == kExecFailed) return fail(std::string("cannot start DOSBox: ") + std::strerror(got.value));
    if (got.kind == kNotConfined)
        return fail(std::string("the kernel refused to keep DOSBox to the machine's drives: ") +
                    std::strerror(got.value));
    if (got.kind != kEnded && WIFSIGNALED(status)) {
        result.started = true;
        result.signal = WTERMSIG(status);
        result.exitCode = 128 + result.signal;
        return result;
    }
    if (got.kind == kEnded && got.value >= 0 && WIFSIGNALED(got.value)) {
        // DOSBox was ended (the window's hang-up, a signal): as a program is.
        result.started = true;
        result.signal = WTERMSIG(got.value);
        result.exitCode = 128 + result.signal;
        return result;
    }
    const int code = dosrun::ParseExitCode(run.Read(dosrun::kExitCodeFile));
    if (code >= 0) {
        result.started = true;
        result.exitCode = code;
        return result;
    }
    if (code == -1)
        return fail("DOSBox does not find it or the current directory " + proc::Printable(setup.currentDir));
    // DOSBox was closed (its window, Ctrl+F9, Ctrl+C) while the program ran,
    // or it stopped on an error of its own, which its log names.
    const std::string last = LastLogLine(run.LogPath());
    const bool fatal = last.rfind("Exit to error", 0) == 0;
    result.error = proc::Printable(program.name) + " did not end: " +
                   (fatal ? "DOSBox stopped (" + proc::Printable(last) + ")" : std::string("DOSBox was closed first"));
    result.errorShown = ShowMessage(result.error);
    return result;
}

}  // namespace runner
