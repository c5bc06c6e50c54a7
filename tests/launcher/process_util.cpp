/*
 * Builds a throwaway drive C: with its machine file under /tmp and runs programs on it as real
 * processes. A test fills a DiskMachine first, then runs a program to its end with Run, or in the
 * background with Start, whose process id goes on to Wait and Alive. Run and Start take their
 * variables from one helper, so overrides apply alike in both. Results follow the shell's habit:
 * 128 plus the number of a signal, 126 when setting up the child fails, 127 when execve does.
 */
#include "tests/launcher/process_util.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace testutil {

namespace fs = std::filesystem;

DiskMachine::DiskMachine() {
    // mkdtemp overwrites the X's in place, so the template must be a writable array and root is
    // taken from it only afterwards.
    char tmpl[] = "/tmp/kov-test-XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    root = tmpl;
    c = root + "/C";
    fs::create_directories(c + "/UTILS");
    machineFile = root + "/machine";
    WriteMachine();
}

DiskMachine::~DiskMachine() {
    // With an error_code a failed removal is ignored instead of thrown out of the destructor.
    std::error_code ec;
    fs::remove_all(root, ec);
}

// Each call rewrites the whole file, so extra lines of an earlier call are gone unless they are
// passed again.
void DiskMachine::WriteMachine(const std::string& extra) {
    WriteFile(machineFile, "drive C " + c +
                               "\ncurrent C:\\\nlauncher C:\\UTILS\\KOV.COM\n"
                               "env COMSPEC=C:\\COMMAND.COM\nenv PATH=C:\\UTILS\n" + extra);
}

std::string DiskMachine::OnC(const std::string& relative) const { return c + "/" + relative; }

void DiskMachine::WriteFile(const std::string& hostPath, const std::string& content) const {
    fs::create_directories(fs::path(hostPath).parent_path());
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    out << content;
}

// A file that cannot be opened reads as an empty string; a test that must tell missing from empty
// has to check for existence separately.
std::string DiskMachine::ReadFile(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void DiskMachine::CopyExecutable(const std::string& from, const std::string& hostPath) const {
    fs::create_directories(fs::path(hostPath).parent_path());
    fs::copy_file(from, hostPath, fs::copy_options::overwrite_existing);
    fs::permissions(hostPath, fs::perms::owner_all, fs::perm_options::add);
}

namespace {

// KOV_STATE_FD is dropped before options.env is applied, so it is not inherited by accident but a
// test can still set it.
std::vector<std::string> Environment(const RunOptions& options) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string s = *e;
        size_t eq = s.find('=');
        // Only the first '=' splits: A=b=c gives the name A and the value b=c.
        if (eq != std::string::npos) env[s.substr(0, eq)] = s.substr(eq + 1);
    }
    env.erase("KOV_STATE_FD");
    for (const auto& [k, v] : options.env) {
        if (v) env[k] = *v;
        else env.erase(k);
    }
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
    return envStrings;
}

}  // namespace

int Start(const std::vector<std::string>& argv, const RunOptions& options, const std::string& outputPath) {
    // The pointer arrays lead into envStrings and argCopy, which must stay unchanged until execve.
    // Building them before fork spares the child any allocation.
    std::vector<std::string> envStrings = Environment(options), argCopy = argv;
    std::vector<char*> envp, args;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    for (auto& s : argCopy) args.push_back(s.data());
    args.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // _exit skips the exit handlers and stream buffers inherited from the test process, whose
        // pending output could otherwise appear twice.
        if (in < 0 || out < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        // The output file is already open here, so a relative outputPath counts from the caller's
        // folder, but a relative args[0] counts from workDir.
        if (!options.workDir.empty() && ::chdir(options.workDir.c_str()) != 0) ::_exit(126);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    if (pid < 0) throw std::runtime_error("fork failed");
    return pid;
}

int Wait(int pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

bool Alive(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return false;
    // The program's name stands in parentheses and may hold ')' itself, so the last one counts. In
    // "12 (a) b) S" the state letter S is two characters after it.
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z' &&
           text[close + 2] != 'X';
}

ProcResult Run(const std::vector<std::string>& argv, const RunOptions& options) {
    std::vector<std::string> envStrings = Environment(options);
    std::vector<char*> envp, args;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (auto& s : argCopy) args.push_back(s.data());
    args.push_back(nullptr);

    // A file, unlike a pipe, takes input of any length before a reader exists. It is unlinked at
    // once and lives on through its descriptor, which must be rewound because the child shares its
    // offset.
    char inputName[] = "/tmp/kov-input-XXXXXX";
    int inputFd = ::mkstemp(inputName);
    if (inputFd < 0) throw std::runtime_error("mkstemp failed");
    ::unlink(inputName);
    if (::write(inputFd, options.input.data(), options.input.size()) !=
        static_cast<ssize_t>(options.input.size()))
        throw std::runtime_error("cannot write the input");
    ::lseek(inputFd, 0, SEEK_SET);

    int master = -1, slave = -1;
    if (options.ptyInput && ::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");

    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(options.ptyInput ? slave : inputFd, 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::close(out[0]);
        ::close(out[1]);
        if (!options.workDir.empty() && ::chdir(options.workDir.c_str()) != 0) ::_exit(126);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(inputFd);
    if (slave >= 0) ::close(slave);
    ProcResult result;
    char buf[4096];
    // The pipe is drained before waitpid, since a child with more output than the pipe holds would
    // block and never end. End of file comes only after the parent's own write end is closed too.
    ssize_t got;
    while ((got = ::read(out[0], buf, sizeof buf)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0) result.output.append(buf, static_cast<size_t>(got));
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // The master stays open until the child has ended; closing it earlier would hang up the
    // child's terminal.
    if (master >= 0) ::close(master);
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
        result.exitCode = 128 + result.signal;
    }
    return result;
}

// Carriage returns before the newline are dropped one per line, and a closing newline adds no
// empty line: "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace testutil
