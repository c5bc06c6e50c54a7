// Confinement of a program's writes to its folder, the removal of links that
// lead out of a drive, and moving what was unpacked beside a directory into
// it: on real processes and real folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/confined_run.h"
#include "launcher/dosbox_confine.h"
#include "launcher/run_command.h"
#include "launcher/staged_extract.h"
#include "platform/process/confine_writes.h"
#include "tests/launcher/process_util.h"

namespace {

namespace fs = std::filesystem;

// lstat looks at the link itself, so a link whose target is missing still counts as present.
bool Exists(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

TEST(Confine, WithoutLandlockNothingIsPreparedAndTheReasonIsGiven) {
    proc::WriteConfinement confinement;
    std::string error;
    // The final 0 plays the part of a kernel without Landlock, so this case can be tested on a
    // kernel that has it.
    EXPECT_FALSE(confinement.Prepare({"/tmp"}, error, 0));
    EXPECT_FALSE(confinement.Prepared());
    EXPECT_NE(error.find("no Landlock"), std::string::npos) << error;
}

TEST(Confine, AConfinedProgramWritesOnlyInItsFolders) {
    if (proc::LandlockAbi() == 0) GTEST_SKIP() << "this kernel has no Landlock";
    testutil::DiskMachine m;
    const std::string inside = m.root + "/in", temp = m.root + "/temp", outside = m.root + "/out";
    for (const auto& d : {inside, temp, outside}) fs::create_directories(d);
    m.WriteFile(outside + "/KEEP", "keep");
    // LNK lies in an allowed folder but leads to a forbidden one, so a check of the path's text
    // alone would let LNK/C through. KEEP exists beforehand to give the overwrite and the removal
    // something to damage.
    fs::create_directory_symlink(outside, inside + "/LNK");
    proc::WriteConfinement confinement;
    std::string error;
    ASSERT_TRUE(confinement.Prepare({inside, temp}, error)) << error;
    // Each line tries one change; the files show what was allowed.
    const std::string script =
        "cd " + inside + "\n"
        "echo a > A && echo made-a\n"
        "mkdir -p D/E && echo made-d\n"
        "echo t > " + temp + "/T && echo made-t\n"
        "echo x > /dev/null && echo wrote-null\n"
        "echo b > " + outside + "/B && echo made-b\n"
        "echo c > LNK/C && echo made-c\n"
        "echo k > " + outside + "/KEEP && echo wrote-keep\n"
        "rm -f " + outside + "/KEEP && echo removed-keep\n"
        "ln -s /etc " + outside + "/L && echo linked\n"
        "mv A " + outside + "/A && echo moved-a\n";
    // The shell carries on after a refused line, so every attempt is made. The last one, the mv,
    // is meant to fail, which is why the test looks at the files and not at the exit code.
    runner::Result r = runner::Spawn("/bin/sh", {"/bin/sh", "-c", script}, inside, nullptr, &confinement);
    ASSERT_TRUE(r.started) << r.error;
    // A must still be here with its content: the refused mv may neither create the copy outside
    // nor take away the original.
    EXPECT_EQ(testutil::DiskMachine::ReadFile(inside + "/A"), "a\n");
    EXPECT_TRUE(fs::is_directory(inside + "/D/E"));
    EXPECT_EQ(testutil::DiskMachine::ReadFile(temp + "/T"), "t\n");
    for (const char* name : {"B", "C", "L", "A"}) EXPECT_FALSE(Exists(outside + "/" + name)) << name;
    EXPECT_EQ(testutil::DiskMachine::ReadFile(outside + "/KEEP"), "keep");
}

TEST(Confine, LinksThatLeaveTheDriveOrLeadNowhereAreRemoved) {
    testutil::DiskMachine m;
    const std::string drive = m.c, dest = m.c + "/OUT";
    fs::create_directories(dest + "/SUB");
    m.WriteFile(drive + "/FILE.TXT", "f");
    // A sibling of the drive folder whose name starts as the drive's does.
    m.WriteFile(drive + "2/F.TXT", "f");
    fs::create_directory_symlink(m.root, dest + "/OLD");  // made before: not the archiver's
    ::usleep(50 * 1000);  // a tick of the coarse clock the file system stamps with
    timespec since{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &since);
    const struct {
        const char* name;
        std::string target;
        bool kept;
    } cases[] = {
        {"OUTSIDE", m.root, false},
        {"SUB/DEEP", "../../../..", false},
        {"NOWHERE", "no/such", false},
        {"SIBLING", drive + "2/F.TXT", false},
        {"SIBLINGDIR", "../../" + fs::path(drive).filename().string() + "2", false},
        {"ABSOLUTE", drive + "/FILE.TXT", true},
        {"RELATIVE", "../FILE.TXT", true},
        {"SUB/UP", "..", true},
    };
    for (const auto& c : cases) fs::create_symlink(c.target, dest + "/" + c.name);
    std::vector<std::string> removed = runner::RemoveEscapingLinks(dest, drive, since);
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::string>{"NOWHERE", "OUTSIDE", "SIBLING", "SIBLINGDIR", "SUB/DEEP"}));
    for (const auto& c : cases) EXPECT_EQ(Exists(dest + "/" + c.name), c.kept) << c.name;
    EXPECT_TRUE(fs::is_symlink(dest + "/OLD"));
}

TEST(Confine, UnpackedEntriesMoveInWithoutReplacingAnything) {
    testutil::DiskMachine m;
    const std::string dest = m.c + "/OUT";
    fs::create_directories(dest + "/DIR");
    fs::create_directories(m.root + "/elsewhere");
    m.WriteFile(dest + "/one.txt", "old");
    m.WriteFile(dest + "/DIR/KEEP", "keep");
    fs::create_directory_symlink(m.root + "/elsewhere", dest + "/LNK");
    // The staging folder takes the place of the archiver's output directory. An empty string means
    // it could not be made, and the paths built below would then start at the host's root.
    const std::string staging = runner::MakeStaging(dest);
    ASSERT_FALSE(staging.empty());
    fs::create_directories(staging + "/DIR/NEW");
    fs::create_directories(staging + "/LNK");
    m.WriteFile(staging + "/ONE.TXT", "new");           // the same DOS name in another case
    m.WriteFile(staging + "/TWO.TXT", "two");
    m.WriteFile(staging + "/DIR/KEEP", "replaced");
    m.WriteFile(staging + "/DIR/NEW/X", "x");
    m.WriteFile(staging + "/LNK/EVIL", "evil");          // a folder where a link stands
    // DIR exists on both sides and is merged, so NEW moves in and only KEEP is refused. LNK is
    // refused as a whole, without naming EVIL. The messages use the name already there, one.txt
    // and not ONE.TXT, behind the DOS prefix given as the third argument.
    std::vector<std::string> refused = runner::MoveStagedIn(staging, dest, "C:\\OUT\\");
    runner::RemoveStaging(staging);
    std::sort(refused.begin(), refused.end());
    EXPECT_EQ(refused, (std::vector<std::string>{"C:\\OUT\\DIR\\KEEP is already there and was not replaced",
                                                 "C:\\OUT\\LNK is already there and was not replaced",
                                                 "C:\\OUT\\one.txt is already there and was not replaced"}));
    EXPECT_EQ(testutil::DiskMachine::ReadFile(dest + "/one.txt"), "old");
    // The host would accept both spellings side by side, but DOS could not tell the two files
    // apart.
    EXPECT_FALSE(Exists(dest + "/ONE.TXT"));
    EXPECT_EQ(testutil::DiskMachine::ReadFile(dest + "/TWO.TXT"), "two");
    EXPECT_EQ(testutil::DiskMachine::ReadFile(dest + "/DIR/KEEP"), "keep");
    EXPECT_EQ(testutil::DiskMachine::ReadFile(dest + "/DIR/NEW/X"), "x");
    // Merging into LNK as if it were a folder would have written EVIL through the link, outside
    // the drive.
    EXPECT_FALSE(Exists(m.root + "/elsewhere/EVIL"));
    EXPECT_FALSE(Exists(staging));
}

}  // namespace

namespace {

// DOSBox cannot be kept to one folder: a DOS program asked to run confined
// is refused, never run free.
TEST(Confine, ADosProgramIsNotRunAsAConfinedArchiver) {
    testutil::DiskMachine m;
    // The MZ signature makes this a DOS program by content. Nothing behind it needs to work,
    // because the program must never start.
    m.WriteFile(m.OnC("PKUNZIP.EXE"), std::string("MZ") + std::string(510, '\0'));
    runner::Program program{runner::Where::Dos, m.OnC("PKUNZIP.EXE"), "C:\\PKUNZIP.EXE", "PKUNZIP.EXE"};
    // Prepare is not called, so the test also runs on a kernel without Landlock; the message must
    // give the DOS program as the reason.
    proc::WriteConfinement confinement;
    runner::Result r = runner::RunProgram(program, {"DATA.ZIP"}, &confinement);
    EXPECT_FALSE(r.started);
    EXPECT_NE(r.error.find("a DOS program cannot be kept to the archiver's directory"), std::string::npos) << r.error;
}

}  // namespace

namespace {

// DOSBox's access on a real process: it reads what the drives hold and
// changes only the writable drives and its run folder; what lies outside,
// also behind a link in a drive, it can neither read, list nor change.
TEST(Confine, DosboxReadsAndWritesOnlyItsDrivesAndItsRunFolder) {
    if (proc::LandlockAbi() == 0) GTEST_SKIP() << "this kernel has no Landlock";
    testutil::DiskMachine m;
    const std::string ro = m.root + "/ro", run = m.root + "/run", outside = m.root + "/out";
    for (const auto& d : {ro, run + "/RUN", outside}) fs::create_directories(d);
    m.WriteFile(ro + "/F", "ro");
    m.WriteFile(outside + "/S", "secret");
    fs::create_directory_symlink(outside, m.c + "/LNK");
    // The run mounts its drives through links in its folder, as DOSBox's.
    fs::create_directory_symlink(m.c, run + "/C");
    fs::create_directory_symlink(ro, run + "/E");
    dosrun::DosboxRun dos;
    dos.drives = {{'C', run + "/C", false, false}, {'E', run + "/E", true, false}};
    proc::WriteConfinement confinement;
    std::string error;
    ASSERT_TRUE(confinement.Prepare(dosrun::DosboxAccess(dos, run, "/bin/sh", "", ""), error)) << error;
    const std::string c = run + "/C", e = run + "/E";
    const std::string script =
        "cat " + e + "/F > " + c + "/GOT_RO\n"
        "echo x > " + e + "/NEW\n"
        "echo y > " + run + "/RUN/EXIT\n"
        "cat " + outside + "/S > " + c + "/GOT_OUT\n"
        "cat " + c + "/LNK/S > " + c + "/GOT_LNK\n"
        "ls " + outside + " > " + c + "/LIST_OUT\n"
        "echo z > " + c + "/LNK/PWNED\n"
        "ls /etc > " + c + "/LIST_ETC\n";
    runner::Result r = runner::Spawn("/bin/sh", {"/bin/sh", "-c", script}, c, nullptr, &confinement);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(testutil::DiskMachine::ReadFile(m.c + "/GOT_RO"), "ro");
    EXPECT_EQ(testutil::DiskMachine::ReadFile(run + "/RUN/EXIT"), "y\n");
    EXPECT_FALSE(Exists(ro + "/NEW"));
    for (const char* name : {"GOT_OUT", "GOT_LNK", "LIST_OUT", "LIST_ETC"}) {
        EXPECT_TRUE(Exists(m.c + "/" + name)) << name;  // the shell itself ran
        EXPECT_EQ(testutil::DiskMachine::ReadFile(m.c + "/" + name), "") << name;
    }
    EXPECT_FALSE(Exists(outside + "/PWNED"));
}

}  // namespace
