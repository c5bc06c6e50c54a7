// Del: the confirmation, files erased and whole trees removed with the tree
// cache following, the refusals, write-protected disks and host links.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/input/input.h"
#include "shell/core/globals.h"
#include "shell/fileops/delete_rename.h"
#include "shell/fileops/work_list.h"
#include "shell/panel/entry_table.h"
#include "shell/panel/read_directory.h"
#include "shell/tree/tree.h"
#include "shell/tree/tree_cache.h"
#include "tests/harness/harness.h"
#include "tests/platform/dos/unprivileged.h"
#include "tests/shell/fileops_test_support.h"
#include "tests/shell/test_tree_support.h"
#include "tests/shell/test_ui_support.h"

namespace fs = std::filesystem;
using namespace fileopstest;

namespace {

// The buttons of "Are you sure?".
const char* const kSure = "click 240 155\n";
const char* const kNotSure = "click 310 155\n";

class FileopsDelete : public ::testing::Test {
protected:
    void SetUp() override { machine_.MakeDir("C:\\UTILS"); }

    // Runs body in dir with the install directory C:\UTILS; every scripted
    // step must be used, and the mouse is shown again as the main loop does.
    int Run(const std::string& dir, const std::string& script, const std::function<void()>& body) {
        if (!machine_.installed) machine_.Install();
        return uitest::RunWithScreen(script + "wait 1\nkey Z\n", [&] {
            InstallDir = "C:\\UTILS\\";
            ASSERT_EQ(dos::ChDir(dir), dos::errOk);
            dos::GetDir(0, CurrentDir);
            body();
            ShowMouse();
            EXPECT_EQ(input::MouseShowCounter(), 0);
            EXPECT_EQ(input::ReadKey(), 'Z');  // every scripted answer was taken
            std::string here;
            dos::GetDir(0, here);
            EXPECT_EQ(here, CurrentDir);  // the command leaves the directory as it was
        });
    }
    bool Exists(const std::string& dosPath) {
        return fs::exists(fs::symlink_status(machine_.HostPath(dosPath)));
    }
    std::string Shot(const std::string& name) { return treetest::ShotPrefix() + name; }
    bool Shows(const std::string& shot, const std::string& text) {
        return ShotShowsAnyColour(uitest::ReadShot(uitest::Shot(shot)), text);
    }

    harness::TempMachine machine_;
};

TEST_F(FileopsDelete, FilesAndTreesGoOnYesWithTheirProgressAndTitle) {
    machine_.WriteFile("C:\\W\\A.TXT", "a");
    machine_.WriteFile("C:\\W\\T\\IN.TXT", "in");
    machine_.WriteFile("C:\\W\\KEEP.TXT", "keep");
    const std::string sure = Shot("sure.png"), done = Shot("done.png");
    EXPECT_EQ(Run("C:\\W", "shot " + sure + "\n" + kSure + "shot " + done + "\n", [&] {
                  FillWorkList({"A.TXT", "T\\"});
                  DeleteFiles();
                  EXPECT_EQ(harness::TextAt(166, 18), "Deleting files");
                  EXPECT_EQ(harness::TextAt(67, 42, 1), ".");
                  EXPECT_EQ(harness::TextAt(67, 53, 1), ".");
              }),
              0);
    EXPECT_TRUE(Shows(sure, "Are you sure?"));
    EXPECT_FALSE(Exists("C:\\W\\A.TXT"));
    EXPECT_FALSE(Exists("C:\\W\\T"));
    EXPECT_EQ(machine_.ReadFile("C:\\W\\KEEP.TXT"), "keep");
}

TEST_F(FileopsDelete, AnythingButYesErasesNothing) {
    for (const std::string& answer : {std::string(kNotSure), std::string("click 500 400\n"),
                                     std::string("click 205 150\n"), std::string("key Esc\n") + kNotSure}) {
        machine_.WriteFile("C:\\A.TXT", "a");
        machine_.WriteFile("C:\\T\\IN.TXT", "in");
        EXPECT_EQ(Run("C:\\", answer, [&] {
                      FillWorkList({"A.TXT", "T\\"});
                      DeleteFiles();
                      EXPECT_FALSE(EscHit);
                  }),
                  0)
            << answer;
        EXPECT_EQ(machine_.ReadFile("C:\\A.TXT"), "a") << answer;
        EXPECT_EQ(machine_.ReadFile("C:\\T\\IN.TXT"), "in") << answer;
    }
}

// The question waits for a press: ESC there is no answer, the question
// stays, and Yes after it erases as Yes alone does.
TEST_F(FileopsDelete, EscAtTheQuestionChangesNothing) {
    machine_.WriteFile("C:\\A.TXT", "a");
    machine_.WriteFile("C:\\T\\IN.TXT", "in");
    const std::string after = Shot("after-esc.png");
    EXPECT_EQ(Run("C:\\", "key Esc\nwait 1\nshot " + after + "\n" + kSure, [&] {
                  FillWorkList({"A.TXT", "T\\"});
                  DeleteFiles();
                  EXPECT_FALSE(EscHit);
              }),
              0);
    EXPECT_TRUE(Shows(after, "Are you sure?"));
    EXPECT_FALSE(Exists("C:\\A.TXT"));
    EXPECT_FALSE(Exists("C:\\T"));
}

// A marked read-only file is refused; inside a marked directory the
// attributes are cleared first, so read-only, hidden and system files go.
TEST_F(FileopsDelete, AReadOnlyFileIsRefusedButInsideADirectoryEverythingGoes) {
    machine_.WriteFile("C:\\RO.TXT", "ro");
    machine_.WriteFile("C:\\D\\R.TXT", "r");
    machine_.WriteFile("C:\\D\\H.TXT", "h");
    machine_.WriteFile("C:\\D\\S.TXT", "s");
    machine_.WriteFile("C:\\D\\SUB\\ALL.TXT", "all");
    machine_.Install();
    ASSERT_EQ(dos::SetFAttr("C:\\RO.TXT", dos::faReadOnly), dos::errOk);
    ASSERT_EQ(dos::SetFAttr("C:\\D\\R.TXT", dos::faReadOnly), dos::errOk);
    ASSERT_EQ(dos::SetFAttr("C:\\D\\H.TXT", dos::faHidden), dos::errOk);
    ASSERT_EQ(dos::SetFAttr("C:\\D\\S.TXT", dos::faSysFile), dos::errOk);
    ASSERT_EQ(dos::SetFAttr("C:\\D\\SUB\\ALL.TXT", dos::faReadOnly | dos::faHidden | dos::faSysFile),
              dos::errOk);
    const std::string denied = Shot("denied.png");
    EXPECT_EQ(Run("C:\\", std::string(kSure) + "shot " + denied + "\n" + kDismiss, [&] {
                  FillWorkList({"D\\", "RO.TXT"});
                  DeleteFiles();
              }),
              0);
    EXPECT_TRUE(Shows(denied, "Access denied"));
    EXPECT_FALSE(Exists("C:\\D"));
    EXPECT_EQ(machine_.ReadFile("C:\\RO.TXT"), "ro");
    uint8_t attr = 0;
    ASSERT_EQ(dos::GetFAttr("C:\\RO.TXT", attr), dos::errOk);
    EXPECT_TRUE(attr & dos::faReadOnly);
}

// A file a file server marked read-only keeps its host mode writable; the
// listing shows the mark and Del refuses the file as any read-only one.
TEST_F(FileopsDelete, AFileAFileServerMarkedReadOnlyIsRefusedToo) {
    machine_.WriteFile("C:\\SMB.TXT", "smb");
    machine_.WriteFile("C:\\PLAIN.TXT", "plain");
    machine_.Install();
    const std::string host = machine_.HostPath("C:\\SMB.TXT");
    ASSERT_EQ(::chmod(host.c_str(), 0644), 0);
    const std::string record = FileServerRecord(0x21);
    if (::setxattr(host.c_str(), "user.DOSATTRIB", record.data(), record.size(), 0) != 0)
        GTEST_SKIP() << "no user extended attributes on this file system";
    const std::string denied = Shot("server-denied.png");
    EXPECT_EQ(Run("C:\\", std::string(kSure) + "shot " + denied + "\n" + kDismiss, [&] {
                  FileMask = "*.*";
                  ReadDirectory(false);
                  MarkListed({"SMB.TXT", "PLAIN.TXT"});
                  ASSERT_EQ(MarkedCount, 2);
                  for (int i = 1; i <= MarkedCount; ++i)
                      EXPECT_EQ(WorkList[i].Attr & dos::faReadOnly, WorkList[i].Name == "SMB" ? dos::faReadOnly : 0)
                          << WorkList[i].Name;
                  DeleteFiles();
              }),
              0);
    EXPECT_TRUE(Shows(denied, "Access denied"));
    EXPECT_EQ(machine_.ReadFile("C:\\SMB.TXT"), "smb");
    EXPECT_FALSE(Exists("C:\\PLAIN.TXT"));
}

TEST_F(FileopsDelete, ADeepTreeGoesAndTheCacheLosesEveryDirectoryOfIt) {
    machine_.WriteFile("C:\\T\\A\\B\\C\\F.TXT", "f");
    machine_.WriteFile("C:\\T\\A\\G.TXT", "g");
    machine_.MakeDir("C:\\T\\X");
    machine_.MakeDir("C:\\KEEP\\IN");
    EXPECT_EQ(Run("C:\\", kSure, [&] {
                  BuildTree();
                  ASSERT_EQ(treetest::Records(TreeRecs), "0 C:\\|1 KEEP|2 IN|1 T|2 A|3 B|4 C|2 X|1 UTILS");
                  FillWorkList({"T\\"});
                  DeleteFiles();
                  ASSERT_GE(LoadTree(), 0);
                  EXPECT_EQ(treetest::Records(TreeRecs), "0 C:\\|1 KEEP|2 IN|1 UTILS");
              }),
              0);
    EXPECT_FALSE(Exists("C:\\T"));
    EXPECT_TRUE(Exists("C:\\KEEP\\IN"));
}

// A directory that cannot be removed keeps its record in the tree cache,
// and so does every directory above it: a file inside that cannot be erased
// (its directory may not be written, for an ordinary user), or an entry
// that DOS is not shown (a link that leads out of the drive).
TEST_F(FileopsDelete, ADirectoryThatStaysKeepsItsRecordInTheCache) {
    machine_.WriteFile("C:\\T\\B\\F.TXT", "stays");
    machine_.WriteFile("C:\\T\\GOES.TXT", "goes");
    machine_.Install();
    ::chmod(machine_.HostPath("C:\\T\\B").c_str(), 0555);
    // The erase of F.TXT, then the removals of B and of T: three boxes.
    std::string script = kSure;
    for (int box = 0; box < 3; ++box) script += std::string("wait 1\n") + kDismiss;
    const std::string report = testutil::AsOrdinaryUser(machine_.root, [&] {
        std::string records;
        const int code = Run("C:\\", script, [&] {
            BuildTree();
            FillWorkList({"T\\"});
            DeleteFiles();
            if (LoadTree() >= 0) records = treetest::Records(TreeRecs);
        });
        return std::to_string(code) + " " + records;
    });
    ::chmod(machine_.HostPath("C:\\T\\B").c_str(), 0755);
    EXPECT_EQ(report, "0 0 C:\\|1 T|2 B|1 UTILS");
    EXPECT_EQ(machine_.ReadFile("C:\\T\\B\\F.TXT"), "stays");
    EXPECT_FALSE(Exists("C:\\T\\GOES.TXT"));
}

// A link to a folder outside every drive goes as a link: the files it
// leads to stay, and so does the target of a link to a read-only file.
TEST_F(FileopsDelete, LinksGoAsLinksAndWhatTheyLeadToStays) {
    const std::string outside = machine_.root + "/outside";
    fs::create_directories(outside + "/deep");
    std::ofstream(outside + "/KEEP.TXT") << "keep";
    std::ofstream(outside + "/deep/MORE.TXT") << "more";
    machine_.WriteFile("C:\\TARGET.TXT", "target");
    machine_.MakeDir("C:\\INDIR\\SUB");
    machine_.WriteFile("C:\\INDIR\\SUB\\X.TXT", "x");
    machine_.WriteFile("C:\\L\\OWN.TXT", "own");
    fs::create_directory_symlink(outside, machine_.HostPath("C:\\L\\OUT"));
    fs::create_symlink(machine_.HostPath("C:\\TARGET.TXT"), machine_.HostPath("C:\\L\\TOFILE.TXT"));
    fs::create_directory_symlink(machine_.HostPath("C:\\INDIR"), machine_.HostPath("C:\\L\\TODIR"));
    fs::create_directory_symlink(machine_.HostPath("C:\\INDIR"), machine_.HostPath("C:\\JUMP"));
    // A second name of a read-only file outside every drive.
    std::ofstream(outside + "/../SHARED.TXT") << "shared";
    ::chmod((machine_.root + "/SHARED.TXT").c_str(), 0444);
    fs::create_hard_link(machine_.root + "/SHARED.TXT", machine_.HostPath("C:\\L\\SHARED.TXT"));
    ASSERT_EQ(::chmod(machine_.HostPath("C:\\TARGET.TXT").c_str(), 0444), 0);
    EXPECT_EQ(Run("C:\\", kSure, [&] {
                  FillWorkList({"JUMP\\", "L\\"});
                  DeleteFiles();
              }),
              0);
    EXPECT_FALSE(Exists("C:\\L"));
    EXPECT_FALSE(Exists("C:\\JUMP"));
    EXPECT_EQ(machine_.ReadFile("C:\\INDIR\\SUB\\X.TXT"), "x");
    EXPECT_EQ(machine_.ReadFile("C:\\TARGET.TXT"), "target");
    struct stat st;
    ASSERT_EQ(::stat(machine_.HostPath("C:\\TARGET.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    ASSERT_EQ(::stat((machine_.root + "/SHARED.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(st.st_nlink, 1u);
    char buf[64];
    EXPECT_LT(::getxattr((machine_.root + "/SHARED.TXT").c_str(), "user.DOSATTRIB", buf, sizeof(buf)), 0);
    EXPECT_EQ(TreeListing(outside), (std::vector<std::pair<std::string, std::string>>{
                                        {"KEEP.TXT", "keep"}, {"deep/", ""}, {"deep/MORE.TXT", "more"}}));
}

TEST_F(FileopsDelete, AWriteProtectedFloppyFailsTheProbeAndErasesNothing) {
    machine_.MapDrive('A', true, true);
    machine_.WriteFile("A:\\A.TXT", "a");
    const std::string probe = Shot("probe.png");
    EXPECT_EQ(Run("A:\\", std::string(kSure) + "shot " + probe + "\n" + kRetryYes + kRetryNo, [&] {
                  FillWorkList({"A.TXT"});
                  DeleteFiles();
              }),
              0);
    EXPECT_TRUE(Shows(probe, "Disk is write-protected"));
    EXPECT_EQ(machine_.ReadFile("A:\\A.TXT"), "a");
}

// A write-protected disk that is no floppy is found out by the first erase:
// Retry tries again, No ends the command with the other items left alone.
TEST_F(FileopsDelete, AWriteProtectedEraseOffersRetryAndNoEndsTheCommand) {
    machine_.MapDrive('D', false, true);
    machine_.WriteFile("D:\\A.TXT", "a");
    machine_.WriteFile("D:\\B.TXT", "b");
    const std::string retry = Shot("retry.png");
    EXPECT_EQ(Run("D:\\", std::string(kSure) + "shot " + retry + "\n" + kRetryYes + kRetryNo, [&] {
                  FillWorkList({"A.TXT", "B.TXT"});
                  DeleteFiles();
                  EXPECT_EQ(harness::TextAt(67, 42, 1), "D");  // never marked done
              }),
              0);
    EXPECT_TRUE(Shows(retry, "Disk is write-protected"));
    EXPECT_EQ(machine_.ReadFile("D:\\A.TXT"), "a");
    EXPECT_EQ(machine_.ReadFile("D:\\B.TXT"), "b");
}

// The listing is older than the disk: entries that vanished or changed type
// are refused with the DOS text each, and the rest of the list goes on.
TEST_F(FileopsDelete, EntriesThatChangedSinceTheListingAreRefusedOneByOne) {
    machine_.WriteFile("C:\\NOWDIR\\IN.TXT", "in");
    machine_.WriteFile("C:\\NOWFILE", "file");
    machine_.WriteFile("C:\\A&B'C.TXT", "special");
    machine_.WriteFile("C:\\$(RM).TXT", "special");
    machine_.WriteFile("C:\\KEEP.TXT", "keep");
    const std::string s1 = Shot("gone.png"), s2 = Shot("nowdir.png"), s3 = Shot("nowfile.png");
    EXPECT_EQ(Run("C:\\", std::string(kSure) + "shot " + s1 + "\n" + kDismiss + "shot " + s2 + "\n" + kDismiss +
                              "shot " + s3 + "\n" + kDismiss,
                  [&] {
                      FillWorkList({"GONE.TXT", "NOWDIR", "NOWFILE\\", "A&B'C.TXT", "$(RM).TXT"});
                      DeleteFiles();
                  }),
              0);
    EXPECT_TRUE(Shows(s1, "File not found"));
    EXPECT_TRUE(Shows(s2, "Access denied"));
    EXPECT_TRUE(Shows(s3, "Path not found"));
    EXPECT_EQ(machine_.ReadFile("C:\\NOWDIR\\IN.TXT"), "in");
    EXPECT_EQ(machine_.ReadFile("C:\\NOWFILE"), "file");
    EXPECT_FALSE(Exists("C:\\A&B'C.TXT"));
    EXPECT_FALSE(Exists("C:\\$(RM).TXT"));
    EXPECT_EQ(machine_.ReadFile("C:\\KEEP.TXT"), "keep");
}

// Inside a marked directory the same holds: Retry tries the file again, No
// ends the command without a further question for the rest of the tree.
TEST_F(FileopsDelete, AWriteProtectedTreeAsksOnceAndNoEndsTheCommand) {
    machine_.MapDrive('D', false, true);
    machine_.WriteFile("D:\\T\\A.TXT", "a");
    machine_.WriteFile("D:\\T\\SUB\\B.TXT", "b");
    machine_.WriteFile("D:\\T\\C.TXT", "c");
    machine_.WriteFile("D:\\LAST.TXT", "last");
    EXPECT_EQ(Run("D:\\", std::string(kSure) + kRetryYes + kRetryNo, [&] {
                  FillWorkList({"T\\", "LAST.TXT"});
                  DeleteFiles();
              }),
              0);
    for (const char* f : {"D:\\T\\A.TXT", "D:\\T\\SUB\\B.TXT", "D:\\T\\C.TXT", "D:\\LAST.TXT"})
        EXPECT_TRUE(Exists(f)) << f;
}

}  // namespace
