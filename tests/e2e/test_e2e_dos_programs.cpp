// Real DOS programs, assembled from source with nasm, run in DOSBox through
// kov headless: clicked in the shell, typed at Exec and started from a batch
// file; what they write lands in the drive folders.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/e2e/e2e_util.h"

namespace fs = std::filesystem;

namespace {

#ifdef KOV_DOS_PROGRAMS
std::string Programs() { return KOV_DOS_PROGRAMS; }
#else
std::string Programs() { return ""; }
#endif

bool DosboxInstalled() {
    return ::access("/usr/bin/dosbox", X_OK) == 0 || ::access("/usr/local/bin/dosbox", X_OK) == 0;
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class DosPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(e2e::DistDir() + "/kov") || !fs::exists(e2e::DistDir() + "/KOV.PRG"))
            GTEST_SKIP() << "the distribution has no kov or KOV.PRG";
        if (Programs().empty() || !fs::exists(Programs() + "/HELLO.COM"))
            GTEST_SKIP() << "nasm did not assemble the DOS test programs";
        driveD = m.root + "/d";
        driveE = m.root + "/r";
        fs::create_directories(driveD + "/X");
        fs::create_directories(driveE);
        m.extraLines = {"drive D " + driveD, "drive E " + driveE + " readonly"};
        m.InstallDistribution();
        m.WriteMachineFile();
        // C:\ lists UTILS then WORK; WORK lists "..", GO.BAT, HELLO.COM, HELLO.EXE, in the
        // order of writing and of their names alike.
        fs::create_directories(m.driveC + "/WORK");
        m.Write("WORK\\GO.BAT", "@echo off\r\nD:\\X\\HELLO.COM %1 %2\r\nmd AFTER\r\n");
        fs::copy_file(Programs() + "/HELLO.COM", m.driveC + "/WORK/HELLO.COM");
        fs::copy_file(Programs() + "/HELLO.EXE", m.driveC + "/WORK/HELLO.EXE");
        fs::copy_file(Programs() + "/HELLO.COM", driveD + "/X/HELLO.COM");
    }

    e2e::ProcessResult RunScript(const std::string& script, std::map<std::string, std::string> env = {}) {
        const std::string path = m.root + "/run.script";
        std::ofstream(path) << script;
        env["KOV_MACHINE"] = m.machineFile;
        env["KOV_SCRIPT"] = path;
        env["KOV_DISPLAY"] = "headless";
        return e2e::Run({e2e::DistDir() + "/kov"}, env, m.root, 120);
    }

    void RequireDosbox() {
        if (!DosboxInstalled()) GTEST_SKIP() << "dosbox is not installed (scripts/deps.sh installs it)";
    }

    e2e::Machine m;
    std::string driveD, driveE;
};

constexpr const char* kIntoWork =
    "wait 2\n"
    "click 100 57\n"   // WORK
    "wait 2\n";

// A click on each program, Yes to the arguments question, a tail with a
// run of blanks: the file named first is made where the program was
// started, holding the tail as given.
struct ClickCase {
    const char* name;
    int y;                  // the program's row in WORK
    const char* args;
    const char* file;       // the created file, under C:
    const char* content;
    const char* line;       // what the program printed
};

class ClickedDosProgram : public DosPrograms, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(ClickedDosProgram, RunsInDosboxAndWritesItsFile) {
    RequireDosbox();
    const ClickCase& c = GetParam();
    auto r = RunScript(std::string(kIntoWork) + "click 100 " + std::to_string(c.y) +
                       "\n"
                       "wait 1\n"
                       "click 200 260\n"   // Yes
                       "wait 1\n"
                       "type " + c.args + "\n"
                       "key Enter\n"
                       "wait 3\n"
                       "key Esc\n");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ReadFile(m.driveC + "/" + c.file), c.content) << r.output;
    EXPECT_NE(r.output.find(c.line), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ClickedDosProgram,
    ::testing::Values(ClickCase{"com", 68, "CLICK.TXT one  two", "WORK/CLICK.TXT",
                                "written: CLICK.TXT one  two\r\n", "Hello from a DOS .COM"},
                      ClickCase{"exe", 79, "C:\\EXE.TXT x", "EXE.TXT", "written: C:\\EXE.TXT x\r\n",
                                "Hello from a DOS .EXE"}),
    [](const ::testing::TestParamInfo<ClickCase>& p) { return std::string(p.param.name); });

TEST_F(DosPrograms, TypedAtExecRunsInTheCurrentDirectory) {
    RequireDosbox();
    auto r = RunScript(
        "wait 2\n"
        "click 40 330\n"   // Exec, in C:
        "wait 1\n"
        "type C:\\WORK\\HELLO.EXE EXEC.TXT\n"
        "key Enter\n"
        "wait 3\n"
        "key Esc\n");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ReadFile(m.driveC + "/EXEC.TXT"), "written: EXEC.TXT\r\n") << r.output;
}

// A batch file hands its arguments on to a program on D:, run from C:.
TEST_F(DosPrograms, BatchFileRunsAProgramOnAnotherDriveWithArguments) {
    RequireDosbox();
    auto r = RunScript(std::string(kIntoWork) +
                       "click 100 57\n"   // GO.BAT
                       "wait 1\n"
                       "click 200 260\n"  // Yes
                       "wait 1\n"
                       "type BATCH.TXT second\n"
                       "key Enter\n"
                       "wait 3\n"
                       "key Esc\n");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ReadFile(m.driveC + "/WORK/BATCH.TXT"), "written: BATCH.TXT second\r\n") << r.output;
    EXPECT_TRUE(fs::is_directory(m.driveC + "/WORK/AFTER")) << r.output;  // the batch went on
    EXPECT_FALSE(fs::exists(driveD + "/X/BATCH.TXT"));
}

TEST_F(DosPrograms, ReadOnlyDriveRefusesTheWrite) {
    RequireDosbox();
    auto r = RunScript(
        "wait 2\n"
        "click 40 330\n"   // Exec
        "wait 1\n"
        "type C:\\WORK\\HELLO.COM E:\\NO.TXT\n"
        "key Enter\n"
        "wait 3\n"
        "key Esc\n");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("cannot create"), std::string::npos) << r.output;
    EXPECT_TRUE(fs::is_empty(driveE));
}

// The command interpreter ends with the exit code of the program it ran:
// 7 after the file was made, the DOS error code when it could not be.
TEST_F(DosPrograms, ExitCodeComesBackAsTheProgramsExitCode) {
    RequireDosbox();
    struct Case {
        const char* program;
        const char* file;
        bool sevenExpected;
    };
    for (const Case& c : {Case{"C:\\WORK\\HELLO.COM", "CODE.TXT", true}, Case{"C:\\WORK\\HELLO.EXE", "E:\\NO.TXT", false},
                          Case{"D:\\X\\HELLO.COM", "C:\\NODIR\\NO.TXT", false}}) {
        auto r = e2e::Run({m.driveC + "/COMMAND.COM", "/C", c.program, c.file}, {{"KOV_MACHINE", m.machineFile}},
                          m.driveC, 60);
        if (c.sevenExpected) {
            EXPECT_EQ(r.exitCode, 7) << c.program << " " << c.file << "\n" << r.output;
        } else {
            EXPECT_GT(r.exitCode, 0) << c.file << "\n" << r.output;
            EXPECT_LT(r.exitCode, 7) << c.file << "\n" << r.output;  // a DOS error code
        }
    }
    EXPECT_EQ(ReadFile(m.driveC + "/CODE.TXT"), "written: CODE.TXT\r\n");
}

// The shell names "a+b dir" A_BDIR~1, and so does DOSBox: the program runs
// in that directory, not in some other one.
TEST_F(DosPrograms, CurrentDirectoryWithALongHostNameIsTheShells) {
    RequireDosbox();
    fs::create_directories(m.driveC + "/a+b dir");
    m.Write("LONG.BAT", "@echo off\r\ncd A_BDIR~1\r\nC:\\WORK\\HELLO.COM X.TXT\r\n");
    auto r = e2e::Run({m.driveC + "/COMMAND.COM", "/C", "C:\\LONG.BAT"}, {{"KOV_MACHINE", m.machineFile}},
                      m.driveC, 60);
    EXPECT_EQ(r.exitCode, 7) << r.output;
    EXPECT_EQ(ReadFile(m.driveC + "/a+b dir/X.TXT"), "written: X.TXT\r\n");
    EXPECT_FALSE(fs::exists(m.driveC + "/X.TXT"));
    EXPECT_FALSE(fs::exists(m.driveC + "/WORK/X.TXT"));
}

TEST_F(DosPrograms, WithoutDosboxTheMessageNamesThePackageAndTheShellComesBack) {
    auto r = RunScript(std::string(kIntoWork) +
                           "click 100 68\n"   // HELLO.COM
                           "wait 1\n"
                           "click 270 260\n"  // No
                           "wait 3\n"
                           "shot back.png\n"
                           "key Esc\n",
                       {{"PATH", m.root + "/no-programs-here"}});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("DOSBox, which runs DOS programs, is not installed (Debian package dosbox"),
              std::string::npos)
        << r.output;
    e2e::Screen back;
    ASSERT_TRUE(back.Load(m.root + "/back.png"));
    EXPECT_EQ(back.TextAt(110, 11, 40), "Directory of C:\\WORK");
    EXPECT_FALSE(fs::exists(m.driveC + "/WORK/OUT.TXT"));
}

}  // namespace
