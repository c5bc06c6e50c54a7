// The tree scan, the cache file and the updates after Mdir and delete.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "shell/core/globals.h"
#include "shell/panel/entry_table.h"
#include "shell/tree/tree.h"
#include "shell/tree/tree_cache.h"
#include "shell/tree/tree_page.h"
#include "tests/shell/test_tree_support.h"
#include "tests/shell/test_ui_support.h"

namespace fs = std::filesystem;
using treetest::kCache;
using treetest::Records;

namespace {

// Gives the tests a temporary machine and checks the tree twice over: in memory through TreeRecs,
// and on disk through the cache file. A test usually calls Prepare, which lays out the drive and
// resets the globals, then BuildTree to scan and write the cache, then an update or a reload. The
// parameterised suites derive from this class and inherit its machine and cleanup. CurrentDir,
// InstallDir, TreeRecs and TreeLimit are globals shared with the code under test, so settings that
// differ from Prepare's have to be made after it.
class TreeCache : public ::testing::Test {
protected:
    // These globals outlive the fixture. A test that lowers TreeLimit would otherwise hand its
    // small bound on to whichever test runs next in the same process.
    void TearDown() override {
        TreeLimit = kTreeRecLimit;
        TreeRecs.clear();
        CurrentDir.clear();
    }
    std::string Cache() const { return tm.ReadFile(kCache); }
    bool CacheExists() const { return fs::exists(tm.HostPath(kCache)); }
    // The records of the cache file as LoadTree reads them.
    std::string Loaded() {
        // LoadTree replaces the contents of TreeRecs, so a comparison with this text checks the
        // file and not what an earlier scan left in memory. A refused or absent file gives "none",
        // which no record list can equal.
        if (LoadTree() < 0) return "none";
        return Records(TreeRecs);
    }
    harness::TempMachine tm;
};

// Googletest accepts only letters, digits and underscores in a parameter name, so "insert after a
// sibling's subtree" becomes insert_after_a_sibling_s_subtree. Labels in one suite must still
// differ after this replacement. The cast is needed because isalnum is undefined for negative char
// values.
std::string CaseName(std::string n) {
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
}

// One drive layout and the tree expected from it. The expected text also lists UTILS, which
// Prepare makes on every drive C:. Order is by component, not by whole path: '!' sorts before the
// backslash, so comparing plain strings would put C:\A! ahead of C:\A\B and tear B away from its
// parent.
struct OrderCase {
    const char* what;
    std::vector<std::string> dirs;
    const char* records;
};

class TreeOrder : public TreeCache, public ::testing::WithParamInterface<OrderCase> {};

// Checks the same tree three ways: the records in memory, the count BuildTree returns, and the
// file read back. For the first case that is 5 records and a file of 5 * 14 = 70 bytes.
TEST_P(TreeOrder, ScanWritesTheRecordsInTreeOrder) {
    const OrderCase& c = GetParam();
    treetest::Prepare(tm, c.dirs);
    const int count = BuildTree();
    EXPECT_EQ(Records(TreeRecs), c.records);
    EXPECT_EQ(count, static_cast<int>(TreeRecs.size()));
    // The file holds exactly those records, 14 bytes each, and reads back.
    EXPECT_EQ(Cache().size(), static_cast<size_t>(count) * kTreeRecSize);
    EXPECT_EQ(Loaded(), c.records);
    // The scan visits every listed directory but must leave the shell's current directory where it
    // was.
    EXPECT_EQ(CurrentDir, "C:\\");
}

// The install directory C:\UTILS is a directory of the drive like any other.
INSTANTIATE_TEST_SUITE_P(
    Drives, TreeOrder,
    ::testing::Values(
        OrderCase{"children follow their parent", {"C:\\A\\X", "C:\\B"},
                  "0 C:\\|1 A|2 X|1 B|1 UTILS"},
        // A directory's own subtree comes before a sibling whose name only
        // extends it, so that B is read back under A, where it lives.
        OrderCase{"subtree before a longer sibling", {"C:\\A\\B", "C:\\A!"},
                  "0 C:\\|1 A|2 B|1 A!|1 UTILS"},
        OrderCase{"names at the 8.3 limit", {"C:\\ABCDEFGH.XYZ\\12345678.123"},
                  "0 C:\\|1 ABCDEFGH.XYZ|2 12345678.123|1 UTILS"},
        OrderCase{"deep and wide",
                  {"C:\\P\\Q\\R\\S", "C:\\P\\Q2", "C:\\P\\A", "C:\\Z"},
                  "0 C:\\|1 P|2 A|2 Q|3 R|4 S|2 Q2|1 UTILS|1 Z"},
        OrderCase{"an empty drive", {}, "0 C:\\|1 UTILS"}),
    [](const auto& test) { return CaseName(test.param.what); });

TEST_F(TreeCache, HiddenDirectoriesAndFilesAreNotInTheTree) {
    treetest::Prepare(tm, {"C:\\SHOWN", "C:\\HID\\BELOW"});
    tm.WriteFile("C:\\FILE.TXT", "x");
    // The attribute is set after Prepare has made both directories. BELOW is not hidden itself; it
    // is missing from the tree because the scan does not go into HID.
    ASSERT_EQ(dos::SetFAttr("C:\\HID", dos::faHidden), dos::errOk);
    BuildTree();
    EXPECT_EQ(Records(TreeRecs), "0 C:\\|1 SHOWN|1 UTILS");
}

TEST_F(TreeCache, DirectoryWhosePathDoesNotFitIsLeftOutWithItsSubtree) {
    // C:\ + 7 components of 8 characters and 6 backslashes: 3 + 56 + 6 = 65.
    const std::string deep = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG";
    // Guards the arithmetic of the test: with a base of another length the paths below would no
    // longer fall on the two sides of the limit of 79 characters.
    ASSERT_EQ(deep.size(), 65u);
    const std::string fits = deep + "\\HHHHHHHH.HHH";  // 78
    const std::string exact = deep + "\\H.H\\J";       // 69 and 71
    const std::string over = deep + "\\IIIIIIII.III\\K";   // 78, then 80
    treetest::Prepare(tm, {fits, exact, over});
    ASSERT_EQ(fits.size(), 78u);
    BuildTree();
    const std::string r = Records(TreeRecs);
    // The base has seven components, so its children are level 8 and their children level 9.
    // Searching for level and name together also proves that the record hangs at the right depth.
    EXPECT_NE(r.find("8 HHHHHHHH.HHH"), std::string::npos) << r;
    EXPECT_NE(r.find("9 J"), std::string::npos) << r;
    EXPECT_NE(r.find("8 IIIIIIII.III"), std::string::npos) << r;
    // K would make a path of 80 characters. Its parent, at 78, stays in the tree, so a directory
    // can be listed while its child is left out.
    EXPECT_EQ(r.find("9 K"), std::string::npos) << r;
    // The limit must hold for every record, not just for the names searched for above.
    for (int b = 0; b < static_cast<int>(TreeRecs.size()); ++b)
        EXPECT_LE(TreeRecPath(TreeRecs, b).size(), 79u);
}

TEST_F(TreeCache, PathOfEightyCharactersIsLeftOut) {
    const std::string base = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\HHHHHHHH";
    // Eight components of 8 characters: 3 + 64 + 7 = 74. Adding a backslash and four letters gives
    // 79, which still fits; five letters give 80, the first length that does not.
    ASSERT_EQ(base.size(), 74u);
    treetest::Prepare(tm, {base + "\\XXXX", base + "\\YYYYY\\Z"});  // 79 and 80
    BuildTree();
    const std::string r = Records(TreeRecs);
    EXPECT_NE(r.find("9 XXXX"), std::string::npos) << r;
    EXPECT_EQ(r.find("YYYYY"), std::string::npos) << r;
}

TEST_F(TreeCache, LinkToADirectoryIsListedButNeverEntered) {
    treetest::Prepare(tm, {"C:\\A\\B"});
    // LOOP points back to its own ancestor, so a scan that followed it would find A\B\LOOP again
    // below itself. JUMP points to a directory that does have a child, so a record of level 2
    // after JUMP would show that the link had been entered.
    fs::create_directory_symlink(tm.HostPath("C:\\A"), tm.HostPath("C:\\A\\B\\LOOP"));
    fs::create_directory_symlink(tm.HostPath("C:\\A\\B"), tm.HostPath("C:\\JUMP"));
    BuildTree();
    EXPECT_EQ(Records(TreeRecs), "0 C:\\|1 A|2 B|3 LOOP|1 JUMP|1 UTILS");
}

TEST_F(TreeCache, UnreadableDirectoryGivesASaneTree) {
    treetest::Prepare(tm, {"C:\\LOCKED\\IN", "C:\\OPEN"});
    // Mode 0 takes away the right to list the directory, though its own entry in the root stays
    // visible. The mode is put back straight after the scan, before the expectation that may fail.
    ASSERT_EQ(::chmod(tm.HostPath("C:\\LOCKED").c_str(), 0), 0);
    BuildTree();
    ::chmod(tm.HostPath("C:\\LOCKED").c_str(), 0755);
    // Root can read it anyway; any other user sees it without its children.
    const std::string r = Records(TreeRecs);
    EXPECT_TRUE(r == "0 C:\\|1 LOCKED|2 IN|1 OPEN|1 UTILS" || r == "0 C:\\|1 LOCKED|1 OPEN|1 UTILS") << r;
}

TEST_F(TreeCache, ScanOfADriveWithoutInstallDirectoryLeavesNoCache) {
    treetest::Prepare(tm, {"C:\\A"});
    // Must follow Prepare, which sets InstallDir to C:\UTILS. That directory still exists on the
    // drive, hence the three records: the root, A and UTILS. The tree in memory is complete
    // although the cache has nowhere to go.
    InstallDir = "C:\\MISSING\\";
    EXPECT_EQ(BuildTree(), 3);
    EXPECT_EQ(Records(TreeRecs), "0 C:\\|1 A|1 UTILS");
    EXPECT_EQ(LoadTree(), -1);
}

TEST_F(TreeCache, FailedWriteLeavesNoPartialCache) {
    treetest::Prepare(tm, {"C:\\A", "C:\\B", "C:\\C"});
    // Drives are numbered from 0 for A:, so index 2 is C:, the drive that holds the install
    // directory and therefore the cache. A file cut off in the middle must not stay behind.
    tm.M().faults[2].failWritesAfter = 20;
    BuildTree();
    EXPECT_FALSE(CacheExists());
}

TEST_F(TreeCache, ScanOfADriveThatCannotBeReadKeepsTheCache) {
    treetest::Prepare(tm, {"C:\\A"});
    // The scanned drive and the drive of the cache differ here: D: is read, while its cache lies
    // in the install directory on C:. That makes it possible to fail the scan without failing the
    // write.
    tm.MapDrive('D');
    tm.MakeDir("D:\\DATA");
    ASSERT_EQ(dos::ChDir("D:\\"), dos::errOk);
    CurrentDir = "D:\\";
    BuildTree();
    const std::string before = tm.ReadFile("C:\\UTILS\\KOVTREED.DAT");
    tm.M().faults[3].notReady = true;
    // The count of 1 shows that the scan found no directories below the root. Writing that result
    // would replace a good cache with an almost empty one, so the file must stay byte for byte as
    // it was.
    EXPECT_EQ(BuildTree(), 1);
    tm.M().faults[3].notReady = false;
    EXPECT_EQ(tm.ReadFile("C:\\UTILS\\KOVTREED.DAT"), before);
    EXPECT_EQ(Loaded(), "0 D:\\|1 DATA");
}

TEST_F(TreeCache, CacheOfAnotherDriveIsNamedAfterIt) {
    treetest::Prepare(tm, {});
    tm.MapDrive('D');
    tm.MakeDir("D:\\DATA");
    ASSERT_EQ(dos::ChDir("D:\\"), dos::errOk);
    // Both the DOS current directory and the shell's CurrentDir are moved to D:, so that the two
    // agree about the drive to scan.
    CurrentDir = "D:\\";
    BuildTree();
    EXPECT_EQ(Records(TreeRecs), "0 D:\\|1 DATA");
    EXPECT_TRUE(fs::exists(tm.HostPath("C:\\UTILS\\KOVTREED.DAT")));
    // CacheExists looks for the file of drive C:. A scan of D: must not create or overwrite that
    // one.
    EXPECT_FALSE(CacheExists());
}

TEST_F(TreeCache, PathOfARecord) {
    treetest::Prepare(tm, {"C:\\A\\B\\C", "C:\\A\\D", "C:\\E"});
    BuildTree();
    ASSERT_EQ(Records(TreeRecs), "0 C:\\|1 A|2 B|3 C|2 D|1 E|1 UTILS");
    // A record holds just its level and name, so the path follows from the order: a parent is the
    // nearest earlier record one level up. For index 4, "2 D", that passes over C and B and
    // reaches A, giving C:\A\D.
    const char* const expected[] = {"C:\\", "C:\\A", "C:\\A\\B", "C:\\A\\B\\C", "C:\\A\\D", "C:\\E", "C:\\UTILS"};
    for (int b = 0; b < 7; ++b) EXPECT_EQ(TreeRecPath(TreeRecs, b), expected[b]) << b;
    // Index 7 is one past the last record; it gives an empty string and not an error.
    EXPECT_EQ(TreeRecPath(TreeRecs, 7), "");
}

// ---- Updates ---------------------------------------------------------------

struct UpdateCase {
    const char* what;
    std::vector<std::string> dirs;  // on the drive when the cache is built
    const char* current;            // current directory for the update
    // True makes the directory and calls TreeInsert; false removes it and calls TreeRemove.
    bool insert;
    const char* path;               // as the caller passes it
    const char* records;            // the cache afterwards
};

class TreeUpdate : public TreeCache, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(TreeUpdate, UpdatesTheCacheInPlace) {
    const UpdateCase& c = GetParam();
    treetest::Prepare(tm, c.dirs);
    // A: is there for the cases that change another drive. Its FLOP has a namesake on C: in the
    // removal case, so an update that ignored the drive letter would take out the wrong record.
    tm.MapDrive('A', true);
    tm.MakeDir("A:\\FLOP");
    BuildTree();
    // Comes after BuildTree and before the change, because relative paths depend on it: from
    // C:\A\B the path ..\..\C\N means C:\C\N, so N must appear at level 2 under C.
    ASSERT_EQ(dos::ChDir(c.current), dos::errOk);
    CurrentDir = c.current;
    if (c.insert) {
        // The caller made the directory first.
        ASSERT_EQ(dos::MkDir(c.path), dos::errOk);
        TreeInsert(c.path);
    } else {
        // The removal has to succeed first, since TreeRemove is told about a directory that is
        // already gone.
        ASSERT_EQ(dos::RmDir(c.path), dos::errOk);
        TreeRemove(c.path);
    }
    // Read back from the file, so the update has to have reached the disk. The load also rejects a
    // file whose levels no longer fit together.
    EXPECT_EQ(Loaded(), c.records);
    EXPECT_EQ(CurrentDir, c.current);
    std::string dir;
    // Drive 0 stands for the current drive. The update may not move the DOS current directory
    // either, even when the path names another drive.
    dos::GetDir(0, dir);
    EXPECT_EQ(dir, c.current);
}

// The insert cases place the record behind whole subtrees. For C:\M the walk has to pass A and its
// deeper records B, C and D before M goes in at index 5, in front of UTILS; stopping earlier would
// make M the parent of records that belong to A.
INSTANTIATE_TEST_SUITE_P(
    Paths, TreeUpdate,
    ::testing::Values(
        UpdateCase{"insert among children", {"C:\\DOS\\BIN", "C:\\DOS\\ZIP\\DEEP", "C:\\EXTRA"}, "C:\\DOS", true,
                   "NEW", "0 C:\\|1 DOS|2 BIN|2 NEW|2 ZIP|3 DEEP|1 EXTRA|1 UTILS"},
        UpdateCase{"insert after the last child", {"C:\\DOS\\BIN", "C:\\EXTRA"}, "C:\\", true,
                   "C:\\DOS\\NEW", "0 C:\\|1 DOS|2 BIN|2 NEW|1 EXTRA|1 UTILS"},
        UpdateCase{"insert after a sibling's subtree", {"C:\\A\\B\\C", "C:\\A\\D"}, "C:\\", true, "C:\\M",
                   "0 C:\\|1 A|2 B|3 C|2 D|1 M|1 UTILS"},
        UpdateCase{"insert at the end", {"C:\\A"}, "C:\\", true, "C:\\ZZ\\",
                   "0 C:\\|1 A|1 UTILS|1 ZZ"},
        UpdateCase{"insert relative with dot dot", {"C:\\A\\B", "C:\\C"}, "C:\\A\\B", true, "..\\..\\C\\N",
                   "0 C:\\|1 A|2 B|1 C|2 N|1 UTILS"},
        UpdateCase{"insert in lower case", {"C:\\A"}, "C:\\A", true, "new",
                   "0 C:\\|1 A|2 NEW|1 UTILS"},
        // A name that appears elsewhere at the same level does not lead the
        // walk astray: NEW goes under C:\B\C, not under C:\A\B\C.
        UpdateCase{"insert where a name repeats", {"C:\\A\\B\\C", "C:\\B\\C"}, "C:\\", true, "C:\\B\\C\\NEW",
                   "0 C:\\|1 A|2 B|3 C|1 B|2 C|3 NEW|1 UTILS"},
        UpdateCase{"insert on another drive", {"C:\\A"}, "C:\\", true, "A:\\NEW",
                   "0 C:\\|1 A|1 UTILS"},
        UpdateCase{"remove exactly the record", {"C:\\DOS\\OLD", "C:\\DOS\\OLDER", "C:\\OLD"}, "C:\\", false,
                   "C:\\DOS\\OLD", "0 C:\\|1 DOS|2 OLDER|1 OLD|1 UTILS"},
        UpdateCase{"remove relative", {"C:\\DOS\\OLD", "C:\\OLD"}, "C:\\DOS", false, "OLD",
                   "0 C:\\|1 DOS|1 OLD|1 UTILS"},
        UpdateCase{"remove on another drive", {"C:\\FLOP"}, "C:\\", false, "A:\\FLOP",
                   "0 C:\\|1 FLOP|1 UTILS"}),
    [](const auto& test) { return CaseName(test.param.what); });

TEST_F(TreeCache, RemovingADirectoryTheCacheDoesNotListChangesNothing) {
    treetest::Prepare(tm, {"C:\\A"});
    BuildTree();
    // Made after the scan and without TreeInsert, so the drive has a directory that the cache does
    // not know.
    tm.MakeDir("C:\\LATE");
    const std::string before = Cache();
    ASSERT_EQ(dos::RmDir("C:\\LATE"), dos::errOk);
    TreeRemove("C:\\LATE");
    // Here the parent is unknown as well. Neither call may rewrite a neighbouring record or alter
    // the file.
    TreeRemove("C:\\NOWHERE\\DEEP");
    EXPECT_EQ(Cache(), before);
}

TEST_F(TreeCache, RemoveTakesStaleRecordsBelowTheDirectoryWithIt) {
    treetest::Prepare(tm, {"C:\\A\\B\\C\\D", "C:\\A\\E"});
    BuildTree();
    // Emptied outside the shell after the scan; the cache still lists C and D.
    fs::remove_all(tm.HostPath("C:\\A\\B\\C"));
    ASSERT_EQ(dos::RmDir("C:\\A\\B"), dos::errOk);
    // The records to drop are B and the deeper ones after it, C and D; the run ends at E, which is
    // on B's own level. Dropping B alone would leave C at level 3 right after A at level 1, a jump
    // that LoadTree refuses.
    TreeRemove("C:\\A\\B");
    EXPECT_EQ(Loaded(), "0 C:\\|1 A|2 E|1 UTILS");
}

TEST_F(TreeCache, InsertUnderADirectoryTheCacheDoesNotListChangesNothing) {
    treetest::Prepare(tm, {"C:\\A"});
    BuildTree();
    const std::string before = Cache();
    tm.MakeDir("C:\\LATE\\NEW");
    // LATE has no record, so NEW has no place to hang. A level 2 record added anyway would read as
    // a child of some other directory.
    TreeInsert("C:\\LATE\\NEW");
    TreeInsert("C:\\A");  // already listed
    EXPECT_EQ(Cache(), before);
}

TEST_F(TreeCache, WithoutACacheTheUpdatesCreateNone) {
    treetest::Prepare(tm, {"C:\\A"});
    ASSERT_EQ(dos::MkDir("C:\\NEW"), dos::errOk);
    TreeInsert("C:\\NEW");
    ASSERT_EQ(dos::RmDir("C:\\A"), dos::errOk);
    TreeRemove("C:\\A");
    // RefreshTree follows the same rule as the two updates: with no cache file to refresh, it does
    // not start one.
    RefreshTree();
    EXPECT_FALSE(CacheExists());
}

TEST_F(TreeCache, RefreshRebuildsAnExistingCache) {
    treetest::Prepare(tm, {"C:\\A"});
    BuildTree();
    // Made behind the cache's back, so B and C can enter the file only through a new scan.
    tm.MakeDir("C:\\B\\C");
    RefreshTree();
    EXPECT_EQ(Loaded(), "0 C:\\|1 A|1 B|2 C|1 UTILS");
}

TEST_F(TreeCache, InsertStopsAtTheBoundOfTheTree) {
    treetest::Prepare(tm, {"C:\\A", "C:\\B"});
    BuildTree();
    // Lowered after the scan, so the four records already there fill the tree exactly. The new
    // record is refused; it does not push out UTILS, and a tree right at the limit still loads.
    TreeLimit = 4;
    tm.MakeDir("C:\\C");
    TreeInsert("C:\\C");
    EXPECT_EQ(Loaded(), "0 C:\\|1 A|1 B|1 UTILS");
}

// ---- Unsound cache files -----------------------------------------------------

struct BadCache {
    const char* what;
    std::string bytes;
};

// Four valid records, 56 bytes. Most cases below alter just one thing about them, so that the
// refusal can be put down to that change. Cutting off the first 14 bytes removes the root.
std::string Sound() {
    using treetest::RawRecord;
    return RawRecord(0, "C:\\") + RawRecord(1, "A") + RawRecord(2, "X") + RawRecord(1, "UTILS");
}

std::string RandomBytes() {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated. The length
    // is a whole number of records, 14 * 40 = 560, which means the size alone cannot be the reason
    // for the refusal.
    std::mt19937 gen(7);
    std::string s(14 * 40, '\0');
    for (char& ch : s) ch = static_cast<char>(gen());
    return s;
}

class TreeBadCache : public TreeCache, public ::testing::WithParamInterface<BadCache> {};

TEST_P(TreeBadCache, IsTreatedAsAbsent) {
    const BadCache& c = GetParam();
    treetest::Prepare(tm, {"C:\\A\\X"});
    tm.WriteFile(kCache, c.bytes);
    EXPECT_EQ(LoadTree(), -1);
    EXPECT_TRUE(TreeRecs.empty());
    // The updates leave the file alone.
    ASSERT_EQ(dos::MkDir("C:\\A\\NEW"), dos::errOk);
    // The directory is real and its parent has a record in many of these files, yet the update
    // must not touch a file that does not load.
    TreeInsert("C:\\A\\NEW");
    ASSERT_EQ(dos::RmDir("C:\\A\\X"), dos::errOk);
    TreeRemove("C:\\A\\X");
    RefreshTree();
    // Covers the insert, the removal and the refresh together: RefreshTree does not rebuild an
    // unsound file either.
    EXPECT_EQ(Cache(), c.bytes);
}

// Some cases by their numbers: one extra byte makes 57, which 14 does not divide. Level 3 after
// UTILS at level 1 skips a level. A length of 13 exceeds the 12 name bytes that remain of a record
// after its level and length.
INSTANTIATE_TEST_SUITE_P(
    Files, TreeBadCache,
    ::testing::Values(
        BadCache{"empty", ""},
        BadCache{"not whole records", Sound() + "x"},
        BadCache{"root missing", Sound().substr(14)},
        BadCache{"root of another drive", treetest::RawRecord(0, "D:\\") + Sound().substr(14)},
        BadCache{"second root", Sound() + treetest::RawRecord(0, "C:\\")},
        BadCache{"level jumps", Sound() + treetest::RawRecord(3, "DEEP")},
        BadCache{"name too long", Sound() + treetest::RawRecord(1, "ABCDEFGHIJKL", 13)},
        BadCache{"name with a backslash", Sound() + treetest::RawRecord(1, "A\\B")},
        BadCache{"name with dots", Sound() + treetest::RawRecord(1, "..")},
        BadCache{"empty name", Sound() + treetest::RawRecord(1, "", 0)},
        BadCache{"random bytes", RandomBytes()}),
    [](const auto& test) { return CaseName(test.param.what); });

TEST_F(TreeCache, SoundCacheIsReadWithItsFillerIgnored) {
    treetest::Prepare(tm, {});
    // RawRecord fills the unused name bytes with '#', so the record of A carries eleven of them.
    // The length byte alone must decide where a name ends.
    tm.WriteFile(kCache, Sound());
    EXPECT_EQ(LoadTree(), 4);
    EXPECT_EQ(Records(TreeRecs), "0 C:\\|1 A|2 X|1 UTILS");
}

TEST_F(TreeCache, CacheWithAPathTooLongIsTreatedAsAbsent) {
    treetest::Prepare(tm, {});
    using treetest::RawRecord;
    // Record by record this file is sound: the levels rise by one and the names fit. What rules it
    // out is the length of the path that the deepest records add up to.
    std::string bytes = RawRecord(0, "C:\\");
    for (int level = 1; level <= 9; ++level) bytes += RawRecord(level, "ABCDEFGH");  // 3 + 9 * 9 - 1 = 83
    tm.WriteFile(kCache, bytes);
    EXPECT_EQ(LoadTree(), -1);
    tm.WriteFile(kCache, bytes.substr(0, 9 * 14));  // 8 levels: 74 characters
    EXPECT_EQ(LoadTree(), 9);
}

TEST_F(TreeCache, CacheOfMoreRecordsThanTheTreeHoldsIsTreatedAsAbsent) {
    treetest::Prepare(tm, {});
    tm.WriteFile(kCache, Sound());
    // The bound is inclusive: four records load with a limit of 4. With 3 the file is refused as a
    // whole and not cut down to the records that would fit.
    TreeLimit = 3;
    EXPECT_EQ(LoadTree(), -1);
    TreeLimit = 4;
    EXPECT_EQ(LoadTree(), 4);
}

// ---- The bound of the tree ----------------------------------------------

TEST_F(TreeCache, ScanStopsAtTheBoundAndSaysSoOnce) {
    std::vector<std::string> dirs;
    // Nine directories with one child each make 20 records together with the root and UTILS, far
    // more than the limit of 6 set below.
    for (int i = 0; i < 9; ++i) dirs.push_back("C:\\D" + std::to_string(i) + "\\SUB");
    treetest::Prepare(tm, dirs);
    // Set after Prepare, which puts the limit back to its full value.
    TreeLimit = 6;
    int count = 0;
    std::string text;
    int boxes = 0;
    // The box waits for a click; a second box would need a second one.
    uitest::RunWithScreen(treetest::UniqueShots("wait 2\nshot full.png\nclick 300 300\nwait 2\nshot after.png\n"), [&] {
        count = BuildTree();
    });
    const uitest::Picture full = uitest::ReadShot(treetest::ShotPath("full.png"));
    const uitest::Picture after = uitest::ReadShot(treetest::ShotPath("after.png"));
    // The exact place of the text is not assumed; every position in the area of the box is tried,
    // and one match means the text stands there once.
    for (int y = 200; y < 255; ++y)
        for (int x = 120; x < 400; ++x)
            if (uitest::TextDrawnAt(full, x, y, "Too many directories", 1)) ++boxes;
    EXPECT_EQ(boxes, 1);
    // The script clicks a single time, so a second message would still be on the screen in this
    // later picture.
    bool still = false;
    for (int y = 200; y < 255; ++y)
        for (int x = 120; x < 400; ++x) still |= uitest::TextDrawnAt(after, x, y, "Too many directories", 1);
    EXPECT_FALSE(still);
    EXPECT_EQ(count, 6);
    // What was scanned is kept: the first level is scanned before any of
    // its children.
    ASSERT_EQ(LoadTree(), 6);
    // Going down into D0 first would have used a record for its SUB. Level by level, the root and
    // D0 to D4 make up the six.
    for (int i = 1; i < 6; ++i) EXPECT_EQ(TreeRecs[i].Level, 1) << i;
    EXPECT_EQ(Records(TreeRecs), "0 C:\\|1 D0|1 D1|1 D2|1 D3|1 D4");
}

// ---- Paging --------------------------------------------------------------

TEST(TreePaging, HundredDirectories) {
    const int count = 101;
    // A page shows 38 records, and top is the index of the first one. Both ways down move only
    // while top + 38 is less than count, by 38 or by 19, so the view stops once the last record is
    // visible.
    int top = 0;
    top = TreePageDown(top, count);
    EXPECT_EQ(top, 38);
    top = TreePageDown(top, count);
    EXPECT_EQ(top, 76);
    EXPECT_EQ(TreePageDown(top, count), 76);  // 76 + 38 = 114 >= 101
    EXPECT_EQ(TreeHalfPageDown(top, count), 76);
    // Going up subtracts 19 or 38 and stops at 0: 76 - 19 = 57, while 18 - 19 would be negative
    // and gives 0.
    EXPECT_EQ(TreeHalfPageUp(76), 57);
    EXPECT_EQ(TreeHalfPageUp(18), 0);
    EXPECT_EQ(TreeHalfPageUp(19), 0);
    EXPECT_EQ(TreeHalfPageUp(20), 1);
    EXPECT_EQ(TreePageUp(37), 0);
    EXPECT_EQ(TreePageUp(38), 0);
    EXPECT_EQ(TreePageUp(57), 19);
    EXPECT_EQ(TreeHalfPageDown(0, count), 19);
    // From 62 the page ends at index 99 and the last record, index 100, is still hidden, so the
    // view moves on by 19 to 81.
    EXPECT_EQ(TreeHalfPageDown(62, count), 81);
    EXPECT_EQ(TreeHalfPageDown(63, count), 63);  // 63 + 38 = 101: the last record is on the page
    // 38 records fill one page exactly, so there is nothing to turn to; the 39th is the first to
    // need a second page.
    EXPECT_EQ(TreePageDown(0, 38), 0);
    EXPECT_EQ(TreePageDown(0, 39), 38);
}

}  // namespace
