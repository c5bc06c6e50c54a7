// An sshd of the test's own on a loopback port: a throw-away host key and
// client key, its own configuration, and an ssh client configuration for
// kov (KOV_SSH_CONFIG) that trusts only that server. Never the system's sshd.
#pragma once

#include <string>
#include <sys/types.h>

namespace e2e {

class SshServer {
public:
    explicit SshServer(const std::string& folder);
    ~SshServer() { Stop(); }
    // Starts sshd; false with why when it cannot run here.
    bool Start(std::string& why);
    // Ends sshd and every session it serves, at once.
    void Stop();
    int port() const { return port_; }
    const std::string& clientConfig() const { return clientConfig_; }
    // "user@127.0.0.1:" + path, the machine file's form of a remote folder.
    std::string Remote(const std::string& path) const;

private:
    std::string folder_, clientConfig_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// A loopback port that nothing listens on (just now).
int FreePort();

}  // namespace e2e
