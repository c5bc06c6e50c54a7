// The Copy and Move commands over the work list.
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/host_files.h"
#include "platform/graphics/graph.h"
#include "shell/core/globals.h"
#include "shell/fileops/copy_move.h"
#include "shell/fileops/in_turn.h"
#include "shell/fileops/progress.h"
#include "shell/fileops/work_list.h"
#include "shell/panel/entry_table.h"
#include "shell/tree/tree.h"
#include "shell/ui/edit_line.h"
#include "shell/ui/message_box.h"
#include "shell/ui/mouse.h"

namespace {

std::string WithBackslash(const std::string& path) {
    return !path.empty() && path.back() == '\\' ? path : path + "\\";
}

std::string WithoutBackslash(const std::string& path) {
    return path.size() > 3 && path.back() == '\\' ? path.substr(0, path.size() - 1) : path;
}

// The rectangle is only the area wiped; the text goes to (166, 18) whatever its size.
void Title(int x1, int y1, int x2, int y2, const std::string& text) {
    gfx::SetColor(1);
    gfx::SetFillStyle(gfx::SolidFill, 11);
    gfx::Bar(x1, y1, x2, y2);
    gfx::OutTextXY(166, 18, text);
}

// Copies within the current directory, where each item needs a name of its own. It asks for one
// item at a time and leaves the typed name in InputLine, where CopyFile picks it up.
void CopyUnderTypedNames(const std::string& target) {
    int position = 0, remaining = MarkedCount;
    for (int i = 1; i <= MarkedCount && !Aborted; ++i) {
        const WorkItem& item = WorkList[i];
        const std::string name = item.Name + item.Ext;
        // The question comes once everything before it is shown.
        if (!CatchUp()) break;
        MarkProgress('C', position);
        EditLine(200, 200, 200, "Copy " + name + " to :", "", InputLine);
        // An empty line skips the item, but the work list still steps past it below.
        if (!InputLine.empty()) {
            ExpandTypedName(item);
            if (item.Attr & dos::faDirectory)
                CopyDir(target, name, InputLine);
            else
                CopyFile(name, target, true);
        }
        InTurn([&position, &remaining] { WorkListStep(position, remaining); });
    }
    // The steps handed to InTurn hold references to position and remaining, so they must be done
    // before this function returns.
    CatchUp();
}

// A same-drive move of one file: a rename, after the overwrite question.
void MoveFileByRename(const std::string& name, const std::string& target) {
    const std::string dest = target + name;
    ProgressFile(name);
    // This must come before the probe below, which would find the source itself and offer to
    // overwrite it.
    if (dos::SameFile(name, dest)) {
        MessageBox(150, 200, 490, 250, "Cannot move a file onto itself");
        return;
    }
    int h = -1;
    // Opening the target tests whether it exists. Any failure, not just a missing file, leads to
    // the plain rename at the end, which shows its own error.
    if (dos::Open(dest, dos::omReadWrite, h) == dos::errOk) {
        dos::Close(h);
        if (!OverwriteAll) {
            SetCursorShape(ArrowCursor);
            const char answer = AskOverwrite(name);
            SetCursorShape(BusyCursor);
            if (answer == 'N') return;
            if (answer == 'A') OverwriteAll = true;
        }
        // The moved file takes the old one's place in one step: a rename
        // that failed after an erase would lose the old file.
        if (const uint16_t err = dos::ReplaceFile(name, dest)) ShowDosError(err);
        return;
    }
    if (const uint16_t err = dos::Rename(name, dest)) ShowDosError(err);
}

}  // namespace

// For README.TXT, "*.BAK" becomes README.BAK and "NEW.*" becomes NEW.TXT. "*.*" passes through
// both steps, first as "README.*", and ends as README.TXT. Ext carries its own dot, so the second
// step cuts the typed one off.
void ExpandTypedName(const WorkItem& item) {
    if (InputLine.find("*.") != std::string::npos) InputLine = item.Name + InputLine.substr(1);
    if (InputLine.find(".*") != std::string::npos)
        InputLine = InputLine.substr(0, InputLine.find('.')) + item.Ext;
}

// True means the command was started, not that every item was copied: a stop through Aborted also
// ends in true.
bool CopyFiles(std::string target) {
    SetCursorShape(BusyCursor);
    if (target.empty()) {
        VolumeLabel = SavedLabel;
        return false;
    }
    // Both flags are globals that outlive a command; an All or a stop from the last one must not
    // carry over into this one.
    OverwriteAll = false;
    Aborted = false;
    const dos::FolderRun run;
    const WorkListHold held;
    ShowWorkList(1);
    Title(165, 11, 630, 37, "Copying files to " + target);
    // Compared before the backslash is added, as CurrentDir has none unless it is a root.
    if (target == CurrentDir) {
        const AheadScope ahead;
        CopyUnderTypedNames(WithBackslash(target));
        return true;
    }
    target = WithBackslash(target);
    const std::string here = WithBackslash(CurrentDir);
    // The work list's letters are drawn in the items' turns.
    int position = 0, remaining = MarkedCount;
    const AheadScope ahead;
    for (int i = 1; i <= MarkedCount && !Aborted; ++i) {
        const WorkItem& item = WorkList[i];
        const std::string name = item.Name + item.Ext;
        InTurn([&position] { MarkProgress('C', position); });
        if (item.Attr & dos::faDirectory) {
            const std::string d = here + name;
            if (target.compare(0, d.size(), d) == 0) {
                if (CatchUp()) MessageBox(150, 200, 490, 250, "Cannot copy a directory inside itself");
            } else {
                CopyDir(target, name, "");
            }
        } else {
            CopyFile(name, target, false);
        }
        InTurn([&position, &remaining] { WorkListStep(position, remaining); });
    }
    CatchUp();
    return true;
}

// On one drive the items are renamed on the spot; between two drives they are copied and each
// source is erased after its copy.
bool MoveFiles(std::string target) {
    SetCursorShape(BusyCursor);
    if (target.empty()) {
        VolumeLabel = SavedLabel;
        return false;
    }
    int position = 0, remaining = MarkedCount;
    const dos::FolderRun run;
    const WorkListHold held;
    ShowWorkList(1);
    Title(165, 18, 575, 28, "Moving files to " + target);
    OverwriteAll = false;
    Aborted = false;
    if (target == CurrentDir) return true;
    target = WithBackslash(target);
    // A copy, because CurrentDir itself is changed below while the tree caches are refreshed.
    const std::string sourceDir = CurrentDir;
    const std::string source = WithBackslash(CurrentDir);

    if (target[0] == source[0]) {
        // A floppy that cannot be written sets Aborted, and the loop then ends before its first
        // item. Drives other than A and B are not probed.
        ProbeWrite(target[0]);
        for (int i = 1; i <= MarkedCount && !Aborted; ++i) {
            const WorkItem& item = WorkList[i];
            const std::string name = item.Name + item.Ext;
            MarkProgress('M', position);
            if (item.Attr & dos::faDirectory) {
                const std::string inside = source + name;
                if (target.compare(0, inside.size(), inside) == 0) {
                    MessageBox(150, 200, 490, 250, "Cannot move a directory inside itself");
                } else {
                    MoveDir(target, name, true);
                    TreeWindow(1, ArrowCursor);
                }
            } else {
                MoveFileByRename(name, target);
            }
            WorkListStep(position, remaining);
        }
        return true;
    }

    ProbeWrite(target[0]);
    // The source is probed too, since a move erases from it. The test matters: ProbeWrite clears
    // Aborted when it starts on a floppy, which would forget that the target had failed.
    if (!Aborted) ProbeWrite(source[0]);
    const AheadScope ahead;
    for (int i = 1; i <= MarkedCount && !Aborted; ++i) {
        const WorkItem& item = WorkList[i];
        const std::string name = item.Name + item.Ext;
        InTurn([&position] { MarkProgress('M', position); });
        if (item.Attr & dos::faDirectory) {
            MoveDir(target, name, false);
            // The tree caches are read again once the move is all done.
            CatchUp();
            // Both drives' tree caches follow, when they exist.
            dos::ChDir(WithoutBackslash(target));
            // DOS numbers drives from 1, so C gives 3. CurrentDir names the target only for the
            // first RefreshTree.
            dos::GetDir(static_cast<uint8_t>(target[0] - 'A' + 1), CurrentDir);
            RefreshTree();
            // Back to the source before the next item, whose name is relative to it; the second
            // RefreshTree then serves the source drive.
            CurrentDir = sourceDir;
            dos::ChDir(sourceDir);
            RefreshTree();
        } else {
            // The source goes only once its copy is complete and dated.
            CopyFile(name, target, false, true);
        }
        InTurn([&position, &remaining] { WorkListStep(position, remaining); });
    }
    CatchUp();
    return true;
}
