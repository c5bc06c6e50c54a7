// What the layer keeps while a FolderRun is held (see dos.h): the drives it
// has looked at, the directories it has resolved, with a descriptor of each
// for the *at calls, and the listings of the directories it works in, kept
// up to date by its own creates, erases and renames. Nothing is kept outside
// a run.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos_internal.h"

namespace dos::detail {

bool InRun();
// Looks again at what the run has kept, once it is a moment old, and drops
// what may have changed since (see run_cache.cpp); called as each drive
// check inside a run starts.
void RunKeepFresh();

// A drive whose folder was found during the run is taken as still there; its
// real path is worked out once.
bool RunDriveSeen(int drive, const std::string& folder);
void RunDriveLooked(int drive, const std::string& folder);
const std::string* RunRootReal(int drive);
void RunKeepRootReal(int drive, const std::string& real);

// A resolved directory: its host path as the resolution built it and an
// O_PATH descriptor of it.
// The descriptor is closed when the run has dropped the directory and
// nobody holds it any longer.
struct RunDir {
    RunDir(std::string h, int f) : host(std::move(h)), fd(f) {}
    ~RunDir();
    RunDir(const RunDir&) = delete;
    RunDir& operator=(const RunDir&) = delete;
    std::string host;
    int fd = -1;
};
using RunDirRef = std::shared_ptr<const RunDir>;
// The directory of a full DOS path ("C:\", "C:\TREE\D1"); nullptr when the
// run has not resolved it.
RunDirRef RunDirOf(const std::string& dosDir);
// Keeps a directory; it owns fd from here on (also when not kept).
RunDirRef RunKeepDir(const std::string& dosDir, const std::string& host, int fd);

// The kept listing of a host directory; nullptr when there is none.
std::shared_ptr<const std::vector<NamedEntry>> RunListing(const std::string& hostDir);
// Whether the run keeps a listing of hostDir, without the copy that
// RunListing makes of one changed since it was last handed out.
bool RunHasListing(const std::string& hostDir);
// True when the run keeps a listing of hostDir and nothing in it is a link.
bool RunListingWithoutLinks(const std::string& hostDir);
// What a look at a directory tells of its entries: any change of them gives
// it another change time. Taken before the directory is read; it vouches for
// the listing read only when taken on a file system that keeps exact times
// of its own changes and after the directory's last change had settled
// (a later change then always gets another time).
struct DirStamp {
    bool vouches = false;
    dev_t dev = 0;
    ino_t ino = 0;
    int64_t mtime = 0, ctime = 0;
};
DirStamp StampDir(const std::string& hostDir);
// Whether path (on device dev) lies on a local file system that sets the
// times of a directory itself, to the step of the kernel's clock, at every
// change of it, and sees every change made to it: not one whose times and
// changes come from a server, nor a FAT's two seconds.
bool LocalFileSystem(const std::string& path, dev_t dev);
// Keeps a listing just read (stamp: taken before the read; none for a
// listing the layer made up itself). A listing with links is not kept:
// whether a link leads out of the drive can change without a change of its
// directory.
void RunKeepListing(const std::string& hostDir, const std::shared_ptr<const std::vector<NamedEntry>>& entries,
                    const DirStamp& stamp = DirStamp{});

enum class RunName { Found, Absent, Unknown };
// A DOS name in the kept listing of hostDir: Found (entry filled), Absent
// (the directory is known and has no such name), Unknown (no listing kept).
RunName RunFindName(const std::string& hostDir, const std::string& dosName, NamedEntry& entry);

// The layer made an entry (at hostPath, under the DOS name it was asked
// for) or removed one: the kept listing of its directory follows.
void RunNoteMade(const std::string& hostPath, const std::string& dosName, unsigned char type);
void RunNoteGone(const std::string& hostPath);
// A directory's listing is read again when next needed.
void RunDropListing(const std::string& hostDir);
// A directory was renamed or removed: nothing kept below it may be used, and
// as drive letters may share folders, nothing kept is used again.
void RunForgetAll();
// A directory was removed: where no other drive letter reaches into its
// drive's folder and no link led the run to a directory, what lies under it
// is dropped (the rest stays); otherwise all.
void RunForgetRemoved(const ResolvedPath& removed);
// The run reached a directory through a link.
void RunNoteLinkDir();

}  // namespace dos::detail
