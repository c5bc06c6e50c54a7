// A DOS program in DOSBox sees every host drive as the shell does: the same
// 8.3 names (aliases included, as they were given), the same volume label,
// no link that leads out of the drive; the files it makes and renames get
// the host names the shell's own calls give them. Real programs assembled
// with nasm, run through COMMAND.COM; the shell's view is the DOS layer's,
// asked in this process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/machine/machine.h"
#include "tests/e2e/e2e_util.h"

namespace fs = std::filesystem;

namespace {

#ifdef KOV_DOS_PROGRAMS
std::string Programs() { return KOV_DOS_PROGRAMS; }
#else
std::string Programs() { return ""; }
#endif

// Lines of a DOS text file.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

// The host names in a folder, sorted.
std::vector<std::string> HostNames(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

class DosNames : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(e2e::DistDir() + "/kov") || !fs::exists(e2e::DistDir() + "/COMMAND.COM"))
            GTEST_SKIP() << "the distribution has no kov or COMMAND.COM";
        if (Programs().empty() || !fs::exists(Programs() + "/LIST.COM"))
            GTEST_SKIP() << "nasm did not assemble the DOS test programs";
        if (::access("/usr/bin/dosbox", X_OK) != 0 && ::access("/usr/local/bin/dosbox", X_OK) != 0)
            GTEST_SKIP() << "dosbox is not installed (scripts/deps.sh installs it)";
        if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no FUSE on this system";
        outside = m.root + "/outside";
        fs::create_directories(outside);
        std::ofstream(outside + "/SECRET.TXT") << "secret";
        m.InstallDistribution();
        m.WriteMachineFile();
        for (const char* program : {"HELLO.COM", "CP.COM", "LIST.COM", "LABEL.COM", "REN.COM", "MNT.COM"})
            fs::copy_file(Programs() + "/" + program, m.driveC + "/" + program);
    }

    void TearDown() override { machine::Reset(); }

    // Long, accented, spaced and plus/equals names, a folder among them,
    // and a link out of the drive.
    void MakeNames(const std::string& folder) {
        fs::create_directories(folder + "/Über Ordner");
        for (const char* name : {"longfilename one.htm", "longfilename two.htm", "longfilename three.htm",
                                 "naïve café.md", "a+b.txt.old", "E=MC2.TXT", "my notes.txt", "Ünter.txt",
                                 "plain.txt"})
            std::ofstream(folder + "/" + name) << name;
        fs::create_directory_symlink(outside, folder + "/away");
    }

    // The layer of this process, on the machine the programs run in.
    void UseMachine() { machine::Install(machine::ParseMachineFile(m.machineFile)); }

    // What the shell lists for a pattern, as LIST.COM writes it.
    std::vector<std::string> ShellList(const std::string& pattern, uint8_t attr) {
        UseMachine();
        std::vector<std::string> out;
        dos::SearchRec rec;
        for (uint16_t e = dos::FindFirst(pattern, attr, rec); e == dos::errOk; e = dos::FindNext(rec))
            out.push_back(rec.name + ((rec.attr & dos::faDirectory) ? " D" : ""));
        machine::Reset();
        return out;
    }

    // Runs a batch of DOS lines (code page 437 bytes) through COMMAND.COM.
    e2e::ProcessResult RunBatch(const std::string& lines) {
        m.Write("GO.BAT", "@echo off\r\n" + lines);
        return e2e::Run({m.driveC + "/COMMAND.COM", "/C", "C:\\GO.BAT"}, {{"KOV_MACHINE", m.machineFile}}, m.driveC,
                        60);
    }

    e2e::Machine m;
    std::string outside;
};

// Find first and find next in DOSBox give the names that the shell shows
// (DOSBox sorts them its own way); the link out of the drive is in neither.
TEST_F(DosNames, AProgramListsItsFolderAsTheShellDoes) {
    MakeNames(m.driveC + "/NAMES");
    auto r = RunBatch("C:\\LIST.COM C:\\OUT.TXT C:\\NAMES\\*.*\r\n");
    ASSERT_EQ(r.exitCode, 7) << r.output;
    const std::vector<std::string> seen = Lines(e2e::ReadHost(m.driveC + "/OUT.TXT"));
    const std::vector<std::string> shell = ShellList("C:\\NAMES\\*.*", 0x37);
    EXPECT_EQ(shell.size(), 12u);  // ".", "..", the folder and nine files
    std::vector<std::string> seenSorted = seen, shellSorted = shell;
    std::sort(seenSorted.begin(), seenSorted.end());
    std::sort(shellSorted.begin(), shellSorted.end());
    EXPECT_EQ(seenSorted, shellSorted);
    for (const auto& name : seen) EXPECT_EQ(name.find("AWAY"), std::string::npos) << name;
}

// The volume label DOSBox reports is the shell's.
TEST_F(DosNames, AProgramReadsTheShellsVolumeLabel) {
    UseMachine();
    ASSERT_EQ(dos::SetVolumeLabel(2, "WORK DISK"), dos::errOk);
    machine::Reset();
    const std::vector<std::string> shell = ShellList("C:\\*.*", dos::faVolumeID);
    ASSERT_EQ(shell.size(), 1u);
    auto r = RunBatch("C:\\LABEL.COM C:\\OUT.TXT C:\\*.*\r\n");
    ASSERT_EQ(r.exitCode, 7) << r.output;
    // DOSBox goes on with the files after the label, which the shell
    // does not; the first entry is the label.
    const std::vector<std::string> seen = Lines(e2e::ReadHost(m.driveC + "/OUT.TXT"));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], shell[0]);
}

// A program started in a folder with an accented name runs there.
TEST_F(DosNames, AProgramInAnAccentedFolderRuns) {
    MakeNames(m.driveC + "/NAMES");
    fs::copy_file(Programs() + "/HELLO.COM", m.driveC + "/NAMES/Über Ordner/HELLO.COM");
    // Ü is 9Ah in code page 437.
    auto r = RunBatch("cd \\NAMES\\\x9A" "BEROR~1\r\nHELLO.COM X.TXT\r\n");
    EXPECT_EQ(r.exitCode, 7) << r.output;
    EXPECT_EQ(e2e::ReadHost(m.driveC + "/NAMES/Über Ordner/X.TXT"), "written: X.TXT\r\n");
}

// An alias names in DOSBox the file it names in the shell, also when the
// alias was given before other files went and a fresh count would give it
// to another file or none.
TEST_F(DosNames, AnAliasArgumentOpensThatFile) {
    fs::create_directories(m.driveC + "/PHOTOS");
    for (int i = 1; i <= 4; ++i)
        std::ofstream(m.driveC + "/PHOTOS/IMG_20230101_12000" + std::to_string(i) + ".jpg") << "photo " << i;
    ASSERT_EQ(ShellList("C:\\PHOTOS\\*.JPG", 0x37).size(), 4u);
    UseMachine();
    ASSERT_EQ(dos::Erase("C:\\PHOTOS\\IMG_20~1.JPG"), dos::errOk);
    dos::ResolvedPath fourth;
    ASSERT_EQ(dos::Resolve("C:\\PHOTOS\\IMG_20~4.JPG", fourth), dos::errOk);
    ASSERT_TRUE(fourth.exists);
    machine::Reset();
    auto r = RunBatch("C:\\CP.COM C:\\PHOTOS\\IMG_20~4.JPG C:\\GOT.TXT\r\n");
    EXPECT_EQ(r.exitCode, 7) << r.output;
    EXPECT_EQ(e2e::ReadHost(m.driveC + "/GOT.TXT"), e2e::ReadHost(fourth.hostPath));
}

// What a program writes through an alias goes into the long-named file; a
// name it makes is the host name a DOS name gets in the shell; a rename
// gives the host name the shell's rename gives.
TEST_F(DosNames, WhatAProgramWritesLandsUnderTheRightHostName) {
    MakeNames(m.driveC + "/P");
    MakeNames(m.driveC + "/Q");
    ASSERT_EQ(ShellList("C:\\P\\*.*", 0x37).size(), ShellList("C:\\Q\\*.*", 0x37).size());
    UseMachine();
    dos::ResolvedPath two;
    ASSERT_EQ(dos::Resolve("C:\\P\\LONGFI~2.HTM", two), dos::errOk);
    machine::Reset();
    // (DOSBox's own path reader takes no accented letters: such names are
    // out of reach of its programs.)
    const std::vector<std::pair<std::string, std::string>> renames = {
        {"C:\\P\\NAIVEC~1.MD", "C:\\P\\NAIVEC~1.TXT"},
        {"C:\\P\\A_BTXT~1.OLD", "C:\\P\\AB.OLD"},
        {"C:\\P\\E_MC2~1.TXT", "C:\\P\\E_MC2~1.DOC"},
    };
    std::vector<std::string> lines = {"C:\\HELLO.COM C:\\P\\LONGFI~2.HTM", "C:\\HELLO.COM C:\\P\\NEW.TXT"};
    for (const auto& [from, to] : renames) lines.push_back("C:\\REN.COM " + from + " " + to);
    for (const auto& line : lines) {
        auto r = RunBatch(line + "\r\n");
        EXPECT_EQ(r.exitCode, 7) << line << "\n" << r.output;
    }
    EXPECT_EQ(e2e::ReadHost(two.hostPath), "written: C:\\P\\LONGFI~2.HTM\r\n");

    // The same in the twin folder through the layer (the names renamed are
    // the only ones of their form, whichever order the aliases were given in).
    UseMachine();
    int handle = -1;
    ASSERT_EQ(dos::Create("C:\\Q\\NEW.TXT", 0, handle), dos::errOk);
    dos::Close(handle);
    for (auto [from, to] : renames) {
        from[3] = to[3] = 'Q';
        ASSERT_EQ(dos::Rename(from, to), dos::errOk) << from;
    }
    machine::Reset();
    EXPECT_EQ(HostNames(m.driveC + "/P"), HostNames(m.driveC + "/Q"));
    EXPECT_FALSE(fs::exists(m.driveC + "/P/LONGFI~2.HTM"));
}

// DOSBox reaches a drive only through its view: its own MOUNT of the
// drive's host folder, where DOSBox would name the entries its own way and
// see every link, gives the program nothing to write to.
TEST_F(DosNames, AMountOfADrivesHostFolderReachesNothing) {
    auto r = RunBatch("C:\\MNT.COM X " + m.driveC + "\r\n");
    EXPECT_GT(r.exitCode, 0) << r.output;
    EXPECT_LT(r.exitCode, 7) << r.output;  // the mount ran; the create failed
    EXPECT_NE(r.output.find("cannot create"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(m.driveC + "/PWNED.TXT"));
}

}  // namespace
