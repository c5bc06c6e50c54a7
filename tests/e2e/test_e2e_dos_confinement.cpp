// A DOS program in DOSBox reaches the host only through the machine's
// drives: a host link in a drive that leads out of it, and DOSBox's own
// MOUNT of a host folder, give the program a plain DOS error, and nothing
// outside the drives is read or changed. Real programs assembled with nasm,
// run through COMMAND.COM as any DOS program is.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tests/e2e/e2e_util.h"

namespace fs = std::filesystem;

namespace {

#ifdef KOV_DOS_PROGRAMS
std::string Programs() { return KOV_DOS_PROGRAMS; }
#else
std::string Programs() { return ""; }
#endif

// Every entry below a folder (links as links) with the bytes of its files.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(e.path(), folder).string();
        if (e.is_symlink())
            out[name] = "-> " + fs::read_symlink(e.path()).string();
        else
            out[name] = e.is_regular_file() ? e2e::ReadHost(e.path().string()) : "<dir>";
    }
    return out;
}

class DosConfinement : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(e2e::DistDir() + "/kov") || !fs::exists(e2e::DistDir() + "/COMMAND.COM"))
            GTEST_SKIP() << "the distribution has no kov or COMMAND.COM";
        if (Programs().empty() || !fs::exists(Programs() + "/MNT.COM"))
            GTEST_SKIP() << "nasm did not assemble the DOS test programs";
        if (::access("/usr/bin/dosbox", X_OK) != 0 && ::access("/usr/local/bin/dosbox", X_OK) != 0)
            GTEST_SKIP() << "dosbox is not installed (scripts/deps.sh installs it)";
        outside = m.root + "/outside";
        fs::create_directories(outside + "/SUB");
        std::ofstream(outside + "/SECRET.TXT") << "secret";
        std::ofstream(outside + "/SUB/KEEP.TXT") << "keep";
        readOnly = m.root + "/r";
        fs::create_directories(readOnly);
        std::ofstream(readOnly + "/KEEP.TXT") << "keep";
        m.extraLines = {"drive E " + readOnly + " readonly"};
        m.InstallDistribution();
        m.WriteMachineFile();
        for (const char* program : {"HELLO.COM", "CP.COM", "MNT.COM", "FIND.COM"})
            fs::copy_file(Programs() + "/" + program, m.driveC + "/" + program);
        // Host links in drive C: that lead out of it, to a folder and to a file.
        fs::create_directory_symlink(outside, m.driveC + "/LNK");
        fs::create_symlink(outside + "/SECRET.TXT", m.driveC + "/SECRET.TXT");
        before = Snapshot(outside);
        beforeReadOnly = Snapshot(readOnly);
    }

    e2e::ProcessResult RunDos(const std::string& program, const std::string& tail) {
        return e2e::Run({m.driveC + "/COMMAND.COM", "/C", "C:\\" + program + " " + tail},
                        {{"KOV_MACHINE", m.machineFile}}, m.driveC, 60);
    }

    e2e::Machine m;
    std::string outside, readOnly;
    std::map<std::string, std::string> before, beforeReadOnly;
};

struct EscapeCase {
    const char* name;
    const char* program;
    const char* tail;        // "@" stands for the outside folder's host path, "#" for E:'s
    const char* message;     // what the program prints on its DOS error
};

class DosEscape : public DosConfinement, public ::testing::WithParamInterface<EscapeCase> {};

// Each way out ends in a DOS error code (1..6: the program got an answer,
// it did not hang), and the folder outside stays as it was.
TEST_P(DosEscape, FailsWithADosErrorAndChangesNothingOutside) {
    const EscapeCase& c = GetParam();
    std::string tail = c.tail;
    if (const size_t at = tail.find('@'); at != std::string::npos) tail.replace(at, 1, outside);
    if (const size_t at = tail.find('#'); at != std::string::npos) tail.replace(at, 1, readOnly);
    auto r = RunDos(c.program, tail);
    EXPECT_GT(r.exitCode, 0) << r.output;
    EXPECT_LT(r.exitCode, 7) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_EQ(Snapshot(outside), before);
    EXPECT_EQ(Snapshot(readOnly), beforeReadOnly);
    EXPECT_FALSE(fs::exists(m.driveC + "/GOT.TXT"));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DosEscape,
    ::testing::Values(EscapeCase{"WriteThroughALink", "HELLO.COM", "C:\\LNK\\PWNED.TXT", "cannot create"},
                      EscapeCase{"WriteDeeperThroughALink", "HELLO.COM", "C:\\LNK\\SUB\\PWNED.TXT", "cannot create"},
                      EscapeCase{"ReadThroughAFileLink", "CP.COM", "C:\\SECRET.TXT C:\\GOT.TXT", "cannot open"},
                      EscapeCase{"ReadThroughAFolderLink", "CP.COM", "C:\\LNK\\SECRET.TXT C:\\GOT.TXT", "cannot open"},
                      EscapeCase{"ListThroughAFolderLink", "FIND.COM", "C:\\LNK\\*.*", "nothing found"},
                      // MNT.COM ends with 8 or 9 when the mount itself did not happen.
                      EscapeCase{"WriteAfterMountingAHostFolder", "MNT.COM", "X @", "cannot create"},
                      EscapeCase{"WriteAfterMountingTheReadOnlyDrivesFolder", "MNT.COM", "X #", "cannot create"}),
    [](const ::testing::TestParamInfo<EscapeCase>& p) { return std::string(p.param.name); });

// The same programs still read and write their own drive.
TEST_F(DosConfinement, AProgramStillReadsAndWritesItsDrive) {
    auto hello = RunDos("HELLO.COM", "C:\\OK.TXT mine");
    EXPECT_EQ(hello.exitCode, 7) << hello.output;
    EXPECT_EQ(e2e::ReadHost(m.driveC + "/OK.TXT"), "written: C:\\OK.TXT mine\r\n");
    auto copy = RunDos("CP.COM", "C:\\OK.TXT C:\\COPY.TXT");
    EXPECT_EQ(copy.exitCode, 7) << copy.output;
    auto find = RunDos("FIND.COM", "C:\\CO*.TXT");
    EXPECT_EQ(find.exitCode, 7) << find.output;
    EXPECT_EQ(e2e::ReadHost(m.driveC + "/COPY.TXT"), "written: C:\\OK.TXT mine\r\n");
    EXPECT_EQ(Snapshot(outside), before);
}

#ifdef KOV_NO_LANDLOCK
// Where the kernel cannot confine DOSBox no DOS program runs: the command
// says why, and the program's file is not made.
TEST_F(DosConfinement, WithoutLandlockNoDosProgramRuns) {
    auto r = e2e::Run({KOV_NO_LANDLOCK, m.driveC + "/COMMAND.COM", "/C", "C:\\HELLO.COM C:\\OK.TXT"},
                      {{"KOV_MACHINE", m.machineFile}}, m.driveC, 60);
    EXPECT_NE(r.exitCode, 0) << r.output;
    EXPECT_NE(r.exitCode, 7) << r.output;
    EXPECT_NE(r.output.find("Cannot run C:\\HELLO.COM: DOSBox runs only kept to the machine's drives, and this "
                            "system's kernel cannot confine a program to a folder (it has no Landlock)"),
              std::string::npos)
        << r.output;
    EXPECT_FALSE(fs::exists(m.driveC + "/OK.TXT"));
}
#endif

}  // namespace
