// The configuration DOSBox runs a DOS program with: the machine's drives
// mounted at their letters, the current directories, the DOS environment,
// the program with its command tail, and a batch that leaves the program's
// exit code and its last text screen in a private folder of the run.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace dosrun {

struct MountedDrive {
    char letter = 'C';
    std::string folder;    // host folder DOSBox mounts (a path of safe characters)
    bool readonly = false;
    bool removable = false;
    std::string label = {};  // the drive's volume label, "" for none
    // A CD image DOSBox mounts itself (an ISO image or a CUE sheet), so that
    // the disc's label and audio tracks are there; "" for a folder.
    std::string image = {};
};

struct DosboxRun {
    std::vector<MountedDrive> drives;
    // Current directories of the drives other than the current one ("D:\X").
    std::vector<std::string> otherDirs;
    std::string currentDir = "C:\\";   // current drive and directory
    std::string program;               // full DOS path of the program
    std::string tail;                  // the command tail as given
    std::vector<std::pair<std::string, std::string>> env;
    char privateLetter = 'Y';          // the run's own drive: exit code, screen dump
    std::string privateFolder;
    bool silent = false;               // no sound devices (a run without a window)
    int scale = 1;                     // whole-number scale of DOSBox's picture
    bool fullscreen = false;           // DOSBox's window covers the screen
    // A drive letter for the current directory, mounted at hereFolder, when
    // DOSBox cannot name that directory (0 when it can); the program is
    // started from there when it lies in it.
    char hereLetter = 0;
    std::string hereFolder = {};
};

// True when DOSBox's DOS calls take the path: its path reader refuses
// characters of code page 437 beyond ASCII, all but a few.
bool DosboxTakesPath(const std::string& dosPath);

// Names of the files the batch leaves in the private folder.
inline constexpr const char* kBatchFile = "RUN.BAT";
inline constexpr const char* kExitCodeFile = "EXITCODE.TXT";
inline constexpr const char* kScreenDumpProgram = "SCREEN.COM";
inline constexpr const char* kScreenDumpFile = "SCREEN.BIN";
// What the exit code file holds when the program was not found.
inline constexpr const char* kNotFound = "none";

// A line of the generated batch holding text: percent signs doubled (the
// batch would take them as parameters), control characters as blanks.
std::string BatchText(const std::string& text);

// The exit code tests: a binary search over ERRORLEVEL 0..255 whose leaves
// write the code into the exit code file.
std::string ExitCodeTests(char privateLetter);

// The configuration file: settings, and an [autoexec] that mounts the
// drives with their labels and starts the run's batch.
std::string DosboxConfig(const DosboxRun& run);
// The run's batch (kBatchFile on the run's own drive): environment,
// current directories, the program, its exit code, its screen, exit.
std::string DosboxBatch(const DosboxRun& run);

// The exit code file's text as a code 0..255, -1 when the program was not
// found, -2 when the text is no code (the batch did not get there).
int ParseExitCode(const std::string& text);

}  // namespace dosrun
