// The work list of a file command: the marked entries copied out of the
// table, shown in up to three columns in place of the file list, with a
// progress letter in front of the item being worked on.
#include "shell/fileops/work_list.h"

#include <string>

#include "platform/graphics/graph.h"
#include "shell/panel/entry_table.h"
#include "shell/ui/mouse.h"

namespace {

constexpr int kRows = 39;       // items a column
constexpr int kPageItems = 117; // three columns
constexpr int kTurnAt = 78;     // after two columns the third moves to the front

// The valid items never reach past the array, whatever MarkedCount says.
int LastItem() { return MarkedCount < kMaxEntries ? MarkedCount : kMaxEntries; }

// Draws items from k while k < end and k <= the last item; returns the next k.
int DrawColumn(int k, int end, int nameX, int extX) {
    const int last = LastItem();
    for (int y = 42; k < end && k <= last; ++k, y += 11) {
        gfx::OutTextXY(nameX, y, WorkList[k].Name);
        if (WorkList[k].Ext.size() > 1) gfx::OutTextXY(extX, y, WorkList[k].Ext.substr(1));
    }
    return k;
}

}  // namespace

void CollectMarked() {
    int n = 0;
    for (int i = 1; i <= Count && i <= kMaxEntries; ++i) {
        if (Marks[i] == 0) continue;
        ++n;
        WorkList[n].Name = Entries[i].Name;
        WorkList[n].Ext = Entries[i].Ext;
        WorkList[n].Attr = Entries[i].Attr;
    }
}

void ShowWorkList(int first) {
    HideMouse();
    gfx::SetFillStyle(gfx::SolidFill, 11);
    gfx::Bar(65, 8, 459, 470);
    gfx::SetColor(0);
    gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
    if (first != 1 && first > MarkedCount) {
        ShowMouse();
        return;
    }
    if (first < 1) first = 1;
    int k = DrawColumn(first, first + kRows, 80, 153);
    gfx::SetLineStyle(gfx::SolidLn, 0, gfx::ThickWidth);
    if (k <= LastItem()) {
        gfx::Line(195, 40, 195, 467);
        k = DrawColumn(k, first + 2 * kRows, 215, 288);
    }
    if (k <= LastItem()) {
        gfx::Line(330, 40, 330, 467);
        DrawColumn(k, first + kPageItems, 350, 423);
    }
    gfx::SetLineStyle(gfx::SolidLn, 0, gfx::NormWidth);
    gfx::SetColor(1);
    ShowMouse();
}

void MarkProgress(char letter, int position) {
    const int x = position / kRows * 135 + 67;
    const int y = position % kRows * 11 + 42;
    HideMouse();
    gfx::SetFillStyle(gfx::SolidFill, 11);
    gfx::Bar(x, y, x + 10, y + 10);
    gfx::SetColor(1);
    gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
    gfx::OutTextXY(x, y, std::string(1, letter));
    ShowMouse();
}

void WorkListStep(int& position, int& remaining) {
    MarkProgress('.', position);
    ++position;
    if (position >= kTurnAt && remaining > kPageItems) {
        position = 0;
        remaining -= kTurnAt;
        ShowWorkList(MarkedCount - remaining + 1);
    }
}
