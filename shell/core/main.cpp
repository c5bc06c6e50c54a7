#include <cstdio>

#include "platform/machine/machine.h"
#include "shell/core/shell_main.h"

int main() {
    // The machine is loaded before anything else, so that a broken machine
    // file is reported in one plain line instead of ending the shell midway.
    // Like every start-up failure it ends with code 0, which tells the
    // launcher not to start the shell again.
    try {
        machine::Current();
    } catch (const machine::MachineFileError& e) {
        std::fprintf(stderr, "KOV: %s\n", e.what());
        return 0;
    }
    return ShellMain();
}
