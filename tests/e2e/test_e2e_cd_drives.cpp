// CD images as drives, through the real launcher and shell: an ISO image and
// a CUE sheet with its BIN are mounted by fuseiso for the shell and by
// DOSBox's imgmount for the DOS programs; both are read-only, and nothing is
// left mounted when kov ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/cd_images.h"
#include "tests/e2e/drive_mounts.h"

namespace fs = std::filesystem;

namespace {

using e2e::ReadHost;

using e2e::DosPrograms;

std::string Pattern(size_t n, int seed) { return e2e::LetterPattern(n, seed, 'A', 7, 97); }

class CdDrives : public e2e::MountedDrives {
protected:
    void SetUp() override {
        e2e::MountedDrives::SetUp();
        if (IsSkipped()) return;
        if (::access("/usr/bin/xorriso", X_OK) != 0) FAIL() << "xorriso is not installed (scripts/deps.sh)";
        disc = m.root + "/disc";
        fs::create_directories(disc + "/GAMES");
        readme = Pattern(70000, 3);
        std::ofstream(disc + "/README.TXT", std::ios::binary) << readme;
        if (!DosPrograms().empty()) fs::copy_file(DosPrograms() + "/HELLO.COM", disc + "/GAMES/HELLO.COM");
        std::string why;
        ASSERT_TRUE(e2e::MakeIso(disc, "KOVDISC", m.root + "/game.iso", why)) << why;
    }
    void MapD(const std::string& source) { MapDrive("drive D " + source); }
    std::string disc, readme;
};

struct DiscCase {
    const char* name;
    bool cue;
};

class EachDisc : public CdDrives, public ::testing::WithParamInterface<DiscCase> {};

// The shell lists the disc, a click runs the DOS program on it in DOSBox, and
// COPY at Exec takes a file off it; a copy onto it is refused.
TEST_P(EachDisc, ListedCopiedFromAndItsProgramRuns) {
    if (DosPrograms().empty()) GTEST_SKIP() << "nasm did not assemble the DOS test programs";
    if (::access("/usr/bin/dosbox", X_OK) != 0) GTEST_SKIP() << "dosbox is not installed";
    std::string source = m.root + "/game.iso";
    if (GetParam().cue) {
        std::string why;
        ASSERT_TRUE(e2e::MakeCueBin(source, m.root + "/game.bin", m.root + "/game.cue", 2, why)) << why;
        fs::remove(source);
        source = m.root + "/game.cue";
    }
    m.Write("KEEP.TXT", "keep\r\n");
    MapD(source);
    const e2e::ProcessResult r = RunKov(
        "wait 2\n"
        "click 197 30\n"          // drive D:
        "wait 2\n"
        "move 300 300\n"
        "shot d.png\n"
        "click 100 46\n"          // GAMES
        "wait 2\n"
        "move 300 300\n"
        "shot games.png\n"
        "click 100 57\n"          // HELLO.COM
        "wait 1\n"
        "click 200 260\n"         // Yes
        "wait 1\n"
        "type C:\\RAN.TXT\n"
        "key Enter\n"
        "wait 3\n"
        "click 40 330\n"          // Exec
        "wait 1\n"
        "type COPY D:\\README.TXT C:\\README.TXT\n"
        "key Enter\n"
        "wait 3\n"
        "click 300 300\n"
        "wait 2\n"
        "click 40 330\n"          // Exec
        "wait 1\n"
        "type COPY C:\\KEEP.TXT D:\\KEEP.TXT\n"
        "key Enter\n"
        "wait 3\n"
        "click 300 300\n"
        "wait 2\n"
        "key Esc\n", 180);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const e2e::Screen d = Shot("d.png");
    EXPECT_EQ(d.TextAt(110, 11, 40), "Directory of D:\\");
    EXPECT_EQ(d.TextAt(80, 42, 8), "GAMES");
    EXPECT_EQ(d.TextAt(80, 53, 8), "README");
    EXPECT_EQ(Shot("games.png").TextAt(80, 53, 8), "HELLO");
    EXPECT_EQ(ReadHost(m.driveC + "/RAN.TXT"), "written: C:\\RAN.TXT\r\n") << r.output;
    EXPECT_EQ(ReadHost(m.driveC + "/README.TXT"), readme) << r.output;
    EXPECT_EQ(MountsLeft(), 0);
    EXPECT_EQ(RunFoldersLeft(), 0);
}

INSTANTIATE_TEST_SUITE_P(Discs, EachDisc, ::testing::Values(DiscCase{"iso", false}, DiscCase{"cue", true}),
                         [](const ::testing::TestParamInfo<DiscCase>& p) { return std::string(p.param.name); });

// A CUE sheet whose BIN is not there stops kov with the line and the cause.
TEST_F(CdDrives, ACueSheetWithoutItsBinNamesTheLine) {
    std::ofstream(m.root + "/lost.cue") << "FILE \"lost.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
    MapD(m.root + "/lost.cue");
    const e2e::ProcessResult r = RunKov("wait 2\nkey Esc\n");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.output.find("machine:7: drive D: " + m.root +
                            "/lost.cue: line 1 of the CUE sheet: the file lost.bin is missing"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(MountsLeft(), 0);
}

// Without fuseiso kov names it with its Debian package and mounts nothing.
TEST_F(CdDrives, AMissingEngineIsNamedWithItsPackage) {
    MapD(m.root + "/game.iso");
    fs::create_directories(m.root + "/nobin");
    extraEnv["PATH"] = m.root + "/nobin";
    const e2e::ProcessResult r = RunKov("wait 2\nkey Esc\n");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.output.find("machine:7: drive D: " + m.root +
                            "/game.iso: fuseiso, which serves CD images, is not installed (Debian package fuseiso)"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(MountsLeft(), 0);
    EXPECT_EQ(RunFoldersLeft(), 0);
}

}  // namespace
