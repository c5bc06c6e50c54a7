// An rclone server of the test's own on a loopback port ("rclone serve
// webdav" or "rclone serve sftp" of a folder), and an rclone configuration
// file naming it as the remote "kovtest".
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace e2e {

class RcloneServer {
public:
    // protocol is "webdav" or "sftp"; folder holds what it serves, work
    // its configuration and keys.
    // extra: further options of the server ("--bwlimit", "1M").
    RcloneServer(const std::string& protocol, const std::string& folder, const std::string& work,
                 std::vector<std::string> extra = {});
    ~RcloneServer() { Stop(); }
    // Starts the server and waits until it takes connections.
    bool Start(std::string& why);
    // Ends it at once (SIGKILL), connections and all.
    void Stop();
    // The configuration file (RCLONE_CONFIG) for the remote "kovtest".
    const std::string& config() const { return config_; }

private:
    std::string protocol_, folder_, work_, config_;
    std::vector<std::string> extra_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace e2e
