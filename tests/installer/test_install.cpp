// The installer in-process: a distribution on drive A:, targets on D:.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "installer/install.h"
#include "tests/config/kovcfg_fixture.h"
#include "tests/harness/harness.h"

namespace fs = std::filesystem;

namespace {

// Offset in the shell file of the block that holds the directory field, 64 bytes into it.
constexpr int kBlock = cfgtest::kArjofs;

class InstallTest : public ::testing::Test {
protected:
    // The installer takes its files from the current directory, so the distribution goes onto A:
    // and A: is made current. D: starts empty, which lets the tests use DriveEmpty to prove that
    // nothing was written.
    void SetUp() override {
        m.MapDrive('A', true);
        m.MapDrive('D');
        m.Install();
        PutDistribution("A:\\");
        m.SetCurrent("A:\\");
    }

    void PutDistribution(const std::string& dir) {
        for (const char* name : DistributionFiles) {
            const std::string n = name;
            // Only the shell and launcher files are patched and need a realistic layout. The
            // others carry their own name as content, so a copy under the wrong name shows up.
            std::string content = "contents of " + n + "\r\n";
            if (n == "KOV.PRG") content = cfgtest::ShellFile();
            if (n == "KOV.COM") content = cfgtest::LauncherFile(0x11, 0x01);
            m.WriteFile(dir + n, content);
        }
    }

    harness::TextRun Run(const std::string& input) { return harness::RunTextProgram(Install, input); }

    bool Exists(const std::string& dosPath) const { return fs::exists(m.HostPath(dosPath)); }
    bool DriveEmpty(char letter) const { return fs::is_empty(m.HostPath(std::string(1, letter) + ":\\")); }
    // 43 bytes: the 42 of the directory, padded with '%', and the '%' that follows them.
    std::string DirField(const std::string& prgPath) const { return m.ReadFile(prgPath).substr(kBlock + 64, 43); }
    // 49 bytes: up to 42 for the directory and 7 for "KOV.PRG", padded with zero bytes.
    std::string LauncherField(const std::string& comPath) const { return m.ReadFile(comPath).substr(207, 49); }

    harness::TempMachine m;
};

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(InstallTest, QuestionThenEnterAloneEndsWithNothingDone) {
    // An empty line and the end of the input must both count as a refusal.
    for (const char* input : {"\n", ""}) {
        const auto run = Run(input);
        EXPECT_EQ(run.code, 0);
        EXPECT_TRUE(DriveEmpty('D'));
        EXPECT_EQ(run.output.find("Copying"), std::string::npos);
        const std::string question =
                  "\n   Welcome to the INSTALL program of KOV version 2.10\n\n"
                  "   KOV only works with VGA and a mouse. If you don't have both abort\n"
                  "   the installation now\n\n"
                  "   Please enter the drive and directory you wish to install KOV to.\n"
                  "   e.g. C:\\UTILS\n"
                  "   Press <ENTER> to abort installation\n\n"
                  "   THE PATHNAME CAN BE MAXIMALLY 42 CHARACTERS LONG !!!\n\n"
                  "   Path : ";
        EXPECT_EQ(run.output.substr(0, question.size()), question);
    }
}

struct LongCase {
    const char* name;
    std::string path;
};

// The limit of 42 includes the final backslash. The second path has 42 characters as typed but is
// refused because the backslash it lacks would make it 43.
const LongCase kLongCases[] = {
    {"FortyThreeCharacters", "D:\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCD"},
    {"FortyTwoWithoutFinalBackslash", "D:\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABC"},
    {"FortyFourWithFinalBackslash", "D:\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCD\\"},
};

class TooLong : public InstallTest, public ::testing::WithParamInterface<LongCase> {};

TEST_P(TooLong, IsRefusedWithABellAndAskedAgain) {
    // The first line end finishes the path, the second answers <PRESS ENTER>, and the third gives
    // an empty answer to the repeated question, which ends the installer.
    const auto run = Run(GetParam().path + "\n\n\n");
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.output.find("   Path too long, <PRESS ENTER>\a\n"), std::string::npos) << run.output;
    EXPECT_EQ(Count(run.output, "   Path : "), 2);
    EXPECT_TRUE(DriveEmpty('D'));
    // The input may end while it waits for Enter.
    EXPECT_EQ(Run(GetParam().path + "\n").code, 0);
}

INSTANTIATE_TEST_SUITE_P(Install, TooLong, ::testing::ValuesIn(kLongCases),
                         [](const auto& p) { return std::string(p.param.name); });

class Answer : public InstallTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(Answer, InstallsIntoDKovAndPatchesBothFields) {
    const auto run = Run(std::string(GetParam()) + "\n");
    EXPECT_EQ(run.code, 0) << run.output;
    // Built as one string, so the search below also proves the order of the files and that nothing
    // is printed between them.
    std::string expected = "\n";
    for (const char* name : DistributionFiles) {
        expected += std::string("   Copying file ") + name + "\n";
        // These two are patched after the copy and so differ from their sources; their bytes are
        // compared further down.
        if (std::string(name) != "KOV.PRG" && std::string(name) != "KOV.COM") {
            EXPECT_EQ(m.ReadFile(std::string("D:\\KOV\\") + name), m.ReadFile(std::string("A:\\") + name)) << name;
        }
    }
    EXPECT_NE(run.output.find(expected), std::string::npos) << run.output;
    // "D:\KOV\" has 7 characters, and 36 of padding make 43.
    EXPECT_EQ(DirField("D:\\KOV\\KOV.PRG"), "D:\\KOV\\" + std::string(36, '%'));
    // "D:\KOV\KOV.PRG" has 14 characters, and 35 zero bytes make 49.
    EXPECT_EQ(LauncherField("D:\\KOV\\KOV.COM"), "D:\\KOV\\KOV.PRG" + std::string(35, '\0'));
    // Nothing else of either file changed.
    std::string prg = m.ReadFile("D:\\KOV\\KOV.PRG"), source = m.ReadFile("A:\\KOV.PRG");
    ASSERT_EQ(prg.size(), source.size());
    // The field covers bytes 64 to 105 of the block. The comparison stops before 64 and resumes at
    // 106, so the '%' after the field counts as unchanged content too.
    EXPECT_EQ(prg.substr(0, kBlock + 64), source.substr(0, kBlock + 64));
    EXPECT_EQ(prg.substr(kBlock + 106), source.substr(kBlock + 106));
    EXPECT_EQ(m.ReadFile("D:\\KOV\\KOV.COM").substr(0, 207), m.ReadFile("A:\\KOV.COM").substr(0, 207));
    EXPECT_EQ(m.ReadFile("A:\\KOV.PRG"), cfgtest::ShellFile()) << "the distribution stays as it was";
}

INSTANTIATE_TEST_SUITE_P(Install, Answer, ::testing::Values("d:\\kov", "D:\\KOV\\", "D:\\Kov"));

// The shipped command lines name C:\UTILS; installed elsewhere they name the
// directory installed into, and installed into C:\UTILS they stay as they are.
TEST_F(InstallTest, CommandLinesNameTheDirectoryInstalledInto) {
    // The directory is matched in any case, but only with a backslash after it: C:\UTILSX and the
    // bare C:\UTILS at a line's end must come through untouched.
    const std::string shipped = "dir /w\r\nv C:\\UTILS\\KOV210.DOC\r\nv c:\\utils\\WHATS.NEW\r\n"
                                "C:\\UTILSX\\TOOL.EXE C:\\UTILS\r\nver\r\n";
    m.WriteFile("A:\\KOV_UTIL.DAT", shipped);
    struct Case {
        const char* answer;
        const char* dir;
        std::string lines;
    };
    const Case cases[] = {
        {"d:\\kov", "D:\\KOV\\",
         "dir /w\r\nv D:\\KOV\\KOV210.DOC\r\nv D:\\KOV\\WHATS.NEW\r\nC:\\UTILSX\\TOOL.EXE C:\\UTILS\r\nver\r\n"},
        {"C:\\UTILS\\", "C:\\UTILS\\", shipped},
        {"c:\\utils", "C:\\UTILS\\", shipped},
    };
    for (const Case& c : cases) {
        m.SetCurrent("A:\\");  // the installer leaves the target current
        const auto run = Run(std::string(c.answer) + "\n");
        EXPECT_EQ(run.code, 0) << run.output;
        EXPECT_EQ(m.ReadFile(std::string(c.dir) + "KOV_UTIL.DAT"), c.lines) << c.answer;
        // No file under this second name may remain beside the finished one.
        EXPECT_FALSE(Exists(std::string(c.dir) + "KOV_UTIL.NEW")) << c.answer;
    }
    EXPECT_EQ(m.ReadFile("A:\\KOV_UTIL.DAT"), shipped) << "the distribution stays as it was";
}

// A disk too full for the rewritten lines keeps the copied ones.
TEST_F(InstallTest, CommandLinesThatCannotBeRewrittenStayAsCopied) {
    const std::string shipped = "v C:\\UTILS\\KOV210.DOC\r\n";
    m.WriteFile("A:\\KOV_UTIL.DAT", shipped);
    // WHATS.NEW, copied last, fills the disk before the lines are rewritten.
    m.WriteFile("A:\\WHATS.NEW", std::string(200000, 'w'));
    // Index 3 is drive D:, counting from A: as 0. The value is the smallest that passes the
    // installer's check of free space, so the failure comes later, during the work itself.
    m.M().faults[3].failWritesAfter = 200000;
    EXPECT_EQ(Run("D:\\KOV\n").code, 101) << "the patch of the shell file finds the disk full";
    // The installed lines still name C:\UTILS, complete and unshortened: a failed rewrite must not
    // cost the user the copied file.
    EXPECT_EQ(m.ReadFile("D:\\KOV\\KOV_UTIL.DAT"), shipped);
    EXPECT_FALSE(Exists("D:\\KOV\\KOV_UTIL.NEW"));
}

TEST_F(InstallTest, FortyTwoCharactersWithTheBackslashFillBothFields) {
    const std::string parent = "D:\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH";
    // The installer creates only the last directory of the path, so the levels above it must
    // exist.
    m.MakeDir(parent);
    const std::string target = parent + "\\AB\\";
    // 38 characters of parent and 4 for "\AB\" give exactly the longest path accepted.
    ASSERT_EQ(target.size(), 42u);
    const auto run = Run(target + "\n");
    EXPECT_EQ(run.code, 0) << run.output;
    // With 42 characters there is no padding left; the one '%' is the byte after the field.
    EXPECT_EQ(DirField(target + "KOV.PRG"), target + "%");
    // 42 and 7 characters fill all 49 bytes, so no zero byte follows the path inside the field.
    EXPECT_EQ(LauncherField(target + "KOV.COM"), target + "KOV.PRG");
}

TEST_F(InstallTest, NeedsTwoHundredThousandFreeBytes) {
    // One byte below the limit. The drive must stay empty, which shows that the space is checked
    // before the target directory is made.
    m.M().faults[3].failWritesAfter = 199999;
    auto run = Run("D:\\KOV\n");
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.output.find("\n   Not enough disk space on target drive.\a\n"
                              "   You need at least 200 Kb free disk space.\n"),
              std::string::npos)
        << run.output;
    EXPECT_TRUE(DriveEmpty('D'));

    // Exactly the limit is enough, and the same answer now installs.
    m.M().faults[3].failWritesAfter = 200000;
    run = Run("D:\\KOV\n");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(DirField("D:\\KOV\\KOV.PRG"), "D:\\KOV\\" + std::string(36, '%'));
}

TEST_F(InstallTest, UnknownDriveCountsAsNoFreeSpace) {
    // Q: is not mapped, and the other two answers name no drive at all. They are refused in the
    // same way, although A: is current and could have been assumed.
    for (const char* answer : {"Q:\\KOV", "\\KOV", "KOV"}) {
        const auto run = Run(std::string(answer) + "\n");
        EXPECT_EQ(run.code, 0);
        EXPECT_NE(run.output.find("   Not enough disk space on target drive."), std::string::npos) << answer;
    }
    EXPECT_TRUE(DriveEmpty('D'));
}

TEST_F(InstallTest, MakesOneLevelOfDirectoryOnly) {
    // D:\NO does not exist, so D:\NO\KOV cannot be made. The installer reports this but still ends
    // with code 0, and it must not leave D:\NO behind.
    const auto run = Run("D:\\NO\\KOV\n");
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.output.find("   An error occurred while creating D:\\NO\\KOV\a\n"), std::string::npos) << run.output;
    EXPECT_TRUE(DriveEmpty('D'));
}

TEST_F(InstallTest, ExistingTargetIsUsedAndItsFilesOverwritten) {
    m.WriteFile("D:\\KOV\\KOV.PRG", "old shell");
    m.WriteFile("D:\\KOV\\MINE.TXT", "mine");
    const auto run = Run("D:\\KOV\n");
    EXPECT_EQ(run.code, 0);
    // The old content is 9 bytes long. The size is compared rather than the content, because
    // patching changes the copy without changing its length.
    EXPECT_EQ(m.ReadFile("D:\\KOV\\KOV.PRG").size(), cfgtest::ShellFile().size());
    EXPECT_EQ(m.ReadFile("D:\\KOV\\MINE.TXT"), "mine");
}

TEST_F(InstallTest, SourceDirectoryAsTargetKeepsEveryFile) {
    // Here source and target are the same files. Opening a target for writing would empty its
    // source before it was read, so the contents and sizes show that no file was lost.
    PutDistribution("C:\\DIST\\");
    m.SetCurrent("C:\\DIST");
    const auto run = Run("C:\\DIST\n");
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(m.ReadFile("C:\\DIST\\WHATS.NEW"), "contents of WHATS.NEW\r\n");
    EXPECT_EQ(m.ReadFile("C:\\DIST\\KOV.PRG").size(), cfgtest::ShellFile().size());
    // The directory is one character longer than D:\KOV\, so both paddings shrink by one: 8 and 35
    // make 43, 15 and 34 make 49.
    EXPECT_EQ(DirField("C:\\DIST\\KOV.PRG"), "C:\\DIST\\" + std::string(35, '%'));
    EXPECT_EQ(LauncherField("C:\\DIST\\KOV.COM"), "C:\\DIST\\KOV.PRG" + std::string(34, '\0'));
}

TEST_F(InstallTest, ReadOnlySourceFileIsCopiedWhole) {
    ::chmod(m.HostPath("A:\\KOV210.DOC").c_str(), 0444);
    ::chmod(m.HostPath("A:\\KOV.PRG").c_str(), 0444);
    const auto run = Run("D:\\KOV\n");
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(m.ReadFile("D:\\KOV\\KOV210.DOC"), "contents of KOV210.DOC\r\n");
    // The shell file is patched after it is copied, so its copy has to be writable even though the
    // source is not.
    EXPECT_EQ(DirField("D:\\KOV\\KOV.PRG"), "D:\\KOV\\" + std::string(36, '%'));
}

TEST_F(InstallTest, MissingSourceFileGivesAnEmptyCopyAndTheRestGoesOn) {
    std::remove(m.HostPath("A:\\KOV_UTIL.DAT").c_str());
    const auto run = Run("D:\\KOV\n");
    // A missing data file is no error for the exit code, unlike a missing KOV.PRG, which stops the
    // installer before its question.
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(Exists("D:\\KOV\\KOV_UTIL.DAT"));
    EXPECT_EQ(m.ReadFile("D:\\KOV\\KOV_UTIL.DAT"), "");
    EXPECT_EQ(m.ReadFile("D:\\KOV\\WHATS.NEW"), "contents of WHATS.NEW\r\n");
}

TEST_F(InstallTest, ProgramsKeepTheirHostExecutePermission) {
    ::chmod(m.HostPath("A:\\KOVCFG.EXE").c_str(), 0755);
    const auto run = Run("D:\\KOV\n");
    EXPECT_EQ(run.code, 0);
    struct stat st;
    ASSERT_EQ(::stat(m.HostPath("D:\\KOV\\KOVCFG.EXE").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);
    // The second file shows that the permission follows each source and is not simply given to
    // every copy.
    ASSERT_EQ(::stat(m.HostPath("D:\\KOV\\WHATS.NEW").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IXUSR, 0u);
}

struct BadShellCase {
    const char* name;
    std::string content;  // "" removes the file
    int code;
};

// Each case fails at a different step. Without the file, opening fails with 103. The x's contain
// no "~~" marker, and the 94000 tildes end before the part of the file where the marker is looked
// for; both give 13. The last file is cut 80 bytes into the block, in the middle of the field at
// 64 to 105, so reading it ends with 100.
const BadShellCase kBadShellCases[] = {
    {"Missing", "", 103},
    {"WithoutMarker", std::string(130000, 'x'), 13},
    {"EndingBeforeTheWindow", std::string(94000, '~'), 13},
    {"EndingInsideTheBlock", cfgtest::ShellFile().substr(0, kBlock + 80), 100},
};

class BadShellFile : public InstallTest, public ::testing::WithParamInterface<BadShellCase> {};

TEST_P(BadShellFile, StopsBeforeTheQuestion) {
    const BadShellCase& c = GetParam();
    if (c.content.empty()) {
        std::remove(m.HostPath("A:\\KOV.PRG").c_str());
    } else {
        m.WriteFile("A:\\KOV.PRG", c.content);
    }
    // The answer is supplied although it should not be read: if the check came after the question,
    // the installation would go ahead and the expectations below would fail.
    const auto run = Run("D:\\KOV\n");
    EXPECT_EQ(run.code, c.code) << run.output;
    EXPECT_NE(run.output.find("   Error " + std::to_string(c.code) + " ("), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Welcome"), std::string::npos);
    EXPECT_TRUE(DriveEmpty('D'));
}

INSTANTIATE_TEST_SUITE_P(Install, BadShellFile, ::testing::ValuesIn(kBadShellCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(InstallTest, CopiedShellFileThatCannotBeOpenedStopsWithError103) {
    m.WriteFile("D:\\KOV\\KOV.PRG", "read-only old shell");
    ::chmod(m.HostPath("D:\\KOV\\KOV.PRG").c_str(), 0444);
    const auto run = Run("D:\\KOV\n");
    EXPECT_EQ(run.code, 103) << run.output;
    // WHATS.NEW is the last file copied, so the refused copy of KOV.PRG did not stop the others.
    // The run ends only when the shell file is opened for patching.
    EXPECT_NE(run.output.find("   Copying file WHATS.NEW\nerror1\n"), std::string::npos) << run.output;
    EXPECT_EQ(m.ReadFile("D:\\KOV\\KOV.PRG"), "read-only old shell");
    // The launcher file was copied with its field still zero. The shell file is patched first, and
    // its failure keeps the launcher from pointing at it.
    EXPECT_EQ(LauncherField("D:\\KOV\\KOV.COM"), std::string(49, '\0')) << "the launcher file is not patched";
}

TEST_F(InstallTest, FullDiskWhilePatchingIsReported) {
    // The copy stops short on the full disk; the patch of the shell file
    // then cannot be written either.
    m.M().faults[3].failWritesAfter = 200000;
    m.WriteFile("A:\\KOV210.DOC", std::string(150000, 'd'));
    const auto run = Run("D:\\KOV\n");
    EXPECT_EQ(run.code, 101) << run.output;
    EXPECT_NE(run.output.find("   Error 101 (disk write error)"), std::string::npos) << run.output;
    EXPECT_EQ(LauncherField("D:\\KOV\\KOV.COM"), std::string(49, '\0')) << "the launcher file is not patched";
}

TEST_F(InstallTest, StartsKovcfgInTheTargetDirectory) {
    const fs::path kovcfg = fs::path(KOV_DIST_DIR) / "KOVCFG.EXE";
    if (!fs::exists(kovcfg)) GTEST_SKIP() << "no KOVCFG.EXE in the distribution";
    fs::copy_file(kovcfg, m.HostPath("A:\\KOVCFG.EXE"), fs::copy_options::overwrite_existing);
    // KOVCFG runs as a process of its own and cannot see the machine installed in this one. The
    // drives are therefore written to a machine file, which the child finds through the inherited
    // KOV_MACHINE.
    const std::string machineFile = m.root + "/machine";
    std::ofstream(machineFile) << machine::FormatMachineFile(m.config);
    const char* old = std::getenv("KOV_MACHINE");
    // Copied into a string because the setenv that follows may invalidate the pointer from getenv.
    const std::string saved = old ? old : "";
    ::setenv("KOV_MACHINE", machineFile.c_str(), 1);
    // KOVCFG reads the answers that follow the path, on the same input.
    const auto run = Run("D:\\KOV\n1\n1\n8\n");
    if (old) {
        ::setenv("KOV_MACHINE", saved.c_str(), 1);
    } else {
        ::unsetenv("KOV_MACHINE");
    }
    EXPECT_EQ(run.code, 0);
    // Both texts are in one capture because the child shares the standard output; their positions
    // show that the menu came after the last copy.
    const size_t copied = run.output.find("   Copying file WHATS.NEW\n");
    const size_t menu = run.output.find("   Welcome to the KOV configuration program");
    ASSERT_NE(copied, std::string::npos) << run.output;
    ASSERT_NE(menu, std::string::npos) << run.output;
    EXPECT_LT(copied, menu);
    // It found the installed files: the option saved went into D:\KOV.
    EXPECT_EQ(static_cast<uint8_t>(m.ReadFile("D:\\KOV\\KOV.COM")[3]), 0x31);
    // The source launcher keeps the 0x11 given to it in SetUp, so KOVCFG worked on the installed
    // copy and not on the distribution.
    EXPECT_EQ(static_cast<uint8_t>(m.ReadFile("A:\\KOV.COM")[3]), 0x11);
}

}  // namespace

namespace {

// A file that cannot be opened gives an empty string, so the test below checks that both files
// exist first.
std::string HostFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The default machine's first start copies the distribution into C:\UTILS
// as it is: its shell and launcher files must already hold what the
// installer writes for C:\UTILS.
TEST(Distribution, ShippedFieldsAreTheInstallersForCUtils) {
    const fs::path dist = KOV_DIST_DIR;
    if (!fs::exists(dist / "KOV.PRG") || !fs::exists(dist / "KOV.COM")) GTEST_SKIP() << "no distribution";
    const std::string prg = HostFile(dist / "KOV.PRG");
    // The search starts at 95000, so a "~~" earlier in the program is passed over, and a marker at
    // 125000 or beyond is not accepted.
    const size_t marker = prg.find("~~", 95000);
    ASSERT_NE(marker, std::string::npos);
    ASSERT_LT(marker, 125000u);
    // The 2 steps over the marker itself and the 64 over the start of the block, to the 42 bytes
    // of the directory.
    EXPECT_EQ(prg.substr(marker + 2 + 64, 42), DirectoryField("C:\\UTILS\\"));
    EXPECT_EQ(prg[marker + 2 + 64 + 42], '%');
    EXPECT_EQ(HostFile(dist / "KOV.COM").substr(207, 49), LauncherPathField("C:\\UTILS\\"));
}

}  // namespace
