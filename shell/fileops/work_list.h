// The marked entries a file command works on, and their display with the
// progress letters while the command runs.
#pragma once

#include <cstdint>
#include <string>

#include "shell/panel/entry_table.h"
#include "shell/ui/screen_hold.h"

struct WorkItem {
    std::string Name;  // up to 8 characters
    std::string Ext;   // with its dot, up to 4 characters
    uint8_t Attr = 0;
};

inline WorkItem WorkList[kMaxEntries + 1];  // index 0 unused; 1..MarkedCount valid

// A command's work list stands where the list is drawn, and the command
// works on its names in the current directory: for as long as one of these
// lives, keys change the table's view at most (shell/ui/screen_hold.h).
class WorkListHold {
public:
    WorkListHold() : hold_(65, 8, 459, 470), outer_(WorkListInUse) { WorkListInUse = true; }
    ~WorkListHold() { WorkListInUse = outer_; }
    WorkListHold(const WorkListHold&) = delete;
    WorkListHold& operator=(const WorkListHold&) = delete;

private:
    ListHold hold_;
    bool outer_;
};

// Appends every marked entry of the table to WorkList, in table order.
void CollectMarked();
// Draws the page of the list that starts at item first.
void ShowWorkList(int first);
// Puts letter in front of the item at the 0-based place position of the page.
void MarkProgress(char letter, int position);
// The paging rule after each item: marks it done, steps position and turns
// the page when the third column has to become the first.
void WorkListStep(int& position, int& remaining);
