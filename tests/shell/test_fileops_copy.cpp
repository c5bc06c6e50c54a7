// Copying files and trees: the bytes, dates and times, the overwrite
// question, and the rules that keep every failure from losing data.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/input/input.h"
#include "shell/core/globals.h"
#include "shell/fileops/copy_move.h"
#include "shell/fileops/fileops_support.h"
#include "shell/fileops/work_list.h"
#include "shell/panel/entry_table.h"
#include "tests/harness/harness.h"
#include "tests/shell/fileops_test_support.h"
#include "tests/shell/test_ui_support.h"

namespace fs = std::filesystem;
using namespace fileopstest;

namespace {

using FileopsCopy = TwoDriveTest;

TEST_F(FileopsCopy, FilesKeepTheirBytesDateAndTime) {
    // With buffers of 65,535 bytes, 300,000 bytes take four full ones and a rest of 37,860.
    // EXACT.BIN ends precisely on a buffer boundary and EMPTY.TXT has no data at all, so the three
    // cover a partial last read, an empty last read and a file that needs only creating.
    machine_.WriteFile("C:\\SRC\\BIG.BIN", Pattern(300000, 1));  // more than two buffers
    machine_.WriteFile("C:\\SRC\\EMPTY.TXT", "");
    machine_.WriteFile("C:\\SRC\\EXACT.BIN", Pattern(2 * 65535, 2));
    // The sources are aged first; otherwise a target that merely kept the time of its own creation
    // could match by chance.
    for (const char* f : {"C:\\SRC\\BIG.BIN", "C:\\SRC\\EMPTY.TXT", "C:\\SRC\\EXACT.BIN"})
        Age(f, 400);
    EXPECT_EQ(Run("C:\\SRC", "", [&] {
                  FillWorkList({"BIG.BIN", "EMPTY.TXT", "EXACT.BIN"});
                  EXPECT_TRUE(CopyFiles("D:\\"));
                  // The heading is read inside the body, while the screen of the run still exists.
                  EXPECT_EQ(harness::TextAt(166, 18), "Copying files to D:\\");
                  EXPECT_FALSE(Aborted);
              }),
              0);
    for (const char* f : {"BIG.BIN", "EMPTY.TXT", "EXACT.BIN"}) {
        EXPECT_EQ(machine_.ReadFile(std::string("D:\\") + f),
                  machine_.ReadFile(std::string("C:\\SRC\\") + f))
            << f;
        EXPECT_EQ(TimeOf(std::string("D:\\") + f), TimeOf(std::string("C:\\SRC\\") + f)) << f;
    }
    // Zero differs from the expected archive bit, so the value must really come from the target.
    uint8_t attr = 0;
    ASSERT_EQ(dos::GetFAttr("D:\\BIG.BIN", attr), dos::errOk);
    EXPECT_EQ(attr, dos::faArchive);
}

// The script holds the answers in the order of the work list, first for A.TXT and then for B.TXT.
// Each flag says whether that target must end up with the new content.
struct OverwriteCase {
    const char* name;
    std::string script;
    bool replacedA, replacedB;
};

class FileopsOverwrite : public FileopsCopy, public ::testing::WithParamInterface<OverwriteCase> {};

// Old and new contents differ for both files, so reading the targets back shows what each answer
// did. The NoYes case also proves that No skips just one file and the command goes on to the next.
TEST_P(FileopsOverwrite, AnswersDecideWhichTargetsAreReplaced) {
    const OverwriteCase& c = GetParam();
    machine_.WriteFile("C:\\A.TXT", "new a");
    machine_.WriteFile("C:\\B.TXT", "new b");
    machine_.WriteFile("D:\\A.TXT", "old a");
    machine_.WriteFile("D:\\B.TXT", "old b");
    EXPECT_EQ(Run("C:\\", c.script, [&] {
                  FillWorkList({"A.TXT", "B.TXT"});
                  CopyFiles("D:\\");
              }),
              0);
    EXPECT_EQ(machine_.ReadFile("D:\\A.TXT"), c.replacedA ? "new a" : "old a");
    EXPECT_EQ(machine_.ReadFile("D:\\B.TXT"), c.replacedB ? "new b" : "old b");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, FileopsOverwrite,
    ::testing::Values(OverwriteCase{"YesNo", std::string(kYes) + kNo, true, false},
                      OverwriteCase{"NoYes", std::string(kNo) + kYes, false, true},
                      // All asks once and replaces the rest without a question.
                      OverwriteCase{"All", kAll, true, true},
                      // A press outside the three buttons counts as No.
                      OverwriteCase{"Outside", std::string("click 210 300\n") + kYes, false, true}),
    [](const ::testing::TestParamInfo<OverwriteCase>& i) { return std::string(i.param.name); });

TEST_F(FileopsCopy, OverwriteQuestionNamesTheFile) {
    machine_.WriteFile("C:\\A.TXT", "new");
    machine_.WriteFile("D:\\A.TXT", "old");
    // The shot is taken before the answer, while the question is still on the screen.
    EXPECT_EQ(Run("C:\\", std::string("shot ask.png\n") + kNo, [&] {
                  FillWorkList({"A.TXT"});
                  CopyFiles("D:\\");
                  // Every hiding of the cursor was undone: it shows again.
                  EXPECT_EQ(input::MouseShowCounter(), 0);
              }),
              0);
    const uitest::Picture p = uitest::ReadShot(uitest::Shot("ask.png"));
    EXPECT_TRUE(uitest::TextNear(p, 215, 148, "File A.TXT exists,", 1));
    EXPECT_TRUE(uitest::TextNear(p, 215, 161, "Overwrite?", 1));
}

TEST_F(FileopsCopy, FullDiskErasesTheTargetAndStopsTheCommand) {
    machine_.WriteFile("C:\\A.BIN", Pattern(200000, 3));
    machine_.WriteFile("C:\\B.TXT", "small");
    machine_.Install();
    machine_.M().faults[3].failWritesAfter = 100000;
    // The first poll of the run is the box's own, after it is drawn: the
    // shot shows the box, in a file no other test writes.
    EXPECT_EQ(Run("C:\\", "shot " + OwnShot("full.png") + "\n" + kDismiss, [&] {
                  FillWorkList({"A.BIN", "B.TXT"});
                  CopyFiles("D:\\");
                  EXPECT_TRUE(Aborted);
              }),
              0);
    EXPECT_TRUE(ShotShowsAnyColour(uitest::ReadShot(uitest::Shot(OwnShot("full.png"))), "Disk full"));
    EXPECT_FALSE(Exists("D:\\A.BIN"));
    EXPECT_FALSE(Exists("D:\\B.TXT"));  // the command stopped after the failed file
    EXPECT_EQ(machine_.ReadFile("C:\\A.BIN"), Pattern(200000, 3));
}

// A file smaller than one copy buffer is written by a single write; on a
// full disk that write is short, and the copy must fail on it.
TEST_F(FileopsCopy, ASmallFileWrittenShortOntoAFullDiskFails) {
    machine_.WriteFile("C:\\S.BIN", Pattern(3000, 5));
    machine_.Install();
    machine_.M().faults[3].failWritesAfter = 1000;
    EXPECT_EQ(Run("C:\\", "shot " + OwnShot("full.png") + "\n" + kDismiss, [&] {
                  FillWorkList({"S.BIN"});
                  CopyFiles("D:\\");
                  EXPECT_TRUE(Aborted);
              }),
              0);
    EXPECT_TRUE(ShotShowsAnyColour(uitest::ReadShot(uitest::Shot(OwnShot("full.png"))), "Disk full"));
    EXPECT_TRUE(fs::is_empty(machine_.HostPath("D:\\"))) << "no target, whole or short";
    EXPECT_EQ(machine_.ReadFile("C:\\S.BIN"), Pattern(3000, 5));
}

// The host's limit on the size of a file this process writes, with the
// signal that would end it ignored: a write past it fails with EFBIG, as
// on a disk that has no room.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        const rlimit limit{bytes, old_.rlim_max};
        set_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, oldHandler_);
    }
    bool Set() const { return set_; }

private:
    rlimit old_{};
    sighandler_t oldHandler_ = SIG_DFL;
    bool set_ = false;
};

// Between two plain drives the kernel copies the file: a copy that cannot
// grow past the host's limit fails as on a full disk, its target goes, the
// command stops and a move keeps its source.
TEST_F(FileopsCopy, AFileTheHostCannotHoldFailsAsOnAFullDisk) {
    machine_.Install();
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        machine_.WriteFile("C:\\A.BIN", Pattern(300000, 21));
        machine_.WriteFile("C:\\B.TXT", "small");
        const std::string shot = OwnShot(move ? "move.png" : "copy.png");
        int code = -1;
        {
            const FileSizeLimit limit(100000);
            ASSERT_TRUE(limit.Set());
            code = Run("C:\\", "shot " + shot + "\n" + kDismiss, [&] {
                FillWorkList({"A.BIN", "B.TXT"});
                if (move)
                    MoveFiles("D:\\");
                else
                    CopyFiles("D:\\");
                EXPECT_TRUE(Aborted);
            });
        }
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(ShotShowsAnyColour(uitest::ReadShot(uitest::Shot(shot)), "Disk full"));
        EXPECT_TRUE(fs::is_empty(machine_.HostPath("D:\\"))) << "no target, whole or short";
        EXPECT_EQ(machine_.ReadFile("C:\\A.BIN"), Pattern(300000, 21));
        EXPECT_EQ(machine_.ReadFile("C:\\B.TXT"), "small");
    }
}

TEST_F(FileopsCopy, ReadErrorErasesTheTargetAndGoesOn) {
    machine_.MapDrive('E');
    machine_.WriteFile("E:\\A.TXT", "first");
    machine_.WriteFile("E:\\B.TXT", "second");
    machine_.Install();
    // Entry 4 is E:, the source drive; the target drive D: keeps working. Both files fail in the
    // same way, so two boxes have to be dismissed.
    machine_.M().faults[4].failReads = true;
    // One box for each file: the command goes on after the first.
    EXPECT_EQ(Run("E:\\", std::string("shot read.png\n") + kDismiss + kDismiss, [&] {
                  FillWorkList({"A.TXT", "B.TXT"});
                  CopyFiles("D:\\");
                  // Aborted stays false because the fault belongs to one file, and the rest of the
                  // list must still get its turn.
                  EXPECT_FALSE(Aborted);
              }),
              0);
    machine_.M().faults[4].failReads = false;
    EXPECT_TRUE(ShotShowsAnyColour(uitest::ReadShot(uitest::Shot("read.png")), "Read fault"));
    EXPECT_FALSE(Exists("D:\\A.TXT"));
    EXPECT_FALSE(Exists("D:\\B.TXT"));
    EXPECT_EQ(machine_.ReadFile("E:\\A.TXT"), "first");
}

TEST_F(FileopsCopy, OneBufferIsEnoughAndNoneIsInsufficientMemory) {
    machine_.WriteFile("C:\\A.BIN", Pattern(300000, 4));
    machine_.WriteFile("C:\\B.BIN", Pattern(1000, 5));
    machine_.Install();
    // Two buffers would need 131,070 bytes, so the second request cannot be met and the 300,000
    // bytes must pass through a single buffer.
    dos::SetMemoryLimit(70000);  // room for one buffer of 65,535 bytes
    EXPECT_EQ(Run("C:\\", "", [&] {
                  FillWorkList({"A.BIN"});
                  CopyFiles("D:\\");
              }),
              0);
    EXPECT_EQ(machine_.ReadFile("D:\\A.BIN"), Pattern(300000, 4));
    // The free memory equals the limit again; a buffer kept by the copy would lower it and starve
    // later commands.
    EXPECT_EQ(dos::MaxAvail(), 70000u);  // every buffer was given back

    // Now not even one buffer fits. The command must stop with a message before it makes a target,
    // even for B.BIN with its 1,000 bytes.
    dos::SetMemoryLimit(1000);
    EXPECT_EQ(Run("C:\\", std::string("shot mem.png\n") + kDismiss, [&] {
                  FillWorkList({"B.BIN", "A.BIN"});
                  OverwriteAll = true;
                  CopyFiles("D:\\");
                  EXPECT_TRUE(Aborted);
              }),
              0);
    EXPECT_TRUE(ShotShowsAnyColour(uitest::ReadShot(uitest::Shot("mem.png")), "Insufficient memory"));
    EXPECT_FALSE(Exists("D:\\B.BIN"));
}

// A target that is the source under another name is refused before anything
// is opened for writing: truncating it would destroy the file.
TEST_F(FileopsCopy, NeverCopiesAFileOntoItself) {
    struct Case {
        const char* what;
        std::string target;
        std::string typed;  // a name typed in the shown directory
    };
    machine_.WriteFile("C:\\SRC\\A.TXT", "precious");
    machine_.WriteFile("C:\\SRC\\B.TXT", "also precious");
    // LNK gives the folder a second path within the same drive, so comparing path texts would not
    // reveal that both lead to one file.
    fs::create_directory_symlink(machine_.HostPath("C:\\SRC"), machine_.HostPath("C:\\LNK"));
    machine_.WriteFile("C:\\SRC\\longname.text", "long");
    // F: is a second letter for the folder of C:.
    machine_.config.drives[5].mapped = true;
    // Drive entries also count from A as 0: 2 is C: and 5 is F:. With the same folder behind both
    // letters, F:\SRC\A.TXT and C:\SRC\A.TXT are one file.
    machine_.config.drives[5].folder = machine_.config.drives[2].folder;
    // The first two cases reach the source by another path. The last two copy into the shown
    // directory, where a name is asked for: A.TXT is the source itself, and *.* takes both name
    // and extension from the source, which gives A.TXT again.
    const std::vector<Case> cases = {
        {"second letter", "F:\\SRC", ""},
        {"link", "C:\\LNK", ""},
        {"own name typed", "C:\\SRC", "type A.TXT\nkey Enter\n"},
        {"*.* typed", "C:\\SRC", "type *.*\nkey Enter\n"},
    };
    for (const Case& c : cases) {
        // Where nothing is typed, the script only dismisses the refusal. The work list is filled
        // anew for each case.
        EXPECT_EQ(Run("C:\\SRC", c.typed + kDismiss, [&] {
                      FillWorkList({"A.TXT"});
                      CopyFiles(c.target);
                  }),
                  0)
            << c.what;
        // A check of the content is needed, since a file truncated by mistake would still exist.
        EXPECT_EQ(machine_.ReadFile("C:\\SRC\\A.TXT"), "precious") << c.what;
    }
    // The alias of a long name names the same file.
    EXPECT_EQ(Run("C:\\SRC", std::string("type LONGNA~1.TEX\nkey Enter\n") + kDismiss, [&] {
                  // The item and the typed name are both the 8.3 alias, while the host file is
                  // longname.text; its content is therefore checked under the long name.
                  FillWorkList({"LONGNA~1.TEX"});
                  CopyFiles("C:\\SRC");
              }),
              0);
    EXPECT_EQ(machine_.ReadFile("C:\\SRC\\longname.text"), "long");
}

struct TypedCase {
    const char* typed;
    const char* made;  // the file the answer makes; "" when skipped
};

class FileopsTypedName : public FileopsCopy, public ::testing::WithParamInterface<TypedCase> {};

// Copying into the directory that is shown asks for a new name. A star takes its part from the
// source: for REPORT.TXT, *.BAK gives REPORT.BAK and NEW.* gives NEW.TXT. Enter on an empty line
// skips the file.
TEST_P(FileopsTypedName, CopiesIntoTheShownDirectoryUnderTheTypedName) {
    machine_.WriteFile("C:\\SRC\\REPORT.TXT", "text");
    const std::string typed = GetParam().typed;
    const std::string script =
        (typed.empty() ? std::string() : "type " + typed + "\n") + "key Enter\n";
    EXPECT_EQ(Run("C:\\SRC", script, [&] {
                  FillWorkList({"REPORT.TXT"});
                  CopyFiles("C:\\SRC");
              }),
              0);
    // The whole directory is listed, so a stray extra file fails the test as well as a missing
    // one.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(machine_.HostPath("C:\\SRC")))
        names.push_back(e.path().filename());
    // The directory iterator promises no order, so both lists are sorted before they are compared.
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {"REPORT.TXT"};
    if (*GetParam().made) expected.push_back(GetParam().made);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    if (*GetParam().made) {
        EXPECT_EQ(machine_.ReadFile(std::string("C:\\SRC\\") + GetParam().made), "text");
    }
}

INSTANTIATE_TEST_SUITE_P(Shorthand, FileopsTypedName,
                         ::testing::Values(TypedCase{"*.BAK", "REPORT.BAK"},
                                           TypedCase{"NEW.*", "NEW.TXT"},
                                           TypedCase{"COPY.TXT", "COPY.TXT"},
                                           TypedCase{"", ""}),
                         [](const ::testing::TestParamInfo<TypedCase>& i) {
                             // Test names may hold only letters, digits and underscores and must
                             // not be empty, so REPORT.BAK becomes REPORT_BAK and the skipped case
                             // is called Empty.
                             std::string n = i.param.made;
                             for (char& ch : n)
                                 if (ch == '.') ch = '_';
                             return n.empty() ? std::string("Empty") : n;
                         });

TEST_F(FileopsCopy, TreesAreCopiedWholeAndLinksStayLinks) {
    // The tree mixes a file larger than one buffer, nested folders, an empty folder and a hidden
    // file. A walk that passed over hidden entries, or made folders only when a file needed one,
    // would leave the copy incomplete.
    machine_.WriteFile("C:\\A\\X\\ONE.TXT", Pattern(70000, 6));
    machine_.WriteFile("C:\\A\\X\\SUB\\TWO.TXT", "two");
    machine_.WriteFile("C:\\A\\X\\SUB\\DEEP\\THREE.TXT", "three");
    machine_.WriteFile("C:\\A\\X\\HID.TXT", "hidden");
    machine_.MakeDir("C:\\A\\X\\EMPTY");
    // A link back to the tree's own top: copied as a link, never entered.
    fs::create_directory_symlink("..", machine_.HostPath("C:\\A\\X\\SUB\\LOOP"));
    machine_.Install();
    // The attribute is set through the DOS layer, so the machine has to be installed first.
    ASSERT_EQ(dos::SetFAttr("C:\\A\\X\\HID.TXT", dos::faHidden), dos::errOk);
    EXPECT_EQ(Run("C:\\A", "", [&] {
                  FillWorkList({"X\\"});
                  CopyFiles("D:\\");
              }),
              0);
    // Comparing the two listings covers the whole tree at once, including entries that should not
    // have appeared in the copy.
    EXPECT_EQ(TreeListing(machine_.HostPath("D:\\X")), TreeListing(machine_.HostPath("C:\\A\\X")));
}

TEST_F(FileopsCopy, ADirectoryOfTheSameNameIsAccessDenied) {
    machine_.WriteFile("C:\\X\\ONE.TXT", "new");
    machine_.WriteFile("D:\\X\\ONE.TXT", "old");
    EXPECT_EQ(Run("C:\\", "shot " + OwnShot("denied.png") + "\n" + kDismiss, [&] {
                  FillWorkList({"X\\"});
                  CopyFiles("D:\\");
              }),
              0);
    EXPECT_TRUE(ShotShowsAnyColour(uitest::ReadShot(uitest::Shot(OwnShot("denied.png"))), "Access denied"));
    EXPECT_EQ(machine_.ReadFile("D:\\X\\ONE.TXT"), "old");
}

// Only the first characters of the target are compared with the directory,
// so C:\A\XY is refused for X as well as C:\A\X\SUB.
TEST_F(FileopsCopy, ADirectoryIsNeverCopiedInsideItself) {
    struct Case {
        const char* target;
        bool refused;
    };
    // The directory is C:\A\X, six characters. C:\A\XY begins with the same six and is refused;
    // C:\A\Y differs in the sixth and is allowed, as is C:\B.
    const std::vector<Case> cases = {{"C:\\A\\X\\SUB", true},
                                     {"C:\\A\\XY", true},
                                     {"C:\\B", false},
                                     {"C:\\A\\Y", false}};
    for (const Case& c : cases) {
        machine_.WriteFile("C:\\A\\X\\F.TXT", "f");
        machine_.MakeDir("C:\\A\\X\\SUB");
        machine_.MakeDir("C:\\A\\XY");
        machine_.MakeDir("C:\\A\\Y");
        machine_.MakeDir("C:\\B");
        // A dismissing key is scripted only where a refusal is expected, as an allowed copy shows
        // no box to take it.
        EXPECT_EQ(Run("C:\\A", c.refused ? kDismiss : "", [&] {
                      FillWorkList({"X\\"});
                      CopyFiles(c.target);
                  }),
                  0)
            << c.target;
        // For an allowed target the file must arrive below a new X folder; for a refused one that
        // path must not exist.
        EXPECT_EQ(Exists(std::string(c.target) + "\\X\\F.TXT"), !c.refused) << c.target;
        // Both trees are removed so that the next case starts without the copies of this one, and
        // an X left in a target could not cause a refusal of its own.
        fs::remove_all(machine_.HostPath("C:\\A"));
        fs::remove_all(machine_.HostPath("C:\\B"));
    }
    // A typed name below the directory itself is refused too.
    machine_.WriteFile("C:\\A\\X\\F.TXT", "f");
    // The typed name is taken below the shown directory, giving C:\A\X\COPY, which lies inside the
    // source. The check must therefore run on the finished name and not just on the target passed
    // in.
    EXPECT_EQ(Run("C:\\A", std::string("type X\\COPY\nkey Enter\n") + kDismiss, [&] {
                  FillWorkList({"X\\"});
                  CopyFiles("C:\\A");
              }),
              0);
    EXPECT_FALSE(Exists("C:\\A\\X\\COPY"));
}

// A window whose only event is a request to close it; it counts what it
// was shown.
class ClosingWindow : public display::Backend {
public:
    const char* Name() const override { return "closing"; }
    void Present(const display::CursorImage&) override { ++presents; }
    // The first call delivers the request to close and later calls report no event, so the request
    // comes exactly once.
    bool WaitEvent(int, display::RawEvent& ev) override {
        if (sent) return false;
        sent = true;
        ev.kind = display::RawEvent::Quit;
        return true;
    }
    bool sent = false;
    int presents = 0;
};

// Closing the window in the middle of a file never cuts it: that file is
// finished, no further item starts, and the shell is told to end.
TEST_F(FileopsCopy, ClosingTheWindowFinishesTheFileAndStartsNoOther) {
    machine_.WriteFile("C:\\A.BIN", Pattern(400000, 8));
    machine_.WriteFile("C:\\B.TXT", "b");
    ClosingWindow window;
    EXPECT_EQ(Run("C:\\", "", [&] {
                  FillWorkList({"A.BIN", "B.TXT"});
                  // The window is put in place only after the screen is running and taken out
                  // before the body ends, so the rest of the run does not read its events from it.
                  input::UseBackendForTests(&window);
                  CopyFiles("D:\\");
                  input::UseBackendForTests(nullptr);
                  // The request is remembered in WindowClosed instead of cutting the copy short,
                  // which is how the shell learns that it has to end.
                  EXPECT_TRUE(WindowClosed);
              }),
              0);
    EXPECT_TRUE(window.sent);
    EXPECT_GE(window.presents, 2);  // the screen was shown between buffers
    // The file needs six full buffers and a rest of 6,790 bytes, so a copy that stopped on the
    // request would be visibly short.
    EXPECT_EQ(machine_.ReadFile("D:\\A.BIN"), Pattern(400000, 8));
    EXPECT_FALSE(Exists("D:\\B.TXT"));
}

// An empty target means that the destination still has to be picked. When none is picked,
// CopyFiles returns false and VolumeLabel is set back from SavedLabel, here from CHANGED to SAVED.
TEST_F(FileopsCopy, ACancelledPickerCopiesNothingAndPutsTheLabelBack) {
    machine_.WriteFile("C:\\A.TXT", "a");
    EXPECT_EQ(Run("C:\\", "", [&] {
                  SavedLabel = "SAVED";
                  VolumeLabel = "CHANGED";
                  FillWorkList({"A.TXT"});
                  EXPECT_FALSE(CopyFiles(""));
                  EXPECT_EQ(VolumeLabel, "SAVED");
              }),
              0);
    EXPECT_FALSE(Exists("D:\\A.TXT"));
}

}  // namespace

namespace {

// The content of a file read through the DOS layer, by its DOS name.
std::string DosRead(const std::string& dosPath) {
    // A file that cannot be opened gives "(none)", which no test writes as content. One read of at
    // most 256 bytes is made, enough for the short texts used here.
    int h = -1;
    if (dos::Open(dosPath, dos::omRead, h) != dos::errOk) return "(none)";
    char buf[256];
    uint32_t done = 0;
    dos::Read(h, buf, sizeof buf, done);
    dos::Close(h);
    return std::string(buf, done);
}

// The user's host names survive a copy or a move to another drive: the
// case and the long names stay, and DOS sees the same 8.3 names there.
TEST_F(FileopsCopy, CopiesAndMovesKeepTheUsersHostNames) {
    // The copy runs first and the move second, each on a newly made source tree, with the same
    // expectations for the target.
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "Move" : "Copy");
        const std::string src = machine_.HostPath("C:\\SRC"), dst = machine_.HostPath("D:\\");
        fs::create_directories(src + "/Holiday Photos");
        machine_.WriteFile("C:\\SRC\\X", "");  // makes SRC's folders
        // These files are written straight to the host, because their case and long names could
        // not be given as DOS names. Each temporary stream closes at the end of its statement, so
        // the data is on disk before the run.
        std::ofstream(src + "/index.md") << "index";
        std::ofstream(src + "/My Report 2024.txt") << "report";
        std::ofstream(src + "/Holiday Photos/Beach Day.jpg") << "beach";
        EXPECT_EQ(Run("C:\\SRC", "", [&] {
                      // The work list holds the 8.3 names, as DOS sees them; the host names have
                      // to be found from these.
                      FillWorkList({"INDEX.MD", "MYREPO~1.TXT", "HOLIDA~1\\"});
                      EXPECT_TRUE(move ? MoveFiles("D:\\") : CopyFiles("D:\\"));
                  }),
                  0);
        // The targets are opened by their exact host names. A file that arrived under its 8.3 name
        // would not open on a case-sensitive host, and its string would stay empty.
        std::ifstream index(dst + "/index.md"), report(dst + "/My Report 2024.txt"),
            beach(dst + "/Holiday Photos/Beach Day.jpg");
        std::string a, b, c;
        // Reading with >> takes one word, which is the whole content of each file.
        index >> a;
        report >> b;
        beach >> c;
        EXPECT_EQ(a, "index");
        EXPECT_EQ(b, "report");
        EXPECT_EQ(c, "beach");
        EXPECT_EQ(DosRead("D:\\MYREPO~1.TXT"), "report");
        EXPECT_EQ(DosRead("D:\\HOLIDA~1\\BEACHD~1.JPG"), "beach");
        // After a copy the sources must still be there, after a move they must be gone.
        EXPECT_EQ(fs::exists(src + "/index.md"), !move);
        EXPECT_EQ(fs::exists(src + "/Holiday Photos"), !move);
        fs::remove_all(src);
        // The targets are cleared for the second pass; otherwise the move would meet the files of
        // the copy and ask about overwriting, and the folder would be refused.
        fs::remove_all(dst + "/index.md");
        fs::remove_all(dst + "/My Report 2024.txt");
        fs::remove_all(dst + "/Holiday Photos");
    }
}

}  // namespace
