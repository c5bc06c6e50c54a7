// Bad files end KOVCFG at the first file error, with its number as the exit
// code, and never leave the slots and the archiver lines disagreeing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <functional>

#include "tests/config/kovcfg_fixture.h"

namespace {

using cfgtest::KovcfgTest;

// Runs the configuration program on a temporary machine whose files or disk were damaged
// beforehand, then checks the exit code, the printed error and the bytes left on disk. One table
// drives failures at startup, another drives archiver changes, and single tests cover the current
// directory and failing writes. Damage comes first, then any snapshot of the files, then the run,
// because a snapshot stands for the state the program found.
struct StartCase {
    const char* name;
    std::function<void(harness::TempMachine&)> spoil;
    int code;
};

void Remove(harness::TempMachine& m, const char* name) { std::remove(m.HostPath(std::string("C:\\KOV\\") + name).c_str()); }
void ReadOnly(harness::TempMachine& m, const char* name) {
    ::chmod(m.HostPath(std::string("C:\\KOV\\") + name).c_str(), 0444);
}
void Replace(harness::TempMachine& m, const char* name, const std::string& content) {
    m.WriteFile(std::string("C:\\KOV\\") + name, content);
}

// A shell file in which the marker is not found gives 13, whether it is long or short, while one
// cut 50 bytes past kArjofs gives 100. The launcher literal holds three bytes because K is no hex
// digit and so ends the \xEB escape.
const StartCase kStartCases[] = {
    {"LauncherFileMissing", [](harness::TempMachine& m) { Remove(m, "KOV.COM"); }, 103},
    {"LauncherFileOfThreeBytes", [](harness::TempMachine& m) { Replace(m, "KOV.COM", "\xEBKV"); }, 100},
    {"LauncherFileReadOnly", [](harness::TempMachine& m) { ReadOnly(m, "KOV.COM"); }, 103},
    {"ShellFileMissing", [](harness::TempMachine& m) { Remove(m, "KOV.PRG"); }, 103},
    {"ShellFileWithoutMarker", [](harness::TempMachine& m) { Replace(m, "KOV.PRG", std::string(120000, 'x')); }, 13},
    {"ShellFileEndingBeforeTheWindow",
     [](harness::TempMachine& m) { Replace(m, "KOV.PRG", std::string(89000, '~')); }, 13},
    {"ShellFileEndingInsideTheBlock",
     [](harness::TempMachine& m) { Replace(m, "KOV.PRG", cfgtest::ShellFile().substr(0, cfgtest::kArjofs + 50)); },
     100},
    {"ShellFileReadOnly", [](harness::TempMachine& m) { ReadOnly(m, "KOV.PRG"); }, 103},
};

class BadStart : public KovcfgTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(BadStart, EndsWithTheErrorNumber) {
    const StartCase& c = GetParam();
    c.spoil(m);
    const auto run = Run("8\n");
    EXPECT_EQ(run.code, c.code) << run.output;
    // The " (" after the number forces a match of the whole number, so an expected 13 is not
    // satisfied by 130.
    EXPECT_NE(run.output.find("   Error " + std::to_string(c.code) + " ("), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Welcome"), std::string::npos) << "no menu after a failed start";
}

INSTANTIATE_TEST_SUITE_P(Kovcfg, BadStart, ::testing::ValuesIn(kStartCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(KovcfgTest, FilesElsewhereThanTheCurrentDirectoryCountAsMissing) {
    // The files stay in C:\KOV; had they been found, choice 9 would have ended with 0.
    m.SetCurrent("C:\\");
    const auto run = Run("9\n");
    EXPECT_EQ(run.code, 103);
}

TEST_F(KovcfgTest, SaveOnAFullDiskEndsWithTheWriteError) {
    m.M().faults[2].failWritesAfter = 0;
    const auto run = Run("1\n1\n8\n");
    EXPECT_EQ(run.code, 101) << run.output;
    // One column would have turned 0x11 into 0x31, so the old value shows that the choice never
    // reached the file.
    EXPECT_EQ(Options(), 0x11);
}

struct ArchCase {
    const char* name;
    const char* input;
    bool removeArch, readOnlyArch;
    int code;
};

// No input goes on to choice 8 or 9, and input that merely ends gives exit code 0, so a nonzero
// code must come from the archiver change itself.
const ArchCase kArchCases[] = {
    {"AddWithoutArchiverFile", "4\n2\ngz\n", true, false, 2},
    {"DeleteWithoutArchiverFile", "4\n1\n1\n", true, false, 2},
    {"AddToReadOnlyArchiverFile", "4\n2\ngz\n", false, true, 5},
    {"DeleteFromReadOnlyArchiverFile", "4\n1\n1\n", false, true, 5},
};

class ArchiverFileTrouble : public KovcfgTest, public ::testing::WithParamInterface<ArchCase> {};

TEST_P(ArchiverFileTrouble, IsFoundBeforeTheSlotsAreWritten) {
    const ArchCase& c = GetParam();
    if (c.removeArch) std::remove(m.HostPath("C:\\KOV\\KOV_ARCH.DAT").c_str());
    if (c.readOnlyArch) MakeReadOnly("KOV_ARCH.DAT");
    const std::string prg = File("KOV.PRG"), arch = File("KOV_ARCH.DAT");
    const auto run = Run(c.input);
    EXPECT_EQ(run.code, c.code) << run.output;
    EXPECT_EQ(File("KOV.PRG"), prg);
    EXPECT_EQ(File("KOV_ARCH.DAT"), arch);
    EXPECT_FALSE(Exists("TMP.DAT"));
}

INSTANTIATE_TEST_SUITE_P(Kovcfg, ArchiverFileTrouble, ::testing::ValuesIn(kArchCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(KovcfgTest, DeletionThatCannotWriteTmpDatLeavesBothFiles) {
    const std::string prg = File("KOV.PRG"), arch = File("KOV_ARCH.DAT");
    m.M().faults[2].failWritesAfter = 20;  // TMP.DAT gets 20 of its 48 bytes
    const auto run = Run("4\n1\n1\n");
    EXPECT_EQ(run.code, 101) << run.output;
    EXPECT_EQ(File("KOV.PRG"), prg);
    EXPECT_EQ(File("KOV_ARCH.DAT"), arch);
    // The partly written TMP.DAT has to be gone as well, not just left unused.
    EXPECT_FALSE(Exists("TMP.DAT"));
}

}  // namespace
