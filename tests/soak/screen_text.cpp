// Prints, for each screenshot named, what it shows: "dir PATH" for the
// shell's list or its picker ("Directory of C:\DST"), "shell TEXT" for
// another screen of the shell (a work list, "Copying files to C:\DST"), and
// "text" for a program's text screen. The soak learns from it where the file
// commands it answered may have worked, and whether a program ran.
#include <cstdio>
#include <string>

#include "tests/e2e/e2e_util.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        e2e::Screen s;
        std::string line = "none";
        if (s.Load(argv[i])) {
            const std::string head = s.TextAt(110, 11, 60);
            // The shell's screens have a light grey frame; a program's text
            // screen does not.
            if (s.Pixel(2, 2) != s.Pixel(637, 477) || s.Pixel(2, 2) == 0) {
                line = "text";
            } else if (head.rfind("Directory of ", 0) == 0) {
                line = "dir " + head.substr(13);
            } else {
                line = "shell " + head + "|" + s.TextAt(166, 18, 60);
            }
        }
        std::printf("%s\t%s\n", argv[i], line.c_str());
    }
    return 0;
}
