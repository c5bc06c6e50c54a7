// The machine file's own consistency, the checks the launcher makes at its
// start, and which machine counts as the per-user default.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine/machine.h"

namespace {

namespace fs = std::filesystem;

// mkdtemp writes the unique name over the six X's, so the template must be a writable array, and
// the name is copied into a string before that array goes away.
std::string MakeTempDir() {
    char tmpl[] = "/tmp/kov-machine-XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    return made ? made : "";
}

// A stream makes no folders, so the parents come first. The unnamed stream closes at the end of
// its statement, so the text is on disk before the caller reads the file.
void WriteFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The text of a MachineFileError, or nullopt when the text parses.
std::optional<std::string> ParseError(const std::string& text) {
    try {
        // The second argument stands for the file's path and begins each expected message, as in
        // "/m:2: ...".
        machine::ParseMachineText(text, "/m");
    } catch (const machine::MachineFileError& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

TEST(MachineFileChecks, SettingsThatContradictTheDrivesNameTheirLine) {
    struct Case {
        std::string text, error;  // "" = parses
    } cases[] = {
        {"drive C /c\ncurrent Q:\\FOO\n", "/m:2: current: drive Q: is not mapped"},
        {"current D:\\\ndrive C /c\n", "/m:1: current: drive D: is not mapped"},
        {"drive C /c\nlastdrive B\n", "/m:2: lastdrive B: drive C: is mapped beyond it"},
        {"lastdrive E\ndrive C /c\ndrive K /k\n", "/m:1: lastdrive E: drive K: is mapped beyond it"},
        {"drive C /c\ncurrent c:\\work\nlastdrive C\n", ""},
        {"drive A /a\nlastdrive A\ncurrent A:\\\n", ""},
        {"drive D /d\n", ""},  // the default current C:\ is checked by the launcher, not here
    };
    for (const auto& c : cases) {
        const auto error = ParseError(c.text);
        if (c.error.empty()) {
            // The message after << is evaluated only when the expectation fails, so *error is read
            // only when it holds a value.
            EXPECT_FALSE(error) << c.text << ": " << *error;
        } else {
            ASSERT_TRUE(error) << c.text;
            EXPECT_EQ(*error, c.error);
        }
    }
}

// The third text is one line of 1 MiB. Its message must still stay under 200 bytes, so the quoted
// part has to be cut.
TEST(MachineFileChecks, BinaryAndHugeLinesAreQuotedShortAndEscaped) {
    const std::string cases[] = {
        "\x1B]0;owned\x07 1\n",
        "bogus\x1B[2J\n",
        std::string(1 << 20, 'x') + "\n",
        "drive C /c\n\x9B\xFF\xFE 1\n",
    };
    for (const auto& text : cases) {
        const auto error = ParseError(text);
        ASSERT_TRUE(error);
        EXPECT_LT(error->size(), 200u) << error->substr(0, 300);
        // The bytes are taken as unsigned so that 0x9B compares as 155 and not as a negative
        // number. A line end in the message would fail here too.
        for (unsigned char c : *error) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << int(c) << " in " << *error;
    }
    EXPECT_EQ(*ParseError("frob\x1B[2J 1\n"), "/m:1: bad line (control character): 'frob\\x1B[2J 1'");
}

// Each test gets a fixture object of its own and so a fresh root. Check writes the text to
// root/machine, so a relative folder such as "c" means root/c, and the text must parse, or the
// MachineFileError escapes into the test.
struct CheckFixture : ::testing::Test {
    std::string root = MakeTempDir();
    void TearDown() override { fs::remove_all(root); }
    std::vector<std::string> Check(const std::string& text) {
        WriteFile(root + "/machine", text);
        return machine::CheckMachine(machine::ParseMachineFile(root + "/machine"));
    }
};

TEST_F(CheckFixture, MissingFoldersAndLettersAreNamedWithTheirLine) {
    fs::create_directories(root + "/c");
    WriteFile(root + "/file", "");
    const std::string file = root + "/machine";
    struct Case {
        std::string text;
        std::vector<std::string> problems;
    } cases[] = {
        {"drive C c\n", {}},
        {"drive C c\ndrive D " + root + "/gone\n",
         {file + ":2: drive D: the folder " + root + "/gone does not exist"}},
        {"drive C /dev/null\n", {file + ":1: drive C: the folder /dev/null is not a folder"}},
        // A regular file is a disk image, which the launcher mounts (and
        // checks) for its run.
        {"drive C file\n", {}},
        // A floppy drive without a disk is fine, unless kov must start from it.
        {"drive A floppy\ndrive C c\n", {}},
        {"drive A floppy\ndrive C c\ncurrent A:\\\n",
         {file + ":1: drive A: the folder " + root + "/floppy does not exist"}},
        {"drive C c\nlauncher K:\\KOV.COM\n", {file + ":2: launcher K:\\KOV.COM: drive K: is not mapped"}},
        {"drive D c\n",
         {file + ": launcher C:\\UTILS\\KOV.COM: drive C: is not mapped (the default)",
          file + ": current C:\\: drive C: is not mapped (the default)"}},
    };
    // Whole lists are compared, so an extra problem or another order fails as well.
    for (const auto& c : cases) EXPECT_EQ(Check(c.text), c.problems) << c.text;
}

// A remote folder is handed to sshfs, and by it to ssh: one that would read
// as an option there, or holds control characters, is refused with its line.
TEST_F(CheckFixture, ARemoteFolderThatWouldReadAsAnOptionIsRefused) {
    fs::create_directories(root + "/c");
    const std::string file = root + "/machine";
    struct Case {
        std::string text;
        std::vector<std::string> problems;
    } cases[] = {
        {"drive C c\ndrive E -oProxyCommand=touch${IFS}pwned:/x\n",
         {file + ":2: drive E: the remote folder -oProxyCommand=touch${IFS}pwned:/x starts with '-'"}},
        {"drive C c\n\ndrive F -Fcfg:/srv readonly\n",
         {file + ":3: drive F: the remote folder -Fcfg:/srv starts with '-'"}},
        {"drive C c\ndrive E host:/a\tb\n",
         {file + ":2: drive E: the remote folder host:/a\\x09b holds a control character"}},
        {"drive C c\ndrive E user@host.example:/srv/-dos\ndrive F host:-x\n", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Check(c.text), c.problems) << c.text;
}

// The environment belongs to the whole process, so the three variables are put back after each
// test. SetUp leaves KOV_MACHINE as it finds it, and each test sets or unsets it itself.
struct EnvFixture : ::testing::Test {
    std::string root = MakeTempDir();
    // An empty optional means the variable was not set, which TearDown must tell apart from one
    // set to an empty text. The values are copies, since setenv may invalidate what getenv
    // returned.
    std::optional<std::string> saved[3];
    const char* names[3] = {"KOV_MACHINE", "XDG_DATA_HOME", "KOV_STATE_FD"};
    void SetUp() override {
        for (int i = 0; i < 3; ++i)
            if (const char* v = ::getenv(names[i])) saved[i] = v;
        ::unsetenv("KOV_STATE_FD");
        ::setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
        machine::Reset();
    }
    void TearDown() override {
        for (int i = 0; i < 3; ++i) {
            if (saved[i]) ::setenv(names[i], saved[i]->c_str(), 1);
            else ::unsetenv(names[i]);
        }
        machine::Reset();
        fs::remove_all(root);
    }
};

TEST_F(EnvFixture, ANamedMachineFileThatIsMissingIsAnErrorAndCreatesNothing) {
    // A file whose folder is missing too, one whose folder exists, and one directly under the file
    // system's root.
    const std::string missing[] = {root + "/new/machine", root + "/pc.cfg", "/nonexistent-kov"};
    for (const std::string& named : missing) {
        SCOPED_TRACE(named);
        ::setenv("KOV_MACHINE", named.c_str(), 1);
        // Reset follows setenv so that Current starts from the new name and not from an earlier
        // round's machine.
        machine::Reset();
        try {
            machine::Current();
            ADD_FAILURE() << "a machine was made";
        } catch (const machine::MachineFileError& e) {
            EXPECT_EQ(std::string(e.what()),
                      named + ": the machine file named by KOV_MACHINE does not exist");
        }
        EXPECT_FALSE(fs::exists(named));
        EXPECT_FALSE(fs::exists(fs::path(named).parent_path() / "C"));
    }
    // Neither the missing parent folder nor the default machine under XDG_DATA_HOME may appear in
    // place of the named file.
    EXPECT_FALSE(fs::exists(root + "/new"));
    EXPECT_FALSE(fs::exists(root + "/xdg"));
}

TEST_F(EnvFixture, OnlyTheRealDefaultPathIsTheDefaultMachine) {
    const std::string standard = root + "/xdg/kov/machine";
    struct Case {
        std::optional<std::string> named;
        bool isDefault;
    } cases[] = {
        {std::nullopt, true},
        {standard, true},
        {root + "/xdg/kov/../kov/machine", true},
        {root + "/other/machine", false},  // named "machine", but elsewhere
        {root + "/xdg/kov/pc.cfg", false},
    };
    for (const auto& c : cases) {
        if (c.named) ::setenv("KOV_MACHINE", c.named->c_str(), 1);
        else ::unsetenv("KOV_MACHINE");
        // There is no Reset in this loop, so the answer has to follow the environment at each
        // call. The file itself has not been made yet.
        EXPECT_EQ(machine::IsDefaultMachine(), c.isDefault) << c.named.value_or("(unset)");
    }
    // KOV_MACHINE still names pc.cfg from the last case here, and the default path must not depend
    // on it.
    EXPECT_EQ(machine::DefaultMachineFilePath(), standard);
    // Without KOV_MACHINE the default machine is made on first use.
    ::unsetenv("KOV_MACHINE");
    machine::Current();
    EXPECT_TRUE(fs::exists(standard));
    EXPECT_TRUE(fs::is_directory(root + "/xdg/kov/C/UTILS"));
}

}  // namespace

// A remote folder in the sshfs form and a disk image: the machine file names
// them, kov's mounts replace their folders for the run (KOV_MOUNTS), and the
// file written back still names what it named.
TEST(MachineFileMounts, RemoteFoldersImagesAndTheirMountPoints) {
    // Drives are indexed by letter, A being 0, so E is 4, G is 6 and Q is 16. The relative image
    // path is taken from /m, the folder of the file's name.
    const machine::MachineConfig c = machine::ParseMachineText(
        "drive A disks/floppy.img readonly\n"
        "drive C /c\n"
        "drive E user@host.example:/srv/dos removable\n"
        "drive F host:\n"
        "drive G /odd:name\n",
        "/m/machine");
    EXPECT_FALSE(c.drives[0].remote);
    EXPECT_EQ(c.drives[0].folder, "/m/disks/floppy.img");
    EXPECT_TRUE(c.drives[0].readonly);
    EXPECT_TRUE(c.drives[4].remote);
    EXPECT_EQ(c.drives[4].source, "user@host.example:/srv/dos");
    EXPECT_EQ(c.drives[4].folder, "");  // not ready until mounted
    EXPECT_TRUE(c.drives[4].removable);
    EXPECT_EQ(c.drives[4].line, 3);
    EXPECT_TRUE(c.drives[5].remote);
    EXPECT_FALSE(c.drives[6].remote);  // a colon after a slash is part of a folder
    EXPECT_EQ(c.drives[6].folder, "/odd:name");

    machine::MachineConfig run = c;
    // Each line is a letter, a colon and the mount's folder. F's empty folder leaves it not ready,
    // and Q, which the machine does not map, is passed over.
    machine::ApplyMounts(run, "A:/run/1/A\nE:/run/1/E\nF:\nQ:/nothing\n");
    EXPECT_EQ(run.drives[0].folder, "/run/1/A");
    // The folder the drive had before the mount is kept as its source, from which the file is
    // written back.
    EXPECT_EQ(run.drives[0].source, "/m/disks/floppy.img");
    EXPECT_EQ(run.drives[4].folder, "/run/1/E");
    EXPECT_EQ(run.drives[5].folder, "");
    EXPECT_FALSE(run.drives[16].mapped);
    // C and G are plain folders and are left out, while F is listed even without a folder.
    EXPECT_EQ(machine::FormatMounts(run), "A:/run/1/A\nE:/run/1/E\nF:\n");
    const std::string text = machine::FormatMachineFile(run);
    // The image is written with its absolute path, and drive A carries "removable" although its
    // line gave only "readonly".
    EXPECT_NE(text.find("drive A /m/disks/floppy.img removable readonly\n"), std::string::npos) << text;
    EXPECT_NE(text.find("drive E user@host.example:/srv/dos removable\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("/run/1"), std::string::npos) << text;
}
