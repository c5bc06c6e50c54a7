/*
 * Runs "rclone serve" as a child process and writes the client configuration that reaches it.
 * Start picks a port, writes the configuration, forks the server and polls the port until a
 * connection succeeds. The member pid_ ties Start to Stop: it is positive only while there is a
 * server to end, and the destructor relies on that too.
 */
#include "tests/e2e/rclone_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_util.h"
#include "tests/e2e/ssh_server.h"

namespace e2e {
namespace {

// Tests only that a TCP connection to the loopback port succeeds; it is closed again without a
// word of the protocol.
bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

constexpr const char* kPassword = "kov-test-pass";

}  // namespace

// Only stores the settings: config() names its file from here on, but the file is not written
// before Start.
RcloneServer::RcloneServer(const std::string& protocol, const std::string& folder, const std::string& work,
                           std::vector<std::string> extra)
    : protocol_(protocol), folder_(folder), work_(work), config_(work + "/rclone.conf"), extra_(std::move(extra)) {}

bool RcloneServer::Start(std::string& why) {
    ::mkdir(work_.c_str(), 0700);
    port_ = FreePort();
    const std::string addr = "127.0.0.1:" + std::to_string(port_);
    // With /dev/null as its configuration the server ignores any rclone settings of the user
    // running the tests.
    std::vector<std::string> argv = {"/usr/bin/rclone", "serve", protocol_, "--addr", addr, "--cache-dir",
                                     work_ + "/server-cache", "--config", "/dev/null"};
    std::ofstream conf(config_);
    conf << "[kovtest]\n";
    if (protocol_ == "sftp") {
        // An rclone configuration file holds passwords in obscured form, while the server's --pass
        // option below takes the plain one.
        const ProcessResult obscured = Run({"/usr/bin/rclone", "obscure", kPassword}, {}, "", 30);
        std::string pass = obscured.output;
        while (!pass.empty() && (pass.back() == '\n' || pass.back() == '\r')) pass.pop_back();
        if (obscured.exitCode != 0 || pass.empty()) {
            why = "rclone obscure: " + obscured.output;
            return false;
        }
        argv.insert(argv.end(), {"--user", "kov", "--pass", kPassword});
        conf << "type = sftp\nhost = 127.0.0.1\nport = " << port_ << "\nuser = kov\npass = " << pass
             << "\nshell_type = none\nmd5sum_command = none\nsha1sum_command = none\n";
    } else {
        conf << "type = webdav\nurl = http://" << addr << "/\nvendor = other\n";
    }
    // Closing flushes the file, so it is complete before a client reads it.
    conf.close();
    argv.insert(argv.end(), extra_.begin(), extra_.end());
    // The served folder comes last, after the caller's further options.
    argv.push_back(folder_);
    const std::string log = work_ + "/server.log";
    pid_ = ::fork();
    if (pid_ == 0) {
        // Both outputs go to the log, which becomes part of why if the start fails.
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(out, 2);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    // Ready once it takes connections (the sftp server makes its host keys first).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Accepts(port_)) {
        int status;
        // A server that exits early, say over a bad option, is noticed here at once instead of
        // after the 60 seconds.
        if (::waitpid(pid_, &status, WNOHANG) == pid_ || std::chrono::steady_clock::now() > until) {
            pid_ = -1;
            why = "rclone serve " + protocol_ + " did not start: " + ReadHost(log);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void RcloneServer::Stop() {
    // Makes a second Stop harmless, and keeps kill from getting -1, which would signal every
    // process it may reach.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status;
    ::waitpid(pid_, &status, 0);
    // The process is reaped and its number may be used again, so it must not be signalled any
    // more.
    pid_ = -1;
}

}  // namespace e2e
