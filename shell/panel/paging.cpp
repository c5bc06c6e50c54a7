// The list geometry under the mouse and the four paging moves; a page is 39
// entries in both layouts (in two columns the right column moves left).
#include "shell/core/globals.h"
#include "shell/panel/entry_table.h"
#include "shell/panel/file_list.h"

namespace {

constexpr int kPage = 39;

void MoveTo(int top) {
    TopIndex = static_cast<uint16_t>(top);
    ShowDirectory(TopIndex);
}

}  // namespace

int EntryAt(int x, int y) {
    const int row = (y - 40) / 11;
    if (!OneColumn && x >= 256) return TopIndex + row + kPage;
    return TopIndex + row;
}

void PageUp() {
    if (TopIndex >= kPage + 1) MoveTo(TopIndex - kPage);
}

void PageDown() {
    if (CanPageDown()) MoveTo(TopIndex + kPage);
}

void PageFirst() {
    if (TopIndex > 1) MoveTo(1);
}

// The last page starts at the last multiple of 39 plus one; in two columns
// the page before it, so that the last entries fill the right column.
void PageLast() {
    if (Count == 0) return;
    const int lastPage = (Count - 1) / kPage * kPage;
    const int target = OneColumn ? lastPage + 1 : lastPage - (kPage - 1);
    if (target == TopIndex || (!OneColumn && target <= 0)) return;
    MoveTo(target);
}
