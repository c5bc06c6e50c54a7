#include "shell/fileops/in_turn.h"

#include <deque>
#include <utility>

#include "shell/core/globals.h"

namespace {

// How far the walk may run ahead of what was shown: enough files to keep
// the workers busy between two looks of the walk, and few enough that a
// command stopped by a full disk takes back little; the bytes bound the
// writes made past a full disk's failure, and a large file is shown while
// it is copied, not long after.
constexpr size_t kAheadFiles = 48;
constexpr int64_t kAheadBytes = 16 << 20;

struct Pending {
    std::function<void()> show, undo;
    dos::CopyJobRef job;
    int64_t bytes = 0;
};

struct Queue {
    bool active = false;
    bool showing = false;  // a show is running: nothing nests
    std::deque<Pending> items;
    size_t files = 0;
    int64_t bytes = 0;
};
Queue g_queue;

Pending TakeFront() {
    Pending p = std::move(g_queue.items.front());
    g_queue.items.pop_front();
    if (p.job) --g_queue.files;
    g_queue.bytes -= p.bytes;
    return p;
}

// The command stopped: what was issued after the item just shown is taken
// back, the last first (a directory's entries before the directory).
void TakeBackTheRest() {
    while (!g_queue.items.empty()) {
        Pending p = std::move(g_queue.items.back());
        g_queue.items.pop_back();
        if (p.job) dos::FinishCopyAhead(*p.job);  // its descriptors are closed
        if (p.undo) p.undo();
    }
    g_queue.files = 0;
    g_queue.bytes = 0;
}

void ShowFront() {
    Pending p = TakeFront();
    g_queue.showing = true;
    if (p.show) p.show();
    g_queue.showing = false;
    if (Aborted) TakeBackTheRest();
}

// Shows the items at the front whose jobs are done, then waits for more
// while the walk is too far ahead.
void ShowWhatIsDone() {
    while (!g_queue.items.empty()) {
        const Pending& front = g_queue.items.front();
        if (front.job && !dos::CopyAheadFinished(*front.job)) break;
        ShowFront();
    }
    while (!g_queue.items.empty() && (g_queue.files > kAheadFiles || g_queue.bytes > kAheadBytes)) ShowFront();
}

}  // namespace

AheadScope::AheadScope() : outer_(g_queue.active) {
    if (outer_) return;
    g_queue.active = dos::CopyAheadWorkers() > 0;
    dos::ForgetKernelCopyPairs();
}

AheadScope::~AheadScope() {
    if (outer_) return;
    CatchUp();
    g_queue.active = false;
    dos::EndCopyAhead();
}

bool CopyingAhead() { return g_queue.active; }

void InTurn(std::function<void()> show, std::function<void()> undo) {
    if (g_queue.items.empty() || g_queue.showing) {
        if (show) show();
        return;
    }
    g_queue.items.push_back({std::move(show), std::move(undo), nullptr, 0});
}

void FileInTurn(dos::CopyJobRef job, int64_t size, std::function<void()> show, std::function<void()> undo) {
    const int64_t bytes = size > 0 ? size : 0;
    g_queue.items.push_back({std::move(show), std::move(undo), std::move(job), bytes});
    ++g_queue.files;
    g_queue.bytes += bytes;
    if (!g_queue.showing) ShowWhatIsDone();
}

bool CatchUp() {
    if (!g_queue.showing)
        while (!g_queue.items.empty()) ShowFront();
    return !Aborted;
}
