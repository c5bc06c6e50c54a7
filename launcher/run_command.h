// Running a command handed over by the shell or typed into the command
// interpreter: the program path is a DOS path (or a bare name of a host
// program on the host's PATH), the tail is split at blanks, and the program
// is started with execv in the host folder of the DOS current directory.
// Nothing is ever handed to a host shell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/process/confine_writes.h"

namespace runner {

// Splits a command tail at blanks (and tabs); runs of blanks separate one
// argument, leading and trailing blanks give nothing. No quoting: every
// other character is plain text.
std::vector<std::string> SplitTail(std::string_view tail);

// An argument holding a DOS path with a drive ("C:\TMP\", "@C:\KOV.DAT",
// "-w=C:\TMP\") becomes the host path of that DOS path; the prefix stays. A
// trailing '\' becomes a trailing '/'. Anything else, or a path that does
// not resolve, is returned unchanged.
std::string TranslateArgument(std::string_view arg);

// A relative argument that names an existing entry of the DOS file system
// ("DATA.ZIP", "SUB\\A.TXT") becomes its host path relative to workDir, the
// host folder of the current directory, so that a host program finds the
// real host file whatever its case or long name; the archivers store such
// names as given. Options ("-x") and anything else are returned unchanged.
std::string TranslateRelative(std::string_view arg, const std::string& workDir);

// Host files made for one run of a program, removed with it.
struct TempFiles {
    std::vector<std::string> paths;
    TempFiles() = default;
    TempFiles(const TempFiles&) = delete;
    TempFiles& operator=(const TempFiles&) = delete;
    ~TempFiles();
};

// A list file argument: '@' or '!' before the DOS path of an existing file
// ("@C:\\KOV.DAT", "!C:\\KOV.DAT"). The file holds DOS names one a line with
// DOS line ends; the host program gets the same prefix before a host copy
// of it with every name translated as an argument would be and LF line
// ends. Returns "" when arg is no such argument.
std::string TranslateListFile(std::string_view arg, const std::string& workDir, TempFiles& temps);

// What a host program gets for one argument: a list file, a drive path or a
// relative name translated, anything else as typed.
std::string HostArgument(std::string_view arg, const std::string& workDir, TempFiles& temps);

// True for a name without drive and directory ("unzip", "LIST.EXE").
bool IsBareName(std::string_view name);

// True for a name ending in a DOS program extension (.COM, .EXE, .BAT, .BTM).
bool HasDosProgramExtension(std::string_view name);

// The host program of a bare name on the host's PATH, "" when none.
std::string FindOnHostPath(std::string_view name);

enum class Where { Dos, Host };

struct Program {
    Where where = Where::Dos;
    std::string hostPath;   // what execv starts
    std::string dosPath;    // full DOS path for a program in the DOS file system
    std::string name;       // as the caller gave it (for messages)
};

// Finds the program of a DOS program path: a bare name without a DOS
// program extension on the host PATH only, anything else in the DOS file
// system (as given, relative to the current directory). False with a
// message in error when there is none; an empty path names COMSPEC as the
// cause when COMSPEC is empty.
bool FindProgram(std::string_view progPath, Program& out, std::string& error);

// The host folder of the DOS current directory; false with a message when
// the current drive is not there.
bool WorkingFolder(std::string& folder, std::string& error);

struct Result {
    bool started = false;   // false: error says why
    int exitCode = 0;       // the program's exit code, 128 + N for signal N
    int signal = 0;         // the signal that ended it, 0 when it exited
    std::string error;
    bool errorShown = false;  // error already stands on the program's terminal
};

// A terminal of the caller's own that programs run on instead of the
// caller's standard input and output (the launcher's text screen).
struct ChildTerminal {
    virtual ~ChildTerminal() = default;
    // The descriptor the next program gets as its controlling terminal and
    // standard input, output and error; -1 when none can be made (the program
    // then runs on the caller's own).
    virtual int OpenForChild() = 0;
    // Serves the terminal while the program pid runs; returns its wait status.
    virtual int Serve(int pid) = 0;
    // What the program finds in TERM: the kind of terminal it talks to.
    virtual const char* TerminalType() const { return "xterm"; }
    // A line of the caller's own under what the program printed.
    virtual void Print(const std::string& line);
};
// The terminal of the programs RunProgram starts; nullptr: the caller's own.
void SetChildTerminal(ChildTerminal* terminal);
// The terminal set there, nullptr for the caller's own.
ChildTerminal* CurrentChildTerminal();

// The caller's own Ctrl+C: by default ignored while a program runs (it is
// the program's). A caller that acts on it (the command interpreter) has it
// noted from now on, while programs run and between them, and takes it.
void NoteInterrupts();
// True once for each time Ctrl+C reached the caller since the last call.
bool TakeInterrupt();

// Starts hostPath with argv (argv[0] included) in workDir and waits for it.
// Ctrl+C and Ctrl+\ reach the program, not the caller. The program is sent
// SIGTERM when the caller ends while it runs. With a terminal, the program
// runs on it in a session of its own, and the terminal is served until the
// program ends.
// With confinement, the program and all it starts may write only where it
// allows.
Result Spawn(const std::string& hostPath, const std::vector<std::string>& argv,
             const std::string& workDir, ChildTerminal* terminal = nullptr,
             const proc::WriteConfinement* confinement = nullptr);

// Runs a program with its arguments in the DOS current directory; a real
// DOS program runs in DOSBox (dos_program.h). A host
// program gets drive paths among its arguments translated into host paths;
// a program of the DOS file system speaks DOS paths and gets them as given.
// With runIn, a host folder, the program runs there instead, and relative
// names of the current directory among its arguments become absolute.
Result RunProgram(const Program& program, const std::vector<std::string>& args,
                  const proc::WriteConfinement* confinement = nullptr, const std::string& runIn = "");

// ProgPath and CmdTail as the shell hands them over. An empty path gives the
// message "No command interpreter is set (COMSPEC)" when COMSPEC is empty,
// else a message quoting the command.
Result RunCommand(std::string_view progPath, std::string_view tail);

}  // namespace runner
