#include "launcher/launcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <thread>

#include "common/launcher_block.h"
#include "common/options.h"
#include "launcher/arguments.h"
#include "launcher/confined_run.h"
#include "launcher/kov_com.h"
#include "launcher/mounts.h"
#include "launcher/run_command.h"
#include "launcher/text_screen.h"
#include "launcher/window.h"
#include "platform/dos/dos.h"
#include "launcher/default_machine.h"
#include "platform/machine/machine.h"
#include "platform/process/printable.h"

namespace launcher {

namespace fs = std::filesystem;

namespace {

void Say(const std::string& text) { std::fprintf(stderr, "kov: %s\n", text.c_str()); }

std::string DosErrorText(uint16_t rc) { return "DOS error " + std::to_string(rc); }

bool ReadDosFile(const std::string& dosPath, std::vector<uint8_t>& data, uint16_t& rc) {
    int handle = -1;
    rc = dos::Open(dosPath, dos::omRead, handle);
    if (rc != dos::errOk) return false;
    data.clear();
    uint8_t buf[4096];
    uint32_t done = 0;
    // Read one byte beyond what fits the segment so that a too large image is seen.
    while ((rc = dos::Read(handle, buf, sizeof buf, done)) == dos::errOk && done > 0 &&
           data.size() <= 65536)
        data.insert(data.end(), buf, buf + done);
    dos::Close(handle);
    return rc == dos::errOk;
}

}  // namespace

bool LoadImage(std::vector<uint8_t>& image, std::string& shellHostPath, std::string& error) {
    const std::string name = proc::Printable(machine::Current().config.launcher);
    uint16_t rc = 0;
    if (!ReadDosFile(machine::Current().config.launcher, image, rc)) {
        error = "the launcher image " + name + " cannot be read (" +
                (rc == dos::errFileNotFound || rc == dos::errPathNotFound ? std::string("file not found")
                                                                          : DosErrorText(rc)) + ")";
        return false;
    }
    std::string why = kovcom::CheckImage(image);
    if (!why.empty()) {
        error = "the launcher image " + name + " cannot be used: " + why;
        return false;
    }
    const std::string shell = kovcom::ShellPath(image);
    if (shell.empty()) {
        error = "the launcher image " + name + " names no shell at offset 207";
        return false;
    }
    dos::ResolvedPath resolved;
    rc = dos::Resolve(shell, resolved);
    if (rc != dos::errOk || !resolved.exists || !fs::is_regular_file(resolved.hostPath)) {
        error = "the shell " + proc::Printable(shell) + " named in " + name + " was not found";
        return false;
    }
    // Started as its own shell, kov would start itself again and again.
    std::error_code ec;
    const fs::path self = machine::ProgramPath(ec);
    if (!ec && fs::equivalent(self, resolved.hostPath, ec)) {
        error = "the shell " + proc::Printable(shell) + " named in " + name +
                " is this launcher, not the shell";
        return false;
    }
    shellHostPath = resolved.hostPath;
    return true;
}

void InitSegment(uint8_t* segment, const std::vector<uint8_t>& image, bool zeroed) {
    // The segment of a new shared state reads as zeros already: clearing it
    // would only make the kernel allocate all its pages.
    if (!zeroed) std::fill(segment, segment + 65536, 0);
    segment[0] = 0xCD;  // INT 20h at the start of the PSP, as DOS leaves it
    segment[1] = 0x20;
    segment[lblock::kCmdTail] = 0;
    segment[lblock::kCmdTail + 1] = '\r';
    std::copy(image.begin(), image.end(), segment + lblock::kImage);
    segment[lblock::kBlockTop] = 1;
    lblock::Put16(segment, lblock::kBlockCount, 0);
    lblock::Put16(segment, lblock::kBlockMarked, 0);
    std::fill_n(segment + lblock::kMarkBits, lblock::kMarkBitsSize, 0);
    lblock::Put16(segment, lblock::kBlockMouseX, 320);
    lblock::Put16(segment, lblock::kBlockMouseY, 240);
    std::fill_n(segment + lblock::kProgPath, lblock::kProgPathMax + 1, 0);
}

std::string ReadProgPath(const uint8_t* segment) {
    const char* p = reinterpret_cast<const char*>(segment + lblock::kProgPath);
    return std::string(p, strnlen(p, lblock::kProgPathMax));
}

std::string ReadCmdTail(const uint8_t* segment) {
    int n = std::min<int>(segment[lblock::kCmdTail], lblock::kCmdTailMax);
    const char* p = reinterpret_cast<const char*>(segment + lblock::kCmdTail + 1);
    return std::string(p, static_cast<size_t>(n));
}

namespace {

// A command that could not run, handed over sooner than this after the
// shell was started, is a quick failure: a shell that fails at once would
// otherwise be restarted thousands of times a second.
constexpr auto kQuickCycle = std::chrono::milliseconds(1000);
// The shortest pause before a restart after a quick failure: about as
// quick as a person can click again.
constexpr auto kRestartPause = std::chrono::milliseconds(300);
// Quick failures in a row after which kov stops.
constexpr int kMaxQuickFailures = 5;

// The command the shell handed over; an archiver, named with the directory
// it may write in, runs confined to it, and the links it made that lead out
// of the drive are named on the screen it printed on.
runner::Result RunHandedOver(machine::SharedState& state) {
    const uint8_t* segment = state.segment;
    const std::string folder(state.archiverFolder, strnlen(state.archiverFolder, sizeof state.archiverFolder));
    if (folder.empty()) return runner::RunCommand(ReadProgPath(segment), ReadCmdTail(segment));
    runner::ConfinedResult confined =
        runner::RunConfined(ReadProgPath(segment), ReadCmdTail(segment), folder, state.archiverRunsThere != 0);
    runner::ChildTerminal* terminal = runner::CurrentChildTerminal();
    for (const auto& line : confined.notes) {
        if (terminal)
            terminal->Print(line);
        else
            Say(line);
    }
    return confined.run;
}

std::string ExitText(int code) {
    return "the shell ended with exit code " + std::to_string(code);
}

// Starts the shell again and again until it quits; returns the exit code of kov.
int RunShell(machine::SharedState* state, const std::string& shellHost, const Window* window,
             runner::ChildTerminal* shellTerminal, TextScreen* textScreen) {
    uint8_t* segment = state->segment;
    // After a program in the window, as on a terminal, the shell waits for a
    // button so that what the program printed can be read.
    const bool terminal = ::isatty(0) == 1 || window != nullptr;
    int quickFailures = 0;
    for (;;) {
        std::string folder, ignored;
        if (!runner::WorkingFolder(folder, ignored)) folder.clear();
        segment[lblock::kCmdTail] = lblock::kNoHandOver;
        state->archiverFolder[0] = 0;
        state->archiverRunsThere = 0;
        const auto started = std::chrono::steady_clock::now();
        state->shellRunning = 1;
        runner::Result shell = runner::Spawn(shellHost, {shellHost}, folder, shellTerminal);
        state->shellRunning = 0;
        if (!shell.started) {
            Say("cannot start the shell " + proc::Printable(shellHost, 4096) + ": " + shell.error);
            return 1;
        }
        if (shell.signal != 0) {
            Say("the shell was ended by signal " + std::to_string(shell.signal) + " (" +
                strsignal(shell.signal) + ")");
            return shell.exitCode;
        }
        switch (shell.exitCode) {
            case lblock::kExitQuit:
                return 0;
            case lblock::kExitViewer:
            case lblock::kExitProgram: {
                if (!lblock::HandOverMade(segment)) {
                    Say(ExitText(shell.exitCode) + " without handing a command over; "
                        "is the launcher image's shell path the shell?");
                    return shell.exitCode;
                }
                std::fflush(stdout);
                // As the PC's switch from graphics to text mode does, each
                // command starts on a cleared text screen.
                if (textScreen) textScreen->Clear();
                runner::Result run = RunHandedOver(*state);
                // The window was closed while the program ran: it was hung
                // up, and kov ends without touching the block again.
                if (window && window->Closed()) return 0;
                bool failed = !run.started;
                if (failed) {
                    Say(run.error);
                    // Said where the user looks too: the text screen the
                    // shell waits on before its graphics come back, unless
                    // the runner put it there already.
                    if (textScreen && !run.errorShown) textScreen->Say(run.error);
                }
                // On a terminal the shell waits for a button before graphics,
                // so that what was printed can be read.
                bool wait = terminal && (shell.exitCode == lblock::kExitProgram || failed);
                if (wait)
                    segment[lblock::kOptions] |= opt::kWaitButton;
                else
                    segment[lblock::kOptions] &= static_cast<uint8_t>(~opt::kWaitButton);
                const bool quick = failed && std::chrono::steady_clock::now() - started < kQuickCycle;
                quickFailures = quick ? quickFailures + 1 : 0;
                if (quickFailures >= kMaxQuickFailures) {
                    Say("the shell handed over " + std::to_string(quickFailures) +
                        " commands in a row that could not run; stopping");
                    return 1;
                }
                if (quick) std::this_thread::sleep_for(kRestartPause);
                break;
            }
            case lblock::kExitScriptEnded:
                Say(ExitText(shell.exitCode) + " (script ended)");
                return shell.exitCode;
            default:
                Say(ExitText(shell.exitCode));
                return shell.exitCode;
        }
    }
}

bool MountDrives(machine::MachineConfig& config, Mounts& mounts) {
    std::vector<std::string> errors, notes;
    const bool ok = mounts.MountAll(config, errors, notes);
    for (const auto& e : errors) Say(e);
    for (const auto& n : notes) Say(n);
    if (!ok) return false;
    if (!mounts.Empty() || !notes.empty()) ::setenv("KOV_MOUNTS", machine::FormatMounts(config).c_str(), 1);
    return true;
}

// This kov was started as the shell of another launcher (its shell path
// names a copy of kov): running on would nest launchers without end.
bool StartedAsAShell(const machine::Machine& current) {
    return current.sharedWithLauncher && current.state && current.state->shellRunning &&
           current.state->launcherPid == static_cast<int32_t>(::getppid());
}

// The window module lives beside kov, not beside the programs on the DOS
// drive: a program that opens a window of its own finds it through this.
void ShareWindowModule() {
    if (const char* named = std::getenv("KOV_SDL_MODULE"); named && *named) return;
    std::error_code ec;
    const std::string module = machine::ProgramFolder(ec) + "/libkovsdl.so";
    if (!ec && fs::exists(module, ec)) ::setenv("KOV_SDL_MODULE", module.c_str(), 1);
}

}  // namespace

int Main(int argc, char** argv) {
    const Arguments args = ParseArguments(argc, argv);
    switch (args.action) {
        case Arguments::Help: std::fputs(HelpText().c_str(), stdout); return 0;
        case Arguments::Version: std::fputs(VersionText().c_str(), stdout); return 0;
        case Arguments::Wrong:
            Say(args.error);
            std::fputs("Try 'kov --help' for more information.\n", stderr);
            return kExitWrongUsage;
        case Arguments::Run: break;
    }
    // A folder that is not there ends kov before any machine is made.
    if (std::string error; !machine::CheckRunFolders(args.folders, error)) {
        Say(error);
        return 1;
    }
    try {
        machine::Machine& current = machine::Current();
        if (StartedAsAShell(current)) {
            Say("started as the shell of a launcher: the launcher image must name the shell, not kov");
            return 1;
        }
        std::string error;
        if (machine::IsDefaultMachine() && !InstallDefaultMachine(error)) {
            Say(error);
            return 1;
        }
        const std::vector<std::string> problems = machine::CheckMachine(current.config);
        for (const auto& problem : problems) Say(problem);
        if (!problems.empty()) return 1;
        // Image and remote drives are mounted for the run, before anything
        // reads the drives; they stay until Main returns.
        CleanStaleMounts();
        Mounts mounts;
        if (!MountDrives(current.config, mounts)) return 1;
        std::vector<uint8_t> image;
        std::string shellHost;
        if (!LoadImage(image, shellHost, error)) {
            Say(error);
            return 1;
        }
        machine::MachineConfig config = current.config;
        if (!machine::MapRunFolders(config, args.folders, error)) {
            Say(error);
            return 1;
        }
        machine::SharedState* state = nullptr;
        int fd = machine::CreateSharedState(config, &state);
        if (fd < 0 || state == nullptr) {
            Say("cannot create the shared machine state");
            return 1;
        }
        ::fcntl(fd, F_SETFD, 0);  // children inherit it
        machine::Install(config, state);
        state->launcherPid = static_cast<int32_t>(::getpid());
        state->scriptLine = 0;
        state->scriptSubStep = 0;
        InitSegment(state->segment, image, true);
        ::setenv("KOV_STATE_FD", std::to_string(fd).c_str(), 1);
        ShareWindowModule();
        // With a window system kov keeps one window open for its whole run;
        // the shell draws into it and the programs run on its text screen.
        std::unique_ptr<Window> window = WantWindow() ? Window::Open() : nullptr;
        std::unique_ptr<TextScreen> textScreen;
        std::unique_ptr<ShellTerminal> shellTerminal;
        if (window) {
            window->PassToChildren();
            textScreen = std::make_unique<TextScreen>(window.get());
            shellTerminal = std::make_unique<ShellTerminal>(*textScreen);
        } else if (WantTextScreen()) {
            textScreen = std::make_unique<TextScreen>();
        }
        runner::SetChildTerminal(textScreen.get());
        const int code = RunShell(state, shellHost, window.get(), shellTerminal.get(), textScreen.get());
        runner::SetChildTerminal(nullptr);
        return code;
    } catch (const std::exception& e) {
        Say(proc::Printable(e.what(), 4096));
        return 1;
    }
}

}  // namespace launcher
