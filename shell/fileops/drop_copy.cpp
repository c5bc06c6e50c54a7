#include "shell/fileops/drop_copy.h"

#include "platform/dos/dos.h"
#include "platform/input/input.h"
#include "shell/core/globals.h"
#include "shell/fileops/copy_move.h"
#include "shell/fileops/progress.h"
#include "shell/fileops/work_list.h"
#include "shell/panel/entry_table.h"
#include "shell/ui/message_box.h"
#include "shell/ui/mouse.h"

namespace {

// The dropped entries of one folder: its DOS path and their DOS names.
struct DropGroup {
    std::string hostFolder;  // outside every drive: the folder to map, else empty
    std::string dosDir;
    std::vector<std::string> names;
};

std::string ParentOf(const std::string& dosPath, std::string& name) {
    const size_t slash = dosPath.rfind('\\');
    name = dosPath.substr(slash + 1);
    return slash <= 2 ? dosPath.substr(0, 2) + "\\" : dosPath.substr(0, slash);
}

void AddTo(std::vector<DropGroup>& groups, const std::string& hostFolder, const std::string& dosDir,
           const std::string& name) {
    for (DropGroup& g : groups)
        if (g.hostFolder == hostFolder && g.dosDir == dosDir) {
            g.names.push_back(name);
            return;
        }
    groups.push_back(DropGroup{hostFolder, dosDir, {name}});
}

// The work list of the group's entries as the Copy command takes the
// marked entries of the list; false when none of them is there.
bool FillWorkList(const DropGroup& g) {
    MarkedCount = 0;
    for (const std::string& name : g.names) {
        if (MarkedCount >= kMaxEntries) break;
        dos::SearchRec rec;
        if (dos::FindFirst(name, 0x37, rec) != dos::errOk) continue;
        WorkItem item;
        const size_t dot = rec.name.find('.');
        item.Name = rec.name.substr(0, dot);
        item.Ext = dot == std::string::npos ? "" : rec.name.substr(dot);
        item.Attr = rec.attr;
        WorkList[++MarkedCount] = item;
    }
    return MarkedCount > 0;
}

// One run of the Copy command from the group's folder into target.
void CopyGroup(const DropGroup& g, const std::string& target) {
    const uint8_t drive = static_cast<uint8_t>(g.dosDir[0] - 'A');
    if (dos::SetCurrentDrive(drive) != dos::errOk || dos::ChDir(g.dosDir) != dos::errOk) return;
    dos::GetDir(0, CurrentDir);
    if (!FillWorkList(g)) return;
    ProgressBegin("Copying");
    CopyFiles(target);
    ProgressEnd();
}

}  // namespace

void RefuseDrop() {
    MessageBox(150, 200, 490, 250, "A command runs: drop not copied");
}

void CopyDropped(const std::vector<std::string>& paths) {
    const std::string target = CurrentDir, label = VolumeLabel;
    const uint8_t targetDrive = dos::GetCurrentDrive();
    std::vector<DropGroup> groups;
    int missing = 0;
    for (const std::string& p : paths) {
        std::string dosPath, name, folder;
        if (dos::DosPathOfHost(p, dosPath)) {
            const std::string dir = ParentOf(dosPath, name);
            AddTo(groups, "", dir, name);
        } else if (dos::SplitHostPath(p, folder, name)) {
            AddTo(groups, folder, "", name);
        } else {
            ++missing;
        }
    }
    Aborted = false;
    for (DropGroup& g : groups) {
        if (Aborted) break;
        int privateDrive = -1;
        if (!g.hostFolder.empty()) {
            // Outside every drive: the folder is a drive of its own for this
            // copy, one that only reads, so that the copy cannot change it.
            privateDrive = dos::MapPrivateDrive(g.hostFolder);
            if (privateDrive < 0) {
                MessageBox(150, 200, 490, 250, "No free drive letter for the drop");
                continue;
            }
            std::vector<std::string> names;
            for (const std::string& host : g.names) {
                std::string dosPath, name;
                if (dos::DosPathOfHost(g.hostFolder + "/" + host, dosPath)) {
                    ParentOf(dosPath, name);
                    names.push_back(name);
                } else {
                    ++missing;
                }
            }
            g.names = names;
            g.dosDir = std::string(1, static_cast<char>('A' + privateDrive)) + ":\\";
        }
        if (!g.names.empty()) CopyGroup(g, target);
        dos::SetCurrentDrive(targetDrive);
        dos::ChDir(target);
        CurrentDir = target;
        dos::UnmapPrivateDrive(privateDrive);
    }
    VolumeLabel = label;
    SetCursorShape(ArrowCursor);
    ShowMouse();
    if (missing > 0) MessageBox(150, 200, 490, 250, "A dropped file was not found");
}
