// INSTALL.EXE: run from the folder of the distribution, which becomes a
// drive of its own for this run when it lies outside every drive folder.
#include <cstdio>
#include <exception>

#include "installer/install.h"
#include "platform/machine/machine.h"

int main() {
    try {
        if (!machine::Current().sharedWithLauncher) machine::AdoptHostWorkingDir();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "INSTALL: %s\n", e.what());
        return 1;
    }
    return Install();
}
