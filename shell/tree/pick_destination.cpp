// The destination picker of Copy, Move and extraction, and its full view.
#include <string>

#include "platform/dos/dos.h"
#include "platform/graphics/graph.h"
#include "shell/core/globals.h"
#include "shell/panel/drives.h"
#include "shell/panel/entry_table.h"
#include "shell/panel/file_list.h"
#include "shell/panel/read_directory.h"
#include "shell/tree/tree.h"
#include "shell/tree/tree_keys.h"
#include "shell/ui/mouse.h"
#include "shell/ui/panels.h"
#include "shell/ui/widgets.h"

namespace {

void DrawGoButton() {
    HideMouse();
    gfx::SetFillStyle(gfx::SolidFill, 14);
    gfx::Bar(19, 118, 61, 392);
    DrawButton(19, 117, 61, 392, "Go", 13, 1);
    ShowMouse();
}

// Needed after each change of directory, since the table and the page on screen still belong to
// the old one.
void RereadDirs() {
    DirsOnly = true;
    ReadDirectory(true);
    TopIndex = 1;
    ShowDirectory(1);
}

bool OnDriveButton(int x, int y) {
    // 'A' is 65, so LastDriveLetter 'C' gives 3 buttons, 25 pixels each, covering x from 111 to
    // 184.
    const int buttons = LastDriveLetter - 64;
    return y >= 23 && y <= 37 && x >= 111 && x <= 110 + 25 * buttons - 1;
}

// The panel comes back as it was before the picker: its directory current,
// the list area clear, the marked figures and the whole command bar drawn.
void LeavePicker(const std::string& saved) {
    // Both are set back because the picker moves the DOS current directory with every directory
    // opened.
    CurrentDir = saved;
    dos::ChDir(saved);
    HideMouse();
    gfx::SetFillStyle(gfx::SolidFill, 11);
    gfx::Bar(75, 8, 457, 472);
    gfx::SetFillStyle(gfx::SolidFill, 2);
    gfx::Bar(467, 105, 565, 145);
    gfx::Bar(467, 170, 565, 190);
    gfx::SetColor(0);
    gfx::SetTextJustify(gfx::RightText, gfx::TopText);
    gfx::OutTextXY(555, 170, std::to_string(MarkedCount));
    gfx::OutTextXY(555, 180, FormatThousands(MarkedBytes));
    gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
    gfx::SetFillStyle(gfx::SolidFill, 11);
    DrawCommandBar();
    ShowMouse();
}

// Empty on a DOS error, which the caller of the picker sees as nothing picked.
std::string CurrentDirectory() {
    std::string dir;
    if (dos::GetDir(0, dir) != dos::errOk) return "";
    return dir.substr(0, 79);
}

// One press in the picker; true when the picking is over.
bool PickerClick(int x, int y, std::string& result, const CursorShape& cursor) {
    if (x > 74 && x < 455 && y > 39 && y < 469) {
        WaitForRelease();
        const int i = EntryAt(x, y);
        // Entries are numbered from 1; a press on the list area beside an entry changes nothing.
        if (i >= 1 && i <= Count) {
            dos::ChDir(Entries[i].Name + Entries[i].Ext);  // a failure is not shown
            RereadDirs();
        }
        return false;
    }
    if (OnDriveButton(x, y)) {
        // Gives the button number from 0: x = 184 gives 74 / 25 = 2, the third button.
        ChangeDrive((x - 110) / 25, cursor, true);
        return false;
    }
    if (x > 18 && x < 62 && y >= 42 && y <= 394) {
        // The buttons are told apart by their lower edges from top to bottom, so a press on a
        // shared edge such as y = 67 belongs to the upper one. Quit leaves result empty, which
        // means no destination.
        if (y <= 67) {
            PressButton(19, 42, 61, 67, "Quit", 11, 15);
            return true;
        }
        if (y <= 92) {
            PressButton(19, 67, 61, 92, "Tree", 11, 15);
            TreeWindow(0, cursor);
            // Go is drawn again along with the list, as after the tree the picker has to be put
            // back on screen.
            DrawGoButton();
            RereadDirs();
            return false;
        }
        if (y <= 117) {
            PressButton(19, 92, 61, 117, "Mdir", 11, 15);
            if (MakeDirectory()) RereadDirs();
            return false;
        }
        PressButton(19, 117, 61, 392, "Go", 13, 1);
        // Taken while the picked directory is still current; LeavePicker changes back to the saved
        // one afterwards.
        result = CurrentDirectory();
        return true;
    }
    if (y > 9 && y < 38 && x >= 19 && x <= 62 && TopIndex > 1) {
        PressButton(19, 10, 62, 37, "PgUp", 11, 0);
        PageUp();
        return false;
    }
    // CanPageDown is part of the condition, so on the last page the press falls through to the
    // plain wait for release.
    if (y > 9 && y < 38 && x >= 63 && x <= 105 && CanPageDown()) {
        PressButton(62, 10, 105, 37, "PgDn", 11, 0);
        PageDown();
        return false;
    }
    WaitForRelease();
    return false;
}

}  // namespace

// Shows directories only and lets the user walk through them until Go, Quit or ESC. Only Go fills
// result; ExtractArchive gives up when it is empty.
void PickDestination(std::string& result, const CursorShape& cursor) {
    result.clear();
    const std::string saved = CurrentDir;
    DirsOnly = true;
    ReadDirectory(true);
    DrawGoButton();
    TopIndex = 1;
    ShowDirectory(1);
    for (;;) {
        int x = 0, y = 0, b = 0;
        ForgetWheel();
        while (b == 0 && !EscHit) {
            PollMouse(x, y, b);
            // The wheel over the list pages it as its PgUp and PgDn do.
            if (WheelNotches != 0 && x > 74 && x < 455 && y > 39 && y < 469) WheelPage(WheelNotches, PageUp, PageDown);
        }
        if (EscHit) {
            EscHit = false;
            result.clear();
            break;
        }
        // A press that does not end the picking returns false, and the loop waits for the next
        // one.
        if (PickerClick(x, y, result, cursor)) break;
    }
    // Reached by every way out, so the old directory and the command bar come back after ESC and
    // Quit too.
    LeavePicker(saved);
}

void FullViewKey() {
    if (FullView) return;  // already showing everything
    // Stays set until the end, so a call arriving during the wait returns at once.
    FullView = true;
    // Put back after both rereads, so that looking at the full list leaves the marked totals as
    // they were.
    const uint16_t markedCount = MarkedCount;
    const int32_t markedBytes = MarkedBytes;
    ReadDirectory(false);
    TopIndex = 1;
    ShowDirectory(1);

    SavedScreen under = SaveScreen(460, 210, 625, 275);
    OpenWindow(460, 210, 625, 275, 13);
    HideMouse();
    gfx::SetColor(1);
    gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
    gfx::OutTextXY(477, 223, "Press any button");
    gfx::OutTextXY(490, 238, "to return to");
    gfx::OutTextXY(490, 253, "dir-only mode");
    ShowMouse();

    // ESC does not end this wait: only a mouse button does.
    int b = 0;
    while (b == 0) PollMouse(MouseX, MouseY, b);
    // The release is awaited with separate coordinates, so MouseX and MouseY keep the place of the
    // press; without this wait the same press could be taken again by the next poll.
    int x = 0, y = 0;
    while (b != 0) PollMouse(x, y, b);
    // An ESC pressed during the wait must not stay set, as the loop in PickDestination would take
    // it as leaving.
    EscHit = false;

    HideMouse();
    RestoreScreen(under);
    ShowMouse();
    ReadDirectory(true);
    TopIndex = 1;
    ShowDirectory(1);
    MarkedCount = markedCount;
    MarkedBytes = markedBytes;
    FullView = false;
}
