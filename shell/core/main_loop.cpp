#include "shell/core/main_loop.h"

#include "common/launcher_block.h"
#include "platform/dos/dos.h"
#include "shell/core/dispatch.h"
#include "shell/core/globals.h"
#include "shell/core/launcher_if.h"
#include "shell/core/patch_block_use.h"
#include "shell/core/shell_main.h"
#include "shell/panel/display_options.h"
#include "shell/panel/drives.h"
#include "shell/panel/entry_table.h"
#include "shell/panel/file_list.h"
#include "shell/panel/marking.h"
#include "shell/panel/read_directory.h"
#include "shell/programs/run_programs.h"
#include "shell/tree/tree.h"
#include "shell/ui/mouse.h"
#include "shell/ui/widgets.h"

namespace {

bool IsProgramExt(const std::string& ext) {
    return ext == ".COM" || ext == ".EXE" || ext == ".BAT" || ext == ".BTM";
}

void Reread() {
    DirsOnly = false;
    ReadDirectory(false);
    TopIndex = 1;
    ShowDirectory(1);
}

void LeftClickEntry(int i) {
    if (i > Count) return;
    const DirEntry& e = Entries[i];
    if (e.Attr & dos::faDirectory) {
        dos::ChDir(e.Name + e.Ext);  // a failure is not reported: the list is simply reread
        Reread();
        return;
    }
    if (IsProgramExt(e.Ext)) {
        RunProgramEntry();
        return;
    }
    uint16_t slot = 0;
    if (e.Ext.size() >= 2 && FindArchiverSlot(slot)) {
        // Extraction through the archiver of the slot is not built yet: the
        // click on an archive does nothing for now.
        return;
    }
}

void RightClickEntry(int i) {
    if (i > Count) return;
    const DirEntry& e = Entries[i];
    if (e.Attr & dos::faDirectory) return;
    // The viewer runs in the current directory: the name goes without a path.
    HandOverAndExit(InstallDir + "V.COM" + " " + e.Name + e.Ext, lblock::kExitViewer);
}

void FileListClick() {
    const int first = Buttons;
    if (first > 2 || ShiftHeld()) {
        DragMark();
        return;
    }
    int x = 0, y = 0, b = first;
    while (b == first) PollMouse(x, y, b);
    if (b != 0) {
        // Another button joined: marking from where the mouse is now.
        DragMarkFrom(x, y, b);
        return;
    }
    ClickedIndex = EntryAt(MouseX, MouseY);
    if (first & 1)
        LeftClickEntry(ClickedIndex);
    else if (first == 2)
        RightClickEntry(ClickedIndex);
}

void PagingClick(bool up) {
    if (up) {
        if (TopIndex > 39) {
            PressButton(19, 10, 62, 37, "PgUp", 11, 0);
            PageUp();
        } else {
            WaitForRelease();
        }
        return;
    }
    if (CanPageDown()) {
        PressButton(62, 10, 105, 37, "PgDn", 11, 0);
        PageDown();
    } else {
        WaitForRelease();
    }
}

void CommandClick() {
    const int k = CommandAt(MouseY);
    if (k < 0) {
        WaitForRelease();
        return;
    }
    PressButton(19, CommandTop(k), 61, CommandBottom(k), CommandLabels[k], 11, 15);
    switch (k) {
        case 0:
            QuitShell();
        case 1:
            if (CurrentDir.empty() || (CurrentDir[0] != 'A' && CurrentDir[0] != 'B')) {
                TreeWindow(0, ArrowCursor);
                Reread();
            }
            break;
        case 2:
            if (MakeDirectory()) Reread();
            break;
        case 7:
            SortMenu();
            break;
        case 9:
            DispMenu();
            break;
        case 11:
            ExecCommand("");
            break;
        case 12:
            MarkMenu();
            break;
        default:
            // Copy, Move, Del, Ren, Attr, Arch and Util are not built yet:
            // they show the pressed button only.
            break;
    }
}

void ElsewhereClick() {
    WaitForRelease();
    switch (HitRelease(MouseX, MouseY, DateWindow)) {
        case ReleaseArea::VolumeBox:  // the volume label command is not built yet
        case ReleaseArea::SetDate:    // nor setting the date
        case ReleaseArea::SetTime:    // nor the time
        case ReleaseArea::Nothing:
            break;
    }
}

}  // namespace

void DispatchClick() {
    switch (HitArea(MouseX, MouseY, LastDriveLetter - 64)) {
        case ClickArea::FileList:
            FileListClick();
            break;
        case ClickArea::PgUp:
            PagingClick(true);
            break;
        case ClickArea::PgDn:
            PagingClick(false);
            break;
        case ClickArea::Drives:
            ChangeDrive((MouseX - 110) / 25, ArrowCursor, false);
            break;
        case ClickArea::CommandColumn:
            CommandClick();
            break;
        case ClickArea::Elsewhere:
            ElsewhereClick();
            break;
    }
    Buttons = 0;
}

void MainLoop() {
    for (;;) {
        while (Buttons == 0 && !EscHit) PollMouse(MouseX, MouseY, Buttons);
        if (EscHit) QuitShell();
        DispatchClick();
    }
}
