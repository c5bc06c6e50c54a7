// Opens the display of this process the way a program does and reports which
// display it got and whether the window module and SDL were loaded. It is not
// linked with SDL, so anything of SDL in it came through the module.
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/display/display.h"

// SDL's start-up leaves an allocation of the system's message bus library
// behind; it is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libX11.so\nleak:libSDL2\n"; }

namespace {

// The path of the first mapping whose file name contains part, or "none".
std::string Mapped(const std::string& part) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const size_t slash = line.find('/');
        if (slash == std::string::npos) continue;
        const std::string path = line.substr(slash);
        if (path.substr(path.rfind('/') + 1).find(part) != std::string::npos) return path;
    }
    return "none";
}

}  // namespace

int main() {
    std::printf("before %s %s\n", Mapped("libkovsdl").c_str(), Mapped("libSDL2").c_str());
    display::Open();
    std::printf("display %s\n", display::Current() ? display::Current()->Name() : "none");
    std::printf("module %s\n", Mapped("libkovsdl").c_str());
    std::printf("sdl %s\n", Mapped("libSDL2") == "none" ? "none" : "loaded");
    display::Close();
    return 0;
}
