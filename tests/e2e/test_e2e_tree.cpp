// The directory tree through the real launcher and shell: the Tree window
// changes to a clicked directory, Mdir adds a directory to the cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/e2e_util.h"

namespace fs = std::filesystem;

namespace {

class TreeEndToEnd : public e2e::ShellEndToEnd {};

TEST_F(TreeEndToEnd, TreeClickListsTheDirectoryAndMdirGrowsTheCache) {
    m.Write("PROJ\\SRC\\MAIN.C", "int main;\r\n");
    // The tree: 0 C:\, 1 PROJ, 2 SRC, 3 UTILS.
    auto r = RunScript(
        "wait 2\n"
        "click 40 80\n"          // Tree
        "wait 2\n"
        "shot tree.png\n"
        "click 170 67\n"         // SRC
        "wait 2\n"
        "shot list.png\n"
        "click 40 105\n"         // Mdir
        "wait 2\n"
        "type NEWDIR\n"
        "key Enter\n"
        "wait 2\n"
        "shot made.png\n"
        "key Esc\n");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Shot("tree.png").TextAt(104, 42, 3), "C:\\");
    EXPECT_EQ(Shot("tree.png").TextAt(160, 64, 3), "SRC");
    const e2e::Screen list = Shot("list.png");
    EXPECT_EQ(list.TextAt(110, 11, 40), "Directory of C:\\PROJ\\SRC");
    EXPECT_TRUE(fs::is_directory(m.driveC + "/PROJ/SRC/NEWDIR"));
    // The cache of C: holds the new record below SRC.
    const std::string cache = Cache();
    ASSERT_EQ(cache.size() % 14, 0u);
    ASSERT_EQ(cache.size(), 5u * 14);
    EXPECT_EQ(cache[3 * 14], 3);
    EXPECT_EQ(cache.substr(3 * 14 + 1, 7), std::string("\x06NEWDIR"));
    EXPECT_EQ(cache.substr(4 * 14 + 1, 6), std::string("\x05UTILS"));
}

}  // namespace

// D: is one folder in a first run and another in the next, once as a folder
// of kov's command line and once as a drive of the machine file: the second
// run's Tree shows the second folder's directories, never the tree the
// first run left, and a click in it lists the directory.
TEST_F(TreeEndToEnd, TheTreeOfADriveWhoseFolderChangedIsTheNewFolders) {
    const std::string first = m.root + "/first", second = m.root + "/second";
    fs::create_directories(first + "/ONE/ALPHA");
    fs::create_directories(second + "/TWO/BETA");
    const struct {
        const char* how;
        bool onCommandLine;
    } cases[] = {{"folders of the command line", true}, {"drives of the machine file", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        auto run = [&](const std::string& folder, const std::string& shot) {
            m.extraLines.clear();
            if (!c.onCommandLine) m.extraLines.push_back("drive D " + folder);
            m.WriteMachineFile();
            const std::string path = m.root + "/run.script";
            std::ofstream(path) << std::string(c.onCommandLine ? "" : "wait 2\nclick 197 30\n") +  // drive D:
                                       "wait 2\n"
                                       "click 40 80\n"   // Tree
                                       "wait 2\n"
                                       "shot " + shot + "-tree.png\n"
                                       "click 170 67\n"  // the directory below the first one
                                       "wait 2\n"
                                       "move 300 300\n"
                                       "shot " + shot + "-list.png\n"
                                       "key Esc\n";
            std::vector<std::string> argv = {e2e::DistDir() + "/kov"};
            if (c.onCommandLine) argv.push_back(folder);
            return e2e::Run(argv, {{"KOV_MACHINE", m.machineFile}, {"KOV_SCRIPT", path}, {"KOV_DISPLAY", "headless"}},
                            m.root, 120);
        };
        auto r = run(first, "first");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        ASSERT_EQ(Shot("first-tree.png").TextAt(160, 64, 8), "ALPHA") << "the tree is not as this test expects";
        r = run(second, "second");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(Shot("second-tree.png").TextAt(160, 64, 8), "BETA");
        EXPECT_EQ(Shot("second-list.png").TextAt(110, 11, 40), "Directory of D:\\TWO\\BETA");
        // And back: the first folder's tree again, made for it.
        r = run(first, "again");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(Shot("again-tree.png").TextAt(160, 64, 8), "ALPHA");
    }
}
