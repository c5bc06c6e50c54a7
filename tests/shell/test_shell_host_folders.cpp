// The shell on host folders as the DOS layer presents them: accented names in
// their code page capitals, and directories the host does not let us read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/dos/dos.h"
#include "shell/core/globals.h"
#include "shell/core/shell_main.h"
#include "shell/panel/entry_table.h"
#include "tests/harness/harness.h"
#include "tests/shell/test_ui_support.h"
#include "tests/platform/dos/unprivileged.h"

namespace {

using uitest::RunShell;

namespace fs = std::filesystem;

// The whole content of a file read through the DOS layer; "" when it
// cannot be opened.
std::string ReadThroughDos(const std::string& dosPath) {
    int h = -1;
    if (dos::Open(dosPath, dos::omRead, h) != dos::errOk) return "";
    std::string out;
    char buf[512];
    uint32_t got = 0;
    while (dos::Read(h, buf, sizeof buf, got) == dos::errOk && got > 0) out.append(buf, got);
    dos::Close(h);
    return out;
}

std::string ListedNames() {
    std::string out;
    for (int i = 1; i <= Count; ++i) out += Entries[i].Name + Entries[i].Ext + " ";
    return out;
}

class ShellHostFolders : public ::testing::Test {
protected:
    void SetUp() override { tm.Install(); }
    void TearDown() override { ResetShellState(); }
    harness::TempMachine tm;
};

// Sorted by name, u-umlaut (9Ah once upper-cased) comes after O-umlaut (99h).
TEST_F(ShellHostFolders, AccentedNamesAreListedInCapitalsAndSortedSo) {
    for (const char* host : {"\xC3\xBC" "ber.txt", "\xC3\x96" "l.txt", "zebra.txt", "apple.txt"})
        tm.WriteFile(std::string("C:\\") + host, "x");
    EXPECT_EQ(RunShell("wait 2"), 3);
    EXPECT_EQ(ListedNames(), "APPLE.TXT ZEBRA.TXT \x99L.TXT \x9A" "BER.TXT ");
    int row = 0;
    for (int i = 1; i <= Count; ++i)
        if (Entries[i].Name == "\x9A" "BER") row = i;
    ASSERT_GT(row, 0);
    EXPECT_EQ(harness::TextAt(80, 42 + 11 * (row - 1), 4), "\x9A" "BER");
}

// A click on a directory that cannot be read leaves the shell where it was,
// showing that directory again, instead of an empty list without "..".
TEST_F(ShellHostFolders, ADirectoryThatCannotBeReadIsNotEntered) {
    tm.MakeDir("C:\\LOCKED");
    tm.WriteFile("C:\\LOCKED\\IN.TXT", "x");
    tm.WriteFile("C:\\NOTE.TXT", "x");
    ::chmod(tm.HostPath("C:\\LOCKED").c_str(), 0);
    const std::string report = testutil::AsOrdinaryUser(tm.root, [] {
        const int code = RunShell("click 100 45\nwait 2");
        return std::to_string(code) + "|" + CurrentDir + "|" + ListedNames();
    });
    ::chmod(tm.HostPath("C:\\LOCKED").c_str(), 0755);
    EXPECT_EQ(report, "3|C:\\|LOCKED NOTE.TXT ");
}

// Ten long names of one stem need aliases up to ~10: each name the shell lists
// is a valid 8.3 name of its own, and opening it gives that file, so that
// the tenth alias never falls onto the first (a nine-character name cut to
// eight would).
TEST_F(ShellHostFolders, TenLongNamesOfOneStemEachListAndOpenAsTheirOwnFile) {
    std::set<std::string> contents;
    for (int n = 1; n <= 10; ++n) {
        const std::string content = "photograph number " + std::to_string(n);
        std::ofstream(tm.root + "/C/photograph" + std::to_string(n) + ".jpeg") << content;
        contents.insert(content);
    }
    EXPECT_EQ(RunShell("wait 2"), 3);
    std::set<std::string> names, opened;
    for (int i = 1; i <= Count; ++i) {
        const std::string name = Entries[i].Name + Entries[i].Ext;
        if (Entries[i].Ext != ".JPE") continue;
        EXPECT_TRUE(dos::IsValidShortName(name)) << name;
        EXPECT_TRUE(names.insert(name).second) << name << " is listed twice";
        opened.insert(ReadThroughDos("C:\\" + name));
    }
    EXPECT_EQ(names.size(), 10u);
    EXPECT_EQ(opened, contents);
    // The layer's own search gives the same names, none of them cut.
    std::set<std::string> found;
    dos::SearchRec rec;
    for (uint16_t e = dos::FindFirst("C:\\*.JPE", dos::faAnyFile, rec); e == dos::errOk; e = dos::FindNext(rec)) {
        EXPECT_TRUE(dos::IsValidShortName(rec.name)) << rec.name;
        found.insert(rec.name);
    }
    EXPECT_EQ(found, names);
}

// Drive C: is the folder <root>/C. A link to <root>/C2, a folder beside it
// whose name merely begins with the drive's, leads out of the drive: it is
// neither listed nor opened, while a link inside the drive is both.
TEST_F(ShellHostFolders, ALinkIntoASiblingFolderNamedLikeTheDriveIsOutside) {
    fs::create_directories(tm.root + "/C2/SUB");
    std::ofstream(tm.root + "/C2/secret.txt") << "secret";
    std::ofstream(tm.root + "/C/real.txt") << "inside";
    fs::create_symlink(tm.root + "/C2/secret.txt", tm.root + "/C/LEAK.TXT");
    fs::create_symlink("../C2/secret.txt", tm.root + "/C/LEAK2.TXT");
    fs::create_directory_symlink(tm.root + "/C2", tm.root + "/C/LEAKDIR");
    fs::create_symlink(tm.root + "/C/real.txt", tm.root + "/C/OK.TXT");
    EXPECT_EQ(RunShell("wait 2"), 3);
    const std::string listed = ListedNames();
    EXPECT_NE(listed.find("OK.TXT "), std::string::npos) << listed;
    for (const char* name : {"LEAK.TXT", "LEAK2.TXT", "LEAKDIR"})
        EXPECT_EQ(listed.find(name), std::string::npos) << listed;
    EXPECT_EQ(ReadThroughDos("C:\\OK.TXT"), "inside");
    for (const char* path : {"C:\\LEAK.TXT", "C:\\LEAK2.TXT", "C:\\LEAKDIR\\SECRET.TXT"})
        EXPECT_EQ(ReadThroughDos(path), "") << path;
    EXPECT_NE(dos::ChDir("C:\\LEAKDIR\\SUB"), dos::errOk);
    EXPECT_EQ(ReadThroughDos("C:\\REAL.TXT"), "inside");
}

}  // namespace
