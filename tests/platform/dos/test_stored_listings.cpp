// The listings of large folders kept on disk between runs: read only while
// the folder and its alias table are as they were, never when the stored
// file is damaged or forged, and bounded in number.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <thread>

#include "platform/dos/alias_store.h"
#include "tests/platform/dos/dos_fixture.h"

namespace dostest {
namespace {

constexpr int kCount = 4200;

class StoredListingTest : public DosTest {
protected:
    std::string Store() const { return base_ + "/state/kov/listings"; }

    // The one stored listing ("" when there is none).
    std::string StoredFile() const {
        std::string found;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(Store(), ec)) found = e.path().string();
        return found;
    }

    // A folder of kCount files named by `name`, dated a day back, and left
    // until its change time has settled too: a folder whose listing is stored.
    void MakeSettledFolder(const std::string& dir, const std::function<std::string(int)>& name) {
        fs::create_directories(C(dir));
        for (int i = 0; i < kCount; ++i) Touch(C(dir) + "/" + name(i));
        Settle(dir);
    }
    void Settle(const std::string& dir) {
        const timespec dayAgo[2] = {{::time(nullptr) - 86400, 0}, {::time(nullptr) - 86400, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, C(dir).c_str(), dayAgo, 0), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    }

    static std::vector<std::string> List(const std::string& pattern) {
        std::vector<std::string> names;
        dos::SearchRec rec;
        for (uint16_t e = dos::FindFirst(pattern, 0, rec); e == dos::errOk; e = dos::FindNext(rec))
            names.push_back(rec.name);
        return names;
    }

    // The listing this process keeps of the last folder it read goes, as
    // at the next start of a program: another folder is listed.
    void Forget() {
        fs::create_directories(C("OTHER"));
        List("C:\\OTHER\\*.*");
    }

    // Replaces the first `from` at or after the stored names with `to`, of
    // the same length; the second occurrence is the DOS name of an entry
    // whose host name is its DOS name.
    static void Patch(std::string& data, const std::string& from, const std::string& to, int occurrence) {
        size_t at = data.find(from);
        for (int i = 1; i < occurrence && at != std::string::npos; ++i) at = data.find(from, at + 1);
        ASSERT_NE(at, std::string::npos) << from;
        ASSERT_EQ(from.size(), to.size());
        data.replace(at, from.size(), to);
    }
};

std::string DatName(int i) { return "F" + std::to_string(100000 + (i * 4099) % kCount) + ".DAT"; }

TEST_F(StoredListingTest, ALargeFolderIsReadFromTheStoreUntilItChanges) {
    MakeSettledFolder("BIG", DatName);
    const std::vector<std::string> first = List("C:\\BIG\\*.*");
    EXPECT_EQ(first, OrderOfWriting(C("BIG")));
    const std::string file = StoredFile();
    ASSERT_FALSE(file.empty());

    // What the store says is what the next start lists: a DOS name changed
    // in the stored file shows.
    std::string data = Slurp(file);
    Patch(data, "F100007.DAT", "G100007.DAT", 2);
    WriteHostFile(file, data);
    Forget();
    // (It may move among the entries of the same birth, ordered by name.)
    std::vector<std::string> expected = first, listed = List("C:\\BIG\\*.*");
    std::erase(expected, "F100007.DAT");
    EXPECT_EQ(std::erase(listed, "G100007.DAT"), 1u);
    EXPECT_EQ(listed, expected);

    // A file made on the host changes the folder: it is read again at once,
    // and again once it has settled.
    Touch(C("BIG/NEW.DAT"));
    std::vector<std::string> now = List("C:\\BIG\\*.*");
    EXPECT_EQ(now.size(), first.size() + 1);
    EXPECT_EQ(std::count(now.begin(), now.end(), "G100007.DAT"), 0);
    EXPECT_EQ(std::count(now.begin(), now.end(), "F100007.DAT"), 1);
    Settle("BIG");
    Forget();
    EXPECT_EQ(List("C:\\BIG\\*.*"), OrderOfWriting(C("BIG")));
    // A file removed on the host is gone from the next listing.
    fs::remove(C("BIG/F100003.DAT"));
    Forget();
    now = List("C:\\BIG\\*.*");
    EXPECT_EQ(std::count(now.begin(), now.end(), "F100003.DAT"), 0);
    EXPECT_EQ(now.size(), first.size());
}

// A folder changed and then given its old modification time back (as tar,
// rsync -t or touch -r do) still has a new change time: its stored listing
// is not used, and the new file shows.
TEST_F(StoredListingTest, AChangedFolderWithItsOldModificationTimeIsReadAgain) {
    MakeSettledFolder("BIG", DatName);
    const std::vector<std::string> first = List("C:\\BIG\\*.*");
    ASSERT_FALSE(StoredFile().empty());
    struct stat before;
    ASSERT_EQ(::stat(C("BIG").c_str(), &before), 0);
    Touch(C("BIG/NEW.DAT"));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, C("BIG").c_str(), times, 0), 0);
    // The listing is looked for in the store once the change time has
    // settled as well.
    auto ns = [](const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; };
    for (;;) {
        struct stat now;
        timespec clock{};
        ASSERT_EQ(::stat(C("BIG").c_str(), &now), 0);
        ASSERT_EQ(ns(now.st_mtim), ns(before.st_mtim));
        ::clock_gettime(CLOCK_REALTIME, &clock);
        if (ns(now.st_ctim) < ns(clock) - 2'100'000'000) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Forget();
    const std::vector<std::string> now = List("C:\\BIG\\*.*");
    EXPECT_EQ(now.size(), first.size() + 1);
    EXPECT_EQ(std::count(now.begin(), now.end(), "NEW.DAT"), 1);
}

// A stored file that does not hold what it was written with is not used;
// a name in it that leads out of the folder least of all.
TEST_F(StoredListingTest, ADamagedOrForgedStoredListingIsNotUsed) {
    MakeSettledFolder("BIG", DatName);
    const std::vector<std::string> first = List("C:\\BIG\\*.*");
    const std::string file = StoredFile();
    ASSERT_FALSE(file.empty());
    const std::string original = Slurp(file);
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    };
    const Case cases[] = {
        {"cut short", [](std::string& d) { d.pop_back(); }},
        {"with bytes after the end", [](std::string& d) { d += "F100000.DAT"; }},
        {"a host name leading out", [](std::string& d) { Patch(d, "F100007.DAT", "../../X.DAT", 1); }},
        {"a host name leading up", [](std::string& d) {
             // The host name's length (two bytes before it) and the name become "..".
             const size_t at = d.find("F100007.DAT");
             d.replace(at - 2, 2 + 11, std::string("\x02\x00..", 4));
         }},
        {"a host name with a NUL", [](std::string& d) { Patch(d, "F100007.DAT", std::string("F10") + '\0' + "007.DAT", 1); }},
        // The DOS name is the second one of the entry.
        {"a DOS name leading up", [](std::string& d) { Patch(d, "F100007.DAT", "..\\0007.DAT", 2); }},
        {"a DOS name with a backslash", [](std::string& d) { Patch(d, "F100007.DAT", "F1\\0007.DAT", 2); }},
        {"another folder's stamp", [](std::string& d) { Patch(d, "/BIG", "/BUG", 1); }},
        {"the count too large", [this](std::string& d) {
             // The count follows the folder's path and the drive's.
             const std::string paths = C("BIG") + '\0' + C() + '\0';
             d[d.find(paths) + paths.size() + 3] = '\x7f';
         }},
    };
    for (const Case& c : cases) {
        std::string data = original;
        // Every damaged file also names an entry G100009.DAT, which shows
        // wherever the damaged file is read.
        Patch(data, "F100009.DAT", "G100009.DAT", 2);
        c.damage(data);
        WriteHostFile(file, data);
        Forget();
        EXPECT_EQ(List("C:\\BIG\\*.*"), first) << c.what;
        dos::ResolvedPath r;
        ASSERT_EQ(dos::Resolve("C:\\BIG\\F100007.DAT", r), dos::errOk) << c.what;
        EXPECT_EQ(r.hostPath, C("BIG/F100007.DAT")) << c.what;
    }
}

// The DOS names of a stored listing come from the folder's alias table: a
// name given since (a copy that keeps the name it was asked for) shows,
// though the folder itself did not change.
TEST_F(StoredListingTest, AnAliasGivenSinceTheListingWasStoredShows) {
    MakeSettledFolder("LONG", [](int i) { return "long file name " + std::to_string(i) + ".text"; });
    List("C:\\LONG\\*.*");  // gives the aliases; the table changed during the read
    Forget();
    const std::vector<std::string> stored = List("C:\\LONG\\*.*");  // stored with the table as it is
    ASSERT_FALSE(StoredFile().empty());
    ASSERT_EQ(std::count(stored.begin(), stored.end(), "CHOSEN.TXT"), 0);
    dos::detail::RememberAlias(C("LONG"), "long file name 5.text", "CHOSEN.TXT");
    Forget();
    const std::vector<std::string> now = List("C:\\LONG\\*.*");
    EXPECT_EQ(std::count(now.begin(), now.end(), "CHOSEN.TXT"), 1);
    dos::ResolvedPath r;
    ASSERT_EQ(dos::Resolve("C:\\LONG\\CHOSEN.TXT", r), dos::errOk);
    EXPECT_EQ(r.hostPath, C("LONG/long file name 5.text"));
}

// What a search reports of every entry, in its order.
std::vector<std::string> Reported(const std::string& pattern) {
    std::vector<std::string> out;
    dos::SearchRec rec;
    for (uint16_t e = dos::FindFirst(pattern, dos::faDirectory, rec); e == dos::errOk; e = dos::FindNext(rec))
        out.push_back(rec.name + " " + std::to_string(rec.attr) + " " + std::to_string(rec.time) + " " +
                      std::to_string(rec.size));
    return out;
}

// A folder changed since its listing was stored is listed from what the
// stored listing still tells and a look at what is new: the same as a
// reading of the whole folder, in order, sizes, dates and names, right after
// the changes and once they have settled.
TEST_F(StoredListingTest, AChangedFolderListsAsAFullReadingDoes) {
    auto name = [](int i) { return i % 9 == 0 ? "long file name " + std::to_string(i) + ".text" : DatName(i); };
    MakeSettledFolder("BIG", name);
    List("C:\\BIG\\*.*");
    ASSERT_FALSE(StoredFile().empty());
    // The listing as a reading of the whole folder gives it: nothing stored.
    auto fullReading = [this] {
        fs::remove_all(Store());
        Forget();
        return Reported("C:\\BIG\\*.*");
    };
    // Every kind of change at once, on other entries in each pass.
    auto change = [&](int pass) {
        const std::string big = C("BIG") + "/", tag = std::to_string(pass);
        auto at = [&](int i) { return big + name(i + 10 * pass); };
        Touch(big + "NEW" + tag + ".DAT", "new");                   // added
        Touch(big + "a new long name " + tag + ".text", "long");
        fs::create_directory(big + "NEWDIR" + tag);
        fs::remove(at(1));                                        // removed
        fs::remove(at(2));                                        // removed and made again,
        Touch(at(2), "again");                                    // most often with its inode number
        fs::remove(at(9));                                        // the same for a long name
        Touch(at(9), "again, long");
        fs::rename(at(3), big + "RENAMED" + tag + ".DAT");          // renamed
        Touch(big + "OTHER.TMP", "other");                        // replaced by another
        fs::rename(big + "OTHER.TMP", at(4));
    };
    for (int pass = 0; pass < 3; ++pass) {
        const bool settle = pass == 1;
        SCOPED_TRACE(pass == 0 ? "right after the changes" : pass == 1 ? "once the changes have settled"
                                                                        : "with more new entries than old ones");
        // Stored as the folder is now, then changed.
        if (pass > 0) {
            Settle("BIG");
            Forget();
            List("C:\\BIG\\*.*");
            ASSERT_FALSE(StoredFile().empty());
        }
        change(pass);
        if (pass == 2)
            for (int i = 0; i < kCount; ++i) Touch(C("BIG") + "/NEW" + std::to_string(i) + ".TXT", std::string(i % 7, 'n'));
        if (settle) Settle("BIG");
        Forget();
        const std::vector<std::string> listed = Reported("C:\\BIG\\*.*");
        // A second start reads what the first stored, if it stored one.
        Forget();
        const std::vector<std::string> again = Reported("C:\\BIG\\*.*");
        const std::vector<std::string> full = fullReading();
        ASSERT_GT(full.size(), size_t{kCount / 2});
        EXPECT_EQ(listed, full);
        EXPECT_EQ(again, full);
    }
}

// A large folder that keeps changing is listed as it is at each listing,
// though a listing read since its last change is handed out again.
TEST_F(StoredListingTest, AFolderThatKeepsChangingIsListedAsItIsEachTime) {
    MakeSettledFolder("BIG", DatName);
    List("C:\\BIG\\*.*");
    ASSERT_FALSE(StoredFile().empty());
    const std::string big = C("BIG") + "/";
    const std::vector<std::function<void()>> changes = {
        [&] { Touch(big + "ADDED1.DAT"); },
        [&] { Touch(big + "ADDED2.DAT"); },
        [&] { fs::remove(big + "ADDED1.DAT"); },
        [&] { fs::rename(big + DatName(5), big + "MOVED.DAT"); },
        [&] { fs::remove(big + DatName(6)); Touch(big + DatName(6), "again"); },
        [&] { fs::create_directory(big + "NEWDIR"); },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        changes[i]();
        const std::vector<std::string> truth = OrderOfWriting(C("BIG"));
        auto names = [] {
            std::vector<std::string> out;
            dos::SearchRec rec;
            for (uint16_t e = dos::FindFirst("C:\\BIG\\*.*", dos::faDirectory, rec); e == dos::errOk;
                 e = dos::FindNext(rec))
                if (rec.name != "." && rec.name != "..") out.push_back(rec.name);
            return out;
        };
        EXPECT_EQ(names(), truth);
        EXPECT_EQ(names(), truth);  // the same listing again
    }
}

TEST_F(StoredListingTest, TheStoreKeepsOnlyTheLatestListings) {
    fs::create_directories(Store());
    const timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    for (int i = 0; i < 20; ++i) {
        const std::string stale = Store() + "/stale" + std::to_string(i);
        Touch(stale, "KOVLIST1");
        ASSERT_EQ(::utimensat(AT_FDCWD, stale.c_str(), old, 0), 0);
    }
    MakeSettledFolder("BIG", DatName);
    List("C:\\BIG\\*.*");
    size_t count = 0, stale = 0;
    for (const auto& e : fs::directory_iterator(Store())) {
        ++count;
        stale += e.path().filename().string().rfind("stale", 0) == 0;
    }
    EXPECT_EQ(count, 16u);
    EXPECT_EQ(stale, 15u);  // the new listing is among those kept
}

}  // namespace
}  // namespace dostest
