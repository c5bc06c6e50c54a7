// Files known to DOS by aliases, through the real launcher and shell: Del,
// Ren and Move act on exactly the marked files, and a move keeps the host
// names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/e2e_util.h"

namespace fs = std::filesystem;

namespace {

using e2e::ReadHost;

std::string Photo(int i) { return "IMG_20230101_12000" + std::to_string(i) + ".jpg"; }

struct PhotoCase {
    const char* name;
    const char* command;  // the script from the command button on
    // Where photo i is afterwards, relative to C:\PHOTOS ("" = gone).
    std::string (*whereIs)(int i);
};

class AliasEndToEnd : public e2e::ShellEndToEnd, public ::testing::WithParamInterface<PhotoCase> {};

// Six photos that DOS knows as IMG_20~1.JPG to IMG_20~6.JPG; the first three
// are marked. Each command must touch those three and no other, though every
// erased or moved alias would once have handed its number to the next file.
TEST_P(AliasEndToEnd, ACommandActsOnExactlyTheMarkedPhotos) {
    const PhotoCase& c = GetParam();
    fs::create_directories(m.driveC + "/PHOTOS/DST");
    for (int i = 1; i <= 6; ++i) std::ofstream(m.driveC + "/PHOTOS/" + Photo(i)) << "photo " << i;
    const std::string machine = ReadHost(m.machineFile);
    std::ofstream(m.machineFile) << machine.substr(0, machine.find("current ")) << "current C:\\PHOTOS\n"
                                 << machine.substr(machine.find('\n', machine.find("current ")) + 1);
    // C:\PHOTOS lists "..", DST, then the photos in name order.
    const std::string script = std::string(
                                   "wait 2\n"
                                   "shot list.png\n"
                                   "shift on\n"
                                   "click 100 68\n"
                                   "click 100 79\n"
                                   "click 100 90\n"
                                   "shift off\n"
                                   "wait 1\n") +
                               c.command + "wait 2\nkey Esc\n";
    const e2e::ProcessResult r = RunScript(script);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const e2e::Screen list = Shot("list.png");
    EXPECT_EQ(list.TextAt(80, 64, 8), "IMG_20~1");
    EXPECT_EQ(list.TextAt(80, 119, 8), "IMG_20~6");
    for (int i = 1; i <= 6; ++i) {
        SCOPED_TRACE(i);
        const std::string where = i <= 3 ? c.whereIs(i) : Photo(i);
        for (const auto& entry : fs::recursive_directory_iterator(m.driveC + "/PHOTOS")) {
            if (entry.is_regular_file() && ReadHost(entry.path()) == "photo " + std::to_string(i)) {
                EXPECT_EQ(fs::relative(entry.path(), m.driveC + "/PHOTOS").string(), where);
            }
        }
        if (!where.empty()) {
            EXPECT_EQ(ReadHost(m.driveC + "/PHOTOS/" + where), "photo " + std::to_string(i));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, AliasEndToEnd,
    ::testing::Values(
        PhotoCase{"Del",
                  "click 40 180\nwait 1\nclick 240 155\n",  // Del, Yes
                  [](int) { return std::string(); }},
        PhotoCase{"Ren",
                  "click 40 205\nwait 1\n"
                  "type R1.JPG\nkey Enter\nwait 1\n"
                  "type R2.JPG\nkey Enter\nwait 1\n"
                  "type R3.JPG\nkey Enter\n",
                  [](int i) { return "R" + std::to_string(i) + ".JPG"; }},
        PhotoCase{"Move",
                  "click 40 155\nwait 2\n"
                  "click 100 57\nwait 2\n"  // DST in the picker
                  "click 40 250\n",         // Go
                  [](int i) { return "DST/" + Photo(i); }}),
    [](const ::testing::TestParamInfo<PhotoCase>& p) { return std::string(p.param.name); });

}  // namespace
