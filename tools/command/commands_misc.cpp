// CD, MD, RD, drive changes, ECHO, SET, PATH, PROMPT, VER, DATE, BREAK,
// VERIFY, CLS, PAUSE.
#include <cstdio>
#include <istream>
#include <ostream>
#include <string>

#include "platform/dos/dos.h"
#include "platform/machine/machine.h"
#include "tools/command/interpreter.h"
#include "tools/command/parse.h"

namespace cmd {

namespace {

// Accepts capital letters only, so callers pass text that has been through Upper.
bool IsDriveOnly(const std::string& s) {
    return s.size() == 2 && s[1] == ':' && s[0] >= 'A' && s[0] <= 'Z';
}

// Shared by BREAK and VERIFY. An empty tail reports the flag, ON and OFF in either case set it,
// and other text leaves it unchanged and returns 1.
int OnOff(Shell& sh, std::string_view tail, bool& flag, const char* name) {
    std::string arg = Upper(Trim(tail));
    if (arg.empty()) {
        PrintLn(sh, std::string(name) + (flag ? " is on" : " is off"));
        return 0;
    }
    if (arg == "ON" || arg == "OFF") {
        flag = arg == "ON";
        return 0;
    }
    PrintLn(sh, "Must specify ON or OFF");
    return 1;
}

// "12-31-95", "12/31/1995", "12.31.95" as month, day, year.
bool ParseDate(const std::string& text, unsigned& month, unsigned& day, unsigned& year) {
    unsigned part[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int n = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            // Four digits at most also keep the number small enough not to overflow.
            if (digits[n] >= 4) return false;
            part[n] = part[n] * 10 + static_cast<unsigned>(c - '0');
            ++digits[n];
        } else if ((c == '-' || c == '/' || c == '.') && n < 2 && digits[n] > 0) {
            ++n;
        } else {
            return false;
        }
    }
    // Month and day take one or two digits; the year takes one, two or four, never three.
    if (n != 2 || digits[2] == 0 || digits[0] > 2 || digits[1] > 2 || digits[2] == 3) return false;
    month = part[0];
    day = part[1];
    year = part[2];
    // The digit count decides, not the value: "95" becomes 1995 and "24" becomes 2024, while
    // "0095" stays 95.
    if (digits[2] <= 2) year += year >= 80 ? 1900 : 2000;
    return true;
}

int SetDateFrom(Shell& sh, const std::string& text) {
    unsigned month = 0, day = 0, year = 0;
    // The narrowing casts lose nothing, since ParseDate limits month and day to 99 and the year to
    // 9999.
    if (!ParseDate(text, month, day, year) ||
        dos::SetDate(static_cast<uint16_t>(year), static_cast<uint8_t>(month), static_cast<uint8_t>(day)) != 0) {
        PrintLn(sh, "Invalid date");
        return 1;
    }
    return 0;
}

}  // namespace

int ChangeDrive(Shell& sh, char letter) {
    char up = static_cast<char>(letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter);
    std::string probe;
    // For a character outside A to Z this value is meaningless, but the range test below comes
    // first and ends the expression.
    uint8_t drive = static_cast<uint8_t>(up - 'A');
    // The probe comes before the switch, so a drive that fails it never becomes current. GetCurDir
    // counts drives from 1, SetCurrentDrive from 0.
    if (up < 'A' || up > 'Z' || dos::GetCurDir(static_cast<uint8_t>(drive + 1), probe) != dos::errOk ||
        dos::SetCurrentDrive(drive) != dos::errOk) {
        PrintLn(sh, "Invalid drive");
        return 1;
    }
    return 0;
}

int CmdCd(Shell& sh, std::string_view tail) {
    std::string arg = Trim(tail);
    std::string upper = Upper(arg);
    if (arg.empty() || IsDriveOnly(upper)) {
        // GetDir takes 0 for the current drive and 1 for A:, so "C:" becomes 3.
        uint8_t drive = arg.empty() ? 0 : static_cast<uint8_t>(upper[0] - 'A' + 1);
        std::string dir;
        uint16_t rc = dos::GetDir(drive, dir);
        if (rc != dos::errOk) {
            PrintLn(sh, rc == dos::errNotReady ? DosMessage(rc) : "Invalid drive");
            return 1;
        }
        PrintLn(sh, dir);
        return 0;
    }
    // CD on another drive changes that drive's directory, not the current drive.
    uint8_t current = dos::GetCurrentDrive();
    uint16_t rc = dos::ChDir(arg);
    // Done before rc is examined, so a failed CD leaves the current drive alone as well.
    dos::SetCurrentDrive(current);
    if (rc != dos::errOk) {
        PrintLn(sh, rc == dos::errInvalidDrive    ? "Invalid drive"
                    : rc == dos::errAccessDenied ? DosMessage(rc) + " - " + arg
                                                 : "Invalid directory");
        return 1;
    }
    return 0;
}

int CmdMd(Shell& sh, std::string_view tail) {
    std::string arg = Trim(tail);
    if (arg.empty()) {
        PrintLn(sh, "Required parameter missing");
        return 1;
    }
    uint16_t rc = dos::MkDir(arg);
    if (rc != dos::errOk) {
        // Only a write-protected or unready drive gets its own text. Other causes, such as a bad
        // path, share the general message.
        PrintLn(sh, rc == dos::errWriteProtect || rc == dos::errNotReady ? DosMessage(rc)
                                                                         : "Unable to create directory");
        return 1;
    }
    return 0;
}

int CmdRd(Shell& sh, std::string_view tail) {
    std::string arg = Trim(tail);
    if (arg.empty()) {
        PrintLn(sh, "Required parameter missing");
        return 1;
    }
    uint16_t rc = dos::RmDir(arg);
    // Tested apart from the other errors because its message names the directory. The rest share
    // the two-line text below.
    if (rc == dos::errCurrentDirectory) {
        PrintLn(sh, "Attempt to remove current directory - " + arg);
        return 1;
    }
    if (rc != dos::errOk) {
        PrintLn(sh, "Invalid path, not directory,");
        PrintLn(sh, "or directory not empty");
        return 1;
    }
    return 0;
}

int CmdEcho(Shell& sh, std::string_view tail) {
    // The delimiter after ECHO is not part of the text: "ECHO." is an empty line.
    std::string text = tail.empty() ? "" : std::string(tail.substr(1));
    // word serves the comparisons only. The text itself is printed untrimmed, so extra leading
    // blanks survive: two blanks before "hi" print one.
    std::string word = Upper(Trim(text));
    bool blankDelimiter = tail.empty() || tail[0] == ' ' || tail[0] == '\t';
    // Both "ECHO" and "ECHO" with trailing blanks report the state. "ECHO." fails the second test
    // and falls through to print an empty line.
    if (word.empty() && blankDelimiter) {
        PrintLn(sh, sh.echoOn ? "ECHO is on" : "ECHO is off");
    } else if (word == "ON" || word == "OFF") {
        sh.echoOn = word == "ON";
    } else {
        PrintLn(sh, text);
    }
    return 0;
}

int CmdSet(Shell& sh, std::string_view tail) {
    std::string arg = Trim(tail);
    if (arg.empty()) {
        for (const auto& [name, value] : machine::Current().config.env)
            PrintLn(sh, name + "=" + value);
        return 0;
    }
    size_t eq = arg.find('=');
    // Position 0 would mean a variable without a name, as in "=X".
    if (eq == std::string::npos || eq == 0) {
        PrintLn(sh, "Syntax error");
        return 1;
    }
    // Splits at the first equals sign only, so "X=A=B" stores "A=B". The name is trimmed and
    // uppercased, but blanks after the sign stay in the value.
    dos::SetEnv(Upper(Trim(arg.substr(0, eq))), arg.substr(eq + 1));
    return 0;
}

int CmdPath(Shell& sh, std::string_view tail) {
    std::string arg = Trim(tail);
    // "PATH=C:\DOS" and "PATH C:\DOS" mean the same. "PATH=" with nothing after it shows the path
    // and does not clear it.
    if (!arg.empty() && arg[0] == '=') arg = Trim(arg.substr(1));
    if (arg.empty()) {
        std::string path = dos::GetEnv("PATH");
        PrintLn(sh, path.empty() ? "No Path" : "PATH=" + path);
        return 0;
    }
    // A lone semicolon is the way to empty the path.
    dos::SetEnv("PATH", arg == ";" ? "" : Upper(arg));
    return 0;
}

int CmdPrompt(Shell& sh, std::string_view tail) {
    // With no text the variable is set to an empty string, and PromptText then falls back to
    // "$P$G".
    dos::SetEnv("PROMPT", Trim(tail));
    return 0;
}

int CmdVer(Shell& sh, std::string_view) {
    PrintLn(sh);
    PrintLn(sh, "KOV-DOS Version 2.10");
    PrintLn(sh);
    return 0;
}

int CmdDate(Shell& sh, std::string_view tail) {
    std::string arg = Trim(tail);
    // A date on the command line is set without a question, and a bad one is not asked for again.
    if (!arg.empty()) return SetDateFrom(sh, arg);
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    dos::Date d = dos::GetDate();
    char line[64];
    std::snprintf(line, sizeof line, "Current date is %s %02u-%02u-%04u", kDays[d.dayOfWeek % 7],
                  static_cast<unsigned>(d.month), static_cast<unsigned>(d.day), static_cast<unsigned>(d.year));
    PrintLn(sh, line);
    // Asking only at a terminal keeps DATE from swallowing lines of redirected input.
    if (!sh.terminalIn) return 0;
    for (;;) {
        Print(sh, "Enter new date (mm-dd-yy): ");
        sh.out.flush();
        std::string answer;
        // End of input or a blank line keeps the date and ends the loop. An invalid date brings
        // the question back.
        if (!std::getline(sh.in, answer) || Trim(answer).empty()) return 0;
        if (SetDateFrom(sh, Trim(answer)) == 0) return 0;
    }
}

int CmdBreak(Shell& sh, std::string_view tail) { return OnOff(sh, tail, sh.breakOn, "BREAK"); }
int CmdVerify(Shell& sh, std::string_view tail) { return OnOff(sh, tail, sh.verifyOn, "VERIFY"); }

int CmdCls(Shell& sh, std::string_view) {
    // The ANSI sequences move the cursor home and clear the screen. Output sent to a file gets
    // none of these control codes.
    if (sh.terminalOut) sh.out << "\x1b[H\x1b[2J";
    return 0;
}

int CmdPause(Shell& sh, std::string_view) {
    Print(sh, "Press Enter to continue . . .");
    sh.out.flush();
    std::string ignored;
    // Reads a whole line, so typed characters count only once Enter is pressed. At end of input it
    // returns at once.
    std::getline(sh.in, ignored);
    PrintLn(sh);
    return 0;
}

}  // namespace cmd
