/*
 * Cuts command lines and batch lines into the pieces the interpreter works on, and gives DOS names
 * and wildcard patterns their meaning. Nothing here keeps state between calls. Most functions only
 * handle text; ExpandBatchLine reads the DOS environment, and IsDirectory, which NamesDirectory
 * relies on, asks the DOS layer for file attributes. Input is read as single bytes of code page
 * 437.
 */
#include "tools/command/parse.h"

#include <array>
#include <cctype>

#include "platform/dos/cp437.h"
#include "platform/dos/dos.h"

namespace cmd {

namespace {

// IsInternalWord compares exactly, so entries must be in upper case. The array size has to follow
// the list: with a larger size the spare entries would be empty words and match an empty command.
constexpr std::array<std::string_view, 28> kInternal = {
    "DEL", "ERASE", "BREAK", "COPY", "TYPE", "CD", "CHDIR", "DATE", "PATH", "DIR",
    "PROMPT", "VER", "VERIFY", "VOL", "REN", "RENAME", "ECHO", "MD", "MKDIR", "RD",
    "RMDIR", "CLS", "SET", "REM", "EXIT", "CALL", "PAUSE", "GOTO"};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// The cast matters for bytes above 127: as a negative char they would be undefined input for
// isalpha.
bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

void SplitNameExt(std::string_view s, std::string& name, std::string& ext) {
    // The first dot splits, so "A.B.C" gives "A" and "B.C". Without a dot, substr with npos takes
    // the whole text as the name.
    size_t dot = s.find('.');
    name = std::string(s.substr(0, dot));
    ext = dot == std::string_view::npos ? "" : std::string(s.substr(dot + 1));
}

// Applies one part (name or extension) of a pattern to the same part of a name.
std::string ApplyPart(std::string_view pattern, std::string_view part) {
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char p = pattern[i];
        // The star copies the part from the current position on, not from its start: "X*" on "ABC"
        // gives "XBC". Pattern text after the star is dropped.
        if (p == '*') {
            if (i < part.size()) out += part.substr(i);
            break;
        }
        if (p == '?') {
            if (i < part.size()) out += part[i];
        } else {
            out += p;
        }
    }
    return out;
}

}  // namespace

bool IsInternalWord(std::string_view upperWord) {
    for (auto w : kInternal)
        if (w == upperWord) return true;
    return false;
}

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(cp437::ToUpper(static_cast<uint8_t>(c)));
    return out;
}

std::string Trim(std::string_view s) {
    // A carriage return is cut only at the end, where lines ending in CR LF leave one. For
    // all-blank text a reaches b and the result is empty.
    size_t a = 0, b = s.size();
    while (a < b && IsBlank(s[a])) ++a;
    while (b > a && (IsBlank(s[b - 1]) || s[b - 1] == '\r')) --b;
    return std::string(s.substr(a, b - a));
}

CommandLine SplitCommand(std::string_view line) {
    CommandLine cl;
    size_t start = 0;
    while (start < line.size() && IsBlank(line[start])) ++start;
    size_t end = start;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    std::string_view token = line.substr(start, end - start);
    size_t letters = 0;
    while (letters < token.size() && IsLetter(token[letters])) ++letters;
    std::string prefix = Upper(token.substr(0, letters));
    // The size test comes first and keeps token[letters] in range. "CD.." has two letters and then
    // a dot, so it splits; in "COPY2" the digit is no delimiter and the whole token stays one
    // word.
    bool delimited = letters == token.size() ||
                     std::string_view(".\\/+;,=[]\"").find(token[letters]) != std::string_view::npos;
    if (letters > 0 && delimited && IsInternalWord(prefix)) {
        cl.word = prefix;
        // letters counts from start, not from the line's beginning: "  dir/w" has start 2 and
        // letters 3, so the tail is "/w".
        cl.tail = std::string(line.substr(start + letters));
        cl.internal = true;
    } else {
        // Other words keep the case as typed. A blank line also ends here, with an empty word and
        // tail.
        cl.word = std::string(token);
        cl.tail = std::string(line.substr(end));
    }
    return cl;
}

std::string ExpandBatchLine(std::string_view line, const std::vector<std::string>& params) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c != '%' || i + 1 >= line.size()) {
            out += c;
            continue;
        }
        char next = line[i + 1];
        // Tested before the digits, so "%%1" becomes "%1" and the 1 is not taken as a parameter.
        if (next == '%') {
            out += '%';
            ++i;
        } else if (next >= '0' && next <= '9') {
            // Only one digit counts: "%12" is parameter 1 followed by the text "2".
            size_t n = static_cast<size_t>(next - '0');
            if (n < params.size()) out += params[n];
            ++i;
        } else {
            size_t close = line.find('%', i + 1);
            std::string_view name = close == std::string_view::npos
                                        ? std::string_view()
                                        : line.substr(i + 1, close - i - 1);
            // A blank inside rules a name out, so "50% of 80%" stays as it is. Only the opening
            // sign is consumed then, and the later one may still open a name of its own.
            bool isName = !name.empty();
            for (char n : name)
                if (IsBlank(n)) isName = false;
            if (isName) {
                out += dos::GetEnv(Upper(name));
                // The loop's own increment then steps past the closing sign. The inserted value
                // goes straight to out and is not expanded again.
                i = close;
            } else {
                out += c;  // an unbalanced % stays as text
            }
        }
    }
    return out;
}

Arguments ParseArguments(std::string_view tail) {
    Arguments args;
    size_t i = 0;
    while (i < tail.size()) {
        while (i < tail.size() && (IsBlank(tail[i]) || tail[i] == ',' || tail[i] == ';')) ++i;
        if (i >= tail.size()) break;
        size_t start = i;
        // A switch ends only at a blank or the next slash, so "/A,B" is the single switch "A,B",
        // while a comma outside a switch separates words. A lone slash gives an empty switch.
        if (tail[i] == '/') {
            ++i;
            while (i < tail.size() && !IsBlank(tail[i]) && tail[i] != '/') ++i;
            args.switches.push_back(Upper(tail.substr(start + 1, i - start - 1)));
            continue;
        }
        while (i < tail.size() && !IsBlank(tail[i]) && tail[i] != '/' && tail[i] != ',' && tail[i] != ';') ++i;
        args.words.emplace_back(tail.substr(start, i - start));
    }
    return args;
}

std::string ApplyPattern(std::string_view pattern, std::string_view name) {
    std::string pName, pExt, nName, nExt;
    SplitNameExt(pattern, pName, pExt);
    SplitNameExt(name, nName, nExt);
    std::string outName = ApplyPart(pName, nName);
    // A pattern without a dot drops the extension: "B*" on "ABC.TXT" gives "BBC". An empty
    // extension also leaves out the dot.
    std::string outExt = pattern.find('.') == std::string_view::npos ? "" : ApplyPart(pExt, nExt);
    return outExt.empty() ? outName : outName + "." + outExt;
}

bool HasWildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

void SplitLastComponent(std::string_view path, std::string& dir, std::string& name) {
    // A colon counts as a cut too, so "C:A.TXT" gives "C:" and "A.TXT". The path must not be a
    // view of dir, which is overwritten before name is taken.
    size_t cut = path.find_last_of("\\:");
    if (cut == std::string_view::npos) {
        dir.clear();
        name = std::string(path);
    } else {
        dir = std::string(path.substr(0, cut + 1));
        name = std::string(path.substr(cut + 1));
    }
}

std::string WithBackslash(std::string dir) {
    // "C:" means the current directory of the drive; adding a backslash would turn it into the
    // root.
    if (!dir.empty() && dir.back() != '\\' && dir.back() != ':') dir += '\\';
    return dir;
}

bool IsDirectory(const std::string& path) {
    uint8_t attr = 0;
    // The attributes are looked at only after a successful call; any error counts as no directory.
    return dos::GetFAttr(path, attr) == dos::errOk && (attr & dos::faDirectory) != 0;
}

bool NamesDirectory(const std::string& path) {
    // The path must not be empty, because back() needs a last character. The tests on the text
    // come first, and a pattern is never looked up on the disk.
    return path.back() == '\\' || path.back() == ':' || path == "." || path == ".." ||
           (!HasWildcards(path) && IsDirectory(path));
}

}  // namespace cmd
