/*
 * Runs a private sshd as a child process and ends it together with its sessions. Start makes the
 * keys, picks a port, writes the server and client configurations that share it, forks, and
 * returns true once the port accepts a connection. Port, client configuration and Remote are
 * therefore of use only after a successful Start. Stop finds the sessions through /proc, and the
 * child's pid, kept between the two, tells whether there is anything to end.
 */
#include "tests/e2e/ssh_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/platform/fat/fat_tools.h"

namespace fs = std::filesystem;

namespace e2e {
namespace {

// A file that cannot be opened reads as empty; Descendants relies on this for processes that end
// while it looks.
std::string ReadAll(const std::string& path) {
    std::ifstream f(path);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The account running the test is also the login name; a uid without a passwd entry falls back to
// root.
std::string UserName() {
    const passwd* pw = ::getpwuid(::getuid());
    return pw ? pw->pw_name : "root";
}

bool Listening(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// The processes below pid (sshd's sessions run in sessions of their own,
// so a process group would not catch them).
std::vector<pid_t> Descendants(pid_t root) {
    std::vector<std::pair<pid_t, pid_t>> all;  // pid, parent
    DIR* d = ::opendir("/proc");
    while (d) {
        dirent* e = ::readdir(d);
        if (!e) break;
        const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        // atoi gives 0 for entries such as "self" or ".", so only the numbered process folders
        // pass.
        if (pid <= 0) continue;
        std::istringstream stat(ReadAll("/proc/" + std::string(e->d_name) + "/stat"));
        std::string skip;
        std::string text = stat.str();
        // The program name stands in parentheses and may itself hold spaces or ')', so the fields
        // are counted from the last one: "42 (a) b) S 7" leaves "S 7", state S and parent 7.
        const size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        char state;
        pid_t parent = 0;
        rest >> state >> parent;
        all.emplace_back(pid, parent);
    }
    if (d) ::closedir(d);
    std::vector<pid_t> found{root};
    // found grows while it is walked, so grandchildren are reached too: with 5 under root and 9
    // under 5 it becomes root, 5, 9. The index stays valid when push_back moves the elements.
    for (size_t i = 0; i < found.size(); ++i)
        for (const auto& [pid, parent] : all)
            if (parent == found[i]) found.push_back(pid);
    return found;
}

}  // namespace

int FreePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, which lets the kernel choose a free one at bind; getsockname then reads
    // the choice back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

SshServer::SshServer(const std::string& folder) : folder_(folder) {}

std::string SshServer::Remote(const std::string& path) const { return UserName() + "@127.0.0.1:" + path; }

bool SshServer::Start(std::string& why) {
    if (::access("/usr/sbin/sshd", X_OK) != 0) return why = "sshd is not installed", false;
    fs::create_directories(folder_);
    ::chmod(folder_.c_str(), 0700);
    const std::string hostKey = folder_ + "/host_key", userKey = folder_ + "/user_key";
    for (const std::string& key : {hostKey, userKey}) {
        const fattest::ToolResult r = fattest::Tool({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key});
        if (r.exitCode != 0) return why = "ssh-keygen: " + r.output, false;
    }
    // copy_file throws when the target exists, so the folder must not hold an earlier
    // authorized_keys.
    fs::copy_file(userKey + ".pub", folder_ + "/authorized_keys");
    port_ = FreePort();
    // Privilege separation wants its empty folder.
    if (::geteuid() == 0) fs::create_directories("/run/sshd");
    const std::string config = folder_ + "/sshd_config";
    // The unnamed stream closes at the end of the statement, so the whole file is on disk before
    // sshd starts.
    std::ofstream(config) << "Port " << port_ << "\n"
                          << "ListenAddress 127.0.0.1\n"
                          << "HostKey " << hostKey << "\n"
                          << "AuthorizedKeysFile " << folder_ << "/authorized_keys\n"
                          << "PidFile " << folder_ << "/sshd.pid\n"
                          << "StrictModes no\nUsePAM no\nPasswordAuthentication no\n"
                          << "KbdInteractiveAuthentication no\nPubkeyAuthentication yes\n"
                          << "PermitRootLogin yes\nSubsystem sftp internal-sftp\n";
    std::string hostPub = ReadAll(hostKey + ".pub");
    // A port other than 22 needs the bracketed host form, or the strict host key check finds no
    // matching entry.
    std::ofstream(folder_ + "/known_hosts") << "[127.0.0.1]:" << port_ << " " << hostPub;
    clientConfig_ = folder_ + "/ssh_config";
    std::ofstream(clientConfig_) << "Host 127.0.0.1\n"
                                 << "  Port " << port_ << "\n"
                                 << "  IdentityFile " << userKey << "\n"
                                 << "  IdentitiesOnly yes\n"
                                 << "  UserKnownHostsFile " << folder_ << "/known_hosts\n"
                                 << "  StrictHostKeyChecking yes\n";
    // With -D sshd stays in the foreground, so pid_ is the server itself and not a parent that
    // exits. With -e its messages go to stderr, hence to sshd.log, which a failed start quotes.
    pid_ = ::fork();
    if (pid_ == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        const int log = ::open((folder_ + "/sshd.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(null, 0);
        ::dup2(log, 1);
        ::dup2(log, 2);
        ::execl("/usr/sbin/sshd", "/usr/sbin/sshd", "-D", "-e", "-f", config.c_str(), nullptr);
        ::_exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Listening(port_)) {
        int status;
        // waitpid gives 0 while sshd runs and its pid once it has ended, so a refused
        // configuration is reported without waiting out the ten seconds.
        if (::waitpid(pid_, &status, WNOHANG) == pid_ || std::chrono::steady_clock::now() > until) {
            why = "sshd did not start: " + ReadAll(folder_ + "/sshd.log");
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void SshServer::Stop() {
    if (pid_ <= 0) return;
    // The list is complete before the first kill: orphans get another parent, and their link to
    // pid_ would be lost.
    for (pid_t p : Descendants(pid_)) ::kill(p, SIGKILL);
    int status;
    ::waitpid(pid_, &status, 0);
    // Makes a second Stop, such as the destructor's, do nothing.
    pid_ = -1;
}

}  // namespace e2e
