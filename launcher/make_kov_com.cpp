// Build-time generator of the shipped KOV.COM: make_kov_com OUTPUT
#include <cstdio>
#include <fstream>

#include "common/options.h"
#include "launcher/kov_com.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_kov_com OUTPUT\n");
        return 1;
    }
    auto image = kovcom::MakeImage(opt::kShippedOptions, opt::kShippedOptions2, "C:\\UTILS\\KOV.PRG");
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    // Closing before the check flushes the buffer, so a write that fails only at that point, as on
    // a full disk, still gives the message and exit code 1 instead of a truncated image.
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_kov_com: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
