// Reading and writing the machine file.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/machine/machine.h"
#include "platform/machine/drive_kinds.h"
#include "platform/process/printable.h"

namespace machine {
namespace {

// A string of nothing but blanks comes back empty, since b stops at e and the second loop never
// runs. Dropping '\r' as well lets a file with CRLF line ends parse like one with LF.
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

std::string Lower(std::string s) {
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which
    // bytes above 0x7F are where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Splits off the first blank-separated word.
std::string TakeWord(std::string& rest) {
    size_t e = 0;
    while (e < rest.size() && rest[e] != ' ' && rest[e] != '\t') ++e;
    std::string word = rest.substr(0, e);
    // Trimming the remainder lets the next call start on a word, however many blanks stood
    // between; blanks inside the remainder stay, so folder names may contain them.
    rest = Trim(rest.substr(e));
    return word;
}

// A drive letter as "C" or "C:"; -1 when it is none.
int DriveLetter(const std::string& s) {
    // The length test comes first, so s[0] below exists. "c:" and "C" both give 2, "CD" gives -1.
    if (s.empty() || s.size() > 2) return -1;
    if (s.size() == 2 && s[1] != ':') return -1;
    const int c = std::toupper(static_cast<unsigned char>(s[0]));
    if (c < 'A' || c > 'Z') return -1;
    return c - 'A';
}

// A DOS path with a drive letter: "C:\UTILS", "C:".
bool IsDrivePath(const std::string& s) {
    if (s.size() < 2 || s[1] != ':') return false;
    if (DriveLetter(s.substr(0, 1)) < 0) return false;
    // Parser::Line lets tabs through, so a tab inside a DOS path is first refused here.
    for (unsigned char c : s)
        if (c < 0x20) return false;
    return true;
}

// The sshfs form of a remote folder: [user@]host:[path], a colon before any
// slash.
bool IsRemote(const std::string& s) {
    // "host:data" is remote, while "/mnt/a:b" is local because its slash comes before the colon. A
    // local relative name with a colon needs a leading "./" to be read as local.
    const size_t colon = s.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    const size_t slash = s.find('/');
    return slash == std::string::npos || colon < slash;
}

// Purely textual: "machine" gives ".", "/machine" gives "/", "/a/b" gives "/a".
std::string DirName(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The folder that relative drive folders are taken from: the machine file's
// own, made absolute, so that a drive stays where it is whatever folder a
// program works in.
std::string BaseFolder(const std::string& sourceName) {
    std::string dir = DirName(sourceName);
    if (dir[0] == '/') return dir;
    std::error_code ec;
    const std::string here = std::filesystem::current_path(ec).string();
    if (ec || here.empty()) return dir;
    if (dir == ".") return here;
    return (here == "/" ? "" : here) + "/" + dir;
}

bool IsFlag(const std::string& word) {
    const std::string w = Lower(word);
    return w == "removable" || w == "readonly";
}

// A folder as a drive line writes it: a trailing '/' keeps a blank at its
// end, or a last word that reads as a flag, part of the folder.
std::string FolderWord(const std::string& folder) {
    if (folder.empty()) return folder;
    const char last = folder.back();
    const size_t blank = folder.find_last_of(" \t");
    if (last == ' ' || last == '\t' || last == '\r' || (blank != std::string::npos && IsFlag(folder.substr(blank + 1))))
        return folder + "/";
    return folder;
}

class Parser {
public:
    explicit Parser(const std::string& sourceName)
        : source_(proc::Printable(sourceName, 4096)), base_(BaseFolder(sourceName)) {
        config_.sourcePath = sourceName;
    }

    void Line(int number, const std::string& raw) {
        // Set before anything else, because Fail reads it for the position in its message.
        line_ = number;
        for (unsigned char c : raw)
            if (c < 0x20 && c != '\t' && c != '\r')
                Fail("bad line (control character): '" + proc::Printable(raw) + "'");
        std::string rest = Trim(raw);
        // '#' starts a comment only as the first non-blank character; later in a line it belongs
        // to the value. The control character check above covers comment lines too.
        if (rest.empty() || rest[0] == '#') return;
        const std::string key = Lower(TakeWord(rest));
        if (key == "drive") Drive(rest);
        else if (key == "lastdrive") LastDrive(rest);
        else if (key == "current") Current(rest);
        else if (key == "launcher") Launcher(rest);
        else if (key == "env") Env(rest);
        else Fail("unknown setting '" + proc::Printable(key) + "'");
    }

    // Settings that contradict the drive lines, known once the whole file is read.
    MachineConfig Done() {
        // Only a current line in the file is checked, not a preset value. Waiting until now lets
        // current stand before the drive line it refers to.
        if (config_.currentLine > 0) {
            // Points the error at the setting's own line instead of the last line read.
            line_ = config_.currentLine;
            const int d = config_.current[0] - 'A';
            if (!config_.drives[d].mapped)
                Fail(std::string("current: drive ") + char('A' + d) + ": is not mapped");
        }
        if (config_.lastDriveLine > 0) {
            line_ = config_.lastDriveLine;
            // lastDrive is a count, so it is also the index of the first letter beyond the limit:
            // "lastdrive E" stores 5, and the loop starts at F.
            for (int d = config_.lastDrive; d < 26; ++d)
                if (config_.drives[d].mapped)
                    Fail(std::string("lastdrive ") + char('A' + config_.lastDrive - 1) + ": drive " +
                         char('A' + d) + ": is mapped beyond it");
        }
        return config_;
    }

private:
    // Never returns, so callers may go on to use a checked value, such as a drive index, without a
    // branch of their own.
    [[noreturn]] void Fail(const std::string& message) const {
        throw MachineFileError(source_ + ":" + std::to_string(line_) + ": " + message);
    }

    void Drive(std::string rest) {
        if (rest.empty()) Fail("drive: letter and folder expected");
        const int d = DriveLetter(TakeWord(rest));
        if (d < 0) Fail("drive: a drive letter A to Z expected");
        DriveMap map;
        map.mapped = true;
        map.removable = d < 2;  // A: and B: are floppy drives unless the file says otherwise
        // Flags come last, in any order; everything before them is the folder.
        for (;;) {
            const size_t blank = rest.find_last_of(" \t");
            if (blank == std::string::npos) break;
            const std::string word = Lower(rest.substr(blank + 1));
            if (word == "removable") map.removable = true;
            else if (word == "readonly") map.readonly = true;
            else break;
            rest = Trim(rest.substr(0, blank));
        }
        if (rest.empty()) Fail("drive: folder expected");
        if (Lower(rest) == "removable" || Lower(rest) == "readonly") Fail("drive: folder expected");
        map.line = line_;
        if (IsRemote(rest)) {
            // Mounted through sshfs for the run; until then it has no folder.
            map.source = rest;
            map.remote = true;
            if (config_.drives[d].mapped) Fail(std::string("drive: ") + char('A' + d) + ": is mapped twice");
            config_.drives[d] = map;
            return;
        }
        if (rest[0] != '/') rest = (base_ == "/" ? "" : base_) + "/" + rest;
        while (rest.size() > 1 && rest.back() == '/') rest.pop_back();
        map.folder = rest;
        map.line = line_;
        if (config_.drives[d].mapped) Fail(std::string("drive: ") + char('A' + d) + ": is mapped twice");
        config_.drives[d] = map;
    }

    void LastDrive(const std::string& rest) {
        const int d = DriveLetter(rest);
        if (d < 0) Fail("lastdrive: a drive letter A to Z expected");
        config_.lastDrive = d + 1;
        config_.lastDriveLine = line_;
    }

    void Current(const std::string& rest) {
        if (!IsDrivePath(rest)) Fail("current: a DOS path with a drive letter expected");
        // Only the letter is upper-cased, the rest keeps its case. Done relies on this when it
        // subtracts 'A' to get an index.
        config_.current = Upper(rest.substr(0, 1)) + rest.substr(1);
        config_.currentLine = line_;
    }

    void Launcher(const std::string& rest) {
        if (!IsDrivePath(rest)) Fail("launcher: a DOS path with a drive letter expected");
        config_.launcher = Upper(rest.substr(0, 1)) + rest.substr(1);
        config_.launcherLine = line_;
    }

    void Env(const std::string& rest) {
        // The first '=' splits, so the value may contain more of them: "path=A=B" sets PATH to
        // "A=B". An empty value is accepted.
        const size_t eq = rest.find('=');
        if (eq == std::string::npos || eq == 0) Fail("env: NAME=VALUE expected");
        const std::string name = Upper(Trim(rest.substr(0, eq)));
        if (name.empty() || name.find_first_of(" \t") != std::string::npos)
            Fail("env: NAME=VALUE expected");
        // Blanks right after '=' belong to the value; those at the end of the line were already
        // trimmed by Line.
        const std::string value = rest.substr(eq + 1);
        for (auto& kv : config_.env)
            if (kv.first == name) {
                // A repeated name takes the later value but keeps its first position in the list.
                kv.second = value;
                return;
            }
        config_.env.emplace_back(name, value);
    }

    std::string source_;  // the file's name as messages show it
    std::string base_;
    int line_ = 0;
    MachineConfig config_;
};

}  // namespace

MachineConfig ParseMachineText(const std::string& text, const std::string& sourceName) {
    Parser parser(sourceName);
    // Line by line as getline splits them (a last line may lack its end);
    // without a stream, whose locale every start of kov would set up.
    int number = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        parser.Line(++number, text.substr(at, end - at));
        at = end + 1;
    }
    return parser.Done();
}

MachineConfig ParseMachineFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string text;
    bool ok = fd >= 0;
    if (ok) {
        char buf[8192];
        ssize_t got;
        while ((got = ::read(fd, buf, sizeof buf)) > 0 || (got < 0 && errno == EINTR))
            if (got > 0) text.append(buf, static_cast<size_t>(got));
        ok = got == 0;
        ::close(fd);
    }
    if (!ok) throw MachineFileError(proc::Printable(path, 4096) + ":0: cannot read the machine file");
    return ParseMachineText(text, path);
}

std::string FormatMachineFile(const MachineConfig& config) {
    std::string out = "# KOV machine\n";
    for (int d = 0; d < 26; ++d) {
        const DriveMap& m = config.drives[d];
        if (!m.mapped) continue;
        const std::string& named = m.source.empty() ? m.folder : m.source;
        out += std::string("drive ") + char('A' + d) + " " + (m.remote ? named : FolderWord(named));
        if (m.removable) out += " removable";
        if (m.readonly) out += " readonly";
        out += "\n";
    }
    if (config.lastDrive > 0) out += std::string("lastdrive ") + char('A' + config.lastDrive - 1) + "\n";
    // A setting left at its default on an unmapped drive is not checked
    // when read; written out, it would be.
    const MachineConfig defaults;
    auto unmappedDefault = [&](const std::string& value, const std::string& standard) {
        return value == standard && !value.empty() && value[0] >= 'A' && value[0] <= 'Z' &&
               !config.drives[value[0] - 'A'].mapped;
    };
    if (!unmappedDefault(config.current, defaults.current)) out += "current " + config.current + "\n";
    if (!unmappedDefault(config.launcher, defaults.launcher)) out += "launcher " + config.launcher + "\n";
    for (const auto& kv : config.env) out += "env " + kv.first + "=" + kv.second + "\n";
    return out;
}

// Writes one "D:/some/folder" line for each mapped drive with a source, the form ApplyMounts reads
// back.
std::string FormatMounts(const MachineConfig& config) {
    std::string out;
    for (int d = 0; d < 26; ++d) {
        const DriveMap& m = config.drives[d];
        if (m.mapped && !m.source.empty()) out += std::string(1, char('A' + d)) + ":" + m.folder + "\n";
    }
    return out;
}

void ApplyMounts(MachineConfig& config, const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const int d = line.size() >= 2 && line[1] == ':' ? DriveLetter(line.substr(0, 1)) : -1;
        if (d < 0 || !config.drives[d].mapped) continue;
        DriveMap& m = config.drives[d];
        if (m.source.empty()) m.source = m.folder;
        m.folder = line.substr(2);
        // CD images and archives are served read-only.
        if (!m.remote && ReadOnlyKind(FileKind(m.source))) m.readonly = true;
    }
}

std::string MachineFilePath() {
    // A variable that is set but empty counts as unset.
    if (const char* p = std::getenv("KOV_MACHINE"); p && *p) return p;
    return DefaultMachineFilePath();
}

std::string DefaultMachineFilePath() {
    std::string base;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) {
        base = x;
    } else {
        const char* home = std::getenv("HOME");
        // Without HOME the path becomes relative to the working directory:
        // "./.local/share/kov/machine".
        base = std::string(home && *home ? home : ".") + "/.local/share";
    }
    return base + "/kov/machine";
}

std::string DefaultMachineDir() { return DirName(DefaultMachineFilePath()); }

bool IsDefaultMachine() {
    // Compared as absolute, normalised paths: KOV_MACHINE may name the
    // default file itself, but a file merely called "machine" elsewhere is
    // not the default machine.
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path named = fs::absolute(MachineFilePath(), ec).lexically_normal();
    const fs::path standard = fs::absolute(DefaultMachineFilePath(), ec).lexically_normal();
    // Decides without touching the files, so it also works when the machine file does not exist
    // yet.
    if (named == standard) return true;
    // Catches two spellings that reach one file through links. When the files cannot be compared,
    // this overload returns false instead of throwing.
    return fs::equivalent(named, standard, ec);
}

std::string ProgramPath(std::error_code& ec) {
    // The link is read at the first call only: kov asks for it at every
    // step of its start.
    static std::error_code readError;
    static const std::string path = [] {
        std::string exe(4096, '\0');
        const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
        if (n <= 0 || static_cast<size_t>(n) >= exe.size()) {
            readError = std::error_code(n < 0 ? errno : ENAMETOOLONG, std::generic_category());
            return std::string();
        }
        exe.resize(static_cast<size_t>(n));
        return exe;
    }();
    ec = readError;
    return path;
}

std::string ProgramFolder(std::error_code& ec) {
    const std::string exe = ProgramPath(ec);
    if (ec) return std::string();
    const size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

}  // namespace machine
