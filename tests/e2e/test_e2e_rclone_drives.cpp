// rclone remotes as drives, against rclone servers of the test's own
// (WebDAV and SFTP on 127.0.0.1, a configuration file made here): COPY at
// Exec both ways, a DOS program on the remote that writes there, what was
// written on the server once kov has ended, a server that cannot be
// reached, one that goes away in the middle of a copy, and a missing rclone.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/drive_mounts.h"
#include "tests/e2e/rclone_server.h"

namespace fs = std::filesystem;

namespace {

using e2e::DrawnWithin;
using e2e::ReadHost;

using e2e::DosPrograms;

std::string Pattern(size_t n, int seed) { return e2e::Pattern(n, seed, 11, 509); }

class RcloneDrives : public e2e::MountedDrives {
protected:
    void SetUp() override {
        e2e::MountedDrives::SetUp();
        if (IsSkipped()) return;
        if (::access("/usr/bin/rclone", X_OK) != 0) FAIL() << "rclone is not installed (scripts/deps.sh)";
        served = m.root + "/served";
        fs::create_directories(served);
        state = runtime + "/state";
        extraEnv["XDG_STATE_HOME"] = state;
    }
    void TearDown() override {
        server.reset();
        e2e::MountedDrives::TearDown();
    }
    void Serve(const std::string& protocol, bool start = true, std::vector<std::string> extra = {}) {
        server = std::make_unique<e2e::RcloneServer>(protocol, served, runtime + "/server", std::move(extra));
        std::string why;
        if (start) {
            ASSERT_TRUE(server->Start(why)) << why;
        }
        extraEnv["RCLONE_CONFIG"] = server->config();
    }
    // D: is the remote's root; C:\SRC is current at the start.
    void MapD(const std::string& flags = "") {
        MapDrive("drive D rclone:kovtest:" + flags, "C:\\SRC");
    }
    std::string served, state;
    std::unique_ptr<e2e::RcloneServer> server;
};

class EachServer : public RcloneDrives, public ::testing::WithParamInterface<const char*> {};

TEST_P(EachServer, CopiesBothWaysAndADosProgramWritesThere) {
    if (DosPrograms().empty()) GTEST_SKIP() << "nasm did not assemble the DOS test programs";
    if (::access("/usr/bin/dosbox", X_OK) != 0) GTEST_SKIP() << "dosbox is not installed";
    Serve(GetParam());
    const std::string there = Pattern(300000, 1), here = Pattern(200000, 2);
    fs::create_directories(served + "/GAMES");
    fs::copy_file(DosPrograms() + "/HELLO.COM", served + "/GAMES/HELLO.COM");
    std::ofstream(served + "/REMOTE.BIN", std::ios::binary) << there;
    m.Write("SRC\\ONE.BIN", here);
    MapD();
    const e2e::ProcessResult r = RunKov(
        "wait 2\n"
        "click 197 30\n"          // drive D:
        "wait 2\n"
        "move 300 300\n"
        "shot d.png\n"
        "click 100 46\n"          // GAMES
        "wait 2\n"
        "click 100 57\n"          // HELLO.COM
        "wait 1\n"
        "click 200 260\n"         // Yes
        "wait 1\n"
        "type D:\\GAMES\\RAN.TXT\n"
        "key Enter\n"
        "wait 3\n"
        "click 40 330\n"          // Exec
        "wait 1\n"
        "type COPY C:\\SRC\\ONE.BIN D:\\ONE.BIN\n"
        "key Enter\n"
        "wait 3\n"
        "click 300 300\n"
        "wait 2\n"
        "click 40 330\n"          // Exec
        "wait 1\n"
        "type COPY D:\\REMOTE.BIN C:\\SRC\\REMOTE.BIN\n"
        "key Enter\n"
        "wait 3\n"
        "click 300 300\n"
        "wait 2\n"
        "key Esc\n", 180);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const e2e::Screen d = Shot("d.png");
    EXPECT_EQ(d.TextAt(110, 11, 40), "Directory of D:\\");
    EXPECT_EQ(d.TextAt(80, 42, 8), "GAMES");
    EXPECT_EQ(d.TextAt(80, 53, 8), "REMOTE");
    // Once kov has ended, what was written is on the server.
    EXPECT_EQ(ReadHost(served + "/ONE.BIN"), here) << r.output;
    EXPECT_EQ(ReadHost(served + "/GAMES/RAN.TXT"), "written: D:\\GAMES\\RAN.TXT\r\n") << r.output;
    EXPECT_EQ(ReadHost(m.driveC + "/SRC/REMOTE.BIN"), there) << r.output;
    // rclone's cache is in kov's state folder.
    EXPECT_TRUE(fs::is_directory(state + "/kov/rclone/vfs")) << r.output;
    EXPECT_EQ(MountsLeft(), 0);
    EXPECT_EQ(RunFoldersLeft(), 0);
}

// A DOS program's way of saving: a file written, then renamed at once,
// before rclone uploads it. rclone mount refuses RENAME_NOREPLACE (EINVAL)
// and hard links: the layer's Rename falls back to a rename after a look
// that the new name is free.
TEST_P(EachServer, AFileRenamedRightAfterItsCopyArrivesUnderItsNewName) {
    Serve(GetParam());
    const std::string here = Pattern(3 * 1024 * 1024, 6);
    m.Write("SRC\\SAVE.BIN", here);
    MapD();
    const e2e::ProcessResult r = RunKov(
        "wait 2\n"
        "click 40 330\n"          // Exec
        "wait 1\n"
        "type COPY C:\\SRC\\SAVE.BIN D:\\SAVE.TMP\n"
        "key Enter\n"
        "wait 1\n"
        "click 300 300\n"
        "click 40 330\n"          // Exec
        "wait 1\n"
        "type REN D:\\SAVE.TMP SAVE.DAT\n"
        "key Enter\n"
        "wait 1\n"
        "click 300 300\n"
        "key Esc\n", 180);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ReadHost(served + "/SAVE.DAT") == here, true) << r.output;
    EXPECT_FALSE(fs::exists(served + "/SAVE.TMP")) << r.output;
    EXPECT_EQ(MountsLeft(), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, EachServer, ::testing::Values("webdav", "sftp"));

// A copy made just before kov ends, onto a slow server: rclone uploads it
// after the file is closed, and kov waits for that before it unmounts.
TEST_F(RcloneDrives, AFileWrittenLastIsOnTheServerOnceKovHasEnded) {
    Serve("webdav", true, {"--bwlimit", "1M"});
    const std::string big = Pattern(5 * 1024 * 1024, 4);
    m.Write("SRC\\LAST.BIN", big);
    MapD();
    const e2e::ProcessResult r = RunKov(
        "wait 2\n"
        "click 40 330\n"          // Exec
        "wait 1\n"
        "type COPY C:\\SRC\\LAST.BIN D:\\LAST.BIN\n"
        "key Enter\n"
        "wait 1\n"
        "click 300 300\n"
        "wait 2\n"               // the shell's screen back before its Esc
        "key Esc\n"
        "wait 2\n"
        "key Esc\n", 180);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ReadHost(served + "/LAST.BIN") == big, true) << r.output;
    EXPECT_EQ(MountsLeft(), 0);
    EXPECT_EQ(RunFoldersLeft(), 0);
}

// A remote mapped readonly is mounted read-only: a copy onto it is refused
// and the server gets nothing.
TEST_F(RcloneDrives, AReadOnlyRemoteTakesNoWrite) {
    Serve("webdav");
    std::ofstream(served + "/THERE.TXT") << "there\r\n";
    m.Write("SRC\\ONE.TXT", "one\r\n");
    MapD(" readonly");
    const e2e::ProcessResult r = RunKov(
        "wait 2\n"
        "click 40 330\n"          // Exec
        "wait 1\n"
        "type COPY C:\\SRC\\ONE.TXT D:\\ONE.TXT\n"
        "key Enter\n"
        "wait 2\n"
        "click 300 300\n"
        "click 40 330\n"          // Exec
        "wait 1\n"
        "type COPY D:\\THERE.TXT C:\\SRC\\THERE.TXT\n"
        "key Enter\n"
        "wait 2\n"
        "click 300 300\n"
        "key Esc\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Write protect error - D:\\ONE.TXT"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(served + "/ONE.TXT"));
    EXPECT_EQ(ReadHost(m.driveC + "/SRC/THERE.TXT"), "there\r\n");
    EXPECT_EQ(MountsLeft(), 0);
}

// A remote that does not answer: kov says so, starts all the same, and the
// drive is not ready.
TEST_F(RcloneDrives, AnUnreachableRemoteIsADriveThatIsNotReady) {
    Serve("webdav", false);
    MapD();
    const e2e::ProcessResult r = RunKov(
        "wait 2\n"
        "click 197 30\n"          // drive D:
        "wait 2\n"
        "shot notready.png\n"
        "click 325 267\n"         // No
        "wait 2\n"
        "key Esc\n");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("machine:7: drive D: rclone:kovtest:: not ready (mount failed"), std::string::npos)
        << r.output;
    EXPECT_TRUE(DrawnWithin(Shot("notready.png"), "Drive not ready", 150, 195, 400, 240));
    EXPECT_EQ(MountsLeft(), 0);
    EXPECT_EQ(RunFoldersLeft(), 0);
}

// Without rclone the drive is not ready, and the message names the package.
TEST_F(RcloneDrives, AMissingEngineIsNamedWithItsPackage) {
    Serve("webdav");
    MapD();
    fs::create_directories(m.root + "/nobin");
    extraEnv["PATH"] = m.root + "/nobin";
    const e2e::ProcessResult r = RunKov("wait 2\nkey Esc\n");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("machine:7: drive D: rclone:kovtest:: not ready (rclone, which serves rclone remotes, "
                            "is not installed (Debian package rclone))"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(MountsLeft(), 0);
    EXPECT_EQ(RunFoldersLeft(), 0);
}

// The server goes away while a large file is copied off the remote: the
// copy fails with the shell's message, and C: keeps what it had.
TEST_F(RcloneDrives, TheServerGoneMidCopyIsAFailedCopyAndNothingLocalIsLost) {
    Serve("webdav");
    {
        const int fd = ::open((served + "/BIG.BIN").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 1500LL * 1024 * 1024), 0);
        ::close(fd);
    }
    const std::string keep = Pattern(5000, 3);
    m.Write("SRC\\KEEP.BIN", keep);
    MapD();
    std::atomic<bool> stopped{false};
    std::thread killer([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const std::string target = m.driveC + "/SRC/BIG.BIN";
        std::error_code ec;
        while (std::chrono::steady_clock::now() < until) {
            if (fs::exists(target) && fs::file_size(target, ec) > 4 * 1024 * 1024) {
                server->Stop();
                stopped = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const e2e::ProcessResult r = RunKov(
        "wait 2\n"
        "click 197 30\n"          // drive D:, BIG.BIN
        "wait 2\n"
        "move 100 46\n"
        "down middle\n"
        "up\n"
        "click 40 130\n"          // Copy
        "wait 2\n"
        "click 172 30\n"          // C: in the picker: C:\SRC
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
    EXPECT_TRUE(DrawnWithin(Shot("stopped.png"), "Read fault", 150, 195, 400, 240));
    EXPECT_EQ(ReadHost(m.driveC + "/SRC/KEEP.BIN"), keep);
    EXPECT_EQ(MountsLeft(), 0);
    EXPECT_EQ(RunFoldersLeft(), 0);
}

}  // namespace
