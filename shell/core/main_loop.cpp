/*
 * Waits for a mouse press, the wheel, dropped files or ESC and runs the command a press selects.
 * MainLoop polls into the globals MouseX, MouseY and Buttons, and DispatchClick chooses a handler
 * by the area of the screen that was hit. Many handlers that change the directory or its files
 * finish with Reread, which shows the list again from its top. Starting the viewer ends the
 * shell's process, so control comes back from there only when the hand-over was refused.
 */
#include "shell/core/main_loop.h"

#include "common/launcher_block.h"
#include "platform/dos/dos.h"
#include "platform/input/input.h"
#include "shell/core/dispatch.h"
#include "shell/core/globals.h"
#include "shell/core/launcher_if.h"
#include "shell/core/patch_block_use.h"
#include "shell/core/shell_main.h"
#include "shell/fileops/attributes.h"
#include "shell/fileops/copy_move.h"
#include "shell/fileops/date_time_label.h"
#include "shell/fileops/delete_rename.h"
#include "shell/fileops/drop_copy.h"
#include "shell/fileops/fileops_support.h"
#include "shell/fileops/progress.h"
#include "shell/fileops/work_list.h"
#include "shell/panel/display_options.h"
#include "shell/panel/drives.h"
#include "shell/panel/entry_table.h"
#include "shell/panel/file_list.h"
#include "shell/panel/marking.h"
#include "shell/panel/read_directory.h"
#include "shell/programs/archives.h"
#include "shell/programs/run_programs.h"
#include "shell/programs/util_window.h"
#include "shell/tree/tree.h"
#include "shell/ui/mouse.h"
#include "shell/ui/window_title.h"
#include "shell/ui/widgets.h"

namespace {

bool IsProgramExt(const std::string& ext) {
    return ext == ".COM" || ext == ".EXE" || ext == ".BAT" || ext == ".BTM";
}

// The page position is not kept: the list starts at entry 1 again. DirsOnly is cleared before the
// read so that a value left by an earlier command does not affect it.
void Reread() {
    DirsOnly = false;
    ReadDirectory(false);
    TopIndex = 1;
    ShowDirectory(1);
}

void LeftClickEntry(int i) {
    // Entries count from 1 to Count; an index beyond that has no entry to act on.
    if (i > Count) return;
    const DirEntry& e = Entries[i];
    // Tested before the extension, so a directory named TOOLS.COM is entered and not run as a
    // program.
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
    // The extension includes its dot, so a size of 2 means at least one character after it. The
    // lookup fills slot and is skipped for shorter extensions.
    if (e.Ext.size() >= 2 && FindArchiverSlot(slot)) {
        // Set before the call because ExtractArchive may not come back. ArcName takes the name
        // without its extension.
        ArcOpened = true;
        ArcName = e.Name;
        SetCursorShape(ArchiveCursor);
        ExtractArchive(slot);  // returns only when nothing was run
        SetCursorShape(ArrowCursor);
        ShowMouse();
        Reread();
    }
}

// Directories are ignored. For a file HandOverAndExit closes the graphics and ends the shell; if
// it refuses the line, it returns and the main loop goes on.
void RightClickEntry(int i) {
    if (i > Count) return;
    const DirEntry& e = Entries[i];
    if (e.Attr & dos::faDirectory) return;
    // The viewer runs in the current directory: the name goes without a path.
    HandOverAndExit(InstallDir + "V.COM" + " " + e.Name + e.Ext, lblock::kExitViewer);
}

void FileListClick() {
    const int first = Buttons;
    // Past this test first is 1 (left) or 2 (right) alone. A combination such as 1 + 2 = 3, or a
    // held Shift, marks entries instead.
    if (first > 2 || ShiftHeld()) {
        DragMark();
        return;
    }
    int x = 0, y = 0, b = first;
    while (b == first) PollMouse(x, y, b);
    // The wait ends at any change of the buttons: 0 is a plain click, while going from 1 to 3
    // means a second button came down.
    if (b != 0) {
        // Another button joined: marking from where the mouse is now.
        DragMarkFrom(x, y, b);
        return;
    }
    // Uses the place of the press, not x and y from the release, so moving the mouse before
    // letting go does not change the entry. The index also goes into a global, as RunProgramEntry
    // and FindArchiverSlot are passed no entry.
    ClickedIndex = EntryAt(MouseX, MouseY);
    if (first & 1)
        LeftClickEntry(ClickedIndex);
    else if (first == 2)
        RightClickEntry(ClickedIndex);
}

void PagingClick(bool up) {
    if (up) {
        // Pages start at 1, 40, 79 and so on, so a TopIndex above 39 means there is a page before
        // this one.
        if (TopIndex > 39) {
            PressButton(19, 10, 62, 37, "PgUp", 11, 0);
            PageUp();
        } else {
            // With no page to go to, the press is still waited out; otherwise the next poll would
            // read the held button as a new click.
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

// Copy and Move: the marked entries, a destination walked to in the picker.
void CopyOrMove(const CursorShape& cursor, bool (*command)(std::string), const char* verb) {
    if (MarkedCount == 0) return;
    // Put back before Reread, so a label that the picker or the command leaves in VolumeLabel does
    // not stay.
    SavedLabel = VolumeLabel;
    SetCursorShape(cursor);
    // Gathered before the picker opens, while the marks still belong to the source directory.
    CollectMarked();
    std::string target;
    PickDestination(target, cursor);
    ProgressBegin(verb);
    command(target);
    ProgressEnd();
    SetCursorShape(ArrowCursor);
    ShowMouse();
    VolumeLabel = SavedLabel;
    Reread();
}

// Files dropped onto the window while the shell waits for a command are
// copied here by the Copy command; those that came while a dialog or a
// command had the window are refused.
void TakeDrop() {
    std::vector<std::string> paths;
    bool unwanted = false;
    if (!input::TakeDrop(paths, unwanted)) return;
    if (unwanted) {
        RefuseDrop();
        return;
    }
    CopyDropped(paths);
    Reread();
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
            // On drives A and B the button does nothing. The test for an empty CurrentDir comes
            // first, so its first character is read only when there is one.
            if (CurrentDir.empty() || (CurrentDir[0] != 'A' && CurrentDir[0] != 'B')) {
                TreeWindow(0, ArrowCursor);
                Reread();
            }
            break;
        case 2:
            if (MakeDirectory()) Reread();
            break;
        case 3:
            CopyOrMove(CopyCursor, CopyFiles, "Copying");
            break;
        case 4:
            CopyOrMove(MoveCursor, MoveFiles, "Moving");
            break;
        case 5:
            if (MarkedCount == 0) break;
            CollectMarked();
            ProgressBegin("Deleting");
            DeleteFiles();
            ProgressEnd();
            ShowMouse();
            Reread();
            break;
        case 6:
            if (MarkedCount == 0) break;
            CollectMarked();
            RenameFiles();
            Reread();
            break;
        case 7:
            SortMenu();
            break;
        case 8:
            if (MarkedCount != 0) {
                CollectMarked();
                ProgressBegin("Setting attributes", true);
                // Kept in a variable so that ProgressEnd runs whatever the result, and before the
                // list is read again.
                const bool changed = SetAttributes();
                ProgressEnd();
                if (changed) Reread();
            }
            break;
        case 9:
            DispMenu();
            break;
        case 10:
            if (MarkedCount != 0) PackArchive();  // returns only when nothing changed
            break;
        case 11:
            ExecCommand("");
            break;
        case 12:
            MarkMenu();
            break;
        case 13:
            UtilWindow();
            break;
        default:
            break;
    }
}

void ElsewhereClick() {
    WaitForRelease();
    switch (HitRelease(MouseX, MouseY, DateWindow)) {
        case ReleaseArea::VolumeBox:
            SetVolumeLabel();
            break;
        case ReleaseArea::SetDate:
            SetDateCommand();
            break;
        case ReleaseArea::SetTime:
            SetTimeCommand();
            break;
        case ReleaseArea::Nothing:
            break;
    }
}

}  // namespace

void DispatchClick() {
    // The drive letter gives the number of buttons: 'E' is 69, and 69 - 64 = 5.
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
            // Drive buttons are 25 pixels wide from x = 110 and numbered from 0: a press at x =
            // 165 gives 55 / 25 = 2, the third button.
            ChangeDrive((MouseX - 110) / 25, ArrowCursor, false);
            break;
        case ClickArea::CommandColumn:
            CommandClick();
            break;
        case ClickArea::Elsewhere:
            ElsewhereClick();
            break;
    }
    // Without this the polling loop in MainLoop would be skipped and the same press dispatched
    // again.
    Buttons = 0;
}

void MainLoop() {
    for (;;) {
        ForgetWheel();
        while (Buttons == 0 && !EscHit) {
            // Drops are welcome only during the poll itself, which is how TakeDrop can tell files
            // that arrived while a command was at work.
            input::WantDrops(true);
            PollMouse(MouseX, MouseY, Buttons);
            input::WantDrops(false);
            TakeDrop();
            HoverTitle(MouseX, MouseY);
            // The wheel over the list pages it as PgDn and PgUp do.
            if (WheelNotches != 0 && HitArea(MouseX, MouseY, LastDriveLetter - 64) == ClickArea::FileList)
                WheelPage(WheelNotches, PageUp, PageDown);
        }
        if (EscHit) QuitShell();
        DispatchClick();
        // A window closed while a command worked ends the shell as ESC does.
        if (WindowClosed) QuitShell();
    }
}
