// The command interpreter COMMAND.COM: internal commands, batch files and
// programs found along the DOS PATH, all on the DOS layer of the machine.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace cmd {

struct Shell {
    Shell(std::ostream& output, std::istream& input) : out(output), in(input) {}
    std::ostream& out;
    std::istream& in;
    bool terminalIn = false;    // questions (DATE, DEL *.*) only asked on a terminal
    bool terminalOut = false;   // CLS clears only a terminal
    bool echoOn = true;
    bool breakOn = false;
    bool verifyOn = false;
    bool exitRequested = false;
    int batchDepth = 0;
    // A batch file started from a batch file without CALL replaces it.
    bool chained = false;
    std::string chainPath;
    std::vector<std::string> chainParams;
    // GOTO inside a batch file: the label to continue at.
    bool gotoPending = false;
    std::string gotoLabel;
    // Y to "Terminate batch job": every batch file running ends.
    bool batchEnded = false;
};

// Writes DOS text (code page 437) to the shell's output as UTF-8.
void Print(Shell& sh, std::string_view text);
void PrintLn(Shell& sh, std::string_view text = {});

// The DOS message of an error code ("File not found", "Access denied", ...).
std::string DosMessage(uint16_t code);

// The prompt as PROMPT describes it ($P path, $G >, $N drive, $_ new line,
// $$ $); "$P$G" when PROMPT is not set.
std::string PromptText();

// Runs one command line; returns its exit code (0 for a successful internal
// command, 1 when it failed, a program's own exit code).
int Execute(Shell& sh, std::string_view line);

// Runs a batch file (DOS path) line by line; params[0] is the name as typed.
int RunBatch(Shell& sh, const std::string& dosPath, std::vector<std::string> params);
// After Ctrl+C or Ctrl+Break (noted by runner::NoteInterrupts) asks
// "Terminate batch job (Y/N)?"; true for Y, and every batch file ends.
// False at once when no Ctrl+C came.
bool BatchBreakEnds(Shell& sh);

// A program for a command word as the shell's search finds it: the name
// itself, then each directory of PATH, and for a word without extension
// .COM, .EXE, .BAT and .BTM in this order, each over the whole list.
// Returns the DOS path as built, "" when none.
std::string SearchFile(std::string_view name, std::string_view searchList);
std::string FindCommand(std::string_view word);

// Internal commands; tail is the text after the command word.
int CmdDir(Shell& sh, std::string_view tail);
int CmdVol(Shell& sh, std::string_view tail);
int CmdCopy(Shell& sh, std::string_view tail);
int CmdDel(Shell& sh, std::string_view tail);
int CmdRen(Shell& sh, std::string_view tail);
int CmdType(Shell& sh, std::string_view tail);
int CmdCd(Shell& sh, std::string_view tail);
int CmdMd(Shell& sh, std::string_view tail);
int CmdRd(Shell& sh, std::string_view tail);
int CmdEcho(Shell& sh, std::string_view tail);
int CmdSet(Shell& sh, std::string_view tail);
int CmdPath(Shell& sh, std::string_view tail);
int CmdPrompt(Shell& sh, std::string_view tail);
int CmdVer(Shell& sh, std::string_view tail);
int CmdDate(Shell& sh, std::string_view tail);
int CmdBreak(Shell& sh, std::string_view tail);
int CmdVerify(Shell& sh, std::string_view tail);
int CmdCls(Shell& sh, std::string_view tail);
int CmdPause(Shell& sh, std::string_view tail);
int ChangeDrive(Shell& sh, char letter);

}  // namespace cmd
