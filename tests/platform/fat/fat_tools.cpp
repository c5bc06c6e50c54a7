/*
 * Builds FAT images, copies data in and out and runs a FUSE server, all by starting outside
 * programs. Tool() forks, executes and gathers output; building and copying turn a nonzero exit
 * into an exception, while the listings return whatever was printed. The server has to outlive the
 * call that starts it, so Served forks it separately and watches the kernel's mount table to learn
 * when it is ready. Tests that inspect an image after changing it through the mount call Stop()
 * first, which waits for the server to exit.
 */
#include "tests/platform/fat/fat_tools.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace fattest {

// The parent alternates between draining the pipe and polling the child, so a tool that prints
// more than the pipe holds does not block for ever.
ToolResult Tool(const std::vector<std::string>& argv, int timeoutSeconds) {
    ToolResult r;
    int out[2];
    if (::pipe(out) != 0) return r;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::close(out[0]);
        // execvp needs an array ended by a null pointer; the pointers borrow from argv, which
        // stays alive until the exec.
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
        ::execvp(args[0], args.data());
        // Reached only when execvp fails. stderr is already the pipe, so the message arrives in
        // r.output, with exit code 127.
        std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
        ::_exit(127);
    }
    ::close(out[1]);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
    int status = 0;
    bool ended = false;
    for (;;) {
        char buf[4096];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n > 0) {
            r.output.append(buf, static_cast<size_t>(n));
            continue;
        }
        // Having ended is not enough to stop: output may still sit in the pipe. After the exit is
        // seen, the loop reads again and leaves once a read brings nothing.
        if (ended && n <= 0) break;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            continue;
        }
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ::close(out[0]);
            // exitCode keeps its initial -1, and the output read so far is returned.
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::close(out[0]);
    // A child killed by a signal has no exit code and gives -1, as a timeout does.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string FuseMissing() {
    // Opening the device also catches missing permission, which a test for existence would not.
    const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0) return std::string("FUSE is unavailable here: /dev/fuse: ") + std::strerror(errno);
    ::close(fd);
    return "";
}

namespace {
void Must(const ToolResult& r, const std::string& what) {
    if (r.exitCode != 0) throw std::runtime_error(what + " failed: " + r.output);
}
}  // namespace

void MakeFloppy(const std::string& path, const std::string& label) {
    // mkfs.fat -C creates the image itself and refuses a file that already exists.
    fs::remove(path);
    std::vector<std::string> argv = {"mkfs.fat", "-C", "-F", "12"};
    if (!label.empty()) argv.insert(argv.end(), {"-n", label});
    argv.insert(argv.end(), {path, "1440"});
    Must(Tool(argv), "mkfs.fat");
}

void MakeDisk(const std::string& path, int kib) {
    fs::remove(path);
    Must(Tool({"mkfs.fat", "-C", "-F", "16", path, std::to_string(kib)}), "mkfs.fat");
}

void Put(const std::string& image, const std::string& hostPath, const std::string& target) {
    Must(Tool({"mcopy", "-s", "-m", "-i", image, hostPath, target}), "mcopy " + hostPath);
}

void PutText(const std::string& image, const std::string& target, const std::string& text) {
    const std::string tmp = fs::temp_directory_path() / ("fat-put-" + std::to_string(::getpid()));
    // The unnamed stream closes at the end of this statement, so the text is in the file before
    // mcopy reads it.
    std::ofstream(tmp, std::ios::binary) << text;
    Put(image, tmp, target);
    fs::remove(tmp);
}

std::string DirLines(const std::string& image, const std::string& dir) {
    return Tool({"mdir", "-a", "-i", image, dir}).output;
}

bool Listed(const std::string& dirLines, const std::string& shortName, const std::string& longName) {
    const size_t dot = shortName.find('.');
    const std::string base = shortName.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : shortName.substr(dot + 1);
    // mdir pads the base name to eight columns and a blank: INDEX.MD becomes "INDEX", four blanks,
    // "MD". The base may have at most nine characters, or the unsigned pad count wraps.
    std::string head = base + std::string(9 - base.size(), ' ') + ext;
    size_t start = 0;
    while (start < dirLines.size()) {
        size_t end = dirLines.find('\n', start);
        if (end == std::string::npos) end = dirLines.size();
        const std::string line = dirLines.substr(start, end - start);
        start = end + 1;
        // With an extension under three characters a blank must follow, so INDEX.MD does not match
        // INDEX.MDX.
        if (line.rfind(head, 0) != 0 || (ext.size() < 3 && line.size() > head.size() && line[head.size()] != ' '))
            continue;
        if (longName.empty()) return true;
        // The two blanks before the long name keep "port.txt" from matching a line that ends in
        // "My Report.txt".
        if (line.size() >= longName.size() + 2 &&
            line.compare(line.size() - longName.size() - 2, std::string::npos, "  " + longName) == 0)
            return true;
    }
    return false;
}

std::string Dir(const std::string& image, const std::string& dir) {
    const ToolResult r = Tool({"mdir", "-a", "-b", "-i", image, dir});
    return r.output;
}

std::string Get(const std::string& image, const std::string& file) {
    const std::string tmp = fs::temp_directory_path() / ("fat-get-" + std::to_string(::getpid()));
    fs::remove(tmp);
    Must(Tool({"mcopy", "-n", "-i", image, file, tmp}), "mcopy " + file);
    std::ifstream in(tmp, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), {});
    fs::remove(tmp);
    return data;
}

ToolResult Check(const std::string& image) { return Tool({"fsck.fat", "-n", image}); }

bool IsMountPoint(const std::string& path) {
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string a, b, c, d, point;
        // The fifth field is the mount point. The comparison is exact, so path must be absolute,
        // without a trailing slash; the kernel writes a blank as \040.
        if (f >> a >> b >> c >> d >> point && point == path) return true;
    }
    return false;
}

std::string KovfatPath() { return std::string(KOV_DIST_DIR) + "/kovfat"; }

Served::Served(const std::string& image, const std::string& point, bool readOnly) : point_(point) {
    fs::create_directories(point);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        if (readOnly) ::execl(KovfatPath().c_str(), "kovfat", image.c_str(), point.c_str(), "--readonly", nullptr);
        else ::execl(KovfatPath().c_str(), "kovfat", image.c_str(), point.c_str(), nullptr);
        ::_exit(127);
    }
    pid_ = pid;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Until the mount appears, files written under point would land in the plain host folder.
    while (!IsMountPoint(point)) {
        int status;
        if (::waitpid(pid, &status, WNOHANG) == pid || std::chrono::steady_clock::now() > until) {
            // A server that exited early has been reaped by waitpid here; with -1, ok() is false
            // and Stop() does not wait for it again.
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

Served::~Served() { Stop(); }

void Served::Stop() {
    if (pid_ <= 0) return;
    // A user other than root unmounts through fusermount3.
    if (::umount2(point_.c_str(), 0) != 0 && ::umount2(point_.c_str(), MNT_DETACH) != 0)
        Tool({"fusermount3", "-u", "-z", point_});
    int status;
    ::waitpid(pid_, &status, 0);
    // Makes a second call, such as the destructor's after an explicit Stop(), return at once.
    pid_ = -1;
}

}  // namespace fattest
