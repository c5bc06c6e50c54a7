// Two questions about files that DOS never had to ask, for the installer:
// whether two DOS paths name one host file, and carrying a program's host
// execute permission over to its copy (DOS knows a program by its name; the
// host starts only files that may be executed).
#pragma once

#include <time.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace dos {

// True when both DOS paths resolve to one existing host file (the same
// folder under two names included).
bool SameFile(std::string_view a, std::string_view b);

// Gives the copy the execute permissions of the original; false when either
// cannot be resolved or changed.
bool CopyExecutePermission(std::string_view from, std::string_view to);
// The same between two open handles (a copy made by a file command).
uint16_t CopyExecuteBits(int fromHandle, int toHandle);

// A copy keeps its original's times as the host keeps them (to the
// nanosecond, the access time too, as cp -a does), whatever the DOS date
// can hold: DOS sees them packed, as it sees any host time.
struct HostTimes {
    timespec atime{}, mtime{};
};
// Of an open file, read before the copy reads it; onto the open copy, with
// nothing written after them.
uint16_t GetHostTimes(int handle, HostTimes& times);
uint16_t SetHostTimes(int handle, const HostTimes& times);
// Of a directory, read before its entries are; onto its copy, once its
// entries are in.
uint16_t GetHostTimesOf(std::string_view path, HostTimes& times);
uint16_t SetHostTimesOf(std::string_view path, const HostTimes& times);

// True when the existing directory inner is dir itself or lies anywhere
// below it on the host, whatever names or drive letters lead to either.
bool DirWithin(std::string_view inner, std::string_view dir);
// The name the host gives the existing entry a DOS path names (its long
// name, in its own case, as UTF-8 or whatever bytes the host holds); false
// when the path does not resolve to an existing entry or names a device.
bool HostNameOf(std::string_view path, std::string& name);

// Copies the link from as a link of the same target to the new name to,
// without following it. Fails with 5 when from is no link.
uint16_t CopyLink(std::string_view from, std::string_view to);

// A copy keeps its original's host name: the new file or directory path
// (which must not exist; 80 or 5 as CreateNew and MkDir when it does) is made
// under the host name of original where path's DOS name is original's and
// the target folder holds no host entry of that name. The DOS name is path's
// either way. (Rename does the same for a move under the same DOS name.)
uint16_t CreateNewLike(std::string_view path, std::string_view original, uint8_t attr, int& handle);
uint16_t MkDirLike(std::string_view path, std::string_view original);

// One step of a copy between two open files, from and to their positions:
// up to count bytes copied inside the kernel where it can (no pass through
// the program's memory), else one read into buffer and one write of it.
// done is 0 at the end of the source. readError is what Read would have
// said; writeFailed a write error or a full disk (fewer bytes written than
// read), as the copy commands tell the two apart.
struct CopyStep {
    uint16_t readError = 0;
    bool writeFailed = false;
    uint32_t done = 0;
};
CopyStep CopyBetween(int fromHandle, int toHandle, uint32_t count, void* buffer, uint32_t bufferSize);

// Moves a file or a whole directory tree in one step where the host can:
// as Rename, but also to another drive whose folder is on the same host
// file system (17 where it is not). What the tree holds keeps its host
// names, its aliases and its links, as a rename keeps them.
uint16_t MoveWhole(std::string_view from, std::string_view to);

// Links of the directory from that DOS does not list (they lead out of the
// drive or nowhere) are carried into the directory to, as links of the same
// target, never followed: renamed when byRename (a move on one drive), else
// made anew (the source keeps its own). The first error, after trying all;
// a link that could not be carried stays in from.
uint16_t CarryUnlistedLinks(std::string_view from, std::string_view to, bool byRename);

// Function 5Ah: creates a file of a unique name in the directory dir and
// gives its DOS path.
uint16_t CreateTemp(std::string_view dir, uint8_t attr, int& handle, std::string& path);
// Puts the file from in the place of the file to (on one drive) in one
// step, replacing the entry to itself: a link there is replaced, never
// followed, and the further names of a shared file keep the old contents.
// 5 when from is a directory, or to a directory, read-only or no file;
// 17 across drives.
uint16_t ReplaceFile(std::string_view from, std::string_view to);
// True when the entry is a pipe, a device or a socket on the host: no file
// that can be opened, read or copied.
bool IsSpecialFile(std::string_view path);

}  // namespace dos
