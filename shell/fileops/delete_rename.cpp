// Del and Ren: the confirmation, the floppy probe, files erased and trees
// removed with the tree cache following, and renames with the shorthand of
// the copy under a new name.
#include "shell/fileops/delete_rename.h"

#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/walk.h"
#include "platform/graphics/graph.h"
#include "shell/core/globals.h"
#include "shell/fileops/copy_move.h"
#include "shell/fileops/fileops_support.h"
#include "shell/fileops/progress.h"
#include "shell/fileops/work_list.h"
#include "shell/panel/entry_table.h"
#include "shell/tree/tree.h"
#include "shell/ui/edit_line.h"
#include "shell/ui/message_box.h"
#include "shell/ui/mouse.h"
#include "shell/ui/widgets.h"

namespace {

bool IsWriteProtected(uint16_t err) { return err == dos::errWriteProtect || err == 150; }

void Title(const std::string& text) {
    gfx::SetColor(1);
    gfx::OutTextXY(166, 18, text);
}

// "Are you sure?": true only for a press on Yes.
bool Confirmed() {
    SavedScreen saved = SaveScreen(200, 100, 350, 200);
    OpenWindow(200, 100, 350, 200, 7);
    gfx::SetColor(0);
    gfx::OutTextXY(213, 112, "Are you sure?");
    DrawButton(210, 125, 270, 190, "Yes", 7, 0);
    DrawButton(280, 125, 340, 190, "No", 7, 0);
    if (MouseJumps) SetMousePos(240, 155);
    ShowMouse();
    Buttons = 0;
    // The question waits for a press: ESC there is no answer and changes
    // nothing, so a key hit by chance neither erases nor cancels.
    while (Buttons == 0) {
        PollMouse(MouseX, MouseY, Buttons);
        EscHit = false;
    }
    const bool yes = MouseX >= 210 && MouseX <= 270 && MouseY >= 125 && MouseY <= 190;
    // The pressed button waits for the release itself.
    if (yes)
        PressButton(210, 125, 270, 190, "Yes", 7, 0);
    else
        PressButton(280, 125, 340, 190, "No", 7, 0);
    HideMouse();
    RestoreScreen(saved);
    return yes;
}

// Set when a write-protected disk was not retried: the command ends, and
// nothing more is tried or reported.
bool DeleteStopped = false;

// Runs op until it succeeds or the user lets it go, showing each error;
// false (and the command stopped) when a write-protected disk was not
// retried.
template <class Op>
bool WithRetry(Op op) {
    for (;;) {
        const uint16_t err = op();
        if (err == dos::errOk) return true;
        ShowDosError(err);
        if (RetryWanted && !WindowClosed) continue;
        if (IsWriteProtected(err)) DeleteStopped = true;
        return false;
    }
}

// A marked file is refused when it is read-only. The host mode says so to
// the erase itself; a mark that only the stored attributes hold (a file
// server's, whose mode stays writable) is looked at again before each try,
// so that a mark taken off since the listing lets the file go.
uint16_t EraseMarked(const WorkItem& item, const std::string& name) {
    uint8_t attr = 0;
    if ((item.Attr & dos::faReadOnly) && dos::GetFAttr(name, attr) == dos::errOk && (attr & dos::faReadOnly))
        return dos::errAccessDenied;
    return dos::Erase(name);
}

// One entry inside a directory being removed: read-only, hidden and system
// files go too. A link is removed as a link, and a file with other names
// loses only this one: what they lead to keeps its attributes and contents.
void EraseInside(const dos::WalkEntry& entry) {
    const std::string& name = entry.name;
    if (entry.dir) {
        DeleteDir(name);
    } else {
        ProgressFile(name, -1, true);
        WithRetry([&] { return dos::EraseName(name); });
    }
}

}  // namespace

void DeleteDir(const std::string& name) {
    if (DeleteStopped) return;
    if (dos::IsLink(name)) {
        if (WithRetry([&] { return dos::RmDir(name); })) TreeRemove(name);
        return;
    }
    if (const uint16_t err = dos::ChDir(name)) {
        ShowDosError(err);
        return;
    }
    // The directory as it was when its removal began, in the order of
    // writing.
    std::vector<dos::WalkEntry> entries;
    dos::ListForWalk(".", entries);
    for (size_t i = 0; i < entries.size() && !DeleteStopped && !WindowClosed; ++i) EraseInside(entries[i]);
    if (const uint16_t err = dos::ChDir("..")) {
        ShowDosError(err);
        return;
    }
    if (DeleteStopped) return;
    if (WithRetry([&] { return dos::RmDir(name); })) TreeRemove(name);
}

void DeleteFiles() {
    HideMouse();
    int remaining = MarkedCount, position = 0;
    const dos::FolderRun run;
    const WorkListHold held;
    ShowWorkList(1);
    gfx::SetFillStyle(gfx::SolidFill, 11);
    gfx::Bar(10, 8, 575, 40);
    if (!Confirmed()) return;
    Title("Deleting files");
    ShowMouse();
    // A floppy that cannot be written is found out before anything goes.
    ProbeWrite(CurrentDir.empty() ? 'C' : CurrentDir[0]);
    DeleteStopped = Aborted;
    Aborted = false;
    HideMouse();
    for (int i = 1; i <= MarkedCount && !DeleteStopped && !WindowClosed; ++i) {
        const WorkItem& item = WorkList[i];
        const std::string name = item.Name + item.Ext;
        MarkProgress('D', position);
        if (item.Attr & dos::faDirectory) {
            DeleteDir(name);
        } else {
            ProgressFile(name);
            WithRetry([&] { return EraseMarked(item, name); });
        }
        // An item the command stopped on is not marked done.
        if (DeleteStopped) break;
        WorkListStep(position, remaining);
    }
    DeleteStopped = false;
}

void RenameFiles() {
    int remaining = MarkedCount, position = 0;
    const dos::FolderRun run;
    const WorkListHold held;
    ShowWorkList(1);
    gfx::SetColor(1);
    gfx::SetFillStyle(gfx::SolidFill, 11);
    gfx::Bar(10, 8, 575, 40);
    Title("Renaming files");
    for (int j = 1; j <= MarkedCount && !WindowClosed; ++j) {
        const WorkItem& item = WorkList[j];
        const std::string name = item.Name + item.Ext;
        MarkProgress('R', position);
        EditLine(130, 200, 250, "Rename " + name + " to :", "", InputLine);
        if (!InputLine.empty()) {
            ExpandTypedName(item);
            if (dos::Rename(name, InputLine) != dos::errOk)
                MessageBox(200, 250, 500, 300, "Error renaming " + name);
            else if (item.Attr & dos::faDirectory)
                RefreshTree();  // the cache names the directory, and its subtree, anew
        }
        WorkListStep(position, remaining);
    }
}
