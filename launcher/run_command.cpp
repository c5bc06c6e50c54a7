/*
 * Turns a command line into a running process: it finds the program, rewrites DOS paths in the
 * arguments as host paths, starts the child, waits for it and reports how it ended. RunCommand
 * takes the program name and the raw tail, FindProgram decides between a host program and a file
 * of the DOS file system, and RunProgram or RunDosProgram carries the run out. RunProgram goes
 * through Spawn, which blocks until the child is gone. The interrupt flag, its switch and the
 * terminal pointer are shared by the whole process, so NoteInterrupts and SetChildTerminal must be
 * called before the run they are meant to affect.
 */
#include "launcher/run_command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "launcher/child_start.h"
#include "launcher/dos_program.h"
#include "platform/dos/dos.h"
#include "platform/dos/host_programs.h"
#include "platform/process/printable.h"

namespace runner {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// The cast is needed because isalpha is undefined for negative values, which bytes above 127 have
// where char is signed.
bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// Where the drive letter of a drive path starts in an argument, or npos.
size_t DrivePathStart(std::string_view arg) {
    // A letter and a colon count only when the argument ends there or a backslash follows: "C:"
    // and "C:\X" match, "C:X" does not.
    auto driveAt = [&](size_t i) {
        return i + 1 < arg.size() && IsLetter(arg[i]) && arg[i + 1] == ':' &&
               (i + 2 == arg.size() || arg[i + 2] == '\\');
    };
    if (driveAt(0)) return 0;
    // One leading mark is allowed, so "@C:\LIST" gives 1. A letter or digit in front rules this
    // out.
    if (!arg.empty() && !std::isalnum(static_cast<unsigned char>(arg[0])) && driveAt(1)) return 1;
    // Only the first '=' is looked at: "--dir=C:\OUT" gives 6.
    size_t eq = arg.find('=');
    if (eq != std::string_view::npos && driveAt(eq + 1)) return eq + 1;
    return std::string_view::npos;
}

std::string ExecErrorText(int err) {
    switch (err) {
        case ENOENT: return "file not found";
        case EACCES: return "not executable (permission denied)";
        case ENOEXEC: return "not a program that can be run here";
        case ENOTDIR: return "path not found";
        default: return std::strerror(err);
    }
}

// stat follows links, so a link to a regular file counts as one.
bool IsRegularFile(const std::string& hostPath) {
    struct stat st{};
    return ::stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A marked directory in a list file stands for its whole tree: packers
// take a name ending in '/' for the files directly in it, so the name gets
// the '/' and every directory below it (links are not entered) follows.
void AddTreeOfDirectory(const std::string& host, const std::string& workDir, std::string& out) {
    // The full path is only for looking at the disk; the names written to out keep the form the
    // list already uses.
    const std::string full = host.empty() || host[0] == '/' ? host : workDir + "/" + host;
    struct stat st{};
    if (host.empty() || ::lstat(full.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    // Relies on the caller having just appended host and its newline: the slash goes in before
    // that newline, turning "SUB\n" into "SUB/\n".
    if (host.back() != '/') out.insert(out.size() - 1, "/");
    std::error_code ec;
    std::filesystem::recursive_directory_iterator it(full, std::filesystem::directory_options::skip_permission_denied, ec);
    // The error_code forms keep the walk from throwing. An error ends it early, and the
    // directories already written stay in the list.
    for (const std::filesystem::recursive_directory_iterator end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec))
            out += host + "/" + it->path().lexically_relative(full).string() + "/\n";
}

}  // namespace

// Splits at spaces and tabs only; quotes have no meaning here, so "a b" in quotes becomes two
// arguments, each with one quote mark.
std::vector<std::string> SplitTail(std::string_view tail) {
    std::vector<std::string> args;
    size_t i = 0;
    while (i < tail.size()) {
        while (i < tail.size() && IsBlank(tail[i])) ++i;
        size_t start = i;
        while (i < tail.size() && !IsBlank(tail[i])) ++i;
        // Blanks at the end of the tail leave start equal to i, and this test keeps them from
        // becoming an empty argument.
        if (i > start) args.emplace_back(tail.substr(start, i - start));
    }
    return args;
}

// Replaces the drive path inside an argument and keeps what stands before it, so the "--dir=" of
// "--dir=C:\OUT" survives. An argument that cannot be resolved comes back unchanged.
std::string TranslateArgument(std::string_view arg) {
    size_t at = DrivePathStart(arg);
    if (at == std::string_view::npos) return std::string(arg);
    std::string_view path = arg.substr(at);
    bool trailingSlash = path.size() > 2 && path.back() == '\\';
    std::string dosPath(path);
    if (trailingSlash && dosPath.size() > 3) dosPath.pop_back();  // keep "C:\" whole
    dos::ResolvedPath resolved;
    // Whether the path exists is not asked, so an argument can name a file the program has yet to
    // create.
    if (dos::Resolve(dosPath, resolved) != dos::errOk || resolved.hostPath.empty())
        return std::string(arg);
    std::string host = resolved.hostPath;
    // Puts back the separator taken off above, without doubling it when the host path already ends
    // in one.
    if (trailingSlash && host.back() != '/') host += '/';
    return std::string(arg.substr(0, at)) + host;
}

// Rewrites a name without a drive only if it exists below workDir, and the result stays relative
// to workDir. Options, names with '/' and words that name nothing pass through as typed.
std::string TranslateRelative(std::string_view arg, const std::string& workDir) {
    if (arg.empty() || arg[0] == '-' || arg.find('/') != std::string_view::npos ||
        DrivePathStart(arg) != std::string_view::npos || arg[0] == '\\')
        return std::string(arg);
    bool trailingSlash = arg.size() > 1 && arg.back() == '\\';
    std::string dosPath(arg);
    if (trailingSlash) dosPath.pop_back();
    dos::ResolvedPath resolved;
    if (dos::Resolve(dosPath, resolved) != dos::errOk || !resolved.exists) return std::string(arg);
    // The prefix ends in '/' so that a folder "/w/A" does not also match files in "/w/AB".
    const std::string prefix = workDir.empty() || workDir.back() == '/' ? workDir : workDir + "/";
    if (resolved.hostPath.compare(0, prefix.size(), prefix) != 0 || resolved.hostPath.size() <= prefix.size())
        return std::string(arg);
    return resolved.hostPath.substr(prefix.size()) + (trailingSlash ? "/" : "");
}

// The files vanish with this object, so it has to outlive the child that reads them.
TempFiles::~TempFiles() {
    for (const auto& p : paths) ::unlink(p.c_str());
}

// Writes a translated copy of a list file such as "@C:\LIST" and returns the argument that names
// the copy. An empty result means the argument is no list file or the copy failed, and the caller
// then treats it as an ordinary argument.
std::string TranslateListFile(std::string_view arg, const std::string& workDir, TempFiles& temps) {
    if (arg.size() < 4 || (arg[0] != '@' && arg[0] != '!') || DrivePathStart(arg) != 1) return "";
    dos::ResolvedPath resolved;
    if (dos::Resolve(arg.substr(1), resolved) != dos::errOk || !resolved.exists ||
        !IsRegularFile(resolved.hostPath))
        return "";
    int in = ::open(resolved.hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return "";
    std::string text;
    char buf[4096];
    ssize_t got;
    while ((got = ::read(in, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(got));
    ::close(in);

    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        // Either character ends a line. The "\r\n" pair therefore yields an empty name between its
        // two halves, which is skipped below.
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::string name = text.substr(start, end - start);
        start = end + 1;
        while (!name.empty() && IsBlank(name.back())) name.pop_back();
        if (name.empty()) continue;
        const std::string host = DrivePathStart(name) == 0 ? TranslateArgument(name) : TranslateRelative(name, workDir);
        out += host;
        out += '\n';
        AddTreeOfDirectory(host, workDir, out);
    }

    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kov-list-XXXXXX";
    // mkostemp replaces the X's in place, so from here on pattern is the real file name.
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return "";
    // Recorded before anything is written, so the file is removed even when writing fails.
    temps.paths.push_back(pattern);
    const char* p = out.data();
    size_t left = out.size();
    while (left > 0) {
        // write may take only part of the data; the loop goes on from where it stopped.
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= static_cast<size_t>(n);
    }
    ::close(fd);
    // A list cut short would make the program silently miss files, so it is not handed over.
    if (left > 0) return "";
    return std::string(1, arg[0]) + pattern;
}

// List files must be tried first: "@C:\LIST" also contains a drive path, and plain translation
// would leave the names inside the file untranslated.
std::string HostArgument(std::string_view arg, const std::string& workDir, TempFiles& temps) {
    std::string list = TranslateListFile(arg, workDir, temps);
    if (!list.empty()) return list;
    if (DrivePathStart(arg) != std::string_view::npos) return TranslateArgument(arg);
    return TranslateRelative(arg, workDir);
}

bool IsBareName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(":\\/") == std::string_view::npos;
}

bool HasDosProgramExtension(std::string_view name) {
    const size_t dot = name.rfind('.');
    // A separator after the last dot means the dot belongs to a folder, as in "C:\A.B\PROG", which
    // has no extension.
    if (dot == std::string_view::npos || name.find_first_of(":\\/", dot) != std::string_view::npos) return false;
    std::string ext;
    for (char c : name.substr(dot + 1)) ext += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext == "COM" || ext == "EXE" || ext == "BAT" || ext == "BTM";
}

std::string FindOnHostPath(std::string_view name) {
    if (!IsBareName(name)) return "";
    const char* env = std::getenv("PATH");
    std::string_view list = env ? env : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // The test is <= so that an empty last entry is still seen: for "/bin:" the second round
    // starts at 5, the length, and stands for the current directory.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string_view::npos) end = list.size();
        std::string dir(list.substr(start, end - start));
        if (dir.empty()) dir = ".";
        std::string candidate = dir + "/" + std::string(name);
        // access alone would also accept a directory, where the execute bit means it may be
        // entered.
        if (IsRegularFile(candidate) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

// Fills out only when it returns true and error only when it returns false.
bool FindProgram(std::string_view progPath, Program& out, std::string& error) {
    if (progPath.empty()) {
        error = dos::GetEnv("COMSPEC").empty() ? "No command interpreter is set (COMSPEC)"
                                               : "Cannot run a command without a program name";
        return false;
    }
    // A bare name without a program extension ("unzip") names a host
    // program: a file of that name in the current directory, perhaps
    // unpacked from an archive, never stands in for it.
    if (IsBareName(progPath) && !HasDosProgramExtension(progPath)) {
        std::string host = dos::HostProgramOnPath(progPath);
        if (!host.empty()) {
            out = Program{Where::Host, host, "", std::string(progPath)};
            return true;
        }
        error = "Cannot run " + proc::Printable(progPath) + ": file not found";
        return false;
    }
    // Reached by names with a path or with a program extension such as "PROG.EXE"; these are
    // looked up in the DOS file system and not on the host PATH.
    dos::ResolvedPath resolved;
    if (dos::Resolve(progPath, resolved) == dos::errOk && resolved.exists) {
        if (!IsRegularFile(resolved.hostPath)) {
            error = "Cannot run " + proc::Printable(progPath) + ": it is not a file";
            return false;
        }
        out = Program{Where::Dos, resolved.hostPath, resolved.dosPath, std::string(progPath)};
        return true;
    }
    error = "Cannot run " + proc::Printable(progPath) + ": file not found";
    return false;
}

bool WorkingFolder(std::string& folder, std::string& error) {
    std::string dir;
    dos::ResolvedPath resolved;
    uint16_t rc = dos::GetDir(0, dir);
    if (rc == dos::errOk) rc = dos::Resolve(dir, resolved);
    if (rc != dos::errOk || !resolved.exists) {
        // rc is still zero when the path resolved but does not exist, so the message then shows
        // the code for a path not found.
        error = "The current directory " + proc::Printable(dir) + " is not available (DOS error " +
                std::to_string(rc ? rc : static_cast<uint16_t>(dos::errPathNotFound)) + ")";
        return false;
    }
    folder = resolved.hostPath;
    return true;
}

namespace {

// Written from a signal handler, which is why it has this type: such a store cannot be seen half
// done.
volatile sig_atomic_t g_interrupted = 0;
// Read by Spawn to choose its SIGINT handler; once set, it stays set.
bool g_noteInterrupts = false;

void Noted(int) { g_interrupted = 1; }

// The pointer is borrowed: nothing here deletes it, so whoever sets it must keep the object alive
// or set null again. Returning a reference lets SetChildTerminal assign through it.
ChildTerminal*& TheTerminal() {
    static ChildTerminal* terminal = nullptr;
    return terminal;
}

}  // namespace

void NoteInterrupts() {
    g_noteInterrupts = true;
    struct sigaction note{};
    note.sa_handler = Noted;
    // With SA_RESTART, a read or wait cut off by Ctrl+C is resumed where the system allows it,
    // instead of failing with EINTR.
    note.sa_flags = SA_RESTART;
    sigemptyset(&note.sa_mask);
    ::sigaction(SIGINT, &note, nullptr);
}

// Reading also clears the flag, so one Ctrl+C is reported once, and several before the call count
// as one.
bool TakeInterrupt() {
    const bool was = g_interrupted != 0;
    g_interrupted = 0;
    return was;
}

void SetChildTerminal(ChildTerminal* terminal) { TheTerminal() = terminal; }
ChildTerminal* CurrentChildTerminal() { return TheTerminal(); }

void ChildTerminal::Print(const std::string& line) { std::fprintf(stdout, "%s\n", line.c_str()); }

// Runs hostPath and waits for its end. Result.started tells a program that ran, whatever its exit
// code, from one that never began, for which error holds the reason.
Result Spawn(const std::string& hostPath, const std::vector<std::string>& argv,
             const std::string& workDir, ChildTerminal* asked,
             const proc::WriteConfinement* confinement) {
    Result result;
    const int terminalFd = asked ? asked->OpenForChild() : -1;
    // When the terminal cannot be opened, the run goes on as if none had been asked for.
    ChildTerminal* const terminal = terminalFd >= 0 ? asked : nullptr;
    const std::string terminalType = terminal ? terminal->TerminalType() : "";
    std::vector<char*> cargv;
    // These pointers lead into the caller's strings, so argv must not change until the child has
    // started.
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    // The environment of the program, made here: the child only makes
    // system calls (it shares kov's memory until it runs the program).
    std::vector<std::string> envStrings;
    if (terminal) envStrings.push_back("TERM=" + terminalType);
    // The inherited TERM is left out when the terminal brings its own, so the program does not
    // find two.
    for (char** e = environ; *e; ++e)
        if (!terminal || std::strncmp(*e, "TERM=", 5) != 0) envStrings.emplace_back(*e);
    std::vector<char*> envp;
    // Pointers are taken only once envStrings is complete; a later push_back could move the
    // strings and leave them dangling.
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    // The child reports a failed chdir or execv through this pipe; it
    // closes on a successful execv.
    int report[2];
    // Created before the signal handlers change, so this early return has none to put back.
    if (::pipe2(report, O_CLOEXEC) != 0) {
        result.error = std::string("cannot start a process: ") + std::strerror(errno);
        return result;
    }
    struct sigaction ignore{}, interrupt{}, oldInt{}, oldQuit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // A program that ends on Ctrl+C (or catches it and exits) leaves the
    // caller that notes it knowing that Ctrl+C came.
    interrupt = ignore;
    if (g_noteInterrupts) {
        interrupt.sa_handler = Noted;
        interrupt.sa_flags = SA_RESTART;
    }
    ::sigaction(SIGINT, &interrupt, &oldInt);
    ::sigaction(SIGQUIT, &ignore, &oldQuit);

    // Ignored signals stay ignored across exec, which is why the old handlers go along with the
    // start data. Its pointers lead to locals of this function and stay valid until it returns.
    ChildStart start;
    start.parent = ::getpid();
    start.oldInt = &oldInt;
    start.oldQuit = &oldQuit;
    start.terminalFd = terminalFd;
    start.workDir = workDir.empty() ? nullptr : workDir.c_str();
    start.confinement = confinement;
    start.path = hostPath.c_str();
    start.argv = cargv.data();
    start.envp = envp.data();
    start.report = report[1];
    const pid_t pid = StartChild(start);
    ::close(report[1]);
    if (pid < 0) {
        result.error = std::string("cannot start a process: ") + std::strerror(errno);
    } else {
        int failure[2] = {0, 0};
        ssize_t got;
        // Blocks until the child reports or its end of the pipe closes. Our own write end had to
        // be closed first, or end of file would never come.
        do got = ::read(report[0], failure, sizeof failure);
        while (got < 0 && errno == EINTR);
        int status = 0;
        // A full pair of numbers means the program never ran; end of file, with got at 0, means
        // exec succeeded.
        const bool execFailed = got == static_cast<ssize_t>(sizeof failure);
        // A child that failed to start has nothing to serve, but it must still be waited for, or
        // it would remain a zombie.
        if (terminal && !execFailed)
            status = terminal->Serve(pid);
        else
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        if (execFailed) {
            // The first number names the step that failed: 1 the folder, 3 the terminal, 4 the
            // confinement, any other the exec itself. The second is its errno.
            result.error = failure[0] == 1
                ? "cannot enter the folder " + proc::Printable(workDir, 4096) + ": " +
                      std::strerror(failure[1])
                : failure[0] == 3 ? std::string("cannot give the program its terminal: ") + std::strerror(failure[1])
                : failure[0] == 4 ? std::string("cannot confine the program to its folder: ") + std::strerror(failure[1])
                : ExecErrorText(failure[1]);
        } else {
            result.started = true;
            if (WIFEXITED(status)) {
                result.exitCode = WEXITSTATUS(status);
            } else if (WIFSIGNALED(status)) {
                result.signal = WTERMSIG(status);
                // The shell convention: a program ended by SIGKILL, signal 9, gives 137.
                result.exitCode = 128 + result.signal;
            }
        }
    }
    ::close(report[0]);
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGQUIT, &oldQuit, nullptr);
    return result;
}

// An empty runIn means the current DOS directory. Either way, arguments are resolved against that
// directory and not against runIn.
Result RunProgram(const Program& program, const std::vector<std::string>& args,
                  const proc::WriteConfinement* confinement, const std::string& runIn) {
    // A DOS program of the DOS file system runs in DOSBox, anything else with
    // execv. DOSBox cannot be confined to one folder: an archiver that must
    // be is not run there.
    if (program.where == Where::Dos && IsDosProgram(program.hostPath)) {
        if (confinement) {
            Result refused;
            refused.error = "Cannot run " + proc::Printable(program.name) +
                            ": a DOS program cannot be kept to the archiver's directory";
            return refused;
        }
        return RunDosProgram(program, JoinTail(args));
    }
    Result result;
    std::string folder;
    if (!WorkingFolder(folder, result.error)) return result;
    std::vector<std::string> argv{program.hostPath};
    TempFiles temps;  // translated list files, removed once the program has run
    for (const auto& a : args) {
        // Only a host program gets its DOS paths translated; a file found in the DOS file system
        // receives its arguments as typed.
        std::string arg = program.where == Where::Host ? HostArgument(a, folder, temps) : a;
        // Run elsewhere, a name of the current directory keeps naming it.
        struct stat st{};
        // With folder "/w" and runIn "/out", an existing "A.ZIP" becomes "/w/A.ZIP". lstat lets a
        // link with a missing target count too.
        if (!runIn.empty() && !arg.empty() && arg[0] != '/' && arg[0] != '-' &&
            ::lstat((folder + "/" + arg).c_str(), &st) == 0)
            arg = folder + "/" + arg;
        argv.push_back(arg);
    }
    result = Spawn(program.hostPath, argv, runIn.empty() ? folder : runIn, TheTerminal(), confinement);
    if (!result.started) result.error = "Cannot run " + proc::Printable(program.name) + ": " + result.error;
    return result;
}

// Entry point for a line from the shell. A failure before the start comes back as a Result with
// started unset and error filled.
Result RunCommand(std::string_view progPath, std::string_view tail) {
    Program program;
    Result result;
    if (progPath.empty() && !dos::GetEnv("COMSPEC").empty()) {
        // The shell puts COMSPEC before " /C "; with COMSPEC set, an empty
        // program name comes from a line that began with a blank.
        result.error = "Cannot run \"" + proc::Printable(tail) + "\": the command names no program";
        return result;
    }
    if (!FindProgram(progPath, program, result.error)) return result;
    // A DOS program gets the command tail as the shell handed it over.
    if (program.where == Where::Dos && IsDosProgram(program.hostPath)) return RunDosProgram(program, tail);
    // Splitting waits until here because a DOS program needs the tail with its blanks intact.
    return RunProgram(program, SplitTail(tail));
}

}  // namespace runner
