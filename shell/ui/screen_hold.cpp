/*
 * Tracks the screen rectangles that dialogs hold and draws a postponed file list once none of them
 * touches it. A hold adds an entry under a fresh id, and a release removes it. DrawOwedList has to
 * run after the release, since an entry still present counts as covering the list.
 */
#include "shell/ui/screen_hold.h"

#include <vector>

#include "shell/panel/entry_table.h"
#include "shell/panel/file_list.h"

namespace {

struct HeldArea {
    int id, x1, y1, x2, y2;
};

std::vector<HeldArea> Held;
// Ids start at 1 because 0 stands for no hold.
int NextId = 1;

// Edges are inclusive: sharing one border pixel counts as overlap.
bool Overlaps(const HeldArea& a, int x1, int y1, int x2, int y2) {
    return a.x1 <= x2 && x1 <= a.x2 && a.y1 <= y2 && y1 <= a.y2;
}

}  // namespace

bool ListCovered() {
    for (const HeldArea& a : Held)
        if (Overlaps(a, 19, 10, 610, 190) || Overlaps(a, 65, 40, 455, 470)) return true;
    return false;
}

void DrawOwedList() {
    if (!ListRedrawPending || ListDrawHeld || ListCovered()) return;
    ListRedrawPending = false;
    ShowDirectory(TopIndex);
}

int HoldScreenArea(int x1, int y1, int x2, int y2) {
    const int id = NextId++;
    Held.push_back({id, x1, y1, x2, y2});
    return id;
}

void ListHold::Release() {
    if (id_ == 0) return;
    ReleaseScreenArea(id_);
    id_ = 0;
    DrawOwedList();
}

void ReleaseScreenArea(int id) {
    for (auto it = Held.begin(); it != Held.end(); ++it)
        if (it->id == id) {
            Held.erase(it);
            return;
        }
}
