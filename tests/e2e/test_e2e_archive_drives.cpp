// Archives as drives, through the real launcher and shell: archivemount
// serves a ZIP, a gzipped tar, a 7z and an LZH archive, each made by its
// own packer, read-only; the shell lists them with the layer's aliases,
// COPY at Exec takes a file out, a click runs a DOS program in it, and
// nothing is left mounted when kov ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/archive_builders.h"
#include "tests/e2e/drive_mounts.h"

namespace fs = std::filesystem;

namespace {

using e2e::ReadHost;

using e2e::DosPrograms;

std::string Pattern(size_t n, int seed) { return e2e::LetterPattern(n, seed, 'a', 5, 89); }

struct PackCase {
    const char* name;
    const char* file;
    const char* pack;  // run in the folder of the files, '@' the archive; "" for the LZH the test writes
};

class ArchiveDrives : public e2e::MountedDrives, public ::testing::WithParamInterface<PackCase> {
protected:
    void SetUp() override {
        e2e::MountedDrives::SetUp();
        if (IsSkipped()) return;
        if (DosPrograms().empty()) GTEST_SKIP() << "nasm did not assemble the DOS test programs";
        files = m.root + "/files";
        fs::create_directories(files + "/GAMES");
        readme = Pattern(90000, 5);
        std::ofstream(files + "/README.TXT", std::ios::binary) << readme;
        std::ofstream(files + "/Long Name.txt") << "long\r\n";
        fs::copy_file(DosPrograms() + "/HELLO.COM", files + "/GAMES/HELLO.COM");
    }
    // The archive of the files, as the case's packer makes it.
    std::string Pack(const PackCase& c) {
        const std::string archive = m.root + "/" + c.file;
        if (*c.pack) {
            std::string line = c.pack;
            line.replace(line.find('@'), 1, "'" + archive + "'");
            line = "cd '" + files + "' && " + line + " >/dev/null 2>&1";
            EXPECT_EQ(std::system(line.c_str()), 0) << line;
        } else {
            std::vector<e2e::Member> members = {{"README.TXT", readme, ""},
                                                {"Long Name.txt", "long\r\n", ""},
                                                {"GAMES\\HELLO.COM", ReadHost(files + "/GAMES/HELLO.COM"), ""}};
            std::ofstream(archive, std::ios::binary) << e2e::LzhArchive(members);
        }
        return archive;
    }
    void MapD(const std::string& source) { MapDrive("drive D " + source); }
    std::string files, readme;
};

TEST_P(ArchiveDrives, ListedCopiedFromAndItsProgramRuns) {
    if (::access("/usr/bin/dosbox", X_OK) != 0) GTEST_SKIP() << "dosbox is not installed";
    MapD(Pack(GetParam()));
    m.Write("KEEP.TXT", "keep\r\n");
    const e2e::ProcessResult r = RunKov(
        "wait 2\n"
        "click 197 30\n"          // drive D:
        "wait 2\n"
        "move 300 300\n"
        "shot d.png\n"
        "click 100 46\n"          // GAMES, the only directory: listed first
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
        "type COPY D:\\README.TXT C:\\OUT.TXT\n"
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
    std::vector<std::string> names = {d.TextAt(80, 53, 8), d.TextAt(80, 64, 8)};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"LONGNA~1", "README"}));
    EXPECT_EQ(Shot("games.png").TextAt(80, 53, 8), "HELLO");
    EXPECT_EQ(ReadHost(m.driveC + "/RAN.TXT"), "written: C:\\RAN.TXT\r\n") << r.output;
    EXPECT_EQ(ReadHost(m.driveC + "/OUT.TXT"), readme) << r.output;
    EXPECT_NE(r.output.find("Write protect error - D:\\KEEP.TXT"), std::string::npos) << r.output;
    EXPECT_EQ(MountsLeft(), 0);
    EXPECT_EQ(RunFoldersLeft(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Packers, ArchiveDrives,
    ::testing::Values(PackCase{"zip", "pack.zip", "zip -qr @ ."}, PackCase{"tgz", "pack.tar.gz", "tar czf @ ."},
                      PackCase{"sevenzip", "pack.7z", "bsdtar --format 7zip -cf @ ."},
                      PackCase{"lzh", "pack.lzh", ""}),
    [](const ::testing::TestParamInfo<PackCase>& p) { return std::string(p.param.name); });

using ArchiveDriveErrors = e2e::MountedDrives;

// Without archivemount kov names it with its Debian package and mounts nothing.
TEST_F(ArchiveDriveErrors, AMissingEngineIsNamedWithItsPackage) {
    const std::string archive = m.root + "/pack.zip";
    std::ofstream(archive, std::ios::binary) << e2e::ZipArchive(e2e::Members());
    m.extraLines = {"drive D " + archive};
    m.WriteMachineFile();
    fs::create_directories(m.root + "/nobin");
    extraEnv["PATH"] = m.root + "/nobin";
    const e2e::ProcessResult r = RunKov("wait 2\nkey Esc\n");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.output.find("machine:7: drive D: " + archive +
                            ": archivemount, which serves archives, is not installed (Debian package archivemount)"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(MountsLeft(), 0);
    EXPECT_EQ(RunFoldersLeft(), 0);
}

}  // namespace
