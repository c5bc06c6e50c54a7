// Helpers shared by the DOS services (not part of the interface).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/machine/machine.h"

namespace dos::detail {

machine::Machine& M();

// 0, 15 (beyond LASTDRIVE) or 21 (unmapped, missing folder, dropped out).
uint16_t CheckDrive(int drive);
// CheckDrive, then 19 for a write-protected drive.
uint16_t CheckWritable(int drive);
// The same for a file that is open on the drive: its folder was found when
// the file was opened, so only the drive's state is looked at (a look at the
// folder for every write of a copy would cost as much as the write).
uint16_t CheckWritableOpen(int drive);
// The drive's folder with symbolic links resolved ("" when it is gone).
std::string DriveRootReal(int drive);

// Opens a host file that must be a regular one, never waiting on the open
// (a pipe or a device in its place is refused with EACCES); O_CREAT makes
// it with mode 0644. -1 with errno set on failure.
int OpenRegular(const std::string& hostPath, int flags);

// Where a resolved entry lies for the calls on it: inside a run the
// descriptor of its directory and its host name there, otherwise AT_FDCWD
// and the whole host path. Either names the entry of ResolvedPath::hostPath.
struct HostAt {
    int dir = AT_FDCWD;
    std::string name;
    std::shared_ptr<const void> hold;  // keeps dir open
    // The entry's type as the resolution found it in the run's listing or
    // by its own look (DT_REG, ...); DT_UNKNOWN when it did not learn it.
    unsigned char type = 0;
};
// Resolve, and where the entry lies.
uint16_t ResolveAt(std::string_view dosPath, ResolvedPath& out, HostAt& at);

// Attributes were set through a path: an open file may have lost its archive
// bit, so its next write looks again.
void ForgetArchiveMarks();

// DOS error of a host errno; notFound is the code for ENOENT.
uint16_t FromErrno(int e, uint16_t notFound = errFileNotFound);

// ---- Names ---------------------------------------------------------------

// Upper case as DOS makes it in code page 437 (a-z and the accented letters
// whose capital the code page holds); names compare equal in this form.
char UpperChar(char c);
std::string UpperName(std::string_view s);
bool IsForbiddenNameChar(unsigned char c);
bool HasWildcards(std::string_view s);
// A path component in DOS form: upper case, name cut to 8 and extension to
// 3 characters as DOS does. False for a malformed component (forbidden
// characters, more than one dot, wildcards unless allowed).
bool NormalizeComponent(std::string_view comp, bool allowWildcards, std::string& out);
// Host name bytes (UTF-8) to CP437; false when some character has no CP437 form
// (those become '_').
bool HostToCp437(const std::string& host, std::string& out);
std::string DosToHost(std::string_view dosName);
// The 8.3 name a host name is once upper-cased; false when it has none (not
// a valid 8.3 name, characters without a CP437 form or whose capital loses
// its accent, or a device's name).
bool ShortCandidate(const std::string& host, std::string& candidate);
// The parts of a host name's alias: the name up to 6 characters and the
// extension up to 3, by the rule of FAT file systems for long names.
void AliasBasis(const std::string& host, std::string& base, std::string& ext);
// base + "~N" cut to 8 characters, then the extension.
std::string AliasName(const std::string& base, const std::string& ext, int n);

struct NamedEntry {
    std::string host;  // name on the host
    std::string dos;   // 8.3 name as DOS shows it
    unsigned char type = 0;  // the host's entry type (DT_DIR, ...), DT_UNKNOWN when not given
    // When it was made (ns), where the listing looked (kNoBirth otherwise);
    // INT64_MAX for an entry that could not be looked at.
    int64_t born = kNoBirth;
    static constexpr int64_t kNoBirth = INT64_MIN;
    uint64_t ino = 0;  // its inode number as the read gave it (0 where not known)
};
// The entries of a host directory with their DOS names (real names and
// aliases), in no order to rely on. Links that lead outside the drive or
// nowhere are left out; an entry the directory's permissions do not let us
// examine keeps its name. False when the directory cannot be read (errno
// tells why). With births, a directory of thousands of entries has each
// entry's birth looked at during the read (none where the file system keeps
// no births). leftOut, when given, tells whether any link was left out.
bool ListDirectory(const std::string& hostDir, const std::string& rootReal,
                   std::vector<NamedEntry>& out, bool births = false, bool* leftOut = nullptr);
// The same for a directory already open as openDir (which stays open).
bool ListDirectoryAt(int openDir, const std::string& hostDir, const std::string& rootReal,
                     std::vector<NamedEntry>& out, bool births = false, bool* leftOut = nullptr);
// Of the same listing only the entries that may be directories (the read
// gives them as directories, as links, or with no type), with the names the
// whole listing gives them. Nothing is worked out or remembered for the
// other entries unless a directory among them needs a new alias.
bool ListMaybeDirsAt(int openDir, const std::string& hostDir, const std::string& rootReal,
                     std::vector<NamedEntry>& out);
// The same listing, shared: the last one read is kept and handed out again
// while the directory is unchanged (see listing.cpp). nullptr when the
// directory cannot be read (errno tells why).
std::shared_ptr<const std::vector<NamedEntry>> Listing(const std::string& hostDir, const std::string& rootReal);
// True when path (which exists) lies inside rootReal once links are resolved.
bool Confined(const std::string& path, const std::string& rootReal);

// The host path a new entry takes as a copy or move of an existing one: the
// original's host name in the target folder where the DOS names agree and
// nothing there has that host name; the target's own host path otherwise.
struct CarriedName {
    std::string hostPath;
    std::string remember;  // the DOS name to remember for it, "" when none is needed
};
CarriedName CarryHostName(const ResolvedPath& to, const ResolvedPath& from);
// After the entry was made under carried.hostPath.
void KeepCarriedName(const CarriedName& carried);

// ---- Devices -------------------------------------------------------------

// NUL swallows what is written and reads as empty; CON is the console (the
// program's standard input and output); PRN, AUX, CLOCK$, COM1-4 and LPT1-3
// have nothing attached and answer "not ready".
enum class Device { None, Nul, Con, Unattached };
// The device a name (without path, any case, any extension) stands for.
Device DeviceOf(std::string_view name);
// What a host program is given for the device ("" when nothing stands for it).
std::string DeviceHostPath(Device d);
// The date and time DOS reports for a device: now.
uint32_t DeviceTime();

// ---- Attributes and times ----------------------------------------------

uint8_t AttrOf(const std::string& hostPath, const struct stat& st);
// The same from a stored value read already (has: there is one).
uint8_t AttrFromStored(bool has, uint8_t stored, const struct stat& st);
bool ReadAttrXattr(const std::string& hostPath, uint8_t& attr);  // false: none stored
bool WriteAttrXattr(const std::string& hostPath, uint8_t attr);
bool ReadAttrXattrFd(int fd, uint8_t& attr);
bool WriteAttrXattrFd(int fd, uint8_t attr);
// The same for a file just made, which holds nothing to keep.
bool WriteNewAttrXattrFd(int fd, uint8_t attr);
uint32_t PackHostTime(int64_t seconds);
// The DOS time of a file on an image whose host time is `seconds`: the
// FAT's own where the host time lies in the hour after the clocks went
// forward (a FAT time the clocks skip reads there), else the packed host
// time. fd is the open file, or -1 with path naming it.
uint32_t ImageAwareTime(int64_t seconds, int fd, const std::string& path);
bool UnpackToHost(uint32_t packed, int64_t& seconds);

}  // namespace dos::detail
