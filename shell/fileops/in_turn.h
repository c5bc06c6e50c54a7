// A copy runs ahead of what the user sees of it: the walk of the tree opens
// and makes the files in today's order and workers copy their bytes, while
// the progress, the boxes and the changes that must follow a complete copy
// (a move's erase of its source, a directory's times) come in the order of
// the items, each once all before it are done. Where a command stops (a
// full disk, the window closed), what was issued past the item it stopped
// at is taken back, so that the disk ends as if nothing had run ahead.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/dos/copy_ahead.h"

// Held by a command that copies (Copy, Move across drives): while one lives
// files may go to the workers; at its end everything is shown and the
// workers end. Without one, every file is copied on the spot.
class AheadScope {
public:
    AheadScope();
    ~AheadScope();
    AheadScope(const AheadScope&) = delete;
    AheadScope& operator=(const AheadScope&) = delete;

private:
    bool outer_;
};

// True while files may be handed to workers.
bool CopyingAhead();
// What the user is to see of the next item (show) and what takes its
// change on the disk back (undo) when the command stops before the item is
// reached. Shown at once when nothing is pending.
void InTurn(std::function<void()> show, std::function<void()> undo = {});
// A file whose bytes a worker copies: show waits for the job itself.
void FileInTurn(dos::CopyJobRef job, int64_t size, std::function<void()> show, std::function<void()> undo);
// Shows everything pending, in order. Before a box or a question at the
// item being issued: false when the command stopped on the way (a write
// failure just shown), and then nothing more is asked.
bool CatchUp();
