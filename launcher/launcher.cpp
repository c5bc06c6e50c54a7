#include "launcher/launcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "common/launcher_block.h"
#include "common/options.h"
#include "launcher/kov_com.h"
#include "launcher/run_command.h"
#include "platform/dos/dos.h"
#include "platform/machine/machine.h"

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

bool IsDefaultMachine() {
    return machine::MachineFilePath() == (fs::path(machine::DefaultMachineDir()) / "machine").string();
}

void PrintHelp() {
    std::printf(
        "Usage: kov [--help]\n"
        "Starts the KOV shell through its resident launcher and runs the programs\n"
        "the shell hands over. KOV_MACHINE names the machine file (default: the\n"
        "per-user machine, created and installed at the first start).\n");
}

}  // namespace

bool LoadImage(std::vector<uint8_t>& image, std::string& shellHostPath, std::string& error) {
    const std::string& name = machine::Current().config.launcher;
    uint16_t rc = 0;
    if (!ReadDosFile(name, image, rc)) {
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
    std::string shell = kovcom::ShellPath(image);
    if (shell.empty()) {
        error = "the launcher image " + name + " names no shell at offset 207";
        return false;
    }
    dos::ResolvedPath resolved;
    rc = dos::Resolve(shell, resolved);
    if (rc != dos::errOk || !resolved.exists || !fs::is_regular_file(resolved.hostPath)) {
        error = "the shell " + shell + " named in " + name + " was not found";
        return false;
    }
    shellHostPath = resolved.hostPath;
    return true;
}

void InitSegment(uint8_t* segment, const std::vector<uint8_t>& image) {
    std::fill(segment, segment + 65536, 0);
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

bool InstallDefaultMachine(std::string& error) {
    dos::ResolvedPath image;
    if (dos::Resolve("C:\\UTILS\\KOV.COM", image) == dos::errOk && image.exists) return true;
    std::error_code ec;
    const fs::path dist = machine::ProgramFolder(ec);
    if (ec) {
        error = "cannot find the distribution folder: " + ec.message();
        return false;
    }
    uint16_t rc = dos::MkDir("C:\\UTILS");
    dos::ResolvedPath utils, root;
    if ((rc != dos::errOk && rc != dos::errAccessDenied) ||
        dos::Resolve("C:\\UTILS", utils) != dos::errOk || !utils.exists ||
        dos::Resolve("C:\\", root) != dos::errOk) {
        error = "cannot create C:\\UTILS (" + DosErrorText(rc) + ")";
        return false;
    }
    std::printf("Installing the distribution from %s into C:\\UTILS\n", dist.c_str());
    for (const auto& entry : fs::directory_iterator(dist, ec)) {
        if (!entry.is_regular_file()) continue;
        fs::path to = fs::path(utils.hostPath) / entry.path().filename();
        fs::copy_file(entry.path(), to, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            error = "cannot copy " + entry.path().string() + ": " + ec.message();
            return false;
        }
    }
    if (ec) {
        error = "cannot read " + dist.string() + ": " + ec.message();
        return false;
    }
    fs::path interpreter = dist / "COMMAND.COM";
    if (fs::exists(interpreter))
        fs::copy_file(interpreter, fs::path(root.hostPath) / "COMMAND.COM",
                      fs::copy_options::overwrite_existing, ec);
    if (ec) {
        error = "cannot copy COMMAND.COM into C:\\: " + ec.message();
        return false;
    }
    return true;
}

namespace {

// Starts the shell again and again until it quits; returns the exit code of kov.
int RunShell(uint8_t* segment, const std::string& shellHost) {
    const bool terminal = ::isatty(0) == 1;
    for (;;) {
        std::string folder, ignored;
        if (!runner::WorkingFolder(folder, ignored)) folder.clear();
        runner::Result shell = runner::Spawn(shellHost, {shellHost}, folder);
        if (!shell.started) {
            Say("cannot start the shell " + shellHost + ": " + shell.error);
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
                std::fflush(stdout);
                runner::Result run = runner::RunCommand(ReadProgPath(segment), ReadCmdTail(segment));
                bool failed = !run.started;
                if (failed) Say(run.error);
                // On a terminal the shell waits for a button before graphics,
                // so that what was printed can be read.
                bool wait = terminal && (shell.exitCode == lblock::kExitProgram || failed);
                if (wait)
                    segment[lblock::kOptions] |= opt::kWaitButton;
                else
                    segment[lblock::kOptions] &= static_cast<uint8_t>(~opt::kWaitButton);
                break;
            }
            case lblock::kExitScriptEnded:
                Say("the shell ended with exit code 3 (script ended)");
                return shell.exitCode;
            default:
                Say("the shell ended with exit code " + std::to_string(shell.exitCode));
                return shell.exitCode;
        }
    }
}

}  // namespace

int Main(int argc, char** argv) {
    if (argc > 1) {
        if (std::string_view(argv[1]) == "--help" && argc == 2) {
            PrintHelp();
            return 0;
        }
        Say("kov takes no arguments (see kov --help)");
        return 1;
    }
    try {
        machine::Machine& current = machine::Current();
        std::string error;
        if (IsDefaultMachine() && !InstallDefaultMachine(error)) {
            Say(error);
            return 1;
        }
        std::vector<uint8_t> image;
        std::string shellHost;
        if (!LoadImage(image, shellHost, error)) {
            Say(error);
            return 1;
        }
        machine::MachineConfig config = current.config;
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
        InitSegment(state->segment, image);
        ::setenv("KOV_STATE_FD", std::to_string(fd).c_str(), 1);
        return RunShell(state->segment, shellHost);
    } catch (const std::exception& e) {
        Say(e.what());
        return 1;
    }
}

}  // namespace launcher
