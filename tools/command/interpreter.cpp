/*
 * Runs command lines, typed or from batch files: Execute sends each one to an internal command, a
 * drive change, or a program or batch file found through PATH. RunBatch reads a batch file,
 * expands its lines and hands them back to Execute, so the two call each other for nested files.
 * Commands that change the flow do not jump themselves; they leave flags in the Shell (a pending
 * GOTO, a chained file, a requested exit, an ended job), and the loop in RunBatch acts on them
 * once the line returns.
 */
#include "tools/command/interpreter.h"

#include <cctype>
#include <ostream>

#include "launcher/run_command.h"
#include "platform/dos/cp437.h"
#include "platform/dos/dos.h"
#include "platform/dos/host_programs.h"
#include "tools/command/parse.h"

namespace cmd {

namespace {

// Measured on the line as it stands in the file, before parameters are filled in. A line of 127
// bytes runs; one of 128 is reported and skipped, and the batch file goes on.
constexpr size_t kMaxBatchLine = 127;
// Counts batch files waiting for one another through CALL: 16 may be active, the 17th is refused.
// Chaining reuses the level of the file it replaces and is not limited by this.
constexpr int kMaxCallDepth = 16;
// Tried in this order for a command word without an extension, so of GAME.COM and GAME.EXE in one
// directory the first is taken.
constexpr std::string_view kProgramExtensions[] = {".COM", ".EXE", ".BAT", ".BTM"};

// Give it the path that was found, not the word typed, since the search may have added the
// extension.
bool IsBatchName(std::string_view path) {
    std::string upper = Upper(path);
    return upper.ends_with(".BAT") || upper.ends_with(".BTM");
}

// Appends to text, so the caller passes an empty string. After a failed read it returns false, and
// text may hold the part read so far.
bool ReadWholeFile(const std::string& dosPath, std::string& text, uint16_t& rc) {
    int handle = -1;
    rc = dos::Open(dosPath, dos::omRead, handle);
    if (rc != dos::errOk) return false;
    char buf[4096];
    uint32_t done = 0;
    while ((rc = dos::Read(handle, buf, sizeof buf, done)) == dos::errOk && done > 0)
        text.append(buf, done);
    // The result of closing is not stored in rc, which still has to tell whether the last read
    // failed.
    dos::Close(handle);
    return rc == dos::errOk;
}

// Keeps empty lines and drops one carriage return before each newline: "A\r\n\r\nB" gives "A", ""
// and "B".
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == 0x1A) break;  // end of a DOS text file
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // A last line without a newline counts too, also when the end-of-file character cut it off.
    if (!line.empty()) {
        if (line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The names are compared exactly, so word has to arrive in capitals. A word not listed here does
// nothing and returns 0.
int RunInternal(Shell& sh, const std::string& word, std::string_view tail) {
    if (word == "DIR") return CmdDir(sh, tail);
    if (word == "VOL") return CmdVol(sh, tail);
    if (word == "COPY") return CmdCopy(sh, tail);
    if (word == "DEL" || word == "ERASE") return CmdDel(sh, tail);
    if (word == "REN" || word == "RENAME") return CmdRen(sh, tail);
    if (word == "TYPE") return CmdType(sh, tail);
    if (word == "CD" || word == "CHDIR") return CmdCd(sh, tail);
    if (word == "MD" || word == "MKDIR") return CmdMd(sh, tail);
    if (word == "RD" || word == "RMDIR") return CmdRd(sh, tail);
    if (word == "ECHO") return CmdEcho(sh, tail);
    if (word == "SET") return CmdSet(sh, tail);
    if (word == "PATH") return CmdPath(sh, tail);
    if (word == "PROMPT") return CmdPrompt(sh, tail);
    if (word == "VER") return CmdVer(sh, tail);
    if (word == "DATE") return CmdDate(sh, tail);
    if (word == "BREAK") return CmdBreak(sh, tail);
    if (word == "VERIFY") return CmdVerify(sh, tail);
    if (word == "CLS") return CmdCls(sh, tail);
    if (word == "PAUSE") return CmdPause(sh, tail);
    if (word == "REM") return 0;
    if (word == "EXIT") {
        sh.exitRequested = true;
        return 0;
    }
    if (word == "GOTO") {
        if (sh.batchDepth == 0) return 0;
        std::string label = Upper(Trim(tail));
        // Both "GOTO End" and "GOTO :End" leave END, the form in which RunBatch compares the
        // labels.
        if (!label.empty() && label[0] == ':') label.erase(0, 1);
        sh.gotoPending = true;
        sh.gotoLabel = label;
        return 0;
    }
    if (word == "CALL") {
        std::string line = Trim(tail);
        CommandLine cl = SplitCommand(line);
        if (cl.word.empty()) return 0;
        // An internal command is not looked up on disk, so it goes straight to Execute below.
        std::string found = cl.internal ? "" : FindCommand(cl.word);
        if (!found.empty() && IsBatchName(found)) {
            std::vector<std::string> params{cl.word};
            for (auto& a : runner::SplitTail(cl.tail)) params.push_back(a);
            // Runs the file one level deeper and comes back, so that the calling file continues
            // with its next line. Through RunExternal it would replace the caller instead.
            return RunBatch(sh, found, params);
        }
        return Execute(sh, line);
    }
    return 0;
}

int RunExternal(Shell& sh, const CommandLine& cl) {
    std::string found = FindCommand(cl.word);
    std::vector<std::string> args = runner::SplitTail(cl.tail);
    if (!found.empty() && IsBatchName(found)) {
        std::vector<std::string> params{cl.word};
        params.insert(params.end(), args.begin(), args.end());
        if (sh.batchDepth > 0) {
            // DOS semantics: the new batch file takes the place of the running one.
            sh.chained = true;
            // Nothing has run yet when this returns. RunBatch leaves its line loop on the flag and
            // then loads this path with these parameters.
            sh.chainPath = found;
            sh.chainParams = params;
            return 0;
        }
        return RunBatch(sh, found, params);
    }
    runner::Program program;
    std::string error;
    if (!found.empty()) {
        if (!runner::FindProgram(found, program, error)) {
            PrintLn(sh, "Bad command or file name");
            return 1;
        }
    } else {
        // Host programs are asked only after the DOS search has found nothing, so a DOS program of
        // the same name comes first.
        std::string host = dos::HostProgramOnPath(cl.word);
        if (host.empty()) {
            PrintLn(sh, "Bad command or file name");
            return 1;
        }
        program = runner::Program{runner::Where::Host, host, "", cl.word};
    }
    // The program writes its output by itself; text still waiting in our buffer would otherwise
    // show up after it.
    sh.out.flush();
    runner::Result result = runner::RunProgram(program, args);
    if (!result.started) {
        PrintLn(sh, result.error);
        return 1;
    }
    return result.exitCode;
}

}  // namespace

void Print(Shell& sh, std::string_view text) { sh.out << cp437::ToTerminal(text); }

void PrintLn(Shell& sh, std::string_view text) {
    Print(sh, text);
    sh.out << '\n';
}

std::string DosMessage(uint16_t code) {
    switch (code) {
        case dos::errFileNotFound: return "File not found";
        case dos::errPathNotFound: return "Path not found";
        case dos::errTooManyFiles: return "Too many open files";
        case dos::errAccessDenied: return "Access denied";
        case dos::errInsufficientMemory: return "Insufficient memory";
        case dos::errInvalidDrive: return "Invalid drive";
        case dos::errCurrentDirectory: return "Attempt to remove current directory";
        case dos::errNotSameDevice: return "Not same device";
        case dos::errNoMoreFiles: return "File not found";
        case dos::errWriteProtect: return "Write protect error";
        case dos::errNotReady: return "Drive not ready";
        case dos::errWriteFault: return "Write fault error";
        case dos::errReadFault: return "Read fault error";
        case dos::errFileExists: return "File exists";
        default: return "General failure (DOS error " + std::to_string(code) + ")";
    }
}

// Expands the $ codes in either case: "$P$G" in C:\DOS gives "C:\DOS>". A $ at the very end stays
// as it is, and an unknown code vanishes together with its $.
std::string PromptText() {
    std::string format = dos::GetEnv("PROMPT");
    if (format.empty()) format = "$P$G";
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '$' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(format[++i])));
        std::string dir;
        switch (c) {
            case 'P':
                if (dos::GetDir(0, dir) == dos::errOk) out += dir;
                break;
            case 'N': out += static_cast<char>('A' + dos::GetCurrentDrive()); break;
            case 'G': out += '>'; break;
            case 'L': out += '<'; break;
            case 'B': out += '|'; break;
            case 'Q': out += '='; break;
            case '_': out += '\n'; break;
            case '$': out += '$'; break;
            default: break;
        }
    }
    return out;
}

// Tries the name as given first, then in each directory of the list, and returns the first hit or
// an empty string.
std::string SearchFile(std::string_view name, std::string_view searchList) {
    // A directory or volume label of the same name must not count as a hit, or it would hide a
    // real file further along the list.
    auto usable = [](const std::string& candidate) {
        uint8_t attr = 0;
        return dos::GetFAttr(candidate, attr) == dos::errOk &&
               (attr & (dos::faDirectory | dos::faVolumeID)) == 0;
    };
    std::string own(name);
    if (usable(own)) return own;
    // A name with a drive or directory names its place; the list is not searched.
    if (name.find_first_of(":\\") != std::string_view::npos) return "";
    size_t start = 0;
    while (start < searchList.size()) {
        size_t end = searchList.find(';', start);
        if (end == std::string_view::npos) end = searchList.size();
        std::string dir(searchList.substr(start, end - start));
        start = end + 1;
        if (dir.empty()) continue;
        std::string candidate = WithBackslash(dir) + own;
        if (usable(candidate)) return candidate;
    }
    return "";
}

std::string FindCommand(std::string_view word) {
    if (word.empty()) return "";
    std::string list = dos::GetEnv("PATH");
    std::string dir, last;
    SplitLastComponent(word, dir, last);
    // Only the last component decides: C:\V1.0\GAME still gets the extensions tried, while
    // GAME.COM is searched for as it is.
    if (last.find('.') != std::string::npos) return SearchFile(word, list);
    for (auto ext : kProgramExtensions) {
        std::string found = SearchFile(std::string(word) + std::string(ext), list);
        if (!found.empty()) return found;
    }
    return "";
}

int Execute(Shell& sh, std::string_view line) {
    std::string text = Trim(line);
    while (!text.empty() && text[0] == '@') text = Trim(text.substr(1));
    if (text.empty() || text[0] == ':') return 0;
    CommandLine cl = SplitCommand(text);
    if (cl.internal) return RunInternal(sh, cl.word, cl.tail);
    // Only a bare "A:" changes the drive; with more text behind it the line is treated as a
    // program call.
    if (cl.word.size() == 2 && cl.word[1] == ':' && Trim(cl.tail).empty())
        return ChangeDrive(sh, cl.word[0]);
    return RunExternal(sh, cl);
}

int RunBatch(Shell& sh, const std::string& dosPath, std::vector<std::string> params) {
    if (sh.batchDepth >= kMaxCallDepth) {
        PrintLn(sh, "Batch files nested too deeply");
        return 1;
    }
    int exitCode = 0;
    std::string path = dosPath;
    ++sh.batchDepth;
    for (;;) {
        std::string text;
        uint16_t rc = 0;
        if (!ReadWholeFile(path, text, rc)) {
            PrintLn(sh, "Batch file missing");
            exitCode = 1;
            break;
        }
        std::vector<std::string> lines = SplitLines(text);
        // The flags are tested before each line, so EXIT, a chained file or an ended job stops the
        // rest, including when it was set in a file run by CALL from here.
        for (size_t i = 0; i < lines.size() && !sh.exitRequested && !sh.chained && !sh.batchEnded; ++i) {
            // Between two lines, as DOS does: Ctrl+C during the last line's
            // program, or while the interpreter itself went round.
            if (BatchBreakEnds(sh)) break;
            const std::string& raw = lines[i];
            if (raw.size() > kMaxBatchLine) {
                PrintLn(sh, "Line too long");
                continue;
            }
            std::string expanded = Trim(ExpandBatchLine(raw, params));
            if (expanded.empty() || expanded[0] == ':') continue;
            bool silent = expanded[0] == '@';
            if (sh.echoOn && !silent) PrintLn(sh, PromptText() + expanded);
            // The code of the last line executed becomes that of the batch file; labels and empty
            // lines leave it alone.
            exitCode = Execute(sh, expanded);
            if (sh.gotoPending) {
                sh.gotoPending = false;
                size_t target = lines.size();
                // Searches from the top of the file, so jumps go backwards as well, and of two
                // equal labels the upper one wins.
                for (size_t j = 0; j < lines.size(); ++j) {
                    std::string label = Trim(lines[j]);
                    if (!label.empty() && label[0] == ':' && Upper(Trim(label.substr(1))) == sh.gotoLabel) {
                        target = j;
                        break;
                    }
                }
                if (target == lines.size()) {
                    PrintLn(sh, "Label not found");
                    break;
                }
                // The loop's own increment then moves past the label: with the label at index 4,
                // index 5 runs next.
                i = target;
            }
        }
        // A batch file that chains to itself forever still stops on Ctrl+C.
        if (!sh.batchEnded) BatchBreakEnds(sh);
        if (!sh.chained || sh.exitRequested || sh.batchEnded) break;
        sh.chained = false;
        path = sh.chainPath;
        params = sh.chainParams;
    }
    // A chain may still be pending when EXIT or Ctrl+C ended the loop. Left set, it would make the
    // calling file's loop chain in its place.
    sh.chained = false;
    --sh.batchDepth;
    // The flag stays set while nested files return, so that each caller stops too. Only the
    // outermost clears it, or the next batch file would end before its first line.
    if (sh.batchDepth == 0) sh.batchEnded = false;
    return exitCode;
}

}  // namespace cmd
