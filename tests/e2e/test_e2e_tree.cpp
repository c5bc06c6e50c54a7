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
