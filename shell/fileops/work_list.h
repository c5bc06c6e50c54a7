// The marked entries a file command works on, and their display with the
// progress letters while the command runs.
#pragma once

#include <cstdint>
#include <string>

#include "shell/panel/entry_table.h"

struct WorkItem {
    std::string Name;  // up to 8 characters
    std::string Ext;   // with its dot, up to 4 characters
    uint8_t Attr = 0;
};

inline WorkItem WorkList[kMaxEntries + 1];  // index 0 unused; 1..MarkedCount valid

// Appends every marked entry of the table to WorkList, in table order.
void CollectMarked();
// Draws the page of the list that starts at item first.
void ShowWorkList(int first);
// Puts letter in front of the item at the 0-based place position of the page.
void MarkProgress(char letter, int position);
// The paging rule after each item: marks it done, steps position and turns
// the page when the third column has to become the first.
void WorkListStep(int& position, int& remaining);
