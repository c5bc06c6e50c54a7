// The machine file, the default machine and the shared state.
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "common/launcher_block.h"
#include "tests/platform/dos/dos_fixture.h"

namespace dostest {
namespace {

// Checks how the text of a machine file becomes a drive table, a last drive, a start directory and
// an environment, and how that configuration becomes the machine the DOS calls work on. The first
// tests hand text straight to the parser. The later ones go through a fixture that points
// environment variables at a temporary folder and lets machine::Current() build the machine on
// first use. The machine is one per process, so tests call Reset() or Install() before they expect
// a new configuration to count. The shared state travels through an inherited descriptor named in
// KOV_STATE_FD, which a forked child uses to reach the launcher's memory.
TEST(MachineFile, ParsesAGoodFile) {
    const std::string text =
        "# a machine\n"
        "\n"
        "drive C /host/c\n"
        "  drive A /host/my floppy  readonly removable  \n"
        "drive b /host/b removable\n"
        "lastdrive G\n"
        "current C:\\UTILS\n"
        "launcher C:\\UTILS\\KOV.COM\n"
        "env COMSPEC=C:\\COMMAND.COM\n"
        "env path=C:\\UTILS;C:\\BIN\n"
        "env EMPTY=\n"
        "env X=a=b\n";
    const machine::MachineConfig c = machine::ParseMachineText(text, "/etc/m");
    EXPECT_TRUE(c.drives[2].mapped);
    EXPECT_EQ(c.drives[2].folder, "/host/c");
    EXPECT_FALSE(c.drives[2].removable);
    EXPECT_FALSE(c.drives[2].readonly);
    // The folder may hold spaces: only the trailing words readonly and removable are taken off, in
    // either order, and the blanks around them go too.
    EXPECT_EQ(c.drives[0].folder, "/host/my floppy");
    EXPECT_TRUE(c.drives[0].removable);
    EXPECT_TRUE(c.drives[0].readonly);
    EXPECT_EQ(c.drives[1].folder, "/host/b");
    EXPECT_TRUE(c.drives[1].removable);
    EXPECT_FALSE(c.drives[1].readonly);
    EXPECT_FALSE(c.drives[3].mapped);
    // A count of letters, not an index: G is the seventh letter, so 7, while its slot in drives
    // would be 6.
    EXPECT_EQ(c.lastDrive, 7);
    EXPECT_EQ(c.current, "C:\\UTILS");
    EXPECT_EQ(c.launcher, "C:\\UTILS\\KOV.COM");
    using Env = std::vector<std::pair<std::string, std::string>>;
    // The split is at the first '=', so X=a=b gives X the value a=b. Names are upper-cased (path
    // becomes PATH), values keep their case, and the order of the file is kept.
    EXPECT_EQ(c.env, (Env{{"COMSPEC", "C:\\COMMAND.COM"}, {"PATH", "C:\\UTILS;C:\\BIN"}, {"EMPTY", ""}, {"X", "a=b"}}));
    // Formatting and reading again gives the same machine.
    const machine::MachineConfig again = machine::ParseMachineText(machine::FormatMachineFile(c), "/etc/m");
    for (int d = 0; d < 26; ++d) {
        EXPECT_EQ(again.drives[d].mapped, c.drives[d].mapped);
        EXPECT_EQ(again.drives[d].folder, c.drives[d].folder);
        EXPECT_EQ(again.drives[d].removable, c.drives[d].removable);
        EXPECT_EQ(again.drives[d].readonly, c.drives[d].readonly);
    }
    EXPECT_EQ(again.lastDrive, c.lastDrive);
    EXPECT_EQ(again.env, c.env);
    EXPECT_EQ(again.current, c.current);
}

TEST(MachineFile, FloppyLettersAreRemovableByDefault) {
    const machine::MachineConfig c =
        machine::ParseMachineText("drive A /a\ndrive B /b readonly\ndrive C /c\ndrive D /d\n", "m");
    // A and B are removable without the word being written, and readonly on B does not take that
    // away. C and D need the explicit word.
    EXPECT_TRUE(c.drives[0].removable);
    EXPECT_TRUE(c.drives[1].removable);
    EXPECT_TRUE(c.drives[1].readonly);
    EXPECT_FALSE(c.drives[2].removable);
    EXPECT_FALSE(c.drives[3].removable);
}

TEST(MachineFile, RelativeFolderIsTakenFromTheFilesFolder) {
    const machine::MachineConfig c = machine::ParseMachineText("drive C drives/c\n", "/srv/kov/machine");
    // The last component of the file's own path is replaced: /srv/kov/machine with drives/c gives
    // /srv/kov/drives/c. The process's working folder plays no part.
    EXPECT_EQ(c.drives[2].folder, "/srv/kov/drives/c");
}

TEST(MachineFile, BadLinesNameFileAndLine) {
    // Each pair is the body to reject and a word its message must contain. In a body of several
    // lines the last line is the wrong one.
    const std::pair<const char*, const char*> cases[] = {
        {"frobnicate yes", "unknown setting"},
        {"drive", "drive"},
        {"drive C", "folder"},
        {"drive 1 /x", "drive letter"},
        {"drive CC /x", "drive letter"},
        {"drive C removable", "folder"},
        {"drive C /x\ndrive C /y", "twice"},
        {"lastdrive", "lastdrive"},
        {"lastdrive 5", "lastdrive"},
        {"current UTILS", "current"},
        {"launcher", "launcher"},
        {"env", "env"},
        {"env NOVALUE", "env"},
        {"env =x", "env"},
        {"drive C /x\x01y", "bad line"},
    };
    for (const auto& [body, word] : cases) {
        SCOPED_TRACE(body);
        const std::string text = std::string("# header\n\n") + body + "\n";
        const int line = 3 + static_cast<int>(std::count(body, body + std::strlen(body), '\n'));
        try {
            machine::ParseMachineText(text, "/tmp/m.txt");
            ADD_FAILURE() << "accepted";
        } catch (const machine::MachineFileError& e) {
            const std::string what = e.what();
            // rfind with position 0 can only match at the start, so this demands the file:line:
            // prefix and not merely its presence somewhere in the message.
            EXPECT_EQ(what.rfind("/tmp/m.txt:" + std::to_string(line) + ": ", 0), 0u) << what;
            EXPECT_NE(what.find(word), std::string::npos) << what;
        }
    }
    EXPECT_THROW(machine::ParseMachineFile("/nonexistent/kov/machine"), machine::MachineFileError);
}

TEST(MachineFile, LastDriveDefaultsToHighestMappedAtLeastE) {
    // Without a lastdrive line the count is the highest mapped letter, but not below 5 (E:). C
    // alone gives 5 and H gives 8; an explicit J gives 10 although H is the highest mapped.
    const std::pair<const char*, int> cases[] = {
        {"drive C /c\n", 5}, {"drive C /c\ndrive H /h\n", 8}, {"drive C /c\ndrive H /h\nlastdrive J\n", 10},
        {"drive Z /z\n", 26}, {"", 5},
    };
    for (const auto& [text, count] : cases) {
        machine::Install(machine::ParseMachineText(text, "m"));
        EXPECT_EQ(machine::LastDriveCount(), count) << text;
    }
    // The installed machine outlives the loop, so it is dropped here to keep it from later tests.
    machine::Reset();
}

// Saves the two host variables the tests overwrite and puts them back afterwards, with a fresh
// temporary folder for each test.
class MachineEnvTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = MakeTempDir();
        ASSERT_FALSE(dir_.empty());
        const char* old = ::getenv("KOV_MACHINE");
        // The flag keeps "unset" apart from "set but empty", so TearDown can restore either. The
        // value is copied because a later setenv may invalidate the pointer from getenv.
        hadMachine_ = old != nullptr;
        if (old) oldMachine_ = old;
        const char* xdg = ::getenv("XDG_DATA_HOME");
        hadXdg_ = xdg != nullptr;
        if (xdg) oldXdg_ = xdg;
        ::unsetenv("KOV_STATE_FD");
        // Drops a machine left from earlier, so that the next Current() reads the environment the
        // test has set up.
        machine::Reset();
    }
    void TearDown() override {
        if (hadMachine_) ::setenv("KOV_MACHINE", oldMachine_.c_str(), 1);
        else ::unsetenv("KOV_MACHINE");
        if (hadXdg_) ::setenv("XDG_DATA_HOME", oldXdg_.c_str(), 1);
        else ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("KOV_STATE_FD");
        machine::Reset();
        // With an error code remove_all reports a failure instead of throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string dir_;
    std::string oldMachine_, oldXdg_;
    bool hadMachine_ = false, hadXdg_ = false;
};

TEST_F(MachineEnvTest, CurrentCreatesTheDefaultMachine) {
    const std::string file = dir_ + "/kov/machine";
    ::unsetenv("KOV_MACHINE");
    ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    EXPECT_EQ(machine::MachineFilePath(), file);
    EXPECT_EQ(machine::DefaultMachineDir(), dir_ + "/kov");
    // This first use writes the machine file and makes the C folder, so the checks on the host
    // come after it.
    machine::Machine& m = machine::Current();
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(fs::is_directory(dir_ + "/kov/C"));
    EXPECT_EQ(m.config.drives[2].folder, dir_ + "/kov/C");
    EXPECT_TRUE(m.config.drives[0].removable);
    // Removable and mapped are independent: A: is known as a floppy drive while it has no folder.
    EXPECT_FALSE(m.config.drives[0].mapped);
    EXPECT_TRUE(m.config.drives[1].removable);
    EXPECT_EQ(m.config.current, "C:\\UTILS");
    EXPECT_EQ(m.config.launcher, "C:\\UTILS\\KOV.COM");
    EXPECT_EQ(dos::GetEnv("COMSPEC"), "C:\\COMMAND.COM");
    EXPECT_EQ(dos::GetEnv("PATH"), "C:\\UTILS");
    std::string cur;
    EXPECT_EQ(dos::GetDir(0, cur), dos::errOk);
    EXPECT_EQ(cur, "C:\\UTILS");
    EXPECT_FALSE(m.sharedWithLauncher);
    EXPECT_EQ(machine::LauncherSegment(), nullptr);
    // The file written is read back the same.
    const machine::MachineConfig again = machine::ParseMachineFile(file);
    EXPECT_EQ(again.drives[2].folder, m.config.drives[2].folder);
    EXPECT_EQ(again.env, m.config.env);
}

TEST_F(MachineEnvTest, MalformedMachineFileThrows) {
    const std::string file = dir_ + "/machine";
    WriteHostFile(file, "drive C /x\nbogus\n");
    ::setenv("KOV_MACHINE", file.c_str(), 1);
    try {
        machine::Current();
        ADD_FAILURE() << "accepted";
    } catch (const machine::MachineFileError& e) {
        EXPECT_EQ(std::string(e.what()).rfind(file + ":2:", 0), 0u) << e.what();
    }
}

TEST_F(MachineEnvTest, ChildSeesTheLaunchersSharedState) {
    const std::string file = dir_ + "/machine";
    fs::create_directories(dir_ + "/C/WORK");
    WriteHostFile(file, "drive C " + dir_ + "/C\ncurrent C:\\WORK\n");
    ::setenv("KOV_MACHINE", file.c_str(), 1);
    machine::SharedState* state = nullptr;
    const int fd = machine::CreateSharedState(machine::ParseMachineFile(file), &state);
    ASSERT_GE(fd, 0);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->launcherPid, ::getpid());
    // Kept without drive letter and leading backslash, so C:\WORK is stored as WORK and the root
    // as an empty string.
    EXPECT_STREQ(state->curDir[2], "WORK");
    // Must be in place before the fork, since the child asks for the launcher's segment.
    std::memcpy(state->segment + lblock::kImage, lblock::kSignature, sizeof(lblock::kSignature));
    ::setenv("KOV_STATE_FD", std::to_string(fd).c_str(), 1);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child: its parent is the launcher.
        machine::Reset();
        // A failed expectation in the child would not reach the parent's test run, so each check
        // owns one bit of the exit code: 5 means no sharing and a failed ChDir. Leaving by _exit
        // skips TearDown, which would delete the folder the parent still uses.
        int code = 0;
        if (!machine::Current().sharedWithLauncher) code |= 1;
        if (machine::LauncherSegment() == nullptr) code |= 2;
        if (dos::ChDir("C:\\") != 0) code |= 4;
        if (dos::SetDate(1994, 5, 3) != 0) code |= 8;
        ::_exit(code);
    }
    int status = 0;
    // Waiting first makes sure the child's writes are finished before the state is read.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // What the child changed is in the launcher's state.
    EXPECT_STREQ(state->curDir[2], "");
    EXPECT_NE(state->clockOffsetSeconds, 0);
    // In this process the parent is not the launcher: no segment.
    machine::Reset();
    // KOV_STATE_FD is still set, so the state is shared here too. Sharing depends on the
    // descriptor, the segment on the parent being launcherPid, which is this very process.
    EXPECT_TRUE(machine::Current().sharedWithLauncher);
    EXPECT_EQ(machine::LauncherSegment(), nullptr);
    // A segment without the signature is not the launcher's either.
    ::munmap(state, sizeof(machine::SharedState));
    ::close(fd);
}

TEST_F(MachineEnvTest, GarbageStateDescriptorGivesAPrivateState) {
    const std::string file = dir_ + "/machine";
    WriteHostFile(file, "drive C " + dir_ + "\n");
    ::setenv("KOV_MACHINE", file.c_str(), 1);
    // Covers text that is no number, numbers that cannot be a state descriptor, and 0, which is
    // normally open as standard input but holds no state.
    for (const char* v : {"abc", "-1", "99999", "0", ""}) {
        ::setenv("KOV_STATE_FD", v, 1);
        machine::Reset();
        EXPECT_FALSE(machine::Current().sharedWithLauncher) << v;
        EXPECT_NE(machine::Current().state, nullptr);
    }
}

TEST_F(MachineEnvTest, AdoptsTheHostWorkingFolder) {
    fs::create_directories(dir_ + "/C/Sub Folder/deep");
    fs::create_directories(dir_ + "/outside");
    machine::MachineConfig c;
    c.drives[2] = {true, dir_ + "/C", false, false};
    c.drives[0].removable = true;
    // The working folder belongs to the whole process, so it is restored at the end, before
    // TearDown deletes the folder it points into.
    const std::string old = fs::current_path();
    machine::Install(c);
    fs::current_path(dir_ + "/C/Sub Folder/deep");
    machine::AdoptHostWorkingDir();
    std::string cur;
    EXPECT_EQ(dos::GetDir(0, cur), 0);
    // A folder below a mapped drive needs no new drive; its path is given in DOS names, where "Sub
    // Folder" loses its blank and is cut to SUBFOL~1.
    EXPECT_EQ(cur, "C:\\SUBFOL~1\\DEEP");
    // Installing again discards the directory adopted above, so the outside case starts from the
    // plain configuration.
    machine::Install(c);
    fs::current_path(dir_ + "/outside");
    machine::AdoptHostWorkingDir();
    // No drive contains this folder, so it becomes the root of the free letter A: (index 0), which
    // stays marked removable.
    EXPECT_EQ(machine::Current().temporaryDrive, 0);
    EXPECT_TRUE(machine::Current().config.drives[0].removable);
    EXPECT_EQ(dos::GetDir(0, cur), 0);
    EXPECT_EQ(cur, "A:\\");
    // With every letter up to an explicit LASTDRIVE taken, the folder still
    // becomes a usable drive.
    machine::MachineConfig full;
    // A: to E: are taken and lastDrive is 5, so the folder gets index 5, F:, and the count grows
    // to 6 to make that letter valid.
    for (int d = 0; d < 5; ++d) full.drives[d] = {true, dir_ + "/C", d < 2, false};
    full.lastDrive = 5;
    machine::Install(full);
    machine::AdoptHostWorkingDir();
    EXPECT_EQ(machine::Current().temporaryDrive, 5);
    EXPECT_EQ(dos::GetDir(0, cur), 0);
    EXPECT_EQ(cur, "F:\\");
    EXPECT_EQ(machine::LastDriveCount(), 6);
    fs::current_path(old);
}

}  // namespace
}  // namespace dostest
