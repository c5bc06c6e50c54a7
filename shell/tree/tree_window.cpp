// The Tree window: a page of the drive's tree over the command bar and the
// list, its paging buttons, and the change to a clicked directory.
#include <string>

#include "platform/dos/dos.h"
#include "platform/graphics/graph.h"
#include "shell/core/globals.h"
#include "shell/tree/tree.h"
#include "shell/tree/tree_cache.h"
#include "shell/tree/tree_page.h"
#include "shell/ui/mouse.h"
#include "shell/ui/panels.h"
#include "shell/ui/screen_hold.h"
#include "shell/ui/widgets.h"

namespace {

struct TreeButton {
    int x1, x2;      // the button's rectangle, y 15..35
    int zoneX1;      // its click zone starts here and ends at x2
    const char* label;
};

constexpr TreeButton kButtons[] = {
    {80, 125, 80, "PgUp"},       {125, 210, 126, "Half PgUp"}, {210, 295, 211, "Half PgDn"},
    {295, 340, 296, "PgDn"},     {360, 420, 360, "Cancel"},    {440, 550, 440, "ReRead Tree"},
};
enum { kPgUp, kHalfUp, kHalfDown, kPgDn, kCancel, kReRead };

int ButtonAt(int x, int y) {
    if (y < 15 || y > 35) return -1;
    for (int k = 0; k < 6; ++k)
        if (x >= kButtons[k].zoneX1 && x <= kButtons[k].x2) return k;
    return -1;
}

void BuildWithBusyCursor(const CursorShape& cursor) {
    SetCursorShape(BusyCursor);
    BuildTree();
    SetCursorShape(cursor);
}

void DrawWindow() {
    HideMouse();
    gfx::SetFillStyle(gfx::SolidFill, 11);
    gfx::Bar(10, 10, 455, 470);
    gfx::Bar(75, 10, 630, 30);
    for (const TreeButton& b : kButtons) DrawButton(b.x1, 15, b.x2, 35, b.label, 11, 15);
    gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
    ShowMouse();
}

void CloseWindow() {
    HideMouse();
    gfx::SetFillStyle(gfx::SolidFill, 11);
    gfx::Bar(8, 8, 459, 472);
    gfx::Bar(458, 8, 600, 40);
    DrawCommandBar();
    ShowMouse();
    TreeRecs.clear();
    TreeRecs.shrink_to_fit();
}

// Runs the window until it closes; the directory of a clicked record is
// then current.
void RunWindow(const CursorShape& cursor) {
    int top = 0;
    DrawTreePage(top);
    for (;;) {
        int x = 0, y = 0, b = 0;
        ForgetWheel();
        while (b == 0 && !EscHit) {
            PollMouse(x, y, b);
            // The wheel over the window pages it as its PgUp and PgDn do.
            if (WheelNotches != 0 && x >= 10 && x <= 455 && y >= 10 && y <= 470) {
                const int count = static_cast<int>(TreeRecs.size());
                int next = top;
                for (int n = WheelNotches; n > 0; --n) next = TreePageDown(next, count);
                for (int n = WheelNotches; n < 0; ++n) next = TreePageUp(next);
                if (next != top) {
                    top = next;
                    DrawTreePage(top);
                }
            }
        }
        if (EscHit) {
            EscHit = false;
            CloseWindow();
            return;
        }
        const int count = static_cast<int>(TreeRecs.size());
        const int k = ButtonAt(x, y);
        if (k >= 0) {
            const TreeButton& btn = kButtons[k];
            PressButton(btn.x1, 15, btn.x2, 35, btn.label, 11, 15);
            int next = top;
            switch (k) {
                case kPgUp: if (top > 0) next = TreePageUp(top); break;
                case kHalfUp: if (top > 0) next = TreeHalfPageUp(top); break;
                case kHalfDown: next = TreeHalfPageDown(top, count); break;
                case kPgDn: next = TreePageDown(top, count); break;
                case kCancel: CloseWindow(); return;
                case kReRead:
                    BuildWithBusyCursor(cursor);
                    // A tree that shrank below the page starts again at the top.
                    if (top >= static_cast<int>(TreeRecs.size())) top = 0;
                    DrawTreePage(top);
                    continue;
            }
            if (next != top) {
                top = next;
                DrawTreePage(top);
            }
            continue;
        }
        if (x > 79 && x < 455 && y > 39 && y < 458) {
            const int rec = (y - 40) / 11 + top;
            const std::string path = rec < count ? TreeRecPath(TreeRecs, rec) : "";
            CloseWindow();
            WaitForRelease();
            if (!path.empty()) dos::ChDir(path);  // a failure is not shown
            return;
        }
        WaitForRelease();
    }
}

}  // namespace

void TreeWindow(int mode, const CursorShape& cursor) {
    if (mode == 1) {
        RefreshTree();
        return;
    }
    if (LoadTree() < 0) BuildWithBusyCursor(cursor);
    // The window saves nothing under it: while it is up, keys change the
    // table only, and the list is drawn again once it has gone.
    const ListHold held(10, 10, 630, 470);
    DrawWindow();
    RunWindow(cursor);
}
