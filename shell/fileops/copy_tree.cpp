// Whole directory trees copied and moved. A host link to a directory is
// carried over as a link, never entered, so a tree with a link loop ends.
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/host_files.h"
#include "platform/dos/walk.h"
#include "shell/core/globals.h"
#include "shell/fileops/copy_move.h"
#include "shell/fileops/in_turn.h"
#include "shell/fileops/progress.h"
#include "shell/tree/tree.h"
#include "shell/ui/message_box.h"

namespace {

struct Found {
    std::string name;
    bool dir = false;
    bool link = false;
};

// The entries of the current directory, hidden and system ones included,
// without "." and "..". They are read before any is worked on, so that the
// copy does not change what the search still has to find.
std::vector<Found> ListCurrent() {
    std::vector<Found> out;
    std::vector<dos::WalkEntry> entries;
    dos::ListForWalk(".", entries);
    int files = 0;
    for (const dos::WalkEntry& e : entries) {
        out.push_back({e.name, e.dir, e.dir && e.link});
        if (!e.dir) ++files;
    }
    InTurn([files] { ProgressFound(files); });
    return out;
}

// The directory a new directory path would be made in.
std::string ParentOf(const std::string& path) {
    const std::string full = dos::FullPath(path);
    const size_t cut = full.find_last_of('\\');
    if (cut == std::string::npos) return full;
    return cut <= 2 ? full.substr(0, 3) : full.substr(0, cut);
}

// A box at the item being issued, once everything before it is shown;
// none when the command stopped on the way.
void Box(const std::string& text) {
    if (CatchUp()) MessageBox(150, 200, 490, 250, text);
}
void DosError(uint16_t err) {
    if (CatchUp()) ShowDosError(err);
}

// A link made as a copy: taken back with the items after a stop.
void LinkInTurn(const std::string& made) {
    InTurn({}, [made] { dos::RemoveLink(made); });
}

}  // namespace

void CopyDir(const std::string& targetDir, const std::string& dirName, const std::string& newName) {
    const std::string made = targetDir + (newName.empty() ? dirName : newName);
    // A target below the source, however it is named (a typed X\COPY, a
    // second drive letter on the same folder), would copy without end.
    if (dos::DirWithin(ParentOf(made), dirName)) {
        Box("Cannot copy a directory inside itself");
        return;
    }
    if (const uint16_t err = newName.empty() ? dos::MkDirLike(made, dirName) : dos::MkDir(made)) {
        DosError(err);
        return;
    }
    InTurn([made] { TreeInsert(made); }, [made] { dos::RmDir(made); });
    // The directory's times before its entries are read (the read may move
    // its access time).
    dos::HostTimes times;
    const bool hostTimes = dos::GetHostTimesOf(dirName, times) == dos::errOk;
    if (const uint16_t err = dos::ChDir(dirName)) {
        DosError(err);
        return;
    }
    for (const Found& f : ListCurrent()) {
        if (Aborted) break;
        const std::string into = made + "\\" + f.name;
        if (f.link) {
            if (const uint16_t err = dos::CopyLink(f.name, into))
                DosError(err);
            else
                LinkInTurn(into);
        } else if (f.dir) {
            CopyDir(made + "\\", f.name, "");
        } else {
            CopyFile(f.name, made + "\\", false);
        }
    }
    dos::ChDir("..");
    // Links that lead out of the drive or nowhere are not listed, but they
    // belong to the tree: they go along as links. Once everything is in,
    // the copy gets the source directory's times.
    const std::string source = dos::FullPath(dirName);
    InTurn([source, made, times, hostTimes] {
        if (!Aborted)
            if (const uint16_t err = dos::CarryUnlistedLinks(source, made, false)) ShowDosError(err);
        if (!Aborted && hostTimes) dos::SetHostTimesOf(made, times);
    });
}

void MoveDir(const std::string& targetDir, const std::string& dirName, bool sameDrive) {
    if (dos::DirWithin(targetDir, dirName)) {
        Box("Cannot move a directory inside itself");
        return;
    }
    const std::string made = targetDir + dirName;
    // Where the host can rename the whole tree (a free target name on the
    // same host file system), it moves in one step with its names, aliases
    // and links; otherwise each entry goes by itself. A stop before its turn
    // renames it back.
    const std::string source = dos::FullPath(dirName);
    if (dos::MoveWhole(dirName, made) == dos::errOk) {
        InTurn({}, [made, source] { dos::MoveWhole(made, source); });
        return;
    }
    if (const uint16_t err = dos::MkDirLike(made, dirName)) {
        DosError(err);
        return;
    }
    InTurn({}, [made] { dos::RmDir(made); });
    dos::HostTimes times;
    const bool hostTimes = dos::GetHostTimesOf(dirName, times) == dos::errOk;
    if (const uint16_t err = dos::ChDir(dirName)) {
        DosError(err);
        return;
    }
    const std::string into = made + "\\";
    for (const Found& f : ListCurrent()) {
        // A stop (a full disk) leaves the rest where it is.
        if (Aborted) break;
        if (f.link) {
            // The link itself moves; what it points to stays where it is.
            if (sameDrive) {
                if (const uint16_t err = dos::Rename(f.name, into + f.name)) DosError(err);
            } else if (const uint16_t err = dos::CopyLink(f.name, into + f.name)) {
                DosError(err);
            } else {
                // The source link goes in its turn, after all before it.
                const std::string link = dos::FullPath(f.name);
                InTurn(
                    [link] {
                        if (const uint16_t rmErr = dos::RmDir(link)) ShowDosError(rmErr);
                    },
                    [made = into + f.name] { dos::RemoveLink(made); });
            }
        } else if (f.dir) {
            MoveDir(into, f.name, sameDrive);
        } else if (sameDrive) {
            ProgressFile(f.name);
            if (const uint16_t err = dos::Rename(f.name, into + f.name)) DosError(err);
        } else {
            CopyFile(f.name, into, false, true);
        }
    }
    dos::ChDir("..");
    // The links the listing leaves out go along as links; removing the
    // source directory would otherwise take them with it. Those that could
    // not go keep the directory where it is. All of it waits for the
    // entries' turns: the directory goes once they have.
    InTurn([source, made, dirName, sameDrive, times, hostTimes] {
        if (Aborted) return;
        if (dos::CarryUnlistedLinks(source, made, sameDrive) != dos::errOk) {
            MessageBox(150, 200, 490, 250, "Links kept in " + dirName);
            return;
        }
        if (hostTimes) dos::SetHostTimesOf(made, times);
        if (const uint16_t err = dos::RmDir(source)) ShowDosError(err);
    });
}
