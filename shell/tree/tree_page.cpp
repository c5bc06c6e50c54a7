// Drawing one page of the directory tree.
#include "shell/tree/tree_page.h"

#include <algorithm>
#include <string>

#include "platform/graphics/graph.h"
#include "shell/tree/tree_cache.h"
#include "shell/ui/mouse.h"

namespace {

// Everything of the tree stays on its bar, which ends at x = 455.
constexpr int kTreeRight = 455;

// Rows are 11 pixels apart: row 0 is at y = 42 and the last, row 37, at 449.
int RowY(int r) { return 42 + 11 * r; }
// Three pixels right of where DrawRecord starts the text of the same level, so the line falls
// within the corner character.
int LineX(int level) { return 32 * level + 83; }

void DrawRecord(int level, const std::string& name, int r) {
    const int x = 32 * level + 80;
    // Whole 8-pixel characters left up to the bar's edge. Level 11 starts at x = 432 and has room
    // for 3, the corner pair and one letter; level 12 starts at 464 and is not drawn.
    const int fit = (kTreeRight + 1 - x) / 8;
    if (fit <= 0) return;
    const std::string text = std::string("\xC0\xC4") + name;
    gfx::OutTextXY(x, RowY(r), text.substr(0, static_cast<size_t>(fit)));
}

}  // namespace

void DrawTreeLine(int first, int last, int level) {
    if (level < 1 || LineX(level) + 1 > kTreeRight) return;
    gfx::Line(LineX(level), RowY(first), LineX(level), RowY(last));
    gfx::Line(LineX(level) + 1, RowY(first), LineX(level) + 1, RowY(last));
}

bool HasLaterSibling(int level, int top) {
    const int count = static_cast<int>(TreeRecs.size());
    for (int i = top + kTreeRows; i < count; ++i) {
        if (TreeRecs[i].Level == level) return true;
        if (TreeRecs[i].Level < level) return false;
    }
    return false;
}

void DrawTreePage(int top) {
    const int count = static_cast<int>(TreeRecs.size());
    // The zeros matter: a level that began on an earlier page keeps first at 0, so its line starts
    // at the top row.
    int first[kTreeLineLevels + 1] = {};
    int last[kTreeLineLevels + 1] = {};
    HideMouse();
    gfx::Bar(75, 40, kTreeRight, 470);
    gfx::SetColor(0);
    gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
    int r = 0;
    if (top == 0 && count > 0) {
        gfx::OutTextXY(104, 42, TreeRecs[0].Name);
        r = 1;
    }
    while (r < kTreeRows && top + r < count) {
        const int i = top + r;
        const int level = TreeRecs[i].Level;
        // For the top row this is the record before the page, so a branch carried over is not
        // taken for a new one.
        const int prev = i > 0 ? TreeRecs[i - 1].Level : 0;
        DrawRecord(level, TreeRecs[i].Name, r);
        if (level > prev) {
            if (level <= kTreeLineLevels) first[level] = last[level] = r;
        } else if (level == prev) {
            if (level <= kTreeLineLevels) last[level] = r;
        } else {
            // Stepping back up ends the deeper levels, so their lines are drawn now: going from
            // level 4 to level 2 draws 3 and 4.
            for (int k = level + 1; k <= std::min(prev, kTreeLineLevels); ++k)
                DrawTreeLine(first[k], last[k], k);
            if (level <= kTreeLineLevels) last[level] = r;
        }
        ++r;
    }
    // On a full page, levels still open may go on below; a line with a later sibling runs to row
    // 38, just past the last record.
    if (r == kTreeRows) {
        const int deepest = std::min<int>(TreeRecs[top + kTreeRows - 1].Level, kTreeLineLevels);
        for (int k = 1; k <= deepest; ++k)
            DrawTreeLine(first[k], HasLaterSibling(k, top) ? kTreeRows : last[k], k);
    } else if (count > 0) {
        // The tree ended on this page, so each open line stops at its last sibling.
        const int deepest = std::min<int>(TreeRecs[count - 1].Level, kTreeLineLevels);
        for (int k = 1; k <= deepest; ++k) DrawTreeLine(first[k], last[k], k);
    }
    ShowMouse();
}

int TreePageUp(int top) { return top < kTreeRows ? 0 : top - kTreeRows; }
int TreeHalfPageUp(int top) { return top < kTreeRows / 2 ? 0 : top - kTreeRows / 2; }
// Moves on only while records remain below the page: with 60 records, top goes from 0 to 19 to 38
// and stays there, as 38 + 38 is past the end.
int TreeHalfPageDown(int top, int count) { return top + kTreeRows < count ? top + kTreeRows / 2 : top; }
int TreePageDown(int top, int count) { return top + kTreeRows < count ? top + kTreeRows : top; }
