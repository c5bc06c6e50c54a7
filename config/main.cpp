// KOVCFG.EXE: started from the shell (through the launcher), by the
// installer, or from a host shell inside the machine.
#include <cstdio>
#include <exception>

#include "config/kovcfg.h"
#include "platform/machine/machine.h"

int main() {
    try {
        // Started without the launcher, the program runs where the host
        // working folder lies in the machine.
        if (!machine::Current().sharedWithLauncher) machine::AdoptHostWorkingDir();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "KOVCFG: %s\n", e.what());
        return 1;
    }
    return KOVCFG();
}
