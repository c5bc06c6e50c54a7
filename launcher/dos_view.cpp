#include "launcher/dos_view.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "launcher/leftovers.h"
#include "launcher/run_command.h"
#include "platform/dos/dos.h"
#include "platform/machine/drive_kinds.h"
#include "platform/machine/machine.h"

namespace dosrun {

namespace {

// DOSBox's mount lines take the view's path as it is: only plain characters.
std::string TempBase() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    for (char c : base)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '_' || c == '-'))
            return "/tmp";
    return base[0] == '/' ? base : "/tmp";
}

// Beside this program, beside the machine's launcher (a program started
// from elsewhere in the machine), or on the PATH.
std::string ServerPath() {
    std::error_code ec;
    std::string server = machine::ProgramFolder(ec) + "/kovdosview";
    if (!ec && ::access(server.c_str(), X_OK) == 0) return server;
    dos::ResolvedPath launcher;
    if (dos::Resolve(machine::Current().config.launcher, launcher) == dos::errOk && launcher.exists) {
        server = launcher.hostPath.substr(0, launcher.hostPath.rfind('/') + 1) + "kovdosview";
        if (::access(server.c_str(), X_OK) == 0) return server;
    }
    return runner::FindOnHostPath("kovdosview");
}

}  // namespace

bool ServedByView(char letter) {
    const machine::DriveMap& map = machine::Current().config.drives[letter - 'A'];
    // An archive's names are the layer's aliases, as a host folder's are;
    // FAT images and CD images have names of their own.
    return map.mapped && (map.source.empty() || map.remote || machine::KindOf(map) == machine::DriveKind::archive);
}

bool DriveView::Start(const std::vector<ViewDrive>& drives, std::string& error) {
    const std::string server = ServerPath();
    if (server.empty()) {
        error = "kovdosview, which shows DOSBox the drives, is not beside kov nor on the PATH";
        return false;
    }
    std::string pattern = TempBase() + "/kov-view-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        error = std::string("cannot make a folder for DOSBox's drives: ") + std::strerror(errno);
        return false;
    }
    path_ = pattern;
    runner::NoteTemporary(path_);
    std::vector<std::string> args = {"kovdosview", path_, "3"};
    for (const auto& d : drives) {
        args.emplace_back(1, d.letter);
        args.push_back(std::string(d.readonly ? "ro" : "rw") + (d.removable ? "r" : ""));
        args.push_back(d.folder);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        error = std::string("cannot start kovdosview: ") + std::strerror(errno);
        return false;
    }
    const pid_t parent = ::getpid();
    server_ = ::fork();
    if (server_ == 0) {
        // A session of its own: a Ctrl+C meant for the program does not
        // take the drives away under it. It ends with the process that
        // started it.
        ::setsid();
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) ::_exit(127);
        const int null = ::open("/dev/null", O_RDWR);
        if (null < 0 || ::dup2(null, STDIN_FILENO) < 0 || ::dup2(null, STDOUT_FILENO) < 0) ::_exit(127);
        // The server tells on descriptor 3 that it is ready.
        if (ready[1] == 3 ? ::fcntl(3, F_SETFD, 0) < 0 : ::dup2(ready[1], 3) < 0) ::_exit(127);
        ::execv(server.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(ready[1]);
    if (server_ < 0) {
        ::close(ready[0]);
        error = std::string("cannot start kovdosview: ") + std::strerror(errno);
        return false;
    }
    // The server says it is ready once the kernel talks to it, or ends.
    char byte = 0;
    ssize_t n;
    while ((n = ::read(ready[0], &byte, 1)) < 0 && errno == EINTR) {}
    ::close(ready[0]);
    if (n != 1) {
        int status = 0;
        while (::waitpid(server_, &status, 0) < 0 && errno == EINTR) {}
        server_ = -1;
        error = "kovdosview could not show DOSBox the drives (it needs FUSE: /dev/fuse and fusermount3)";
        return false;
    }
    return true;
}

DriveView::~DriveView() {
    if (server_ > 0) {
        ::kill(server_, SIGTERM);
        int status = 0;
        while (::waitpid(server_, &status, 0) < 0 && errno == EINTR) {}
    }
    // Only an empty folder goes: were the view still mounted, nothing
    // below it is touched.
    if (!path_.empty()) ::rmdir(path_.c_str());
}

}  // namespace dosrun
