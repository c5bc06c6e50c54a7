// Del through the real launcher and shell: a marked directory tree and a
// marked file go, and the tree cache no longer lists the directories.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/e2e/e2e_util.h"

namespace fs = std::filesystem;

namespace {

class DeleteEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(e2e::DistDir() + "/kov") || !fs::exists(e2e::DistDir() + "/KOV.PRG"))
            GTEST_SKIP() << "the distribution has no kov or KOV.PRG";
        m.InstallDistribution();
        m.WriteMachineFile();
    }
    e2e::ProcessResult RunScript(const std::string& script) {
        const std::string path = m.root + "/run.script";
        std::ofstream(path) << script;
        return e2e::Run({e2e::DistDir() + "/kov"},
                        {{"KOV_MACHINE", m.machineFile}, {"KOV_SCRIPT", path}, {"KOV_DISPLAY", "headless"}},
                        m.root, 120);
    }
    e2e::Screen Shot(const std::string& name) {
        e2e::Screen s;
        EXPECT_TRUE(s.Load(m.root + "/" + name)) << name;
        return s;
    }
    std::string Cache() const {
        std::ifstream f(m.driveC + "/UTILS/KOVTREEC.DAT", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    e2e::Machine m;
};

TEST_F(DeleteEndToEnd, AMarkedTreeAndFileGoAndTheCacheForgetsTheDirectories) {
    m.Write("PROJ\\SRC\\DEEP\\MAIN.C", "int main;\r\n");
    m.Write("PROJ\\README.TXT", "read me\r\n");
    m.Write("JUNK.TXT", "junk\r\n");
    // C:\ lists PROJ, UTILS, COMMAND.COM, JUNK.TXT; the tree: C:\, PROJ, SRC,
    // DEEP, UTILS.
    auto r = RunScript(
        "wait 2\n"
        "click 40 80\n"          // Tree: scans the drive and writes the cache
        "wait 2\n"
        "click 110 45\n"         // C:\ back in the panel
        "wait 2\n"
        "move 300 300\n"
        "shot list.png\n"
        "move 100 46\n"          // PROJ
        "down middle\n"
        "up\n"
        "move 100 79\n"          // JUNK.TXT
        "down middle\n"
        "up\n"
        "wait 1\n"
        "shot marked.png\n"
        "click 40 180\n"         // Del
        "wait 1\n"
        "shot sure.png\n"
        "click 240 155\n"        // Yes
        "wait 2\n"
        "shot after.png\n"
        "key Esc\n");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const e2e::Screen list = Shot("list.png");
    EXPECT_EQ(list.TextAt(80, 42, 4), "PROJ");
    EXPECT_EQ(list.TextAt(80, 75, 4), "JUNK");
    const e2e::Screen marked = Shot("marked.png");
    EXPECT_EQ(marked.TextAt(67, 42, 1), ">");
    EXPECT_EQ(marked.TextAt(67, 75, 1), ">");
    EXPECT_EQ(Shot("sure.png").TextAt(213, 112, 13), "Are you sure?");
    EXPECT_FALSE(m.Exists("PROJ"));
    EXPECT_FALSE(m.Exists("JUNK.TXT"));
    EXPECT_TRUE(m.Exists("COMMAND.COM"));
    // The list shows what is left: UTILS and COMMAND.COM.
    const e2e::Screen after = Shot("after.png");
    EXPECT_EQ(after.TextAt(80, 42, 5), "UTILS");
    EXPECT_EQ(after.TextAt(80, 53, 7), "COMMAND");
    EXPECT_EQ(after.TextAt(80, 64, 4), "");
    const std::string cache = Cache();
    ASSERT_EQ(cache.size(), 2u * 14);
    EXPECT_EQ(cache[0], 0);
    EXPECT_EQ(cache[14], 1);
    EXPECT_EQ(cache.substr(14 + 1, 6), std::string("\x05UTILS"));
}

}  // namespace
