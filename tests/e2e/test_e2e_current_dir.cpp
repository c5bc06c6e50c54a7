// A current directory above a drive's root in the machine file stays at the
// root, for the shell and for the programs it runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/e2e_util.h"

namespace {

using CurrentDirEndToEnd = e2e::ShellEndToEnd;

TEST_F(CurrentDirEndToEnd, ACurrentDirectoryAboveTheRootIsTheRoot) {
    std::ofstream(m.root + "/secret.txt") << "secret beside the drive";
    std::ifstream in(m.machineFile);
    std::string machine((std::istreambuf_iterator<char>(in)), {});
    const size_t at = machine.find("current C:\\\n");
    ASSERT_NE(at, std::string::npos);
    machine.replace(at, 12, "current C:\\..\n");
    std::ofstream(m.machineFile) << machine;
    const e2e::ProcessResult r = RunScript(
        "wait 2\n"
        "shot list.png\n"
        "click 40 330\n"  // Exec
        "wait 1\n"
        "type COPY SECRET.TXT LEAKED.TXT\n"
        "key Enter\n"
        "wait 3\n"
        "click 300 300\n"
        "wait 2\n"
        "key Esc\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Shot("list.png").TextAt(110, 11, 40), "Directory of C:\\");
    EXPECT_FALSE(std::filesystem::exists(m.driveC + "/LEAKED.TXT"));
    EXPECT_FALSE(std::filesystem::exists(m.root + "/LEAKED.TXT"));
}

}  // namespace
