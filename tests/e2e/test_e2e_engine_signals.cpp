// A kov ended by a signal while a CD image, an archive and an rclone remote
// are mounted: the engines unmount with it, and the next start of kov
// removes what is left, mounts them again and leaves nothing behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/cd_images.h"
#include "tests/e2e/drive_mounts.h"
#include "tests/e2e/rclone_server.h"

namespace fs = std::filesystem;

namespace {

class EngineDrivesEnd : public e2e::MountedDrives {
protected:
    void TearDown() override {
        server.reset();
        e2e::MountedDrives::TearDown();
    }
    std::unique_ptr<e2e::RcloneServer> server;
};

TEST_F(EngineDrivesEnd, AfterASignalNothingStaysMountedAndTheNextStartWorks) {
    fs::create_directories(m.root + "/disc");
    std::ofstream(m.root + "/disc/CD.TXT") << "cd\r\n";
    std::string why;
    ASSERT_TRUE(e2e::MakeIso(m.root + "/disc", "DISC", m.root + "/disc.iso", why)) << why;
    ASSERT_EQ(std::system(("cd '" + m.root + "/disc' && zip -q '" + m.root + "/pack.zip' CD.TXT").c_str()), 0);
    fs::create_directories(m.root + "/served");
    server = std::make_unique<e2e::RcloneServer>("webdav", m.root + "/served", runtime + "/server");
    ASSERT_TRUE(server->Start(why)) << why;
    extraEnv["RCLONE_CONFIG"] = server->config();
    extraEnv["XDG_STATE_HOME"] = runtime + "/state";
    m.extraLines = {"drive A " + m.root + "/pack.zip", "drive D " + m.root + "/disc.iso", "drive E rclone:kovtest:"};
    m.WriteMachineFile();
    const std::string script = m.root + "/long.script";
    // The shot is taken once the shell runs: kov has mounted every drive
    // and handed their folders to its signal handler.
    std::ofstream(script) << "wait 2\nclick 197 30\nwait 1\nshot up.png\nwait 2000000000\n";
    const struct {
        int sig;
        int foldersLeft;  // run folders left for the next start
    } cases[] = {{SIGKILL, 1}, {SIGTERM, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.sig));
        const pid_t kov = ::fork();
        if (kov == 0) {
            for (const auto& [k, v] : Env(script)) ::setenv(k.c_str(), v.c_str(), 1);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            const std::string kovPath = e2e::DistDir() + "/kov";
            ::execl(kovPath.c_str(), "kov", nullptr);
            ::_exit(127);
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((MountsLeft() < 3 || !fs::exists(m.root + "/up.png")) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        fs::remove(m.root + "/up.png");
        ASSERT_EQ(MountsLeft(), 3) << "kov did not mount A:, D: and E:";
        ::kill(kov, c.sig);
        int status = 0;
        ::waitpid(kov, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig);
        // The engines end with kov. After SIGKILL rclone's own unmount can
        // meet the mount still busy with the ending shell, and rclone ends
        // all the same: that mount is the next start's to remove.
        const bool rcloneMayStay = c.sig == SIGKILL;
        auto stuck = [&] {
            std::vector<std::string> left;
            for (const std::string& point : Points())
                if ((point.back() != 'E' || !rcloneMayStay) && fattest::IsMountPoint(point)) left.push_back(point);
            return left;
        };
        const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!stuck().empty() && std::chrono::steady_clock::now() < gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(stuck(), std::vector<std::string>{});
        EXPECT_EQ(RunFoldersLeft(), c.foldersLeft);

        const e2e::ProcessResult r = RunKov(
            "wait 2\n"
            "click 197 30\n"          // drive D:
            "wait 2\n"
            "move 300 300\n"
            "shot d.png\n"
            "key Esc\n");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(Shot("d.png").TextAt(80, 42, 8), "CD");
        EXPECT_EQ(MountsLeft(), 0);
        EXPECT_EQ(RunFoldersLeft(), 0);
    }
}

}  // namespace
