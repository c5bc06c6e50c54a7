// A run of operations: what the layer keeps while a command holds one must
// never lead a path out of its drive, and the layer's own changes must be
// seen by the next call as a fresh look at the host would see them.
#include <dirent.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/dos/host_files.h"
#include "tests/platform/dos/dos_fixture.h"

// Every read of a directory's names the layer makes (the test program is
// linked with getdents64 wrapped).
namespace {
std::atomic<long> g_dirReads{0};
}  // namespace
extern "C" ssize_t __real_getdents64(int fd, void* buf, size_t size);
extern "C" ssize_t __wrap_getdents64(int fd, void* buf, size_t size) {
    ++g_dirReads;
    return __real_getdents64(fd, buf, size);
}

namespace dostest {
namespace {

class FolderRunTest : public DosTest {
protected:
    void SetUp() override {
        DosTest::SetUp();
        outside_ = base_ + "/outside";
        fs::create_directories(outside_);
        fs::create_directories(C("A/B"));
        Touch(C("A/B/OLD.TXT"), "old");
    }

    // Makes a file through the layer; the DOS error.
    static uint16_t Make(const std::string& path, const std::string& content = "x") {
        int h = -1;
        const uint16_t err = dos::CreateNew(path, 0, h);
        if (err != dos::errOk) return err;
        uint32_t done = 0;
        dos::Write(h, content.data(), static_cast<uint32_t>(content.size()), done);
        dos::Close(h);
        return dos::errOk;
    }

    static bool Exists(const std::string& path) {
        dos::ResolvedPath r;
        return dos::Resolve(path, r) == dos::errOk && r.exists;
    }

    // The run has looked at C:\A\B and its listing (a lookup of a name it
    // lacks lists the folder).
    static void Warm() {
        ASSERT_TRUE(Exists("C:\\A\\B\\OLD.TXT"));
        ASSERT_FALSE(Exists("C:\\A\\B\\NONE.TXT"));
    }

    // Waits until the last change of each folder lies a while back, as for
    // a folder that was there before the command started.
    static void Settled(const std::vector<std::string>& dirs) {
        auto ns = [](const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; };
        for (const std::string& dir : dirs) {
            for (;;) {
                struct stat st;
                timespec now{};
                ASSERT_EQ(::stat(dir.c_str(), &st), 0) << dir;
                ::clock_gettime(CLOCK_REALTIME, &now);
                if (ns(st.st_ctim) < ns(now) - 60'000'000) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }

    // Past the moment after which the run looks again at what it keeps.
    static void LookedAgain() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }

    static long DirReads() { return g_dirReads.load(); }

    std::string outside_;
};

TEST_F(FolderRunTest, WhatDidNotChangeIsNotReadAgainWhenTheRunLooksAgain) {
    // Only a local file system that keeps exact times of its own changes
    // lets a look at a folder vouch for its listing.
    struct statfs where;
    ASSERT_EQ(::statfs(C().c_str(), &where), 0);
    const unsigned long type = static_cast<unsigned long>(where.f_type);
    if (type != EXT4_SUPER_MAGIC && type != TMPFS_MAGIC && type != BTRFS_SUPER_MAGIC && type != XFS_SUPER_MAGIC)
        GTEST_SKIP() << "the test folder's file system keeps no exact times";
    Settled({C(), C("A"), C("A/B")});
    const dos::FolderRun run;
    Warm();
    const long read = DirReads();
    for (int look = 0; look < 3; ++look) {
        LookedAgain();
        EXPECT_FALSE(Exists("C:\\A\\B\\NONE" + std::to_string(look) + ".TXT"));
        EXPECT_TRUE(Exists("C:\\A\\B\\OLD.TXT"));
    }
    EXPECT_EQ(DirReads(), read);
    // A change by another program is seen once the run looks again.
    Touch(C("A/B/HOST.TXT"));
    fs::remove(C("A/B/OLD.TXT"));
    LookedAgain();
    EXPECT_TRUE(Exists("C:\\A\\B\\HOST.TXT"));
    EXPECT_FALSE(Exists("C:\\A\\B\\OLD.TXT"));
}

// The layer's own change changes the folder's times as another program's
// does: one made at the same moment is never hidden behind it.
TEST_F(FolderRunTest, AChangeByAnotherProgramBesideTheLayersOwnIsSeenWhenTheRunLooksAgain) {
    struct Case {
        const char* what;
        bool ownFirst;
    };
    for (const Case c : {Case{"own change first", true}, Case{"other program first", false}}) {
        SCOPED_TRACE(c.what);
        const std::string tag = c.ownFirst ? "1" : "2";
        Settled({C(), C("A"), C("A/B")});
        const dos::FolderRun run;
        Warm();
        LookedAgain();
        ASSERT_FALSE(Exists("C:\\A\\B\\HOST" + tag + ".TXT"));  // the kept listing at work
        if (!c.ownFirst) Touch(C("A/B/HOST" + tag + ".TXT"));
        ASSERT_EQ(Make("C:\\A\\B\\OWN" + tag + ".TXT"), dos::errOk);
        if (c.ownFirst) Touch(C("A/B/HOST" + tag + ".TXT"));
        LookedAgain();
        EXPECT_TRUE(Exists("C:\\A\\B\\HOST" + tag + ".TXT"));
        EXPECT_TRUE(Exists("C:\\A\\B\\OWN" + tag + ".TXT"));
        int h = -1;
        EXPECT_EQ(dos::CreateNew("C:\\A\\B\\HOST" + tag + ".TXT", 0, h), dos::errFileExists);
    }
}

TEST_F(FolderRunTest, AFolderSwappedForAnotherOfItsNameIsReadAgainWhenTheRunLooksAgain) {
    Settled({C(), C("A"), C("A/B")});
    const dos::FolderRun run;
    Warm();
    LookedAgain();
    ASSERT_TRUE(Exists("C:\\A\\B\\OLD.TXT"));
    fs::rename(C("A/B"), C("A/B.OLD"));
    fs::create_directories(C("A/B"));
    Touch(C("A/B/NEW.TXT"));
    LookedAgain();
    EXPECT_TRUE(Exists("C:\\A\\B\\NEW.TXT"));
    EXPECT_FALSE(Exists("C:\\A\\B\\OLD.TXT"));
    ASSERT_EQ(Make("C:\\A\\B\\MADE.TXT"), dos::errOk);
    EXPECT_TRUE(fs::exists(C("A/B/MADE.TXT")));
    EXPECT_FALSE(fs::exists(C("A/B.OLD/MADE.TXT")));
}

TEST_F(FolderRunTest, ADriveMappedToAnotherFolderIsFollowedWhenTheRunLooksAgain) {
    Settled({C(), C("A"), C("A/B")});
    const dos::FolderRun run;
    Warm();
    ASSERT_EQ(Make("C:\\FIRST.TXT"), dos::errOk);
    machine::Current().config.drives[2].folder = base_ + "/D";
    LookedAgain();
    ASSERT_EQ(Make("C:\\SECOND.TXT"), dos::errOk);
    EXPECT_TRUE(fs::exists(base_ + "/D/SECOND.TXT"));
    EXPECT_FALSE(fs::exists(C("SECOND.TXT")));
    EXPECT_FALSE(Exists("C:\\A\\B\\OLD.TXT"));
}

// Past its bound the run drops the listing it used longest ago, not all.
TEST_F(FolderRunTest, AFullRunDropsTheListingUsedLongestAgo) {
    constexpr int kFolders = 70;
    std::vector<std::string> dirs{C()};
    for (int i = 0; i < kFolders; ++i) {
        fs::create_directories(C("L" + std::to_string(i)));
        dirs.push_back(C("L" + std::to_string(i)));
    }
    Settled(dirs);
    const dos::FolderRun run;
    for (int i = 0; i < kFolders; ++i) {
        ASSERT_FALSE(Exists("C:\\L" + std::to_string(i) + "\\NONE.TXT"));
        ASSERT_FALSE(Exists("C:\\L0\\NONE.TXT"));  // L0 is used all along
    }
    const long read = DirReads();
    for (const int kept : {0, kFolders / 2, kFolders - 1})
        EXPECT_FALSE(Exists("C:\\L" + std::to_string(kept) + "\\OTHER.TXT"));
    EXPECT_EQ(DirReads(), read);
    EXPECT_FALSE(Exists("C:\\L1\\OTHER.TXT"));  // the one used longest ago: read again
    EXPECT_GT(DirReads(), read);
}

TEST_F(FolderRunTest, AFolderSwappedForALinkOutOfTheDriveLeadsNothingOutside) {
    const dos::FolderRun run;
    Warm();
    // Another program puts a link leading out of the drive in A's place.
    fs::rename(C("A"), C("A.OLD"));
    fs::create_directory_symlink(outside_, C("A"));
    fs::create_directories(outside_ + "/B");
    // Whatever the layer answers, what it makes stays inside the drive.
    if (Make("C:\\A\\B\\NEW.TXT") == dos::errOk) {
        EXPECT_TRUE(fs::exists(C("A.OLD/B/NEW.TXT")));
    }
    if (dos::MkDir("C:\\A\\B\\SUB") == dos::errOk) {
        EXPECT_TRUE(fs::exists(C("A.OLD/B/SUB")));
    }
    if (dos::Erase("C:\\A\\B\\OLD.TXT") == dos::errOk) {
        EXPECT_FALSE(fs::exists(C("A.OLD/B/OLD.TXT")));
    }
    EXPECT_TRUE(fs::is_empty(outside_ + "/B"));
    // Once the run looks again, the link is refused as ever.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(Make("C:\\A\\B\\LATER.TXT"), dos::errPathNotFound);
    EXPECT_TRUE(fs::is_empty(outside_ + "/B"));
}

// A file the run has listed, swapped by another program for a link that
// leads out of the drive: an open to read it (a copy's source) never reads
// what the link leads to.
TEST_F(FolderRunTest, AFileSwappedForALinkOutOfTheDriveIsNotReadThroughIt) {
    Touch(outside_ + "/SECRET.TXT", "secret");
    const dos::FolderRun run;
    Warm();
    fs::remove(C("A/B/OLD.TXT"));
    fs::create_symlink(outside_ + "/SECRET.TXT", C("A/B/OLD.TXT"));
    int h = -1;
    const uint16_t err = dos::Open("C:\\A\\B\\OLD.TXT", dos::omRead, h);
    if (err == dos::errOk) {
        char buf[16] = {};
        uint32_t got = 0;
        dos::Read(h, buf, sizeof buf, got);
        dos::Close(h);
        EXPECT_NE(std::string(buf, got), "secret");
    } else {
        EXPECT_EQ(err, dos::errAccessDenied);
    }
}

TEST_F(FolderRunTest, AFolderMovedOutOfTheDriveIsNotFollowedForLong) {
    const dos::FolderRun run;
    Warm();
    fs::rename(C("A"), outside_ + "/A");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(Make("C:\\A\\B\\NEW.TXT"), dos::errPathNotFound);
    EXPECT_FALSE(fs::exists(outside_ + "/A/B/NEW.TXT"));
    EXPECT_EQ(dos::Erase("C:\\A\\B\\OLD.TXT"), dos::errPathNotFound);
    EXPECT_TRUE(fs::exists(outside_ + "/A/B/OLD.TXT"));
}

TEST_F(FolderRunTest, PathsResolvedInARunStayInsideTheDrive) {
    fs::create_directory_symlink(outside_, C("OUT"));
    Touch(outside_ + "/SECRET.TXT", "s");
    const dos::FolderRun run;
    Warm();
    struct Case {
        const char* path;
        uint16_t error;
        const char* dosPath;
    };
    const Case cases[] = {
        {"C:\\A\\B\\..\\..\\..\\..\\X.TXT", dos::errOk, "C:\\X.TXT"},
        {"C:\\A\\B\\..\\OLD.TXT", dos::errOk, "C:\\A\\OLD.TXT"},
        {"C:\\OUT\\SECRET.TXT", dos::errPathNotFound, ""},
        {"C:\\OUT", dos::errAccessDenied, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        for (int pass = 0; pass < 2; ++pass) {  // the second from what the run keeps
            dos::ResolvedPath r;
            EXPECT_EQ(dos::Resolve(c.path, r), c.error);
            if (c.error == dos::errOk) {
        EXPECT_EQ(r.dosPath, c.dosPath);
    }
        }
    }
    int h = -1;
    EXPECT_NE(dos::Open("C:\\OUT\\SECRET.TXT", dos::omRead, h), dos::errOk);
    EXPECT_NE(Make("C:\\OUT\\NEW.TXT"), dos::errOk);
    EXPECT_EQ(Slurp(outside_ + "/SECRET.TXT"), "s");
    EXPECT_FALSE(fs::exists(outside_ + "/NEW.TXT"));
}

TEST_F(FolderRunTest, NamesMadeErasedAndRenamedAreSeenByTheNextCall) {
    const dos::FolderRun run;
    Warm();
    ASSERT_EQ(Make("C:\\A\\B\\NEW.TXT", "new"), dos::errOk);
    EXPECT_TRUE(Exists("C:\\A\\B\\new.txt"));
    EXPECT_EQ(Make("C:\\A\\B\\NEW.TXT"), dos::errFileExists);
    ASSERT_EQ(dos::Rename("C:\\A\\B\\NEW.TXT", "C:\\A\\B\\MOVED.TXT"), dos::errOk);
    EXPECT_FALSE(Exists("C:\\A\\B\\NEW.TXT"));
    EXPECT_TRUE(Exists("C:\\A\\B\\MOVED.TXT"));
    ASSERT_EQ(dos::Rename("C:\\A\\B\\MOVED.TXT", "C:\\A\\THERE.TXT"), dos::errOk);
    EXPECT_FALSE(Exists("C:\\A\\B\\MOVED.TXT"));
    EXPECT_EQ(Slurp(C("A/THERE.TXT")), "new");
    ASSERT_EQ(dos::Erase("C:\\A\\B\\OLD.TXT"), dos::errOk);
    EXPECT_FALSE(Exists("C:\\A\\B\\OLD.TXT"));
    EXPECT_EQ(Make("C:\\A\\B\\OLD.TXT", "again"), dos::errOk);
    EXPECT_EQ(Slurp(C("A/B/OLD.TXT")), "again");
    ASSERT_EQ(dos::MkDir("C:\\A\\B\\SUB"), dos::errOk);
    EXPECT_EQ(dos::MkDir("C:\\A\\B\\SUB"), dos::errAccessDenied);
    EXPECT_EQ(Make("C:\\A\\B\\SUB\\IN.TXT"), dos::errOk);
    EXPECT_TRUE(fs::exists(C("A/B/SUB/IN.TXT")));
    // A file of a long host name keeps its alias in the kept listing.
    Touch(C("A/B/Long Name.txt"));
    dos::FolderRunRefresh();
    EXPECT_TRUE(Exists("C:\\A\\B\\LONGNA~1.TXT"));
    ASSERT_EQ(dos::Erase("C:\\A\\B\\LONGNA~1.TXT"), dos::errOk);
    EXPECT_FALSE(Exists("C:\\A\\B\\LONGNA~1.TXT"));
    EXPECT_FALSE(fs::exists(C("A/B/Long Name.txt")));
}

TEST_F(FolderRunTest, AFolderRenamedOrRemovedInTheRunIsNotUsedFromWhatItKept) {
    const dos::FolderRun run;
    Warm();
    ASSERT_EQ(dos::Rename("C:\\A\\B", "C:\\A\\C"), dos::errOk);
    EXPECT_FALSE(Exists("C:\\A\\B\\OLD.TXT"));
    EXPECT_EQ(Make("C:\\A\\B\\NEW.TXT"), dos::errPathNotFound);
    EXPECT_TRUE(Exists("C:\\A\\C\\OLD.TXT"));
    ASSERT_EQ(dos::MkDir("C:\\A\\B"), dos::errOk);
    EXPECT_FALSE(Exists("C:\\A\\B\\OLD.TXT"));
    ASSERT_EQ(Make("C:\\A\\B\\NEW.TXT"), dos::errOk);
    EXPECT_TRUE(fs::exists(C("A/B/NEW.TXT")));
    EXPECT_FALSE(fs::exists(C("A/C/NEW.TXT")));
    // Removed and made again: the new folder, not the old one's descriptor.
    ASSERT_EQ(dos::Erase("C:\\A\\B\\NEW.TXT"), dos::errOk);
    ASSERT_EQ(dos::RmDir("C:\\A\\B"), dos::errOk);
    EXPECT_EQ(Make("C:\\A\\B\\NEW.TXT"), dos::errPathNotFound);
    ASSERT_EQ(dos::MkDir("C:\\A\\B"), dos::errOk);
    EXPECT_EQ(Make("C:\\A\\B\\NEW.TXT"), dos::errOk);
    EXPECT_TRUE(fs::exists(C("A/B/NEW.TXT")));
    // The same folder through another drive letter.
    config_.drives[4] = {true, C("A"), false, false};
    machine::Install(config_);
    const dos::FolderRun again;
    EXPECT_TRUE(Exists("C:\\A\\B\\NEW.TXT"));
    ASSERT_EQ(dos::Rename("E:\\B", "E:\\D"), dos::errOk);
    EXPECT_FALSE(Exists("C:\\A\\B\\NEW.TXT"));
    EXPECT_TRUE(Exists("C:\\A\\D\\NEW.TXT"));
    ASSERT_EQ(dos::MkDir("E:\\R"), dos::errOk);
    ASSERT_EQ(Make("C:\\A\\R\\F.TXT"), dos::errOk);
    ASSERT_EQ(dos::Erase("C:\\A\\R\\F.TXT"), dos::errOk);
    ASSERT_EQ(dos::RmDir("E:\\R"), dos::errOk);
    EXPECT_EQ(Make("C:\\A\\R\\G.TXT"), dos::errPathNotFound);
    EXPECT_EQ(dos::MkDir("C:\\A\\R"), dos::errOk);
    // A directory that cannot go stays known.
    ASSERT_EQ(Make("C:\\A\\R\\KEPT.TXT"), dos::errOk);
    EXPECT_EQ(dos::RmDir("C:\\A\\R"), dos::errAccessDenied);
    EXPECT_TRUE(Exists("C:\\A\\R\\KEPT.TXT"));
}

// A link that led the run to a directory: a directory removed afterwards
// may be the one the link leads to, under a name the run kept for it.
TEST_F(FolderRunTest, AFolderRemovedAfterALinkLedTheRunToItIsNotUsedThroughTheLink) {
    fs::create_directory_symlink("A/B", C("L"));
    const dos::FolderRun run;
    Warm();
    ASSERT_TRUE(Exists("C:\\L\\OLD.TXT"));
    ASSERT_EQ(dos::Erase("C:\\A\\B\\OLD.TXT"), dos::errOk);
    ASSERT_EQ(dos::RmDir("C:\\A\\B"), dos::errOk);
    ASSERT_EQ(dos::MkDir("C:\\A\\B"), dos::errOk);
    EXPECT_EQ(Make("C:\\L\\NEW.TXT", "new"), dos::errOk);
    EXPECT_EQ(Slurp(C("A/B/NEW.TXT")), "new");
}

// A link or a directory the run has not listed, renamed: the old name leads
// nowhere, in the run as outside it.
TEST_F(FolderRunTest, ALinkOrAnUnlistedFolderRenamedInTheRunIsNotUsedUnderItsOldName) {
    // The link in the root keeps the run from keeping the root's listing.
    fs::create_directory_symlink("A/B", C("L"));
    struct Case {
        const char* what;
        const char* warm;   // a file the run looks at through the old name
        const char* from;
        const char* to;
        const char* made;   // a file made through the old name
    };
    const Case cases[] = {
        {"a link", "C:\\L\\OLD.TXT", "C:\\L", "C:\\M", "C:\\L\\NEW.TXT"},
        {"an unlisted folder", "C:\\A\\B\\OLD.TXT", "C:\\A", "C:\\Z", "C:\\A\\B\\NEW.TXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const dos::FolderRun run;
        ASSERT_TRUE(Exists(c.warm));
        ASSERT_EQ(dos::Rename(c.from, c.to), dos::errOk);
        EXPECT_FALSE(Exists(c.warm));
        EXPECT_EQ(Make(c.made), dos::errPathNotFound);
        EXPECT_FALSE(fs::exists(C("A/B/NEW.TXT")) || fs::exists(C("Z/B/NEW.TXT")));
        ASSERT_EQ(dos::Rename(c.to, c.from), dos::errOk);
        fs::remove(C("A/B/NEW.TXT"));
    }
}

// A link made in a folder whose listing the run keeps: the listing no longer
// says that the folder holds none, so a move carries it.
TEST_F(FolderRunTest, ALinkMadeInARunIsCarriedWithItsFolder) {
    fs::create_directories(C("S"));
    fs::create_directories(C("T"));
    // From C:\S it leads to C:\A; its copy in C:\A\B leads nowhere, and
    // the DOS listing leaves it out.
    fs::create_directory_symlink("../A", C("S/UP.LNK"));
    const dos::FolderRun run;
    ASSERT_EQ(dos::ChDir("C:\\A\\B"), dos::errOk);
    ASSERT_EQ(dos::CopyLink("C:\\S\\UP.LNK", "C:\\A\\B\\UP.LNK"), dos::errOk);
    EXPECT_EQ(dos::CarryUnlistedLinks("C:\\A\\B", "C:\\T", true), dos::errOk);
    EXPECT_TRUE(fs::is_symlink(C("T/UP.LNK")));
    EXPECT_FALSE(fs::is_symlink(C("A/B/UP.LNK")));
    dos::ChDir("C:\\");
}

// The temporary file that took the target's place is gone from what the
// run lists.
TEST_F(FolderRunTest, AReplacementsTemporaryNameGoesFromTheListing) {
    const dos::FolderRun run;
    Warm();
    int h = -1;
    std::string temp;
    ASSERT_EQ(dos::CreateTemp("C:\\A\\B", dos::faArchive, h, temp), dos::errOk);
    uint32_t done = 0;
    dos::Write(h, "new", 3, done);
    dos::Close(h);
    ASSERT_TRUE(Exists(temp));
    ASSERT_EQ(dos::ReplaceFile(temp, "C:\\A\\B\\OLD.TXT"), dos::errOk);
    EXPECT_FALSE(Exists(temp));
    std::vector<std::string> names;
    dos::SearchRec rec;
    for (uint16_t e = dos::FindFirst("C:\\A\\B\\*.*", 0, rec); e == dos::errOk; e = dos::FindNext(rec))
        names.push_back(rec.name);
    EXPECT_EQ(names, std::vector<std::string>{"OLD.TXT"});
    EXPECT_EQ(Slurp(C("A/B/OLD.TXT")), "new");
    // The name is free again.
    EXPECT_EQ(Make(temp, "again"), dos::errOk);
}

TEST_F(FolderRunTest, OutsideARunAHostChangeIsSeenAtOnce) {
    Warm();
    Touch(C("A/B/HOST.TXT"));
    EXPECT_TRUE(Exists("C:\\A\\B\\HOST.TXT"));
    fs::remove(C("A/B/HOST.TXT"));
    EXPECT_FALSE(Exists("C:\\A\\B\\HOST.TXT"));
    Touch(C("A/B/Long Host Name.txt"));
    EXPECT_TRUE(Exists("C:\\A\\B\\LONGHO~1.TXT"));
    fs::rename(C("A/B"), C("A/X"));
    EXPECT_FALSE(Exists("C:\\A\\B\\OLD.TXT"));
    EXPECT_TRUE(Exists("C:\\A\\X\\OLD.TXT"));
    // And after a run has ended.
    {
        const dos::FolderRun run;
        EXPECT_TRUE(Exists("C:\\A\\X\\OLD.TXT"));
        EXPECT_FALSE(Exists("C:\\A\\X\\LATER.TXT"));
    }
    Touch(C("A/X/LATER.TXT"));
    EXPECT_TRUE(Exists("C:\\A\\X\\LATER.TXT"));
}

TEST_F(FolderRunTest, ARefreshedRunSeesWhatTheUserDidMeanwhile) {
    const dos::FolderRun run;
    Warm();
    Touch(C("A/B/NONE.TXT"));
    dos::FolderRunRefresh();
    EXPECT_TRUE(Exists("C:\\A\\B\\NONE.TXT"));
    // A drive that went away while a question waited is not ready.
    fs::rename(C(), base_ + "/C.GONE");
    dos::FolderRunRefresh();
    dos::ResolvedPath r;
    EXPECT_EQ(dos::Resolve("C:\\A\\B\\OLD.TXT", r), dos::errNotReady);
    fs::rename(base_ + "/C.GONE", C());
}

TEST_F(FolderRunTest, TheLayersChecksHoldInARun) {
    const dos::FolderRun run;
    Warm();
    // A drive told to drop out, or write-protected, answers so at once.
    machine::Current().faults[2].notReady = true;
    EXPECT_EQ(Make("C:\\A\\B\\NEW.TXT"), dos::errNotReady);
    machine::Current().faults[2].notReady = false;
    machine::Current().config.drives[2].readonly = true;
    EXPECT_EQ(Make("C:\\A\\B\\NEW.TXT"), dos::errWriteProtect);
    EXPECT_EQ(dos::Erase("C:\\A\\B\\OLD.TXT"), dos::errWriteProtect);
    machine::Current().config.drives[2].readonly = false;
    // A read-only file is refused by Erase, taken by EraseName.
    ASSERT_EQ(dos::SetFAttr("C:\\A\\B\\OLD.TXT", dos::faReadOnly), dos::errOk);
    EXPECT_EQ(dos::Erase("C:\\A\\B\\OLD.TXT"), dos::errAccessDenied);
    EXPECT_EQ(dos::EraseName("C:\\A\\B"), dos::errAccessDenied);
    EXPECT_TRUE(fs::exists(C("A/B")));
    EXPECT_EQ(dos::EraseName("C:\\A\\B\\OLD.TXT"), dos::errOk);
    EXPECT_FALSE(Exists("C:\\A\\B\\OLD.TXT"));
}

TEST_F(FolderRunTest, LinksTheListingLeavesOutAreCarriedAfterTheFolderWasEntered) {
    fs::create_directory_symlink(outside_, C("A/B/AWAY"));
    fs::create_directories(C("T"));
    const dos::FolderRun run;
    // Entering the folder reads its listing, which leaves the link out.
    ASSERT_EQ(dos::ChDir("C:\\A\\B"), dos::errOk);
    EXPECT_EQ(dos::CarryUnlistedLinks("C:\\A\\B", "C:\\T", false), dos::errOk);
    EXPECT_TRUE(fs::is_symlink(C("T/AWAY")));
    dos::ChDir("C:\\");
}

TEST_F(FolderRunTest, AFolderEnteredWithoutLinksHasNoneToCarry) {
    fs::create_directories(C("T"));
    const dos::FolderRun run;
    ASSERT_EQ(dos::ChDir("C:\\A\\B"), dos::errOk);
    EXPECT_EQ(dos::CarryUnlistedLinks("C:\\A\\B", "C:\\T", false), dos::errOk);
    EXPECT_TRUE(fs::is_empty(C("T")));
    // A file is not entered, in a run as outside one.
    EXPECT_EQ(dos::ChDir("C:\\A\\B\\OLD.TXT"), dos::errPathNotFound);
    dos::ChDir("C:\\");
}

}  // namespace
}  // namespace dostest
