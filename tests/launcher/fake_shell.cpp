// A stand-in for the shell in the launcher's tests. It maps the shared state
// like the real shell, logs the block it finds, and performs the next step
// of its plan: FAKE_SHELL_PLAN names a file with one step a line, fields
// separated by tabs:
//   CODE [PROGPATH [TAIL [CURDIR]]]   hand over and exit with CODE
//   abort                             end by SIGABRT (a crash)
//   exit CODE                         exit with CODE without handing over
//   hang                              write the process id into
//                                     FAKE_SHELL_PID and wait to be ended
// CURDIR becomes the current directory of the current drive, as a shell's
// CD would leave it. Each run appends one line to FAKE_SHELL_LOG; without a
// step left the run exits with 3, as a used-up script does.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/launcher_block.h"
#include "platform/machine/machine.h"

namespace {

std::vector<std::string> ReadLines(const char* path) {
    std::vector<std::string> lines;
    if (!path) return lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return fields;
}

}  // namespace

int main() {
    const char* fdText = std::getenv("KOV_STATE_FD");
    if (!fdText) {
        std::fprintf(stderr, "fake shell: no KOV_STATE_FD\n");
        return 0;
    }
    void* p = ::mmap(nullptr, sizeof(machine::SharedState), PROT_READ | PROT_WRITE, MAP_SHARED,
                     std::atoi(fdText), 0);
    if (p == MAP_FAILED) {
        std::fprintf(stderr, "fake shell: cannot map the state\n");
        return 0;
    }
    auto* state = static_cast<machine::SharedState*>(p);
    uint8_t* seg = state->segment;

    const char* logPath = std::getenv("FAKE_SHELL_LOG");
    size_t run = ReadLines(logPath).size();
    bool launcher = state->magic == machine::kStateMagic && state->launcherPid == ::getppid() &&
                    std::memcmp(seg + lblock::kImage, lblock::kSignature, 3) == 0;
    char cwd[4096] = "";
    if (!::getcwd(cwd, sizeof cwd)) cwd[0] = 0;
    if (logPath) {
        std::ofstream log(logPath, std::ios::app);
        char line[8192];
        std::snprintf(line, sizeof line,
                      "run=%zu options=%02X options2=%02X top=%u count=%u marked=%u mouse=%u,%u "
                      "launcher=%d script=%u cwd=%s",
                      run, seg[lblock::kOptions], seg[lblock::kOptions2], seg[lblock::kBlockTop],
                      lblock::Get16(seg, lblock::kBlockCount), lblock::Get16(seg, lblock::kBlockMarked),
                      lblock::Get16(seg, lblock::kBlockMouseX), lblock::Get16(seg, lblock::kBlockMouseY),
                      launcher ? 1 : 0, state->scriptLine, cwd);
        log << line << '\n';
    }
    state->scriptLine++;  // the next run continues the script, as the real shell does

    std::vector<std::string> plan = ReadLines(std::getenv("FAKE_SHELL_PLAN"));
    if (run >= plan.size()) return lblock::kExitScriptEnded;
    std::vector<std::string> f = Fields(plan[run]);
    if (f[0] == "abort") std::abort();
    if (f[0].rfind("exit ", 0) == 0) return std::atoi(f[0].c_str() + 5);
    if (f[0] == "hang") {
        if (const char* pidFile = std::getenv("FAKE_SHELL_PID")) std::ofstream(pidFile) << ::getpid() << '\n';
        for (int i = 0; i < 600; ++i) ::usleep(100000);
        return 0;
    }
    int code = std::atoi(f[0].c_str());
    std::string prog = f.size() > 1 ? f[1] : "", tail = f.size() > 2 ? f[2] : "";
    std::memset(seg + lblock::kProgPath, 0, lblock::kProgPathMax + 1);
    std::memcpy(seg + lblock::kProgPath, prog.data(), std::min<size_t>(prog.size(), lblock::kProgPathMax));
    size_t n = std::min<size_t>(tail.size(), lblock::kCmdTailMax);
    seg[lblock::kCmdTail] = static_cast<uint8_t>(n);
    std::memcpy(seg + lblock::kCmdTail + 1, tail.data(), n);
    seg[lblock::kCmdTail + 1 + n] = '\r';
    seg[lblock::kOptions] &= 0x7F;  // the shell hands over with bit 7 clear
    if (f.size() > 3) {
        std::snprintf(state->curDir[state->currentDrive], sizeof state->curDir[0], "%s", f[3].c_str());
    }
    return code;
}
