// Attr: the dialog's rows stepping through ignore, on and off, what cancels
// it, and Ok applying the choice to the attributes of the listing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/input/input.h"
#include "shell/core/globals.h"
#include "shell/fileops/attributes.h"
#include "shell/fileops/work_list.h"
#include "shell/panel/entry_table.h"
#include "shell/panel/read_directory.h"
#include "tests/harness/harness.h"
#include "tests/shell/fileops_test_support.h"
#include "tests/shell/test_tree_support.h"
#include "tests/shell/test_ui_support.h"

namespace fs = std::filesystem;
using namespace fileopstest;

namespace {

// Rows are 15 pixels apart, so rows 0 to 3 are clicked at y 219, 234, 249 and 264. The tests look
// for a row's text at 215 + 15 * row, four pixels above the click.
std::string ClickRow(int row) { return "click 250 " + std::to_string(219 + 15 * row) + "\n"; }
const char* const kOk = "click 250 278\n";
std::string DialogShot() { return treetest::ShotPrefix() + "dialog.png"; }

class FileopsAttributes : public ::testing::Test {
protected:
    int Run(const std::string& script, const std::function<void()>& body) {
        if (!machine_.installed) machine_.Install();
        return uitest::RunWithScreen(script + "wait 1\nkey Z\n", [&] {
            ASSERT_EQ(dos::ChDir("C:\\"), dos::errOk);
            dos::GetDir(0, CurrentDir);
            body();
            EXPECT_EQ(input::MouseShowCounter(), 0);
            EXPECT_EQ(input::ReadKey(), 'Z');  // every scripted click was taken
        });
    }
    uint8_t AttrOf(const std::string& dosPath) {
        // If the read fails, the 0xFF stays, which none of the expected values equals.
        uint8_t attr = 0xFF;
        EXPECT_EQ(dos::GetFAttr(dosPath, attr), dos::errOk) << dosPath;
        return attr;
    }
    // The work list item as the listing had it.
    static void Listed(const std::string& name, uint8_t attr) {
        // Items count from 1. The attribute is set by hand after filling, so a test can make the
        // listing differ from the disk.
        FillWorkList({name});
        WorkList[1].Attr = attr;
    }

    harness::TempMachine machine_;
};

struct RowCase {
    int row;
    int clicks;
    const char* word;  // the state word shown afterwards
    uint8_t listed;    // the attributes of the listing
    uint8_t result;    // the attributes after Ok
};

TEST_F(FileopsAttributes, ClicksStepARowAndOkAppliesIt) {
    // Rows 0 to 3 are read-only, hidden, system and archive. Each click moves a row from ignore to
    // on, to off and back to ignore, so three clicks change nothing and four equal one. Bits of
    // the other rows must survive: hidden and system with two clicks on row 1 leaves system.
    const RowCase cases[] = {
        {0, 1, "on", dos::faArchive, dos::faArchive | dos::faReadOnly},
        {0, 2, "off", dos::faArchive | dos::faReadOnly, dos::faArchive},
        {0, 3, "ignore", dos::faArchive | dos::faReadOnly, dos::faArchive | dos::faReadOnly},
        {1, 1, "on", 0, dos::faHidden},
        {1, 2, "off", dos::faHidden | dos::faSysFile, dos::faSysFile},
        {2, 1, "on", dos::faArchive, dos::faArchive | dos::faSysFile},
        {2, 4, "on", 0, dos::faSysFile},
        {3, 2, "off", dos::faArchive | dos::faHidden, dos::faHidden},
        {3, 1, "on", 0, dos::faArchive},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row) + " clicks " + std::to_string(c.clicks));
        machine_.WriteFile("C:\\F.TXT", "f");
        // A case that ended read-only left the host file without its owner-write bit; 0644 puts it
        // back.
        if (machine_.installed) ::chmod(machine_.HostPath("C:\\F.TXT").c_str(), 0644);
        std::string script;
        for (int k = 0; k < c.clicks; ++k) script += ClickRow(c.row);
        // The shot comes after the clicks but before Ok, while the state word is still on screen.
        script += "shot " + DialogShot() + "\n";
        script += kOk;
        bool applied = false;
        EXPECT_EQ(Run(script, [&] {
                      // Disk and listing start out equal here, so the result depends on the clicks
                      // alone.
                      ASSERT_EQ(dos::SetFAttr("C:\\F.TXT", c.listed), dos::errOk);
                      Listed("F.TXT", c.listed);
                      applied = SetAttributes();
                  }),
                  0);
        EXPECT_TRUE(applied);
        const uitest::Picture p = uitest::ReadShot(uitest::Shot(DialogShot()));
        EXPECT_TRUE(uitest::TextDrawnAt(p, 315, 215 + 15 * c.row, c.word, 0));
        EXPECT_EQ(AttrOf("C:\\F.TXT"), c.result);
    }
}

// Ok with every row at ignore writes the listing's attributes back, so a
// change made since the listing is undone; the dialog shows all four rows.
TEST_F(FileopsAttributes, OkWithAllIgnoreWritesTheListedAttributes) {
    machine_.WriteFile("C:\\F.TXT", "f");
    const std::string shot = DialogShot();
    bool applied = false;
    // The pointer is moved well outside the dialog first, so the cursor does not cover the text
    // that is compared.
    EXPECT_EQ(Run("move 600 450\nshot " + shot + "\n" + kOk, [&] {
                  // The disk and the listing share no bit, so the final attributes show which of
                  // the two SetAttributes started from.
                  ASSERT_EQ(dos::SetFAttr("C:\\F.TXT", dos::faHidden | dos::faReadOnly), dos::errOk);
                  Listed("F.TXT", dos::faArchive | dos::faSysFile);
                  applied = SetAttributes();
              }),
              0);
    EXPECT_TRUE(applied);
    EXPECT_EQ(AttrOf("C:\\F.TXT"), dos::faArchive | dos::faSysFile);
    const uitest::Picture p = uitest::ReadShot(uitest::Shot(shot));
    const char* rows[] = {"ReadOnly   ignore", "Hidden     ignore", "SysFile    ignore", "Archive    ignore"};
    for (int r = 0; r < 4; ++r) EXPECT_TRUE(uitest::TextDrawnAt(p, 225, 215 + 15 * r, rows[r], 0)) << rows[r];
    EXPECT_TRUE(uitest::TextDrawnAt(p, 225, 275, "Ok", 1));
}

TEST_F(FileopsAttributes, ClicksOutsideTheRowsCancelAndTheGapsDoNothing) {
    struct Case {
        const char* clicks;
        bool applied;
    };
    // These are the edges: x 215 to 375 is inside, 214 and 376 cancel; y 211 and 287 cancel. Ok
    // takes y 273 to 284, while 272, 285 and 286 are gaps. The seventh case clicks all three gaps
    // and then Ok at x 215, so it succeeds only if the dialog stayed open.
    const Case cases[] = {
        {"click 214 219\n", false}, {"click 376 219\n", false}, {"click 100 100\n", false},
        {"click 250 211\n", false}, {"click 250 287\n", false}, {"key Esc\n", false},
        {"click 250 272\nclick 250 285\nclick 250 286\nclick 215 278\n", true},
        {"click 375 273\n", true}, {"click 250 284\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clicks);
        machine_.WriteFile("C:\\F.TXT", "f");
        // Starting from the opposite of the expected answer makes the check fail if SetAttributes
        // was not reached.
        bool applied = !c.applied;
        // Row 0 on first: a cancel must leave the file writable.
        EXPECT_EQ(Run(ClickRow(0) + c.clicks, [&] {
                      ASSERT_EQ(dos::SetFAttr("C:\\F.TXT", dos::faArchive), dos::errOk);
                      Listed("F.TXT", dos::faArchive);
                      applied = SetAttributes();
                      // This holds for the Esc case too: cancelling the dialog must not leave the
                      // flag set for the code that runs next.
                      EXPECT_FALSE(EscHit);
                  }),
                  0);
        EXPECT_EQ(applied, c.applied);
        EXPECT_EQ(AttrOf("C:\\F.TXT"), c.applied ? dos::faArchive | dos::faReadOnly : dos::faArchive);
        ::chmod(machine_.HostPath("C:\\F.TXT").c_str(), 0644);
    }
}

// Read-only lands as the owner-write permission, the others in the host's
// extended attribute; a directory keeps its 10h bit; the listing shows it.
TEST_F(FileopsAttributes, TheAttributesLandOnTheHostAndShowInTheListing) {
    machine_.WriteFile("C:\\F.TXT", "f");
    machine_.MakeDir("C:\\DIR");
    // One click turns read-only and hidden on, two turn archive off, and system stays at ignore.
    // The file is listed with archive, so it must end with read-only and hidden only.
    EXPECT_EQ(Run(ClickRow(0) + ClickRow(1) + ClickRow(3) + ClickRow(3) + kOk, [&] {
                  FillWorkList({"DIR\\", "F.TXT"});
                  WorkList[2].Attr = dos::faArchive;
                  EXPECT_TRUE(SetAttributes());
                  FileMask = "*.*";
                  // Reading the directory again takes the attributes from the disk, not from the
                  // work list.
                  ReadDirectory(false);
                  ASSERT_EQ(Count, 2);
                  for (int i = 1; i <= Count; ++i) {
                      // Entries are told apart by name, so the test does not depend on the sort
                      // order.
                      const bool dir = Entries[i].Name == "DIR";
                      EXPECT_EQ(Entries[i].Attr, dir ? dos::faDirectory | dos::faReadOnly | dos::faHidden
                                                     : dos::faReadOnly | dos::faHidden)
                          << Entries[i].Name;
                  }
              }),
              0);
    struct stat st;
    ASSERT_EQ(::stat(machine_.HostPath("C:\\F.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IWUSR, 0u);
    EXPECT_TRUE(fs::is_directory(machine_.HostPath("C:\\DIR")));
    char buf[64] = {};
    const ssize_t n = ::getxattr(machine_.HostPath("C:\\F.TXT").c_str(), "user.DOSATTRIB", buf, sizeof(buf) - 1);
    // The skip stands last, so the permission and listing checks above count even where the host
    // has no extended attributes.
    if (n < 0) GTEST_SKIP() << "no extended attributes on this file system";
    // The value is hexadecimal text. The mask 26h keeps hidden, system and archive (02h, 04h, 20h)
    // and leaves out read-only, which the permission bit carries.
    EXPECT_EQ(std::stoul(std::string(buf, static_cast<size_t>(n)), nullptr, 16) & 0x26u, dos::faHidden);
}

// A file a file server marked read-only (its record says so, its host mode
// does not) is listed read-only, and Attr keeps the mark where the user
// leaves ReadOnly at ignore, takes it off where the user says off, and
// leaves the rest of the record as the server wrote it.
TEST_F(FileopsAttributes, AFileServersReadOnlyMarkStaysUnlessTheUserChangesIt) {
    struct Case {
        int readOnlyClicks;  // 0 ignore, 2 off
        uint8_t result;
    } cases[] = {{0, dos::faReadOnly | dos::faHidden | dos::faArchive}, {2, dos::faHidden | dos::faArchive}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.readOnlyClicks);
        std::error_code ec;
        fs::remove(machine_.HostPath("C:\\SMB.TXT"), ec);
        machine_.WriteFile("C:\\SMB.TXT", "smb");
        if (!machine_.installed) machine_.Install();
        const std::string host = machine_.HostPath("C:\\SMB.TXT");
        ASSERT_EQ(::chmod(host.c_str(), 0644), 0);
        const std::string record = FileServerRecord(0x21);
        if (::setxattr(host.c_str(), "user.DOSATTRIB", record.data(), record.size(), 0) != 0)
            GTEST_SKIP() << "no user extended attributes on this file system";
        std::string script;
        for (int k = 0; k < c.readOnlyClicks; ++k) script += ClickRow(0);
        script += ClickRow(1) + kOk;  // Hidden on
        EXPECT_EQ(Run(script, [&] {
                      FileMask = "*.*";
                      ReadDirectory(false);
                      MarkListed({"SMB.TXT"});
                      ASSERT_EQ(MarkedCount, 1);
                      EXPECT_EQ(WorkList[1].Attr, dos::faReadOnly | dos::faArchive);
                      EXPECT_TRUE(SetAttributes());
                  }),
                  0);
        EXPECT_EQ(AttrOf("C:\\SMB.TXT"), c.result);
        char buf[256];
        const ssize_t n = ::getxattr(host.c_str(), "user.DOSATTRIB", buf, sizeof buf);
        ASSERT_EQ(n, static_cast<ssize_t>(record.size()));
        EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), FileServerRecord(c.result));
    }
}

// The attributes of a file with further names on the host would change
// under all of them: it is left alone with a message naming it, and the
// other items are changed as asked.
TEST_F(FileopsAttributes, AFileWithFurtherNamesIsLeftAloneAndNamed) {
    machine_.WriteFile("C:\\SHARED.TXT", "s");
    machine_.WriteFile("C:\\KEEP\\OTHER.TXT", "");
    // Writing OTHER.TXT made the KEEP folder; the file itself must go, because a hard link cannot
    // be created over an existing name.
    fs::remove(machine_.HostPath("C:\\KEEP\\OTHER.TXT"));
    fs::create_hard_link(machine_.HostPath("C:\\SHARED.TXT"), machine_.HostPath("C:\\KEEP\\OTHER.TXT"));
    machine_.WriteFile("C:\\PLAIN.TXT", "p");
    EXPECT_EQ(Run(ClickRow(0) + kOk + "shot shared.png\nkey Esc\n", [&] {
                  FillWorkList({"SHARED.TXT", "PLAIN.TXT"});
                  WorkList[1].Attr = WorkList[2].Attr = dos::faArchive;
                  // The result is true although one item was refused: it reports that the choice
                  // was accepted, not that each item changed.
                  EXPECT_TRUE(SetAttributes());
              }),
              0);
    EXPECT_TRUE(ShotShowsAnyColour(uitest::ReadShot(uitest::Shot("shared.png")),
                                   "SHARED.TXT has other names: unchanged"));
    struct stat st;
    // Both names share one set of permissions, so a change made through SHARED.TXT would show
    // here.
    ASSERT_EQ(::stat(machine_.HostPath("C:\\KEEP\\OTHER.TXT").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);
    EXPECT_EQ(AttrOf("C:\\SHARED.TXT"), dos::faArchive);
    EXPECT_EQ(AttrOf("C:\\PLAIN.TXT"), dos::faArchive | dos::faReadOnly);
}

}  // namespace
