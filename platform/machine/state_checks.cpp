// The values of the shared state as a program may use them. Every program
// the launcher starts can write the state, so what is read there is checked
// first: a value that no program of the machine could have set stands for
// the value it has at a fresh start.
#include <cstring>

#include "platform/machine/machine.h"

namespace machine {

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
    // Unterminated in its field: written by no DOS call. What the names
    // themselves may be is the DOS layer's to check, as for any path.
    if (len >= sizeof state.curDir[drive]) return "";
    return std::string(p, len);
}

int64_t StateClockOffset(const SharedState& state) {
    const int64_t offset = state.clockOffsetSeconds;
    return offset >= -kMaxClockOffsetSeconds && offset <= kMaxClockOffsetSeconds ? offset : 0;
}

}  // namespace machine
