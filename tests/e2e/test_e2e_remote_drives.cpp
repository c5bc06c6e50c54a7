// Remote folders through sshfs, against an sshd of the test's own: a copy
// to the remote drive and back, the server stopped in the middle of a copy
// (the copy fails, the source stays, nothing is left mounted), and a
// host that cannot be reached.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/e2e/drive_mounts.h"
#include "tests/e2e/ssh_server.h"

namespace fs = std::filesystem;

namespace {

using e2e::DrawnWithin;
using e2e::ReadHost;

std::string Pattern(size_t n, int seed) { return e2e::Pattern(n, seed, 17, 1021); }

class RemoteDrives : public e2e::MountedDrives {
protected:
    void SetUp() override {
        e2e::MountedDrives::SetUp();
        if (IsSkipped()) return;
        if (::access("/usr/bin/sshfs", X_OK) != 0) FAIL() << "sshfs is not installed (scripts/deps.sh)";
        server = std::make_unique<e2e::SshServer>(runtime + "/sshd");
        std::string why;
        ASSERT_TRUE(server->Start(why)) << why;
        extraEnv["KOV_SSH_CONFIG"] = server->clientConfig();
        remote = m.root + "/remote";
        fs::create_directories(remote);
    }
    void TearDown() override {
        server.reset();
        e2e::MountedDrives::TearDown();
    }
    // C:\SRC is current at the start: it lists .. and then its files.
    void MapE(const std::string& remoteSpec) {
        MapDrive("drive E " + remoteSpec, "C:\\SRC");
    }
    std::unique_ptr<e2e::SshServer> server;
    std::string remote;
};

TEST_F(RemoteDrives, ACopyToTheRemoteDriveAndBackArrivesByteForByte) {
    const std::string there = Pattern(300000, 1), here = Pattern(200000, 2);
    std::ofstream(remote + "/REMOTE.BIN", std::ios::binary) << there;
    m.Write("SRC\\ONE.BIN", here);
    MapE(server->Remote(remote));
    const e2e::ProcessResult r = RunKov(
        "wait 2\n"
        "click 222 30\n"          // drive E: lists REMOTE.BIN
        "wait 2\n"
        "move 300 300\n"
        "shot e.png\n"
        "move 100 46\n"
        "down middle\n"
        "up\n"
        "click 40 130\n"          // Copy
        "wait 2\n"
        "click 172 30\n"          // C: in the picker: C:\SRC
        "wait 2\n"
        "click 40 250\n"          // Go
        "wait 3\n"
        "click 172 30\n"          // drive C:, C:\SRC: .., then ONE.BIN first (the older)
        "wait 2\n"
        "move 100 57\n"
        "down middle\n"
        "up\n"
        "click 40 130\n"          // Copy
        "wait 2\n"
        "click 222 30\n"          // E: in the picker
        "wait 2\n"
        "click 40 250\n"          // Go
        "wait 3\n"
        "key Esc\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Shot("e.png").TextAt(110, 11, 40), "Directory of E:\\");
    EXPECT_EQ(Shot("e.png").TextAt(80, 42, 8), "REMOTE");
    EXPECT_EQ(ReadHost(m.driveC + "/SRC/REMOTE.BIN"), there);
    EXPECT_EQ(ReadHost(remote + "/ONE.BIN"), here);
    EXPECT_EQ(MountsLeft(), 0);
    EXPECT_EQ(RunFoldersLeft(), 0);
}

TEST_F(RemoteDrives, TheServerStoppedMidCopyIsAClearErrorAndTheSourceStays) {
    // Large enough that the copy is still running when the server goes; a
    // sparse file costs no disk on C:.
    const std::string big = m.driveC + "/SRC/BIG.BIN";
    fs::create_directories(m.driveC + "/SRC");
    {
        const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 1500LL * 1024 * 1024), 0);
        ::pwrite(fd, "head", 4, 0);
        ::close(fd);
    }
    MapE(server->Remote(remote));
    std::atomic<bool> stopped{false};
    std::thread killer([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::error_code ec;
        while (std::chrono::steady_clock::now() < until) {
            if (fs::exists(remote + "/BIG.BIN") && fs::file_size(remote + "/BIG.BIN", ec) > 4 * 1024 * 1024) {
                server->Stop();
                stopped = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const e2e::ProcessResult r = RunKov(
        "wait 2\n"
        "move 100 57\n"           // BIG.BIN
        "down middle\n"
        "up\n"
        "click 40 130\n"          // Copy
        "wait 2\n"
        "click 222 30\n"          // E: in the picker
        "wait 2\n"
        "click 40 250\n"          // Go
        "wait 3\n"
        "shot stopped.png\n"
        "click 300 300\n"         // away with the message
        "wait 2\n"
        "key Esc\n", 180);
    killer.join();
    ASSERT_TRUE(stopped) << "the copy was over before the server could be stopped";
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The copy stops with the shell's message for a failed write.
    EXPECT_TRUE(DrawnWithin(Shot("stopped.png"), "Disk full", 150, 195, 400, 240));
    EXPECT_EQ(fs::file_size(big), 1500ULL * 1024 * 1024);
    char head[4] = {};
    std::ifstream(big, std::ios::binary).read(head, 4);
    EXPECT_EQ(std::string(head, 4), "head");
    EXPECT_EQ(MountsLeft(), 0);
    EXPECT_EQ(RunFoldersLeft(), 0);
}

// A host that does not answer: kov says so, starts all the same, and the
// drive is not ready, as a floppy drive without a disk.
TEST_F(RemoteDrives, AnUnreachableHostIsADriveThatIsNotReady) {
    server->Stop();
    MapE(server->Remote(remote));
    const e2e::ProcessResult r = RunKov(
        "wait 2\n"
        "click 222 30\n"          // drive E:
        "wait 2\n"
        "shot notready.png\n"
        "click 325 267\n"         // No
        "wait 2\n"
        "key Esc\n");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("machine:7: drive E: " + server->Remote(remote) + ": not ready (mount failed"),
              std::string::npos) << "[" << r.output << "] " << r.output.size();
    EXPECT_TRUE(DrawnWithin(Shot("notready.png"), "Drive not ready", 150, 195, 400, 240));
    EXPECT_EQ(MountsLeft(), 0);
    EXPECT_EQ(RunFoldersLeft(), 0);
}

}  // namespace
