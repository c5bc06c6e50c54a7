// The emulated PC: its drive table, its DOS environment and the state that
// outlives one program (current drive and directories, clock offset, the
// Insert toggle, the launcher's 64 KiB segment).
//
// One machine is described by a machine file (see ParseMachineFile). The
// launcher creates the shared state in a memory mapping and its children
// inherit it through the file descriptor named in KOV_STATE_FD; a program
// started without a launcher gets a private state built from the machine file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace machine {

struct DriveMap {
    bool mapped = false;
    std::string folder;  // host folder, absolute ("" for a remote folder not mounted)
    bool removable = false;
    bool readonly = false;
    int line = 0;        // line of the machine file that maps it (for messages)
    bool forThisRun = false;  // mapped by kov's command line, not by the machine file
    // What the machine file names when kov mounts the drive for its run: a
    // disk image (a regular file where a folder would stand) or a remote
    // folder "user@host:/path". Empty for a plain folder.
    std::string source = {};
    bool remote = false;  // source is a remote folder
};

// Per-drive fault injection for tests (process-local, never shared).
struct DriveFaults {
    long long failWritesAfter = -1;  // bytes still writable; -1 = no limit
    bool failReads = false;          // every read fails (read fault, 30)
    bool notReady = false;           // the drive has dropped out (21)
    int writeDelayMs = 0;            // a slow disk: each write first waits this long
};

struct MachineConfig {
    std::array<DriveMap, 26> drives;          // index 0 = A:
    int lastDrive = 0;                        // number of drive letters; 0 = derive
    std::string current = "C:\\";             // current drive and directory at first start
    std::string launcher = "C:\\UTILS\\KOV.COM";  // DOS path of the launcher image
    std::vector<std::pair<std::string, std::string>> env;  // DOS environment, in order
    std::string sourcePath;                   // file it was read from (for messages)
    // Lines of the machine file that set these (0: not set there).
    int lastDriveLine = 0, currentLine = 0, launcherLine = 0;
};

// Thrown for a malformed machine file: what() is "FILE:LINE: message".
struct MachineFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parses the machine file format (a `current` or `lastdrive` that contradicts
// the drive lines is an error of its line):
//   # comment
//   drive C /host/folder [removable] [readonly]
//   lastdrive E
//   current C:\UTILS
//   launcher C:\UTILS\KOV.COM
//   env NAME=VALUE
MachineConfig ParseMachineFile(const std::string& path);
MachineConfig ParseMachineText(const std::string& text, const std::string& sourceName);
std::string FormatMachineFile(const MachineConfig& config);

// The drives kov mounted for its run, handed to its children in the
// environment variable KOV_MOUNTS: one line a drive, "A:/mount/point" (an
// empty point for a remote folder that could not be reached). ApplyMounts
// makes those points the drives' folders; Current() applies KOV_MOUNTS.
std::string FormatMounts(const MachineConfig& config);
void ApplyMounts(MachineConfig& config, const std::string& text);

// Path of the machine file: $KOV_MACHINE, else the per-user default.
std::string MachineFilePath();
// The per-user default machine file ($XDG_DATA_HOME/kov/machine, else
// ~/.local/share/kov/machine), whatever KOV_MACHINE says, and its folder,
// which also holds its drive C:.
std::string DefaultMachineFilePath();
std::string DefaultMachineDir();
// True when this process runs in the per-user default machine.
bool IsDefaultMachine();

// What keeps the machine from working as the launcher needs it: a fixed
// drive whose folder is missing, the launcher's or the first current drive
// not there, a remote folder that starts with '-' or holds a control
// character (sshfs and ssh would read it as an option). One message a problem, "FILE:LINE: ...", naming the folder or
// the letter at fault; empty when the machine is sound.
std::vector<std::string> CheckMachine(const MachineConfig& config);

// The host folder of this program's executable (the distribution folder for
// the installed programs); "" with ec set when it cannot be read.
std::string ProgramFolder(std::error_code& ec);
// The host path of this program's executable, read once a process.
std::string ProgramPath(std::error_code& ec);

struct SharedState;

// The longest host folder a drive of the run can have, with its zero byte.
constexpr size_t kRunFolderMax = 4096;

// Maps host folders as drives for this run only (kov FOLDER...), in order:
// each takes the next letter from C: on that config leaves unmapped, and an
// explicit LASTDRIVE is raised to cover it. A relative folder is taken from
// the host working folder. The first folder's root becomes current. False
// with a message naming the folder when one is missing, is no folder, or no
// letter is left; config is then unchanged. The machine file is not touched.
bool MapRunFolders(MachineConfig& config, const std::vector<std::string>& folders, std::string& error);
// The checks of MapRunFolders that need no machine: every folder there.
bool CheckRunFolders(const std::vector<std::string>& folders, std::string& error);

// The drives of the run, as the launcher's state holds them, added to a
// config read from the machine file.
void ApplyRunDrives(MachineConfig& config, const SharedState& state);

// The state shared by the launcher and its children. Plain bytes only: it
// lives in a shared memory mapping.
struct SharedState {
    uint32_t magic;                 // kStateMagic once initialised
    int32_t launcherPid;            // process id of the launcher, 0 = none
    uint8_t currentDrive;           // 0 = A:
    uint8_t insertToggle;           // BIOS shift flag bit 7 (Insert), 0 or 1
    uint8_t shiftHeld;              // script "shift on": Shift held
    uint8_t shellRunning;           // set by the launcher while its shell runs
    int64_t clockOffsetSeconds;
    uint32_t scriptLine;            // scripted input: next line of the script to run
    uint32_t scriptSubStep;         // position inside a multi-poll step (click)
    char curDir[26][68];            // current directory per drive, DOS style
                                    // without drive and leading '\' ("DOS\SUB"; "" = root)
    char runDrive[26][kRunFolderMax];  // host folder of a drive mapped for this run
                                    // only ("" = none), so that every child sees it
    char archiverFolder[128];       // the only DOS directory the handed-over archiver
                                    // may write in ("C:\A\OUT\"), "" = no archiver;
                                    // the launcher empties it before each start of the shell
    uint8_t archiverRunsThere;      // 1: an extraction that unpacks where it runs
                                    // (its line names no destination)
    uint8_t segment[65536];         // the launcher's segment: PSP at 0, KOV.COM at 100h
};
constexpr uint32_t kStateMagic = 0x4B4F5631;  // "KOV1"

// The fields of the state that programs read, as they may use them: any
// program of the machine can write the state, so a value none of the DOS
// calls could have left there reads as at a fresh start (the first current
// drive, the root for a directory unterminated in its field, no clock
// offset).
int StateCurrentDrive(const SharedState& state, const MachineConfig& config);
std::string StateCurrentDir(const SharedState& state, int drive);
int64_t StateClockOffset(const SharedState& state);
// How far the machine's clock may be set from the host's: far beyond the
// DOS years 1980 to 2099 from any host clock, far inside time_t.
constexpr int64_t kMaxClockOffsetSeconds = int64_t{400} * 366 * 24 * 3600;

// The machine this process runs in.
struct Machine {
    MachineConfig config;
    std::array<DriveFaults, 26> faults;
    SharedState* state = nullptr;   // shared with the launcher or private
    bool sharedWithLauncher = false;
    // The host folder that became a temporary removable drive for this run
    // (a program started from outside every drive folder), or -1.
    int temporaryDrive = -1;
};

// The machine of this process. The first call loads it: the shared state of
// KOV_STATE_FD when present, the machine file otherwise. Only the per-user
// default machine is created when its file does not exist; a machine file
// named by KOV_MACHINE that does not exist, and errors in the machine file,
// throw MachineFileError.
Machine& Current();

// Replaces the machine of this process (tests, the launcher). The state is
// private unless state is given.
void Install(const MachineConfig& config, SharedState* state = nullptr);
// Forgets the machine so that the next Current() loads again.
void Reset();

// Creates the shared mapping and returns its file descriptor (inheritable);
// used by the launcher. The state is initialised from the config.
int CreateSharedState(const MachineConfig& config, SharedState** out);
void InitState(SharedState& state, const MachineConfig& config);
// The same for a state whose bytes are all zero already.
void FillFreshState(SharedState& state, const MachineConfig& config);

// The launcher's segment when this process was started by the launcher (the
// parent is the launcher's process and the segment holds its image, with the
// signature at 100h), else nullptr. The shell writes into it only then.
uint8_t* LauncherSegment();

// Number of drive letters (the LASTDRIVE setting).
int LastDriveCount();

// Makes the host working folder current inside the machine: when it lies in
// a drive folder that drive and directory become current; otherwise it is
// mapped as the first unmapped letter, removable, for this run only.
void AdoptHostWorkingDir();

}  // namespace machine
