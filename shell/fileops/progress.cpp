/*
 * Counts the files and bytes of a running command and turns them into a window title. One global
 * state is reset by ProgressBegin and again by ProgressEnd; in between, each new file or block of
 * bytes updates it and then asks ShowWhenDue whether the title may change yet. Without a window
 * title the state stays inactive, and the calls that report files or bytes return without effect.
 */
#include "shell/fileops/progress.h"

#include <time.h>

#include <cstdio>

#include "platform/display/display.h"
#include "platform/dos/cp437.h"
#include "platform/dos/dos.h"
#include "shell/fileops/work_list.h"
#include "shell/panel/entry_table.h"
#include "shell/ui/window_title.h"

namespace {

// The title changes at most four times a second.
constexpr long long kTitleEveryMs = 250;
// Smaller files show their name alone: their bytes go by too fast to read.
constexpr int64_t kBytesShownFrom = 1 << 20;

struct Progress {
    bool active = false;
    bool shown = false;
    // Only the pointer is kept, so the caller's text must stay valid until ProgressEnd.
    const char* verb = "";
    int current = 0, total = 0;
    std::string name;
    int64_t done = 0, size = -1;
    long long lastMs = 0;  // the start, then the last change of the title
};
Progress g_progress;

// A monotonic clock, so setting the system time during a command neither stalls nor hurries the
// title.
long long NowMs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void ShowWhenDue() {
    Progress& p = g_progress;
    const long long now = NowMs();
    // A skipped change is not lost: the counts stay in the state, and the next call that is due
    // shows them.
    if (now - p.lastMs < kTitleEveryMs) return;
    p.lastMs = now;
    p.shown = true;
    display::SetWindowTitle(ProgressText(p.verb, p.current, p.total, p.name, p.done, p.size));
}

// Integer division cuts off instead of rounding: 1.99 units show as 1.9.
std::string Amount(int64_t bytes, int64_t unit) {
    const int64_t tenths = bytes * 10 / unit;
    char text[32];
    std::snprintf(text, sizeof(text), "%lld.%lld", static_cast<long long>(tenths / 10),
                  static_cast<long long>(tenths % 10));
    return text;
}

}  // namespace

std::string ProgressText(const char* verb, int current, int total, const std::string& name, int64_t done,
                         int64_t size) {
    // The DOS name is in code page 437, the title in UTF-8.
    std::string text = std::string(verb) + " " + std::to_string(current) + " of " + std::to_string(total) + ": " +
                       cp437::ToUtf8(name);
    if (size < kBytesShownFrom) return text;
    // Keeps the share at 100% or below when more bytes are reported than the size read at the
    // start.
    if (done > size) done = size;
    // With 512 MiB done of 2 GiB the unit is GiB and the text ends in "25% (0.5 of 2.0 GiB)".
    const int64_t unit = size >= (int64_t{1} << 30) ? int64_t{1} << 30 : int64_t{1} << 20;
    const char* unitName = unit == (int64_t{1} << 30) ? "GiB" : "MiB";
    text += " " + std::to_string(done * 100 / size) + "% (" + Amount(done, unit) + " of " +
            Amount(size, unit) + " " + unitName + ")";
    return text;
}

void ProgressBegin(const char* verb, bool withDirs) {
    g_progress = Progress{};
    if (!display::WindowTitleShown()) return;
    Progress& p = g_progress;
    p.active = true;
    p.verb = verb;
    // The work list counts from 1. Directories are normally left out, as the files inside them
    // join the total when they are found.
    for (int i = 1; i <= MarkedCount; ++i)
        if (withDirs || !(WorkList[i].Attr & dos::faDirectory)) ++p.total;
    p.lastMs = NowMs();
}

void ProgressFound(int files) {
    if (g_progress.active) g_progress.total += files;
}

namespace {

void Next(const std::string& name, int64_t size, bool foundNow) {
    Progress& p = g_progress;
    if (foundNow) ++p.total;
    ++p.current;
    // A file nobody counted raises the total, so the title never reads "4 of 3".
    if (p.current > p.total) p.total = p.current;
    p.name = name;
    p.done = 0;
    p.size = size;
    ShowWhenDue();
}

}  // namespace

void ProgressFile(const std::string& name, int handle, bool foundNow) {
    if (!g_progress.active) return;
    int64_t size = -1;
    // A size that cannot be read becomes -1, and the file shows by name alone.
    if (handle >= 0 && dos::FileSizeOf(handle, size) != dos::errOk) size = -1;
    Next(name, size, foundNow);
}

void ProgressFileOfSize(const std::string& name, int64_t size) {
    if (g_progress.active) Next(name, size, false);
}

void ProgressBytes(uint32_t bytes) {
    Progress& p = g_progress;
    if (!p.active) return;
    p.done += bytes;
    ShowWhenDue();
}

void ProgressEnd() {
    if (g_progress.shown) display::SetWindowTitle("");
    g_progress = Progress{};
    ForgetHoverTitle();
}
