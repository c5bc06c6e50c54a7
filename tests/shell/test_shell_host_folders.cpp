// The shell on host folders as the DOS layer presents them: accented names in
// their code page capitals, and directories the host does not let us read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "shell/core/globals.h"
#include "shell/core/shell_main.h"
#include "shell/panel/entry_table.h"
#include "tests/harness/harness.h"
#include "tests/shell/test_ui_support.h"
#include "tests/platform/dos/unprivileged.h"

namespace {

using uitest::RunShell;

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

}  // namespace
