// DOS services over the host file system. Drives are host folders of the
// machine (platform/machine); a DOS path never names anything outside its
// drive's folder. Every call returns the DOS error code the original would
// have seen (0 = success). Strings are DOS strings: code page 437 bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace dos {

enum Error : uint16_t {
    errOk = 0,
    errInvalidFunction = 1,
    errFileNotFound = 2,
    errPathNotFound = 3,
    errTooManyFiles = 4,
    errAccessDenied = 5,
    errInvalidHandle = 6,
    errInsufficientMemory = 8,
    errInvalidAccess = 12,
    errInvalidData = 13,
    errInvalidDrive = 15,
    errCurrentDirectory = 16,
    errNotSameDevice = 17,
    errNoMoreFiles = 18,
    errWriteProtect = 19,
    errNotReady = 21,
    errSectorNotFound = 27,
    errWriteFault = 29,
    errReadFault = 30,
    errFileExists = 80,
};

enum Attr : uint8_t {
    faReadOnly = 0x01,
    faHidden = 0x02,
    faSysFile = 0x04,
    faVolumeID = 0x08,
    faDirectory = 0x10,
    faArchive = 0x20,
    faAnyFile = 0x3F,
};

// ---- Paths -------------------------------------------------------------

struct ResolvedPath {
    int drive = 0;          // 0 = A:
    std::string dosPath;    // full DOS path, upper case: "C:\DOS\FILE.TXT", "C:\"
    std::string hostPath;   // host path inside the drive folder (existing
                            // components use their real host names)
    bool exists = false;    // the host path exists
    // The last name is a device (NUL, CON, PRN, ...): then exists is true
    // and hostPath is what stands for it on the host: /dev/null for NUL,
    // /dev/tty for CON, "" for a device with nothing attached.
    bool device = false;
};

// Resolves a DOS path against the drive table and the current directories.
// Fails with 15 (no such drive letter), 21 (drive not ready), 3 (a directory
// on the way does not exist or the path is malformed), 5 (the last name is
// held on the host by a link that leads out of the drive or nowhere).
uint16_t Resolve(std::string_view dosPath, ResolvedPath& out);

// A host path given from outside DOS (a file dropped onto the window):
// the real path of its folder and its own name, the entry itself not
// followed; false when it does not exist or is not absolute.
bool SplitHostPath(const std::string& hostPath, std::string& folderReal, std::string& name);
// The DOS path of an existing host entry inside a drive, its folders and
// its name as DOS lists them ("D:\PHOTOS\IMG_20~1.JPG"); false when it lies
// in no drive.
bool DosPathOfHost(const std::string& hostPath, std::string& dosPath);
// Maps a host folder as a drive that only reads, under the last letter up to
// LASTDRIVE that no drive has, until UnmapPrivateDrive; -1 when every
// letter is taken.
int MapPrivateDrive(const std::string& folder);
void UnmapPrivateDrive(int drive);

// The full DOS form of a path, like FExpand ("..\X" in C:\A gives C:\X).
std::string FullPath(std::string_view dosPath);

// True when name is a valid DOS 8.3 name (already upper case, no path).
bool IsValidShortName(std::string_view name);

// True when a name (no path, any case, any extension) is one of the DOS
// devices: NUL, CON, PRN, AUX, CLOCK$, COM1 to COM4, LPT1 to LPT3.
bool IsDeviceName(std::string_view name);

// True when the entry is a symbolic link on the host. It is listed like the
// entry it points to; recursive operations must not descend through it
// (RmDir on a link to a directory removes the link only).
bool IsLink(std::string_view path);

// ---- Runs of operations ------------------------------------------------

// Held by a command that works through many entries (a copy, a move, a
// delete, a rename, attributes) for as long as it works. While a run is
// held the layer takes the drives' folders as changed by itself alone: it
// resolves a directory once and keeps a descriptor of it for the calls in
// it, and keeps the listing of every folder it works in, updated by its own
// creates, erases, renames and new directories, instead of looking at the
// whole path and the folder again on every call. A rename or removal of a
// directory drops all that is kept. Outside a run every call looks at the
// host afresh. Runs nest; what is kept goes with the outermost.
class FolderRun {
public:
    FolderRun();
    ~FolderRun();
    FolderRun(const FolderRun&) = delete;
    FolderRun& operator=(const FolderRun&) = delete;
};
// Drops what the run keeps, which goes on: whatever the user does while a
// question waits for the answer is seen afterwards.
void FolderRunRefresh();

// ---- Drives and directories --------------------------------------------

uint8_t GetCurrentDrive();                 // 0 = A:
uint16_t SetCurrentDrive(uint8_t drive);   // 0 = A:; 15 for a letter beyond LASTDRIVE
// Function 47h: current directory of drive (0 = default, 1 = A:) without the
// drive and the leading backslash ("DOS\SUB", "" for the root). Fails with 15
// or 21 when the drive is not there or not ready.
uint16_t GetCurDir(uint8_t drive, std::string& dir);
// Current directory with drive, as Pascal's GetDir: "C:\DOS", "C:\".
uint16_t GetDir(uint8_t drive, std::string& dir);
// Changes directory; a path with a drive letter also makes that drive
// current (so "A:" alone selects drive A: with its current directory).
uint16_t ChDir(std::string_view path);
uint16_t MkDir(std::string_view path);
// 16 for a current directory, 5 when not empty. Links that DOS does not
// list (they lead out of the drive or nowhere) do not count: they go with
// the directory, their targets stay. A link to a directory goes as a link.
uint16_t RmDir(std::string_view path);
uint16_t Erase(std::string_view path);     // 5 for read-only or a directory
// True when the entry is a file that has further names on the host (a hard
// link): changing its attributes would change them under every name.
bool IsSharedFile(std::string_view path);
// Removes a host link itself, whatever it points to, or one name of a shared
// file; the file behind it is never touched. 5 when the entry is neither.
uint16_t RemoveLink(std::string_view path);
// Erases a name whatever the attributes of what it names: a read-only,
// hidden or system file goes, a link goes as a link, a file with further
// names on the host loses only this one (its contents and attributes stay
// with the others). For removing whole trees. 5 for a directory.
uint16_t EraseName(std::string_view path);
// Rename within one drive (also moving between directories); 17 across
// drives, 5 onto an existing name.
uint16_t Rename(std::string_view from, std::string_view to);

uint16_t GetFAttr(std::string_view path, uint8_t& attr);
uint16_t SetFAttr(std::string_view path, uint8_t attr);

// Free bytes of a drive (0 = default, 1 = A:), capped at 2,147,483,647; -1
// for an invalid or not-ready drive.
int64_t DiskFree(uint8_t drive);
int64_t DiskSize(uint8_t drive);

// Number of drive letters (the LASTDRIVE setting; list of lists byte 21h).
int LastDriveCount();

// ---- Find-first / find-next --------------------------------------------

struct FindState;
struct SearchRec {
    uint8_t attr = 0;
    uint32_t time = 0;       // DOS packed: date << 16 | time
    int32_t size = 0;        // capped at 2,147,483,647
    std::string name;        // 8.3 name as DOS reports it
    std::shared_ptr<FindState> state;
};

// Wildcards in the last component (* and ?, name and extension matched
// separately, "*.*" matches every name). attr: normal entries always; hidden,
// system and directory entries only when asked; the volume label (08h) when
// asked. "." and ".." come first in every directory but a root; the others in
// the order they were written onto the disk. Fails with 18 when nothing is
// found (2 or 3 when the directory does not exist).
uint16_t FindFirst(std::string_view pattern, uint8_t attr, SearchRec& rec);
uint16_t FindNext(SearchRec& rec);

// DOS wildcard match of an 8.3 name against an 8.3 pattern.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// ---- Volume labels -----------------------------------------------------

uint16_t GetVolumeLabel(uint8_t drive, std::string& label);  // drive 0 = A:; "" when none
uint16_t SetVolumeLabel(uint8_t drive, std::string_view label);  // creates or replaces, up to 11 chars
uint16_t DeleteVolumeLabel(uint8_t drive);

// ---- Handles -------------------------------------------------------------

enum OpenMode : uint8_t { omRead = 0, omWrite = 1, omReadWrite = 2 };
enum SeekFrom : uint8_t { seekSet = 0, seekCur = 1, seekEnd = 2 };

uint16_t Open(std::string_view path, uint8_t mode, int& handle);   // 5 when read-only and mode != 0
uint16_t Create(std::string_view path, uint8_t attr, int& handle);  // truncates; 5 on a read-only file
// Function 5Bh: creates only a file that does not exist yet; 80 when it does.
uint16_t CreateNew(std::string_view path, uint8_t attr, int& handle);
uint16_t Read(int handle, void* buf, uint32_t count, uint32_t& done);
uint16_t Write(int handle, const void* buf, uint32_t count, uint32_t& done);  // count 0 truncates
uint16_t Seek(int handle, int64_t offset, uint8_t from, int64_t& pos);
uint16_t Close(int handle);
uint16_t GetFileTime(int handle, uint32_t& time);
uint16_t SetFileTime(int handle, uint32_t time);
uint16_t FileSizeOf(int handle, int64_t& size);

// ---- Date, time, environment, memory -----------------------------------

struct Date { uint16_t year; uint8_t month, day, dayOfWeek; };  // dayOfWeek 0 = Sunday
struct Time { uint8_t hour, minute, second, hundredths; };
Date GetDate();
Time GetTime();
uint16_t SetDate(uint16_t year, uint8_t month, uint8_t day);  // 0 or 0FFh for an invalid date
uint16_t SetTime(uint8_t hour, uint8_t minute, uint8_t second, uint8_t hundredths);

uint32_t PackTime(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second);

// The DOS environment of the machine (never the raw host environment).
std::string GetEnv(std::string_view name);  // "" when unset; name compared in upper case
void SetEnv(std::string_view name, std::string_view value);  // this process only

// Memory blocks for copy buffers: real allocations under a limit.
void* GetMem(uint32_t size);   // nullptr when the limit would be exceeded
void FreeMem(void* block);
uint32_t MaxAvail();
void SetMemoryLimit(uint32_t bytes);  // tests lower it

}  // namespace dos
