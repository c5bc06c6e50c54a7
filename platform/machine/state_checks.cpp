// The values of the shared state as a program may use them. Every program
// the launcher starts can write the state, so what is read there is checked
// first: a value that no program of the machine could have set stands for
// the value it has at a fresh start.
#include <cstring>

#include "platform/machine/machine.h"

namespace machine {

namespace {

bool AllowedInDir(unsigned char c) {
    if (c < 0x20 || c == 0x7F) return false;
    return std::strchr("\"*+,:;<=>?[]|/", c) == nullptr;
}

}  // namespace

int StateCurrentDrive(const SharedState& state, const MachineConfig& config) {
    const int d = state.currentDrive;
    if (d < 26 && d < LastDriveCount()) return d;
    const int first = config.current.empty() ? -1 : config.current[0] - 'A';
    return first >= 0 && first < 26 ? first : 2;
}

std::string StateCurrentDir(const SharedState& state, int drive) {
    if (drive < 0 || drive >= 26) return "";
    const char* p = state.curDir[drive];
    const size_t len = ::strnlen(p, sizeof state.curDir[drive]);
    // Unterminated in its field: written by no DOS call.
    if (len >= sizeof state.curDir[drive]) return "";
    std::string dir(p, len);
    // Names of the directory's path, each a real name: no separator at the
    // ends or doubled, no "." or "..", nothing DOS forbids in a name.
    if (!dir.empty() && (dir.front() == '\\' || dir.back() == '\\')) return "";
    size_t start = 0;
    while (start <= dir.size() && !dir.empty()) {
        size_t end = dir.find('\\', start);
        if (end == std::string::npos) end = dir.size();
        const std::string_view part(dir.data() + start, end - start);
        if (part.empty() || part == "." || part == "..") return "";
        for (char c : part)
            if (!AllowedInDir(static_cast<unsigned char>(c))) return "";
        start = end + 1;
    }
    return dir;
}

int64_t StateClockOffset(const SharedState& state) {
    const int64_t offset = state.clockOffsetSeconds;
    return offset >= -kMaxClockOffsetSeconds && offset <= kMaxClockOffsetSeconds ? offset : 0;
}

}  // namespace machine
