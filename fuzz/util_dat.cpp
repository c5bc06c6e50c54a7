// KOV_UTIL.DAT: the Util window's lines. Whatever the file holds, its pages
// are the lines of the whole file, a line deleted is the only one gone, and
// a line added is the last line read afterwards.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "installer/install.h"
#include "shell/programs/text_lines.h"
#include "shell/programs/util_window.h"

namespace {

constexpr size_t kMaxLine = 255;  // as the window reads its lines
const char kPath[] = "C:\\KOV_UTIL.DAT";
const char kNew[] = "C:\\KOV_UTIL.NEW";
const char kAdded[] = "ECHO ADDED LINE";

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

// Reads all lines first and uses them as the reference for the later checks: count, pages,
// deletion and addition. The order matters, since the append at the end changes the input file
// itself.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first call installs the machine, which must happen before the DOS paths below can reach
    // this folder.
    static const std::string c = fuzz::DriveC();
    fuzz::WriteHostFile(c + "/KOV_UTIL.DAT", data, size);

    std::vector<std::string> lines;
    if (ReadTextLines(kPath, lines, kMaxLine) != 0) Finding("the file cannot be read");
    // Starts at -1, which no line count equals, so a count that was never filled in is noticed.
    int n = -1;
    if (CountTextLines(kPath, n) != 0 || n != static_cast<int>(lines.size())) Finding("the count is not the lines'");
    // Line numbers start at 1 but vector indices at 0, hence top - 1; min cuts the last page off
    // at n.
    for (int top = 1; top <= n; top += kUtilPageLines) {
        std::vector<std::string> page;
        if (ReadTextLineRange(kPath, top, kUtilPageLines, page, kMaxLine) != 0) Finding("a page cannot be read");
        const std::vector<std::string> want(lines.begin() + top - 1,
                                            lines.begin() + std::min(n, top - 1 + kUtilPageLines));
        if (page != want) Finding("a page holds other lines than the file");
        for (const std::string& line : page) {
            if (line.size() > kMaxLine) Finding("a line is longer than its bound");
            if (UtilLineText(line).size() > 43) Finding("a line is written wider than the window");
        }
    }
    // The installer's change of the shipped directory leaves every line end.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string moved = UtilLinesFor(text, "D:\\SOME\\WHERE\\");
    // Compares how many CR, LF and Ctrl-Z (DOS end of file) bytes there are, not where they stand,
    // as a new directory of another length shifts them.
    for (const char end : {'\r', '\n', '\x1a'})
        if (std::count(moved.begin(), moved.end(), end) != std::count(text.begin(), text.end(), end))
            Finding("the installer's change moved a line end");

    if (n > 0) {
        // The first input byte picks a line from 1 to n: byte 65 with 3 lines gives 1 + 65 % 3 =
        // 3, so index 2 is erased from the expected lines below.
        const int k = 1 + (size > 0 ? data[0] : 0) % n;
        if (CopyTextLinesWithout(kPath, kNew, k, kMaxLine) != 0) Finding("the copy without a line failed");
        std::vector<std::string> rest;
        if (ReadTextLines(kNew, rest, kMaxLine) != 0) Finding("the copy cannot be read");
        std::vector<std::string> want = lines;
        want.erase(want.begin() + (k - 1));
        if (rest != want) Finding("the copy without a line holds other lines");
    }

    // The deletion wrote to kNew, so kPath still holds the original input and lines still
    // describes it.
    if (AppendTextLine(kPath, kAdded) != 0) Finding("the line cannot be added");
    std::vector<std::string> added;
    if (ReadTextLines(kPath, added, kMaxLine) != 0) Finding("the file with the new line cannot be read");
    std::vector<std::string> want = lines;
    want.push_back(kAdded);
    // This also covers input whose last line has no line end: the added text must not run into it.
    if (added != want) Finding("the added line is not the last line after the file's own");
    return 0;
}
