// Folders named on kov's command line become drives for one run: the letters
// they take, the errors that name the folder, and how the launcher's
// children get the same drive table from the shared state.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine/machine.h"

namespace {

namespace fs = std::filesystem;

// Owns a new folder under /tmp for the life of a test and removes it with its contents, also when
// an assertion leaves the test early.
struct TempDir {
    TempDir() {
        char tmpl[] = "/tmp/kov-run-drives-XXXXXX";
        const char* made = ::mkdtemp(tmpl);
        path = made ? made : "";
    }
    ~TempDir() {
        std::error_code ec;
        // The overload with an error code is used because an exception must not leave a
        // destructor.
        fs::remove_all(path, ec);
    }
    // Makes the folder with any missing parents and returns its absolute path, the form in which
    // MapRunFolders stores it.
    std::string Folder(const std::string& name) const {
        fs::create_directories(path + "/" + name);
        return path + "/" + name;
    }
    std::string path;
};

machine::MachineConfig Parse(const std::string& text) { return machine::ParseMachineText(text, "/m"); }

// Lists the letters of the drives marked as belonging to this run, in alphabetical order; drives
// from the machine file are left out.
std::string Letters(const machine::MachineConfig& config) {
    std::string out;
    for (int d = 0; d < 26; ++d)
        if (config.drives[d].forThisRun) out += static_cast<char>('A' + d);
    return out;
}

// Letters in use are skipped: with C and E mapped, three folders get D, F and G. lastDrive counts
// from 1 and is 0 when the file does not set it. An explicit E (5) grows to 6 when F is taken,
// while H (8) already covers D and stays. Without folders, current is left alone.
TEST(RunDrives, EachFolderTakesTheNextFreeLetterAndTheFirstBecomesCurrent) {
    TempDir t;
    const std::string a = t.Folder("a"), b = t.Folder("b"), third = t.Folder("c");
    struct Case {
        const char* machine;
        std::vector<std::string> folders;
        const char* letters;
        const char* current;
        int lastDrive;
    } cases[] = {
        {"drive C /x\n", {a}, "D", "D:\\", 0},
        {"drive C /x\ndrive E /y\n", {a, b, third}, "DFG", "D:\\", 0},
        // A's and B's floppies are never taken, a free C: is.
        {"drive A /f removable\ndrive K /k\ncurrent K:\\\nlauncher K:\\KOV.COM\n", {a, b}, "CD", "C:\\", 0},
        // An explicit LASTDRIVE grows to cover the drives of the run.
        {"drive C /x\nlastdrive E\n", {a, b, third}, "DEF", "D:\\", 6},
        {"drive C /x\nlastdrive H\n", {a}, "D", "D:\\", 8},
        {"drive C /x\ncurrent C:\\UTILS\n", {}, "", "C:\\UTILS", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        machine::MachineConfig config = Parse(c.machine);
        std::string error;
        ASSERT_TRUE(machine::MapRunFolders(config, c.folders, error)) << error;
        EXPECT_EQ(Letters(config), c.letters);
        EXPECT_EQ(config.current, c.current);
        EXPECT_EQ(config.lastDrive, c.lastDrive);
        // The n-th letter belongs to the n-th folder, so this checks the pairing as well as the
        // set of letters.
        for (size_t i = 0; i < c.folders.size(); ++i)
            EXPECT_EQ(config.drives[c.letters[i] - 'A'].folder, c.folders[i]);
    }
}

TEST(RunDrives, ARelativeFolderIsMadeAbsoluteFromTheWorkingFolder) {
    TempDir t;
    t.Folder("work/sub");
    const fs::path before = fs::current_path();
    // The working folder belongs to the whole process. It is put back before the first assertion,
    // so a failure can't leave later tests in a folder that is about to be removed.
    fs::current_path(t.path + "/work");
    machine::MachineConfig config = Parse("drive C /x\n");
    std::string error;
    // All spellings are reduced to a plain absolute path. The first two name the same folder and
    // still get a drive each, D and E.
    const bool ok = machine::MapRunFolders(config, {"sub/", "./sub/../sub", "."}, error);
    fs::current_path(before);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(config.drives[3].folder, t.path + "/work/sub");
    EXPECT_EQ(config.drives[4].folder, t.path + "/work/sub");
    EXPECT_EQ(config.drives[5].folder, t.path + "/work");
}

// Mapping is all or nothing: in the first case folder a is valid, but the missing one after it
// means that a gets no letter either.
TEST(RunDrives, AMissingFolderAFileOrNoLetterLeftIsNamedAndChangesNothing) {
    TempDir t;
    const std::string a = t.Folder("a");
    std::ofstream(t.path + "/file") << "x";
    std::string all;
    // Maps all 26 letters, so there is none left to give.
    for (char d = 'A'; d <= 'Z'; ++d) all += std::string("drive ") + d + " /x" + d + "\n";
    struct Case {
        std::string machine;
        std::vector<std::string> folders;
        std::string error;
    } cases[] = {
        {"drive C /x\n", {a, t.path + "/gone"}, "the folder " + t.path + "/gone does not exist"},
        {"drive C /x\n", {t.path + "/file"}, t.path + "/file is not a folder"},
        {"drive C /x\n", {""}, "the folder '' does not exist"},
        {"drive C /x\n", {t.path + "/bad\x1b[2J"}, "the folder " + t.path + "/bad\\x1B[2J does not exist"},
        {all, {a}, "no drive letter is left for " + a},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        machine::MachineConfig config = Parse(c.machine);
        const std::string before = machine::FormatMachineFile(config);
        std::string error;
        EXPECT_FALSE(machine::MapRunFolders(config, c.folders, error));
        EXPECT_EQ(error, c.error);
        // The written form shows that the file's own settings are unchanged; Letters then shows
        // that no drive of the run was left behind.
        EXPECT_EQ(machine::FormatMachineFile(config), before);
        EXPECT_EQ(Letters(config), "");
    }
}

TEST(RunDrives, TheSharedStateCarriesThemToAConfigReadFromTheFile) {
    TempDir t;
    // The space in the first name checks that a folder passes through the shared state whole.
    const std::string a = t.Folder("a b"), b = t.Folder("b");
    const std::string file = "drive C /x\nlastdrive E\ncurrent C:\\UTILS\n";
    machine::MachineConfig launcher = Parse(file);
    std::string error;
    // Folder a is given twice, so D and F both lead to it.
    ASSERT_TRUE(machine::MapRunFolders(launcher, {a, b, a}, error)) << error;
    auto state = std::make_unique<machine::SharedState>();
    machine::InitState(*state, launcher);
    // currentDrive counts from 0, so 3 is D, the first folder's drive; lastDrive below counts from
    // 1, so 6 is F.
    EXPECT_EQ(state->currentDrive, 3);
    // A child reads the machine file and adds what the state holds.
    machine::MachineConfig child = Parse(file);
    machine::ApplyRunDrives(child, *state);
    EXPECT_EQ(Letters(child), "DEF");
    EXPECT_EQ(child.drives[3].folder, a);
    EXPECT_EQ(child.drives[4].folder, b);
    EXPECT_EQ(child.drives[5].folder, a);
    EXPECT_EQ(child.lastDrive, 6);
    EXPECT_EQ(child.drives[2].folder, "/x");
    // Nothing of the run leaks into the file's format.
    EXPECT_EQ(machine::FormatMachineFile(Parse(file)).find(a), std::string::npos);
    // A state without drives of the run adds none.
    machine::InitState(*state, Parse(file));
    machine::MachineConfig plain = Parse(file);
    machine::ApplyRunDrives(plain, *state);
    EXPECT_EQ(Letters(plain), "");
    // Initialising the state again has dropped the earlier run's drives, so LASTDRIVE stays at the
    // file's E, which is 5.
    EXPECT_EQ(plain.lastDrive, 5);
}

}  // namespace
