// Reading a directory into the entry table: what is listed, in which order,
// the byte totals, the 512-entry cap and the marks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/dos.h"
#include "shell/core/globals.h"
#include "shell/panel/entry_table.h"
#include "shell/panel/read_directory.h"
#include "tests/harness/harness.h"

namespace fs = std::filesystem;

namespace {

// Runs ReadDirectory on files and folders made on a temporary machine and compares the globals it
// fills: the entries and marks, their counts, the byte totals and the current directory. A test
// creates its entries, makes their folder current with Enter if it is not the root, sets SortOrder
// or FileMask, then reads and mostly checks the names joined by Listed. The settings must be in
// place before the read, which takes only a directories-only flag as argument. They are globals
// that outlive each fixture, so SetUp gives them fixed values.
class PanelRead : public ::testing::Test {
protected:
    void SetUp() override {
        machine_.Install();
        SortOrder = 1;
        FileMask = "*.*";
        // The fallback test relies on the drive letter of this path: it expects to end up in the
        // root of C.
        InstallDir = "C:\\UTILS\\";
        MarkedCount = 0;
        MarkedBytes = 0;
        Count = 0;
    }
    void TearDown() override {
        SortOrder = 1;
        FileMask = "*.*";
        Count = 0;
        MarkedCount = 0;
        MarkedBytes = 0;
    }
    void File(const std::string& dosPath, size_t size) {
        machine_.WriteFile(dosPath, std::string(size, 'x'));
    }
    // Sets the host modification time, hours after a fixed point.
    void Age(const std::string& dosPath, int hours) {
        // The base lies 30 days back, so the offsets used here, up to 9 hours, stay in the past.
        // Each call takes its own base, but the moment between two calls is tiny against steps of
        // a whole hour.
        const auto base = fs::file_time_type::clock::now() - std::chrono::hours(24 * 30);
        fs::last_write_time(machine_.HostPath(dosPath), base + std::chrono::hours(hours));
    }
    // The stamp the DOS layer orders a directory's entries by: the birth
    // time, or the change time where the file system keeps none.
    int64_t BornAt(const std::string& dosPath) {
        struct statx sx;
        if (::statx(AT_FDCWD, machine_.HostPath(dosPath).c_str(), AT_SYMLINK_NOFOLLOW,
                    STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
            return INT64_MIN;
        // The mask tells whether the file system really supplied a birth time; without that check
        // a missing one could be taken for a real stamp. Seconds and nanoseconds are joined into
        // one number so that two stamps compare directly.
        const statx_timestamp& t = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime;
        return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    // Makes the entry dosPath with make(), strictly later than the entry
    // before it. The host stamps entries by a coarse clock that a busy
    // machine may leave standing for a while, so no pause is long enough for
    // certain: an entry that came out with the earlier one's stamp is made
    // again until the clock has moved on.
    void MakeAfter(const std::string& before, const std::string& dosPath, const std::function<void()>& make) {
        // If the earlier entry cannot be read this is INT64_MIN, and the first readable stamp of
        // the new entry then counts as later.
        const int64_t earlier = BornAt(before);
        for (int tries = 0;; ++tries) {
            make();
            if (BornAt(dosPath) > earlier) return;
            // With a pause of 1 ms per try this gives up after 10 seconds or more. A fatal
            // assertion returns from this helper only, so the calling test runs on with the
            // failure recorded.
            ASSERT_LT(tries, 10000) << dosPath << " never came out later than " << before;
            // The entry has to go before the next try, since writing over an existing file
            // normally keeps its birth time. make() must therefore create exactly dosPath.
            fs::remove(machine_.HostPath(dosPath));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // A failed change ends this helper but not the test that called it, which then goes on in the
    // old directory.
    void Enter(const std::string& dir) { ASSERT_EQ(dos::ChDir(dir), dos::errOk) << dir; }
    static std::string Listed() {
        std::string s;
        // Ext carries its own dot, so name and extension are simply joined: "A" and ".DOC" give
        // "A.DOC", and an empty Ext leaves no trailing dot.
        for (int i = 1; i <= Count; ++i)
            s += (i > 1 ? " " : "") + Entries[i].Name + Entries[i].Ext;
        return s;
    }
    static std::set<std::string> HostNames(const std::string& folder) {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename());
        return names;
    }
    harness::TempMachine machine_;
};

// Three directories and four files in C:\SUB, read in every sorted order.
class PanelReadOrders : public PanelRead,
                        public ::testing::WithParamInterface<std::pair<int, const char*>> {};

// Names, sizes and times are chosen to disagree, so that each order gives a different list of
// files. The \"..\" entry counts as a directory, which makes DirCount 4 with three folders, and
// the directories must fill exactly the slots 1 to DirCount.
TEST_P(PanelReadOrders, DirectoriesFirstByNameThenFilesInTheOrder) {
    machine_.MakeDir("C:\\SUB");
    for (const char* d : {"C:\\SUB\\ZED", "C:\\SUB\\ALPHA", "C:\\SUB\\MID.X"})
        machine_.MakeDir(d);
    File("C:\\SUB\\B.TXT", 700);
    File("C:\\SUB\\A.DOC", 500);
    File("C:\\SUB\\C", 500);
    File("C:\\SUB\\D.BAT", 100);
    Age("C:\\SUB\\B.TXT", 1);
    Age("C:\\SUB\\A.DOC", 3);
    Age("C:\\SUB\\C", 2);
    Age("C:\\SUB\\D.BAT", 4);
    // Directories are sorted by name whatever the order; their times are
    // made to disagree with it.
    Age("C:\\SUB\\ALPHA", 1);
    Age("C:\\SUB\\MID.X", 9);
    Age("C:\\SUB\\ZED", 5);
    Enter("C:\\SUB");
    SortOrder = static_cast<int16_t>(GetParam().first);
    ReadDirectory(false);
    EXPECT_EQ(DirCount, 4);
    EXPECT_EQ(Listed(), GetParam().second);
    for (int i = 1; i <= Count; ++i)
        EXPECT_EQ((Entries[i].Attr & 0x10) != 0, i <= DirCount) << Listed();
}

// Order 1 is by name, 2 by extension with none first, 3 by size with the largest first, 4 by time
// with the newest first. In order 3 the two files of 500 bytes come out as C, A.DOC, so a tie is
// not settled by name.
INSTANTIATE_TEST_SUITE_P(
    Orders, PanelReadOrders,
    ::testing::Values(std::pair{1, ".. ALPHA MID.X ZED A.DOC B.TXT C D.BAT"},
                      std::pair{2, ".. ALPHA MID.X ZED C D.BAT A.DOC B.TXT"},
                      std::pair{3, ".. ALPHA MID.X ZED B.TXT C A.DOC D.BAT"},
                      std::pair{4, ".. ALPHA MID.X ZED D.BAT A.DOC C B.TXT"}));

// A and C tie at 500 bytes, and C is expected first although A precedes it both by name and in
// writing. The exact outcome of a tie is pinned here, so a stable sort would fail.
TEST_F(PanelRead, SizeOrderOfTheSmallCase) {
    File("C:\\A", 500);
    File("C:\\B", 700);
    File("C:\\C", 500);
    SortOrder = 3;
    ReadDirectory(false);
    EXPECT_EQ(Listed(), "B C A");
}

// Order 5 leaves B2DIR between the files, yet DirCount still counts it. With directories mixed in,
// DirCount is a plain number and not the index of the last directory.
TEST_F(PanelRead, UnsortedKeepsTheDosOrderWithDirectoriesMixedIn) {
    // Names in the order of writing, so that the DOS order is known.
    File("C:\\A1.TXT", 10);
    machine_.MakeDir("C:\\B2DIR");
    File("C:\\C3.TXT", 30);
    SortOrder = 5;
    ReadDirectory(false);
    EXPECT_EQ(Listed(), "A1.TXT B2DIR C3.TXT");
    EXPECT_EQ(DirCount, 1);
    SortOrder = 3;
    ReadDirectory(false);
    EXPECT_EQ(Listed(), "B2DIR C3.TXT A1.TXT");
}

TEST_F(PanelRead, ASortFieldWithoutAnOrderKeepsTheFilesInDosOrder) {
    // Written in this order, which is the DOS order: the directories come
    // first already, so gathering them moves no file.
    // Entries made within one tick of the host's clock tie and go by name:
    // each is made strictly after the one before.
    machine_.MakeDir("C:\\QDIR");
    MakeAfter("C:\\QDIR", "C:\\BDIR", [&] { machine_.MakeDir("C:\\BDIR"); });
    MakeAfter("C:\\BDIR", "C:\\Z.TXT", [&] { File("C:\\Z.TXT", 1); });
    MakeAfter("C:\\Z.TXT", "C:\\M.TXT", [&] { File("C:\\M.TXT", 3); });
    MakeAfter("C:\\M.TXT", "C:\\A.TXT", [&] { File("C:\\A.TXT", 2); });
    // The two directories are still gathered and sorted by name, while the files stay Z, M, A.
    // Name order would give A, M, Z and size order M, A, Z, so either sort slipping in would show.
    for (int order : {0, 6, 7}) {
        SortOrder = static_cast<int16_t>(order);
        ReadDirectory(false);
        EXPECT_EQ(Listed(), "BDIR QDIR Z.TXT M.TXT A.TXT") << "order " << order;
        EXPECT_EQ(DirCount, 2) << "order " << order;
    }
}

TEST_F(PanelRead, UnsortedListsWhatFindFirstGives) {
    machine_.MakeDir("C:\\S");
    for (const char* n : {"C:\\S\\Q.TXT", "C:\\S\\B.TXT", "C:\\S\\X", "C:\\S\\K.EXE"}) File(n, 1);
    machine_.MakeDir("C:\\S\\DD");
    Enter("C:\\S");
    std::vector<std::string> dosOrder;
    dos::SearchRec rec;
    // Attribute mask 0x3F lets hidden, system and directory entries through as well. Only \".\" is
    // dropped, so \"..\" stays in the expected list.
    for (uint16_t e = dos::FindFirst("*.*", 0x3F, rec); e == 0; e = dos::FindNext(rec))
        if (rec.name != ".") dosOrder.push_back(rec.name);
    SortOrder = 5;
    ReadDirectory(false);
    // This must be fatal: the loop below indexes dosOrder with i - 1 up to Count and would run
    // past its end if the table were longer.
    ASSERT_EQ(Count, dosOrder.size());
    for (int i = 1; i <= Count; ++i) EXPECT_EQ(Entries[i].Name + Entries[i].Ext, dosOrder[i - 1]);
    EXPECT_EQ(DirCount, 2);  // ".." and DD
}

// The parent entry gets no fixed first place but is sorted by character code like the other names.
// The dot is 0x2E, so names starting with ! to - come before it and those starting with 0, @, A, ^
// or _ after it. Fourteen folders and \"..\" make 15.
TEST_F(PanelRead, ParentEntryAgainstNamesBelowTheDot) {
    machine_.MakeDir("C:\\SUB");
    for (const char* d : {"AA", "-A", "0A", "!A", "_A", "#A", "$A", "@A", "%A", "&A", "'A", "(A",
                          ")A", "^A"})
        machine_.MakeDir(std::string("C:\\SUB\\") + d);
    Enter("C:\\SUB");
    ReadDirectory(false);
    EXPECT_EQ(Listed(), "!A #A $A %A &A 'A (A )A -A .. 0A @A AA ^A _A");
    EXPECT_EQ(DirCount, 15);
}

TEST_F(PanelRead, NamesSpecialToHostShellsAreListedAsTheyAre) {
    const std::vector<std::string> names{"A&B.TXT", "$X.$$$", "(1).TXT", "IT'S.TXT",
                                         "!.!",     "100%.TXT", "^.^", "~{}.@"};
    for (const std::string& n : names) File("C:\\" + n, 3);
    // Taken after the files are written and compared again after the read, which must neither add,
    // remove nor rename anything on the host.
    const auto before = HostNames(machine_.HostPath("C:\\"));
    ReadDirectory(false);
    EXPECT_EQ(Count, names.size());
    std::set<std::string> listed;
    for (int i = 1; i <= Count; ++i) listed.insert(Entries[i].Name + Entries[i].Ext);
    EXPECT_EQ(listed, std::set<std::string>(names.begin(), names.end()));
    EXPECT_EQ(HostNames(machine_.HostPath("C:\\")), before);
}

TEST_F(PanelRead, RootListsItsFirstEntryAndNoDot) {
    File("C:\\ONLY.TXT", 5);
    ReadDirectory(false);
    ASSERT_EQ(Count, 1);
    EXPECT_EQ(Entries[1].Name, "ONLY");
    EXPECT_EQ(Entries[1].Ext, ".TXT");
    EXPECT_EQ(CurrentDir, "C:\\");
}

// The name \"..\" must not be split at a dot as A.B would be: it stays whole in Name with an empty
// Ext. Joined again, it is a path that ChDir accepts and that leads one level up.
TEST_F(PanelRead, ParentOfADottedDirectory) {
    machine_.MakeDir("C:\\A.B\\C");
    Enter("C:\\A.B\\C");
    ReadDirectory(false);
    ASSERT_GE(Count, 1);
    EXPECT_EQ(Entries[1].Name, "..");
    EXPECT_EQ(Entries[1].Ext, "");
    EXPECT_EQ(Entries[1].Attr & 0x10, 0x10);
    EXPECT_EQ(CurrentDir, "C:\\A.B\\C");
    ASSERT_EQ(dos::ChDir(Entries[1].Name + Entries[1].Ext), dos::errOk);
    ReadDirectory(false);
    EXPECT_EQ(CurrentDir, "C:\\A.B");
}

// The mask applies to directories too: neither \"..\" nor INNER matches *.TXT, so DirCount is 0.
// The read itself puts FileMask back to *.*, which is why the second call lists everything without
// the test resetting it.
TEST_F(PanelRead, MaskInASubdirectoryListsNoParent) {
    machine_.MakeDir("C:\\SUB\\INNER");
    File("C:\\SUB\\ONE.TXT", 1);
    File("C:\\SUB\\TWO.DOC", 1);
    File("C:\\SUB\\THREE.TXT", 1);
    Enter("C:\\SUB");
    FileMask = "*.TXT";
    ReadDirectory(false);
    EXPECT_EQ(Listed(), "ONE.TXT THREE.TXT");
    EXPECT_EQ(DirCount, 0);
    EXPECT_EQ(FileMask, "*.*");  // the mask filters one read only
    ReadDirectory(false);
    EXPECT_EQ(Listed(), ".. INNER ONE.TXT THREE.TXT TWO.DOC");
}

TEST_F(PanelRead, NothingMatchingGivesAnEmptyTable) {
    File("C:\\A.TXT", 100);
    FileMask = "*.XYZ";
    ReadDirectory(false);
    EXPECT_EQ(Count, 0);
    EXPECT_EQ(DirCount, 0);
    EXPECT_EQ(ListedBytes, 0);
}

// Only listed files enter the total: 512 files of 1 byte each round up to 2048, and the other 88
// add nothing. The set of names shows that no file fills two slots.
TEST_F(PanelRead, SixHundredFilesListTheFirst512) {
    for (int k = 0; k < 600; ++k) File("C:\\F" + std::to_string(1000 + k) + ".DAT", 1);
    ReadDirectory(false);
    EXPECT_EQ(Count, 512);
    EXPECT_EQ(DirCount, 0);
    EXPECT_EQ(ListedBytes, 512 * 2048);
    std::set<std::string> distinct;
    for (int i = 1; i <= Count; ++i) distinct.insert(Entries[i].Name);
    EXPECT_EQ(distinct.size(), 512u);
}

TEST_F(PanelRead, TheCapCountsDirectoriesAmongTheFirst512) {
    machine_.MakeDir("C:\\BIG");
    for (int k = 0; k < 600; ++k) {
        const std::string n = "C:\\BIG\\E" + std::to_string(1000 + k);
        // Every hundredth entry is a folder, six in all from E1000 to E1500. With \"..\" that
        // makes 601 candidates for 512 slots, so how many folders get in depends on the DOS order
        // and only a lower bound is checked.
        if (k % 100 == 0) machine_.MakeDir(n); else File(n, 0);
    }
    Enter("C:\\BIG");
    SortOrder = 1;
    ReadDirectory(false);
    EXPECT_EQ(Count, 512);
    ASSERT_GE(DirCount, 2);  // ".." and at least E1000
    for (int i = 1; i <= Count; ++i)
        EXPECT_EQ((Entries[i].Attr & 0x10) != 0, i <= DirCount) << i;
    // Starts at the second file, because entry i - 1 must be a file as well; comparing the first
    // file with the last directory would prove nothing.
    for (int i = DirCount + 2; i <= Count; ++i) EXPECT_LT(Entries[i - 1].Name, Entries[i].Name);
}

TEST_F(PanelRead, ByteTotalsUseTheDrivesAllocationUnit) {
    machine_.MapDrive('A', true);
    const struct {
        const char* drive;
        size_t size;
        int32_t listed;
    } cases[] = {
        {"A:", 1, 1024}, {"A:", 0, 0}, {"A:", 1024, 1024}, {"A:", 1025, 2048},
        {"C:", 1, 2048}, {"C:", 0, 0}, {"C:", 2048, 2048}, {"C:", 2049, 4096},
    };
    // F.DAT is written anew for each case and is the only file on its drive, so ListedBytes is
    // that one size rounded up: 1025 bytes take two units of 1024 on A, giving 2048.
    for (const auto& c : cases) {
        const std::string path = std::string(c.drive) + "\\F.DAT";
        File(path, c.size);
        Enter(c.drive);
        ReadDirectory(false);
        EXPECT_EQ(ListedBytes, c.listed) << c.drive << " " << c.size;
        const int32_t unit = AllocUnit(c.drive[0]);
        EXPECT_EQ(FreeBytes % unit, 0);
        EXPECT_GT(FreeBytes, 0);  // the host disk has room
    }
}

// These functions depend on their arguments alone, so no fixture is needed. A and B use 1024, in
// lower case too, and the other letters tried use 2048. Rounding 2147483647 up would need
// 2147483648, one more than int32_t holds, so the value stays at the maximum.
TEST(PanelAllocUnit, FloppiesAndOtherDrives) {
    const struct {
        char drive;
        int32_t size, rounded;
    } cases[] = {
        {'A', 1, 1024},        {'B', 1023, 1024},     {'a', 1025, 2048},
        {'C', 1, 2048},        {'Z', 2048, 2048},     {'D', 0, 0},
        {'C', 2147483647, 2147483647},  // saturates instead of wrapping
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundUpToUnit(c.size, c.drive), c.rounded) << c.drive << " " << c.size;
    EXPECT_EQ(AllocUnit('B'), 1024);
    EXPECT_EQ(AllocUnit('E'), 2048);
}

TEST_F(PanelRead, HiddenAndSystemFilesAreListedTheLabelIsNot) {
    File("C:\\SECRET.SYS", 1);
    File("C:\\PLAIN.TXT", 1);
    // Attribute 0x06 is hidden (0x02) plus system (0x04).
    ASSERT_EQ(dos::SetFAttr("C:\\SECRET.SYS", 0x06), dos::errOk);
    // Drives are numbered from 0 for A, so 2 is drive C, the one being read.
    ASSERT_EQ(dos::SetVolumeLabel(2, "MYDISK"), dos::errOk);
    ReadDirectory(false);
    EXPECT_EQ(Listed(), "PLAIN.TXT SECRET.SYS");
    EXPECT_EQ(Entries[2].Attr & 0x06, 0x06);
}

TEST_F(PanelRead, DirectoriesOnlyKeepsTheMarkedFigures) {
    machine_.MakeDir("C:\\D1");
    File("C:\\F1.TXT", 1);
    // The figures are planted by hand with no entry marked, so a read that recounted the marks
    // would change them. A directories-only read must leave them alone, while a full read sets
    // both to 0.
    MarkedCount = 3;
    MarkedBytes = 6144;
    ReadDirectory(true);
    EXPECT_EQ(Listed(), "D1");
    EXPECT_EQ(MarkedCount, 3);
    EXPECT_EQ(MarkedBytes, 6144);
    ReadDirectory(false);
    EXPECT_EQ(Listed(), "D1 F1.TXT");
    EXPECT_EQ(MarkedCount, 0);
    EXPECT_EQ(MarkedBytes, 0);
}

TEST_F(PanelRead, EveryReadClearsTheMarks) {
    File("C:\\A.TXT", 1);
    File("C:\\B.TXT", 1);
    // Set before the read, while the table is still empty: Marks belongs to slots rather than
    // files, so old values would otherwise pass to whatever entries land there.
    Marks[1] = Marks[2] = 1;
    ReadDirectory(false);
    ASSERT_EQ(Count, 2);
    EXPECT_EQ(Marks[1], 0);
    EXPECT_EQ(Marks[2], 0);
}

TEST_F(PanelRead, ResortingKeepsMarksOnTheSameFiles) {
    File("C:\\A.TXT", 500);
    File("C:\\B.TXT", 9000);
    File("C:\\C.TXT", 100);
    File("C:\\D.TXT", 3000);
    machine_.MakeDir("C:\\DIR");
    SortOrder = 1;
    ReadDirectory(false);
    ASSERT_EQ(Listed(), "DIR A.TXT B.TXT C.TXT D.TXT");
    Marks[2] = 1;  // A
    Marks[4] = 1;  // C
    SortOrder = 3;
    // The range is 1-based with both ends included. Starting at DirCount + 1 keeps DIR in slot 1
    // and sorts slots 2 to 5 only.
    SortEntries(DirCount + 1, Count, SortOrder);
    ASSERT_EQ(Listed(), "DIR B.TXT D.TXT A.TXT C.TXT");
    // Marks runs parallel to Entries, so the sort has to move both together. If the marks stayed
    // in slots 2 and 4, they would now belong to B and A instead of A and C.
    std::set<std::string> marked;
    for (int i = 1; i <= Count; ++i)
        if (Marks[i]) marked.insert(Entries[i].Name);
    EXPECT_EQ(marked, (std::set<std::string>{"A", "C"}));
}

TEST_F(PanelRead, ADriveThatWentAwayFallsBackToTheInstallDrive) {
    machine_.MapDrive('A', true);
    File("C:\\HOME.TXT", 1);
    // Drive A must become current while it still answers; the fault set next, at index 0 for A,
    // then hits the read itself. The read is expected to change the current drive as well, to 2
    // for C, and to list that root.
    Enter("A:");
    machine_.M().faults[0].notReady = true;
    ReadDirectory(false);
    EXPECT_EQ(CurrentDir, "C:\\");
    EXPECT_EQ(dos::GetCurrentDrive(), 2);
    EXPECT_EQ(Listed(), "HOME.TXT");
}

}  // namespace
