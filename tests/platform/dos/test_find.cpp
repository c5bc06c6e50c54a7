// Find-first/find-next: wildcards, attribute masks, order, volume labels.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <ctime>
#include <thread>

#include "tests/platform/dos/dos_fixture.h"

namespace dostest {
namespace {

struct MatchCase {
    const char* pattern;
    const char* name;
    bool match;
};

TEST(Wildcard, DosSemantics) {
    const MatchCase cases[] = {
        {"*.*", "FILE.TXT", true},  {"*.*", "README", true},     {"*.*", ".", true},
        {"*.*", "..", true},        {"*", "README", true},       {"*", "FILE.TXT", false},
        {"*.", "README", true},     {"*.", "FILE.TXT", false},   {"*.TXT", "FILE.TXT", true},
        {"*.TXT", "FILE.TX", false}, {"?", "A", true},           {"?", "AB", false},
        {"??", "A", true},          {"F?LE.TXT", "FILE.TXT", true}, {"F?LE.TXT", "FLE.TXT", false},
        {"A*.T?T", "ABC.TXT", true}, {"A*.T?T", "A.TST", true},  {"A*.T?T", "B.TXT", false},
        {"A*.T?T", "ABC.TT", false}, {"A*B.TXT", "AXYZ.TXT", true},  // the rest after * is ignored
        {"*.?", "A.B", true},       {"*.?", "A", true},          {"*.?", "A.BC", false},
        {"file.txt", "FILE.TXT", true}, {"FILE.TXT", "FILE.TXT", true}, {"FILE", "FILE.TXT", false},
        {"????????.???", "12345678.123", true}, {"*.T*", "X.TXT", true}, {"*.T*", "X", false},
        {".*", "README", false},
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(dos::WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

class FindTest : public DosTest {
protected:
    // The names come in the order of the search. A search that fails gives an empty list just like
    // one without a match, so tests of error codes call FindFirst themselves.
    std::vector<std::string> Names(const std::string& pattern, uint8_t attr) {
        std::vector<std::string> names;
        dos::SearchRec rec;
        for (uint16_t e = dos::FindFirst(pattern, attr, rec); e == 0; e = dos::FindNext(rec))
            names.push_back(rec.name);
        return names;
    }
    // Entries are listed by creation time and then by name. The wait keeps the times of two files
    // apart, so that the name does not decide.
    void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(15)); }
};

TEST_F(FindTest, AttributeMasks) {
    Touch(C("PLAIN.TXT"));
    Touch(C("HIDDEN.TXT"));
    Touch(C("SYSTEM.SYS"));
    Touch(C("RO.TXT"));
    fs::create_directories(C("DIR"));
    ASSERT_EQ(dos::SetFAttr("C:\\HIDDEN.TXT", dos::faHidden), 0);
    ASSERT_EQ(dos::SetFAttr("C:\\SYSTEM.SYS", dos::faSysFile), 0);
    ASSERT_EQ(dos::SetFAttr("C:\\RO.TXT", dos::faReadOnly), 0);
    ASSERT_EQ(dos::SetVolumeLabel(2, "MYDISK"), 0);
    // Only the set of names matters here, so the order of writing is sorted away.
    auto sorted = [&](const std::string& p, uint8_t a) {
        auto v = Names(p, a);
        std::sort(v.begin(), v.end());
        return v;
    };
    using V = std::vector<std::string>;
    // Read-only files appear without being asked for. Hidden, system and directory entries each
    // need their own bit, which adds them to the plain files and does not replace those.
    EXPECT_EQ(sorted("C:\\*.*", 0), (V{"PLAIN.TXT", "RO.TXT"}));
    EXPECT_EQ(sorted("C:\\*.*", dos::faReadOnly | dos::faArchive), (V{"PLAIN.TXT", "RO.TXT"}));
    EXPECT_EQ(sorted("C:\\*.*", dos::faHidden), (V{"HIDDEN.TXT", "PLAIN.TXT", "RO.TXT"}));
    EXPECT_EQ(sorted("C:\\*.*", dos::faSysFile), (V{"PLAIN.TXT", "RO.TXT", "SYSTEM.SYS"}));
    EXPECT_EQ(sorted("C:\\*.*", dos::faDirectory), (V{"DIR", "PLAIN.TXT", "RO.TXT"}));
    // The volume bit alone is the exception: it gives just the label and no files. Together with
    // the other bits, as in the next case, the label joins the list.
    EXPECT_EQ(sorted("C:\\*.*", dos::faVolumeID), (V{"MYDISK"}));
    EXPECT_EQ(sorted("C:\\*.*", dos::faAnyFile),
              (V{"DIR", "HIDDEN.TXT", "MYDISK", "PLAIN.TXT", "RO.TXT", "SYSTEM.SYS"}));
    dos::SearchRec rec;
    ASSERT_EQ(dos::FindFirst("C:\\RO.TXT", 0, rec), 0);
    EXPECT_EQ(rec.attr, dos::faReadOnly);  // SetFAttr set exactly this
    ASSERT_EQ(dos::FindFirst("C:\\DIR", dos::faDirectory, rec), 0);
    EXPECT_EQ(rec.attr, dos::faDirectory);
    EXPECT_EQ(rec.size, 0);
}

TEST_F(FindTest, DotEntriesFirstOutsideARootThenOrderOfWriting) {
    fs::create_directories(C("SUB"));
    // Written in an order that is not the order of the names.
    for (const char* n : {"ZULU.TXT", "ALPHA.TXT", "MIKE.TXT"}) {
        Touch(C("SUB/") + n);
        Pause();
    }
    // Made last, after the pause that follows MIKE.TXT, so it is listed last although its name
    // would sort second. Directories are not grouped apart from files.
    fs::create_directories(C("SUB/BRAVO"));
    const std::vector<std::string> want = {".", "..", "ZULU.TXT", "ALPHA.TXT", "MIKE.TXT", "BRAVO"};
    EXPECT_EQ(Names("C:\\SUB\\*.*", dos::faAnyFile), want);
    // Writing into a file does not move it.
    Touch(C("SUB/ZULU.TXT"), "more");
    // The second Touch changes the time of modification but not that of creation, and the order
    // follows creation.
    EXPECT_EQ(Names("C:\\SUB\\*.*", dos::faAnyFile), want);
    // Without the directory bit "." and ".." stay away.
    EXPECT_EQ(Names("C:\\SUB\\*.*", 0), (std::vector<std::string>{"ZULU.TXT", "ALPHA.TXT", "MIKE.TXT"}));
    // The root has no "." and "..".
    EXPECT_EQ(Names("C:\\*.*", dos::faDirectory), (std::vector<std::string>{"SUB"}));
}

TEST_F(FindTest, ReportsSizeTimeAndErrors) {
    Touch(C("DATA.BIN"), std::string(1234, 'x'));
    ASSERT_EQ(dos::SetFAttr("C:\\DATA.BIN", dos::faArchive), 0);
    // UTIME_OMIT leaves the access time alone. The second element, the modification time, is
    // filled in below.
    struct timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
    struct tm lt {};
    // Years count from 1900 and months from 0, so 94, 4 and 3 mean 3 May 1994.
    lt.tm_year = 94;
    lt.tm_mon = 4;
    lt.tm_mday = 3;
    lt.tm_hour = 14;
    lt.tm_min = 30;
    // DOS file times go in steps of two seconds, so an even number comes back unchanged.
    lt.tm_sec = 10;
    // With -1 mktime finds out by itself whether summer time applies. The fields are local time,
    // and so is the time the search reports.
    lt.tm_isdst = -1;
    times[1].tv_sec = mktime(&lt);
    ASSERT_EQ(utimensat(AT_FDCWD, C("DATA.BIN").c_str(), times, 0), 0);
    dos::SearchRec rec;
    ASSERT_EQ(dos::FindFirst("C:\\data.*", dos::faAnyFile, rec), 0);
    EXPECT_EQ(rec.name, "DATA.BIN");
    EXPECT_EQ(rec.size, 1234);
    EXPECT_EQ(rec.time, dos::PackTime(1994, 5, 3, 14, 30, 10));
    EXPECT_EQ(dos::FindNext(rec), dos::errNoMoreFiles);
    // Asking again after the end gives the same code; the search does not start over.
    EXPECT_EQ(dos::FindNext(rec), dos::errNoMoreFiles);
    // Three failures are told apart: no match in a directory that exists, a directory that does
    // not exist, and a drive that is not there.
    EXPECT_EQ(dos::FindFirst("C:\\*.XYZ", dos::faAnyFile, rec), dos::errNoMoreFiles);
    EXPECT_EQ(dos::FindFirst("C:\\NODIR\\*.*", dos::faAnyFile, rec), dos::errPathNotFound);
    EXPECT_EQ(dos::FindFirst("E:\\*.*", dos::faAnyFile, rec), dos::errNotReady);
    dos::SearchRec fresh;
    // A record that no FindFirst has filled counts as a search that is at its end.
    EXPECT_EQ(dos::FindNext(fresh), dos::errNoMoreFiles);
}

TEST_F(FindTest, SearchesAreIndependentAndReadTheDirectoryOnce) {
    for (const char* n : {"A.TXT", "B.TXT", "C.TXT"}) Touch(C(n));
    dos::SearchRec one, two;
    ASSERT_EQ(dos::FindFirst("C:\\*.TXT", 0, one), 0);
    ASSERT_EQ(dos::FindFirst("C:\\*.TXT", 0, two), 0);
    // A file written after find-first does not appear in that search.
    Touch(C("D.TXT"));
    // FindFirst has already given A.TXT, so the count starts at 1 and the loop adds B.TXT and
    // C.TXT.
    int count = 1;
    while (dos::FindNext(one) == 0) ++count;
    EXPECT_EQ(count, 3);
    EXPECT_EQ(Names("C:\\*.TXT", 0).size(), 4u);
    // The second search still stands at its first entry, although the first one has run to its
    // end.
    EXPECT_EQ(dos::FindNext(two), 0);
}

TEST_F(FindTest, ASearchListsTheDirectoryAsItWasAtFindFirst) {
    Touch(C("A.TXT"), "a");
    Pause();
    Touch(C("B.TXT"), "b");
    Pause();
    Touch(C("C.TXT"), "c");
    ASSERT_EQ(dos::SetFAttr("C:\\C.TXT", dos::faHidden), 0);
    dos::SearchRec rec;
    ASSERT_EQ(dos::FindFirst("C:\\*.TXT", dos::faHidden, rec), 0);
    EXPECT_EQ(rec.name, "A.TXT");
    // Written between FindFirst and the FindNext that reaches it. The new content has 5 bytes, but
    // the search reports the 1 byte of before.
    Touch(C("B.TXT"), "grown");
    ASSERT_EQ(dos::FindNext(rec), 0);
    EXPECT_EQ(rec.name, "B.TXT");
    EXPECT_EQ(rec.size, 1) << "the size at find-first";
    ASSERT_EQ(dos::FindNext(rec), 0);
    EXPECT_EQ(rec.name, "C.TXT");
    EXPECT_EQ(rec.attr & dos::faHidden, dos::faHidden);
    EXPECT_EQ(dos::FindNext(rec), dos::errNoMoreFiles);
}

// A directory last changed long ago, as most folders are.
void DateBack(const std::string& dir) {
    // Access and modification time both go back one day, 86400 seconds. The change time cannot be
    // set this way; the call itself moves it to now.
    const timespec dayAgo[2] = {{::time(nullptr) - 86400, 0}, {::time(nullptr) - 86400, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.c_str(), dayAgo, 0), 0);
}

TEST_F(FindTest, AnOldDirectoryIsListedAfreshAfterEveryChange) {
    fs::create_directories(C("OLD"));
    for (const char* n : {"A.TXT", "B.TXT"}) Touch(C("OLD/") + n);
    auto listed = [&] {
        // The directory bit brings in ".", ".." and the directory made below. Sorting leaves the
        // two dot entries in front, since a dot sorts before the letters.
        auto v = Names("C:\\OLD\\*.*", dos::faDirectory);
        std::sort(v.begin(), v.end());
        std::string s;
        for (const auto& n : v) s += n + " ";
        return s;
    };
    // The folder is dated back before each listing, so it looks settled when it is read. The next
    // listing then has to notice the change made in between, however old the folder looked.
    DateBack(C("OLD"));
    EXPECT_EQ(listed(), ". .. A.TXT B.TXT ");
    Touch(C("OLD/c.txt"));
    EXPECT_EQ(listed(), ". .. A.TXT B.TXT C.TXT ") << "a file written on the host";
    DateBack(C("OLD"));
    EXPECT_EQ(listed(), ". .. A.TXT B.TXT C.TXT ");
    fs::rename(C("OLD/A.TXT"), C("OLD/Z.TXT"));
    EXPECT_EQ(listed(), ". .. B.TXT C.TXT Z.TXT ") << "a rename";
    DateBack(C("OLD"));
    EXPECT_EQ(listed(), ". .. B.TXT C.TXT Z.TXT ");
    ASSERT_EQ(dos::MkDir("C:\\OLD\\NEW"), 0);
    EXPECT_EQ(listed(), ". .. B.TXT C.TXT NEW Z.TXT ") << "a directory made through DOS";
    // A copy that puts the directory's old time back changes its change time.
    DateBack(C("OLD"));
    EXPECT_EQ(listed(), ". .. B.TXT C.TXT NEW Z.TXT ");
    struct stat before;
    // The times are taken before D.TXT is written and put back after it, so the modification time
    // looks as if nothing had happened. Only the change time gives the new file away.
    ASSERT_EQ(::stat(C("OLD").c_str(), &before), 0);
    Touch(C("OLD/D.TXT"));
    const timespec same[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, C("OLD").c_str(), same, 0), 0);
    EXPECT_EQ(listed(), ". .. B.TXT C.TXT D.TXT NEW Z.TXT ") << "a file written behind the old time";
}

TEST_F(FindTest, ALinkInAnOldDirectoryIsCheckedAtEveryListing) {
    // OLD\L leads through the link T beside OLD, which leads to REAL.
    fs::create_directories(C("OLD"));
    fs::create_directories(C("REAL"));
    fs::create_directories(base_ + "/outside");
    fs::create_directory_symlink("REAL", C("T"));
    // A relative target counts from the directory that holds the link, so ../T in OLD is the T
    // beside OLD.
    fs::create_directory_symlink("../T", C("OLD/L"));
    DateBack(C("OLD"));
    // The three are ".", ".." and L, which still ends inside the drive.
    EXPECT_EQ(Names("C:\\OLD\\*.*", dos::faDirectory).size(), 3u);
    // T now leads out of the drive; OLD itself is not touched.
    fs::remove(C("T"));
    // Making T anew changes the folder around it but no time of OLD. A listing judged by the times
    // of OLD alone would go on showing L.
    fs::create_directory_symlink(base_ + "/outside", C("T"));
    EXPECT_EQ(Names("C:\\OLD\\*.*", dos::faDirectory), (std::vector<std::string>{".", ".."}))
        << "a link out of the drive is never listed";
}

TEST_F(FindTest, NamesThatNeedNoAliasAreTheirOwnNamesAndAClashGetsOne) {
    fs::create_directories(C("N"));
    // These fit the 8.3 form once upper-cased, so they are shown that way and get no number.
    for (const char* n : {"readme.txt", "Mixed.Doc", "X", "a-b_c.1"}) Touch(C("N/") + n);
    auto sorted = [&] {
        auto v = Names("C:\\N\\*.*", 0);
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(sorted(), (std::vector<std::string>{"A-B_C.1", "MIXED.DOC", "README.TXT", "X"}));
    // The host tells upper from lower case, so this is a second file beside readme.txt. It is
    // already in DOS form and keeps the name; readme.txt moves to README~1.TXT.
    Touch(C("N/README.TXT"));  // the same name in DOS form takes it
    EXPECT_EQ(sorted(), (std::vector<std::string>{"A-B_C.1", "MIXED.DOC", "README.TXT", "README~1.TXT", "X"}));
    fs::remove(C("N/README.TXT"));
    // The extension is too long for DOS. It is cut to three letters and the name gets a number:
    // NAME~1.TOO.
    Touch(C("N/name.toolong"));
    // An alias once given stays: readme.txt keeps README~1.TXT, so that
    // whatever named it still finds this file.
    EXPECT_EQ(sorted(), (std::vector<std::string>{"A-B_C.1", "MIXED.DOC", "NAME~1.TOO", "README~1.TXT", "X"}));
}

TEST_F(FindTest, VolumeLabels) {
    // Starts as something other than empty, so the call has to clear it when the drive has no
    // label.
    std::string label = "?";
    EXPECT_EQ(dos::GetVolumeLabel(2, label), 0);
    EXPECT_EQ(label, "");
    EXPECT_TRUE(Names("C:\\*.*", dos::faVolumeID).empty());
    // A label holds 11 characters, and a twelfth is dropped. The search shows it like a file name,
    // with a dot after the eighth character: ELEVENCHARS becomes ELEVENCH.ARS. Lower case is
    // raised and a blank is kept.
    const std::pair<const char*, const char*> cases[] = {
        {"mydisk", "MYDISK"}, {"EIGHTCHR", "EIGHTCHR"}, {"ELEVENCHARS", "ELEVENCH.ARS"},
        {"TWELVECHARSX", "TWELVECH.ARS"}, {"MY DISK", "MY DISK"},
    };
    for (const auto& [given, found] : cases) {
        SCOPED_TRACE(given);
        ASSERT_EQ(dos::SetVolumeLabel(2, given), 0);
        EXPECT_EQ(Names("C:\\*.*", dos::faVolumeID), std::vector<std::string>{found});
        ASSERT_EQ(dos::GetVolumeLabel(2, label), 0);
        // GetVolumeLabel gives the label without that dot. With a dot the character at index 8 is
        // taken out; without one the erase starts at the end of the string and removes nothing.
        EXPECT_EQ(label, std::string(found).erase(std::string(found).find('.') == std::string::npos ? std::string(found).size() : 8, 1));
    }
    // Only in the root.
    fs::create_directories(C("SUB"));
    EXPECT_EQ(Names("C:\\SUB\\*.*", dos::faVolumeID), std::vector<std::string>{});
    EXPECT_EQ(dos::DeleteVolumeLabel(2), 0);
    EXPECT_EQ(dos::GetVolumeLabel(2, label), 0);
    EXPECT_EQ(label, "");
    // The label is already gone, so deleting it again finds nothing.
    EXPECT_EQ(dos::DeleteVolumeLabel(2), dos::errFileNotFound);
    EXPECT_EQ(dos::SetVolumeLabel(2, "BAD*NAME"), dos::errAccessDenied);
    machine::Current().config.drives[3].readonly = true;
    EXPECT_EQ(dos::SetVolumeLabel(3, "X"), dos::errWriteProtect);
    EXPECT_EQ(dos::SetVolumeLabel(4, "X"), dos::errNotReady);
}

// A directory large enough to be looked at by several threads gives every
// entry once, in the order of writing (creation time, then name), as a
// small one does.
TEST_F(FindTest, ALargeDirectoryListsEveryEntryOnceInTheOrderOfWriting) {
    fs::create_directories(C("BIG"));
    constexpr int kCount = 12000;
    // 7919 and 12000 have no common factor, so each number comes up exactly once: 0, 7919, 3838
    // and so on. Adding 100000 gives them all six digits, and F107919.DAT still fits the 8.3 form.
    for (int i = 0; i < kCount; ++i) {
        // Written in an order that is not the order of the names.
        const int n = (i * 7919) % kCount;
        const int fd = ::open((C("BIG") + "/F" + std::to_string(100000 + n) + ".DAT").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    const std::vector<std::string> expected = OrderOfWriting(C("BIG"));
    std::vector<std::string> found;
    dos::SearchRec rec;
    for (uint16_t err = dos::FindFirst("C:\\BIG\\*.*", 0, rec); err == dos::errOk; err = dos::FindNext(rec))
        found.push_back(rec.name);
    // The sizes must agree before the loop below, which uses one index for both lists.
    ASSERT_EQ(found.size(), expected.size());
    for (size_t i = 0; i < found.size(); ++i) ASSERT_EQ(found[i], expected[i]) << i;
}

// A large folder that has not changed for a while: its listing is kept and
// the births looked at while it was read give the order, yet what an entry
// reports (size, time) is what it is when find-next reaches it.
TEST_F(FindTest, ASettledLargeDirectoryGivesTheOrderOfWritingAndEntriesAsTheyAreNow) {
    fs::create_directories(C("BIG"));
    constexpr int kCount = 6000;
    for (int i = 0; i < kCount; ++i) {
        // 4099 has no common factor with 6000, so again no number repeats. The length of a file
        // follows from its number, n % 7, so its size can later be checked from its name alone:
        // 4099 gives 4 bytes.
        const int n = (i * 4099) % kCount;
        Touch(C("BIG") + "/F" + std::to_string(100000 + n) + ".DAT", std::string(static_cast<size_t>(n % 7), 'x'));
    }
    const timespec dayAgo[2] = {{::time(nullptr) - 86400, 0}, {::time(nullptr) - 86400, 0}};
    // This has to come after the files are written, since each new file sets the time of the
    // folder to now.
    ASSERT_EQ(::utimensat(AT_FDCWD, C("BIG").c_str(), dayAgo, 0), 0);
    const std::vector<std::string> expected = OrderOfWriting(C("BIG"));
    auto list = [] {
        std::vector<std::pair<std::string, int32_t>> found;
        dos::SearchRec rec;
        for (uint16_t err = dos::FindFirst("C:\\BIG\\*.*", 0, rec); err == dos::errOk; err = dos::FindNext(rec))
            found.emplace_back(rec.name, rec.size);
        return found;
    };
    for (int pass = 0; pass < 2; ++pass) {  // the read, then the kept listing
        const auto found = list();
        ASSERT_EQ(found.size(), expected.size()) << pass;
        for (size_t i = 0; i < found.size(); ++i) {
            ASSERT_EQ(found[i].first, expected[i]) << pass << " " << i;
            // The number is read back out of the name: F104099.DAT gives 104099 - 100000 = 4099,
            // so 4 bytes are expected.
            const int n = std::stoi(found[i].first.substr(1, 6)) - 100000;
            ASSERT_EQ(found[i].second, n % 7) << found[i].first;
        }
    }
    // A file that grew since the listing was kept (the folder itself is
    // unchanged), and one that goes while the search runs: find-next
    // reports the directory as it is when it gets there.
    Touch(C("BIG/") + expected[0], std::string(1000, 'y'));
    dos::SearchRec rec;
    ASSERT_EQ(dos::FindFirst("C:\\BIG\\*.*", 0, rec), dos::errOk);
    EXPECT_EQ(rec.name, expected[0]);
    // Writing into a file that exists leaves the time of the folder alone, so the kept listing
    // still holds. The size must be the new one all the same, not the 0 to 6 bytes of before.
    EXPECT_EQ(rec.size, 1000);
    // Removed after FindFirst and before the search gets to it. FindNext passes over it and gives
    // the third entry, without an error.
    fs::remove(C("BIG/") + expected[1]);
    ASSERT_EQ(dos::FindNext(rec), dos::errOk);
    EXPECT_EQ(rec.name, expected[2]);
}

// Aliases of a large folder stay what they were shown as when files come
// and go on the host.
TEST_F(FindTest, ALargeFolderKeepsEveryAliasShownWhenFilesComeAndGo) {
    fs::create_directories(C("LONG"));
    constexpr int kCount = 5000;
    // The names differ only near their end, so their aliases are told apart by number, and a
    // renumbering would show up at once.
    for (int i = 0; i < kCount; ++i) Touch(C("LONG") + "/long file name " + std::to_string(i) + ".text");
    const timespec dayAgo[2] = {{::time(nullptr) - 86400, 0}, {::time(nullptr) - 86400, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, C("LONG").c_str(), dayAgo, 0), 0);
    auto names = [] {
        std::map<std::string, std::string> out;  // host name -> DOS name
        dos::SearchRec rec;
        for (uint16_t err = dos::FindFirst("C:\\LONG\\*.*", 0, rec); err == dos::errOk; err = dos::FindNext(rec)) {
            dos::ResolvedPath r;
            // The DOS name is resolved back to its host file. That checks that the alias leads
            // somewhere and gives the key under which the two listings are compared.
            EXPECT_EQ(dos::Resolve("C:\\LONG\\" + rec.name, r), dos::errOk) << rec.name;
            out[r.hostPath.substr(r.hostPath.rfind('/') + 1)] = rec.name;
        }
        return out;
    };
    const auto before = names();
    // Two aliases leading to the same host file would share one key and make the map smaller than
    // the folder.
    ASSERT_EQ(before.size(), static_cast<size_t>(kCount));
    // This name sorts between those of files 0 and 1, so numbers given afresh in that order would
    // shift. With one file added and one removed the count stays at 5000.
    Touch(C("LONG") + "/long file name 0000 first.text");
    fs::remove(C("LONG") + "/long file name 17.text");
    // Dated back again, since adding and removing files has just made the folder look new.
    ASSERT_EQ(::utimensat(AT_FDCWD, C("LONG").c_str(), dayAgo, 0), 0);
    // The aliases shown before must come back although the machine is set up anew from the same
    // configuration.
    machine::Reset();  // as the next start of a program sees it
    machine::Install(config_);
    const auto after = names();
    ASSERT_EQ(after.size(), static_cast<size_t>(kCount));
    for (const auto& [host, dosName] : before) {
        if (host != "long file name 17.text") {
            // The at call throws if a host file is missing from the second listing, so a lost
            // entry fails the test as well as a changed alias.
            EXPECT_EQ(after.at(host), dosName) << host;
        }
    }
    // The new file must not have been given an alias that another file holds; a shared one would
    // make the set smaller than the map.
    std::set<std::string> distinct;
    for (const auto& [host, dosName] : after) distinct.insert(dosName);
    EXPECT_EQ(distinct.size(), after.size());
}

}  // namespace
}  // namespace dostest
