// The Attr dialog: four rows that step through ignore, on and off, and Ok
// applying them to the attributes each item had when it was listed.
#include "shell/fileops/attributes.h"

#include <cstdint>
#include <string>

#include "platform/dos/dos.h"
#include "platform/graphics/graph.h"
#include "shell/core/globals.h"
#include "shell/fileops/progress.h"
#include "shell/fileops/work_list.h"
#include "shell/panel/entry_table.h"
#include "shell/ui/message_box.h"
#include "shell/ui/mouse.h"
#include "shell/ui/widgets.h"

namespace {

struct AttrRow {
    const char* text;
    uint8_t bit;
};
constexpr AttrRow kRows[4] = {{"ReadOnly   ignore", dos::faReadOnly},
                              {"Hidden     ignore", dos::faHidden},
                              {"SysFile    ignore", dos::faSysFile},
                              {"Archive    ignore", dos::faArchive}};
constexpr const char* kStateWords[3] = {"ignore", "on", "off"};

enum class Press { Row, Ok, Nothing, Cancel };

// What a press at (x, y) means in the dialog; row is set for a row.
Press PressAt(int x, int y, int& row) {
    if (x <= 214 || x >= 376 || y < 212 || y > 286) return Press::Cancel;
    if (y <= 271) {
        row = (y - 212) / 15;
        return Press::Row;
    }
    return y > 272 && y < 285 ? Press::Ok : Press::Nothing;
}

// Shows the dialog and lets the user step the rows; false when cancelled.
bool AskStates(int states[4]) {
    HideMouse();
    SavedScreen saved = SaveScreen(210, 200, 380, 300);
    OpenWindow(210, 200, 380, 300, 9);
    gfx::SetColor(0);
    for (int r = 0; r < 4; ++r) gfx::OutTextXY(225, 215 + 15 * r, kRows[r].text);
    gfx::SetColor(1);
    gfx::OutTextXY(225, 275, "Ok");
    for (int r = 0; r < 4; ++r) states[r] = 0;
    if (MouseJumps) SetMousePos(295, 250);
    ShowMouse();
    Press press = Press::Nothing;
    do {
        int x = 0, y = 0, b = 0;
        while (b == 0 && !EscHit) PollMouse(x, y, b);
        if (EscHit) {  // ESC cancels, as a press outside the rows does
            EscHit = false;
            press = Press::Cancel;
            break;
        }
        int sx = 0, sy = 0, sb = b;
        while (sb != 0) PollMouse(sx, sy, sb);
        int row = 0;
        press = PressAt(x, y, row);
        if (press == Press::Row) {
            states[row] = (states[row] + 1) % 3;
            ShowAttrState(row, states[row]);
        }
    } while (press != Press::Ok && press != Press::Cancel);
    HideMouse();
    RestoreScreen(saved);
    return press == Press::Ok;
}

}  // namespace

void ShowAttrState(int row, int state) {
    HideMouse();
    gfx::SetFillStyle(gfx::SolidFill, 9);
    gfx::Bar(305, 215 + 15 * row, 375, 225 + 15 * row);
    gfx::SetColor(0);
    gfx::OutTextXY(315, 215 + 15 * row, kStateWords[state]);
    gfx::SetFillStyle(gfx::SolidFill, 11);
    ShowMouse();
}

bool SetAttributes() {
    int states[4];
    if (!AskStates(states)) {
        ShowMouse();
        return false;
    }
    int remaining = MarkedCount, position = 0;
    const dos::FolderRun run;
    const WorkListHold held;
    ShowWorkList(1);
    gfx::SetFillStyle(gfx::SolidFill, 11);
    gfx::Bar(111, 18, 575, 28);
    gfx::SetColor(1);
    for (int j = 1; j <= MarkedCount; ++j) {
        const WorkItem& item = WorkList[j];
        MarkProgress('A', position);
        // The new value starts from the attributes of the listing.
        uint8_t attr = item.Attr;
        for (int r = 0; r < 4; ++r) {
            if (states[r] == 1) attr = static_cast<uint8_t>(attr | kRows[r].bit);
            if (states[r] == 2) attr = static_cast<uint8_t>(attr & ~kRows[r].bit);
        }
        // A refusal leaves the item as it was, and says nothing, except for
        // a file with further names on the host: its attributes are theirs
        // too, so it is left alone, and the user learns why.
        const std::string name = item.Name + item.Ext;
        ProgressFile(name);
        if (dos::SetFAttr(name, attr) != dos::errOk && dos::IsSharedFile(name))
            MessageBox(150, 200, 490, 250, name + " has other names: unchanged");
        WorkListStep(position, remaining);
    }
    ShowMouse();
    return true;
}
