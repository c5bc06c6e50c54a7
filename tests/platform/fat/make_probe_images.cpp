// Writes the crafted probe images into a folder, the seed corpus of the FAT
// image fuzz target: fat_probe_images fuzz/corpus/fat_image
#include <cstdio>
#include <exception>
#include <string>

#include "tests/platform/fat/fat_tools.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fat_probe_images FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    try {
        fattest::MakeOrdinalZeroProbe(folder + "/probe-ordinal0.img");
        fattest::MakeCycleProbe(folder + "/probe-cycle.img");
        fattest::MakeShortProbe(folder + "/probe-short.img");
        fattest::MakeSmallFatProbe(folder + "/probe-small-fat.img");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fat_probe_images: %s\n", e.what());
        return 1;
    }
    return 0;
}
