// Drawing the file list: title strip, paging buttons, status figures and the
// entries in one column with full data or in two columns.
#include "shell/panel/file_list.h"

#include <cmath>
#include <string>

#include "platform/dos/dos.h"
#include "platform/graphics/graph.h"
#include "shell/core/globals.h"
#include "shell/panel/entry_table.h"
#include "shell/ui/mouse.h"
#include "shell/ui/screen_hold.h"
#include "shell/ui/widgets.h"

namespace {

constexpr int kRowTop = 42;
constexpr int kRowStep = 11;
// The last of the 39 rows starts at 42 + 38 * 11 = 460, just inside the list area that ends at
// 470.
constexpr int kRowsPerColumn = 39;

// Where the parts of a row go in one column of the list.
struct ColumnLayout {
    // The first three are left edges of their texts, but sizeX is the right edge, since sizes are
    // drawn right-justified.
    int markerX, nameX, extX, sizeX;
    bool leftColumn;  // the left column (and the single one) shortens big sizes
    bool fullData;    // date, time and attributes too (one-column mode)
};

constexpr ColumnLayout kSingle{67, 80, 153, 235, true, true};
constexpr ColumnLayout kLeft{67, 80, 153, 235, true, false};
// The same as kLeft moved 200 pixels to the right; a change to one must be made to the other to
// keep the columns alike.
constexpr ColumnLayout kRight{267, 280, 353, 435, false, false};

// Expects black text colour and left justification from the caller. Justification is switched to
// the right for the size alone and set back before the remaining parts.
void DrawRow(int i, int y, const ColumnLayout& col) {
    const DirEntry& e = Entries[i];
    if (Marks[i] != 0) gfx::OutTextXY(col.markerX, y, ">");
    gfx::OutTextXY(col.nameX, y, e.Name);
    // The stored extension includes its dot, which is dropped here; an empty one or a bare dot
    // draws nothing.
    if (e.Ext.size() > 1) gfx::OutTextXY(col.extX, y, e.Ext.substr(1));
    gfx::SetTextJustify(gfx::RightText, gfx::TopText);
    gfx::OutTextXY(col.sizeX, y, SizeText(e.Size, e.Attr, col.leftColumn));
    gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
    if (col.fullData) {
        gfx::OutTextXY(245, y, FormatDate(e.Time));
        gfx::OutTextXY(320, y, FormatTime(e.Time));
        gfx::OutTextXY(395, y, FormatAttr(e.Attr));
    }
}

// Draws entries from i while i <= last and i <= Count; returns the next i.
int DrawColumn(int i, int last, const ColumnLayout& col) {
    for (int y = kRowTop; i <= last && i <= Count; ++i, y += kRowStep) DrawRow(i, y, col);
    return i;
}

void DrawList(int top) {
    // Erases the old rows in the current fill colour, which ShowDirectory sets to 11 just before.
    gfx::Bar(65, 40, 455, 470);
    if (OneColumn) {
        DrawColumn(top, top + kRowsPerColumn - 1, kSingle);
        return;
    }
    gfx::SetLineStyle(gfx::SolidLn, 0, gfx::ThickWidth);
    gfx::Line(255, 40, 255, 467);
    gfx::SetLineStyle(gfx::SolidLn, 0, gfx::NormWidth);
    // The right column continues where the left stopped: from top = 1 they hold 1..39 and 40..78.
    // If the list ends in the left column, next is already beyond Count and the right one stays
    // empty.
    const int next = DrawColumn(top, top + kRowsPerColumn - 1, kLeft);
    DrawColumn(next, top + 2 * kRowsPerColumn - 1, kRight);
}

bool PageDownPossible(int top) {
    // Compares the last entry the page can show with Count. From top = 1 a single column ends at
    // 39, so 39 entries need no further page and 40 do; with two columns the limit is 78.
    return OneColumn ? top + 38 < Count : top + 77 < Count;
}

void DrawStatusFigures() {
    // Leaves the fill style at 2, so it has to be set again before anything is drawn on the list's
    // background.
    gfx::SetFillStyle(gfx::SolidFill, 2);
    gfx::Bar(485, 70, 610, 80);
    gfx::OutTextXY(485, 70, VolumeLabel);
    gfx::SetTextJustify(gfx::RightText, gfx::TopText);
    gfx::Bar(467, 105, 565, 145);
    gfx::OutTextXY(560, 105, FormatThousands(DirCount));
    gfx::OutTextXY(560, 115, FormatThousands(Count - DirCount));
    gfx::OutTextXY(560, 125, FormatThousands(ListedBytes));
    gfx::OutTextXY(560, 135, FormatThousands(FreeBytes));
    gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
}

}  // namespace

std::string SizeText(int32_t size, uint8_t attr, bool leftColumn) {
    if ((attr & 0x10) != 0) return "<DIR>";
    if (leftColumn && size >= 10000000)
        return std::to_string(std::lround(static_cast<double>(size) / 1048576.0)) + " Mb";
    return std::to_string(size);
}

bool CanPageDown() { return PageDownPossible(TopIndex); }

void DrawMarkedFigures() {
    // While drawing is held, the request is only noted in ListRedrawPending and the screen is not
    // touched.
    if (ListDrawHeld) {
        ListRedrawPending = true;
        return;
    }
    HideMouse();
    gfx::SetColor(0);
    gfx::SetFillStyle(gfx::SolidFill, 2);
    gfx::SetTextJustify(gfx::RightText, gfx::TopText);
    gfx::Bar(467, 170, 565, 190);
    gfx::OutTextXY(555, 170, std::to_string(MarkedCount));
    gfx::OutTextXY(555, 180, FormatThousands(MarkedBytes));
    gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
    gfx::SetFillStyle(gfx::SolidFill, 11);
    ShowMouse();
}

// Draws the page from top but does not store it: callers set TopIndex themselves, and it must
// agree with top because CanPageDown and the marker drawing work from TopIndex.
void ShowDirectory(int top) {
    if (ListDrawHeld) {
        ListRedrawPending = true;
        return;
    }
    HideMouse();
    LastHour = LastMinute = LastSecond = "99";

    gfx::SetFillStyle(gfx::SolidFill, 11);
    gfx::Bar(110, 11, 575, 37);
    DrawDriveButtons();
    gfx::SetFillStyle(gfx::SolidFill, 11);
    // Wipes both paging buttons first, so one that no longer applies disappears; each is then
    // drawn only if there is a page in its direction.
    gfx::Bar(19, 10, 108, 37);

    // When the drive has gone away since the last read the old text stays.
    if (std::string dir; dos::GetDir(0, dir) == dos::errOk) CurrentDir = dir;
    if (top > 1) DrawButton(19, 10, 62, 37, "PgUp", 11, 0);
    if (PageDownPossible(top)) DrawButton(62, 10, 105, 37, "PgDn", 11, 0);

    gfx::SetColor(0);
    gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
    gfx::OutTextXY(110, 11, "Directory of " + CurrentDir);

    DrawStatusFigures();
    DrawMarkedFigures();

    // The figures drawn above change colours, justification and fill, so all three are set again
    // for the rows.
    gfx::SetColor(0);
    gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
    gfx::SetFillStyle(gfx::SolidFill, 11);
    // An empty list still passes with top = 1, which clears the old rows and draws none. Any other
    // top beyond Count leaves the list area as it was.
    if (top == 1 || top <= Count) DrawList(top);
    ShowMouse();
}
