// Handles, attributes, directory and file errors, faults, date and time,
// the environment and memory blocks.
#include <sys/xattr.h>

#include "tests/platform/dos/dos_fixture.h"

namespace dostest {
namespace {

using HandleTest = DosTest;

// Reads the stored text from the host without going through the layer. A missing attribute, an
// error, or a value longer than the 64-byte buffer all give an empty string.
std::string RawAttr(const std::string& path) {
    char buf[64] = {};
    const ssize_t n = getxattr(path.c_str(), "user.DOSATTRIB", buf, sizeof(buf));
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

TEST_F(HandleTest, CreateWriteSeekReadClose) {
    int h = -1;
    ASSERT_EQ(dos::Create("C:\\DATA.BIN", 0, h), 0);
    uint32_t done = 0;
    ASSERT_EQ(dos::Write(h, "hello world", 11, done), 0);
    EXPECT_EQ(done, 11u);
    int64_t pos = -1;
    ASSERT_EQ(dos::Seek(h, 6, dos::seekSet, pos), 0);
    EXPECT_EQ(pos, 6);
    char buf[16] = {};
    // Asks for 16 bytes where 5 are left: a short read at the end is a success, and done tells how
    // much of buf is valid.
    ASSERT_EQ(dos::Read(h, buf, sizeof(buf), done), 0);
    EXPECT_EQ(std::string(buf, done), "world");
    // Five back from the end of 11 bytes is position 6, the point where the next call cuts the
    // file.
    ASSERT_EQ(dos::Seek(h, -5, dos::seekEnd, pos), 0);
    EXPECT_EQ(pos, 6);
    ASSERT_EQ(dos::Write(h, nullptr, 0, done), 0);  // count 0 truncates here
    int64_t size = 0;
    ASSERT_EQ(dos::FileSizeOf(h, size), 0);
    EXPECT_EQ(size, 6);
    EXPECT_EQ(dos::Close(h), 0);
    // h keeps its old number after Close, so this checks that the layer has forgotten the handle
    // rather than relying on the caller to clear it.
    EXPECT_EQ(dos::Close(h), dos::errInvalidHandle);
    EXPECT_EQ(dos::Read(h, buf, 1, done), dos::errInvalidHandle);
    EXPECT_EQ(Slurp(C("DATA.BIN")), "hello ");
}

TEST_F(HandleTest, OpenModesAndReadOnlyFiles) {
    Touch(C("RO.TXT"), "keep");
    ASSERT_EQ(dos::SetFAttr("C:\\RO.TXT", dos::faReadOnly), 0);
    int h = -1;
    EXPECT_EQ(dos::Open("C:\\RO.TXT", dos::omReadWrite, h), dos::errAccessDenied);
    EXPECT_EQ(dos::Open("C:\\RO.TXT", dos::omWrite, h), dos::errAccessDenied);
    // Create empties an existing file when it succeeds, so the refusal must come before the host
    // file is touched; the content check further down proves that.
    EXPECT_EQ(dos::Create("C:\\RO.TXT", 0, h), dos::errAccessDenied);
    EXPECT_EQ(dos::Erase("C:\\RO.TXT"), dos::errAccessDenied);
    ASSERT_EQ(dos::Open("C:\\RO.TXT", dos::omRead, h), 0);
    uint32_t done = 0;
    EXPECT_EQ(dos::Write(h, "x", 1, done), dos::errAccessDenied);
    dos::Close(h);
    EXPECT_EQ(Slurp(C("RO.TXT")), "keep");
    // A missing file and a missing folder on the way to it give different errors.
    EXPECT_EQ(dos::Open("C:\\NONE.TXT", dos::omRead, h), dos::errFileNotFound);
    EXPECT_EQ(dos::Open("C:\\NODIR\\X.TXT", dos::omRead, h), dos::errPathNotFound);
    fs::create_directories(C("DIR"));
    EXPECT_EQ(dos::Open("C:\\DIR", dos::omRead, h), dos::errAccessDenied);
    // RO.TXT would match this pattern, but Open does not expand wildcards.
    EXPECT_EQ(dos::Open("C:\\*.TXT", dos::omRead, h), dos::errFileNotFound);
}

TEST_F(HandleTest, AttributesRoundTripThroughTheExtendedAttribute) {
    Touch(C("F.TXT"));
    uint8_t attr = 0;
    ASSERT_EQ(dos::GetFAttr("C:\\F.TXT", attr), 0);
    EXPECT_EQ(attr, dos::faArchive);  // no attribute stored: archive
    // The read-only case comes last, which leaves the file without host write permission when the
    // loop ends.
    for (uint8_t a : {uint8_t(0), uint8_t(dos::faHidden), uint8_t(dos::faSysFile | dos::faArchive),
                      uint8_t(dos::faReadOnly | dos::faHidden | dos::faSysFile | dos::faArchive)}) {
        SCOPED_TRACE(int(a));
        ASSERT_EQ(dos::SetFAttr("C:\\F.TXT", a), 0);
        ASSERT_EQ(dos::GetFAttr("C:\\F.TXT", attr), 0);
        EXPECT_EQ(attr, a);
        struct stat st;
        ASSERT_EQ(stat(C("F.TXT").c_str(), &st), 0);
        // Read-only is kept in two places, the stored attribute and the owner's write permission
        // on the host, and they must agree.
        EXPECT_EQ((st.st_mode & S_IWUSR) == 0, (a & dos::faReadOnly) != 0);
        char text[16];
        snprintf(text, sizeof(text), "0x%x", a);
        // The attribute is stored as lower-case hexadecimal text, so hidden together with archive
        // would be "0x22".
        EXPECT_EQ(RawAttr(C("F.TXT")), text);
    }
    // Written by another layer, with more text after the number.
    ASSERT_EQ(dos::SetFAttr("C:\\F.TXT", 0), 0);
    // The value is 49 bytes: four of number, 40 zero bytes and "extra". The layer must stop
    // reading after the number. Setting the attributes to 0 first gives back the host write
    // permission that setxattr normally needs.
    const std::string foreign = std::string("0x22") + std::string(40, '\0') + "extra";
    ASSERT_EQ(setxattr(C("F.TXT").c_str(), "user.DOSATTRIB", foreign.data(), foreign.size(), 0), 0);
    ASSERT_EQ(dos::GetFAttr("C:\\F.TXT", attr), 0);
    EXPECT_EQ(attr, dos::faHidden | dos::faArchive);
    // Directories keep read-only, hidden and system in the attribute.
    fs::create_directories(C("DIR"));
    // The directory bit is not part of what is set, yet GetFAttr reports it, since it comes from
    // the file's kind.
    ASSERT_EQ(dos::SetFAttr("C:\\DIR", dos::faHidden | dos::faReadOnly), 0);
    ASSERT_EQ(dos::GetFAttr("C:\\DIR", attr), 0);
    EXPECT_EQ(attr, dos::faDirectory | dos::faHidden | dos::faReadOnly);
    // The volume and directory bits describe what an entry is, so SetFAttr refuses them instead of
    // storing them.
    EXPECT_EQ(dos::SetFAttr("C:\\F.TXT", dos::faVolumeID), dos::errAccessDenied);
    EXPECT_EQ(dos::SetFAttr("C:\\F.TXT", dos::faDirectory), dos::errAccessDenied);
    EXPECT_EQ(dos::SetFAttr("C:\\NONE", 0), dos::errFileNotFound);
}

// Archive is added to the attributes the caller asks for at creation. Afterwards it is cleared, so
// that its return can only come from the step under test: opening for writing alone leaves it off,
// and a write of one byte sets it.
TEST_F(HandleTest, ArchiveIsSetOnNewAndWrittenFiles) {
    int h = -1;
    ASSERT_EQ(dos::Create("C:\\NEW.TXT", dos::faHidden, h), 0);
    dos::Close(h);
    uint8_t attr = 0;
    ASSERT_EQ(dos::GetFAttr("C:\\NEW.TXT", attr), 0);
    EXPECT_EQ(attr, dos::faHidden | dos::faArchive);
    ASSERT_EQ(dos::SetFAttr("C:\\NEW.TXT", 0), 0);
    ASSERT_EQ(dos::Open("C:\\NEW.TXT", dos::omReadWrite, h), 0);
    dos::Close(h);
    ASSERT_EQ(dos::GetFAttr("C:\\NEW.TXT", attr), 0);
    EXPECT_EQ(attr, 0);  // opened, not written
    ASSERT_EQ(dos::Open("C:\\NEW.TXT", dos::omReadWrite, h), 0);
    uint32_t done = 0;
    ASSERT_EQ(dos::Write(h, "x", 1, done), 0);
    dos::Close(h);
    ASSERT_EQ(dos::GetFAttr("C:\\NEW.TXT", attr), 0);
    EXPECT_EQ(attr, dos::faArchive);
}

TEST_F(HandleTest, FileDateAndTime) {
    int h = -1;
    ASSERT_EQ(dos::Create("C:\\T.TXT", 0, h), 0);
    // DOS packs seconds in steps of two, so an even value is needed for the time to come back
    // unchanged.
    const uint32_t t = dos::PackTime(1994, 3, 5, 10, 20, 30);
    ASSERT_EQ(dos::SetFileTime(h, t), 0);
    uint32_t done = 0;
    ASSERT_EQ(dos::Write(h, "after", 5, done), 0);  // a write after the setting keeps it
    uint32_t got = 0;
    ASSERT_EQ(dos::GetFileTime(h, got), 0);
    EXPECT_EQ(got, t);
    dos::Close(h);
    dos::SearchRec rec;
    // Looks the time up by name after Close, so it must have reached the file and not only the
    // open handle.
    ASSERT_EQ(dos::FindFirst("C:\\T.TXT", 0, rec), 0);
    EXPECT_EQ(rec.time, t);
    ASSERT_EQ(dos::Open("C:\\T.TXT", dos::omRead, h), 0);
    // Month 13 is reported as invalid data even though this handle was opened for reading only.
    EXPECT_EQ(dos::SetFileTime(h, dos::PackTime(1994, 13, 1, 0, 0, 0)), dos::errInvalidData);
    dos::Close(h);
}

TEST_F(HandleTest, DirectoryErrors) {
    fs::create_directories(C("FULL/INNER"));
    fs::create_directories(C("EMPTY"));
    Touch(C("FILE.TXT"));
    // An existing directory and an existing file give the same error, while a missing parent gives
    // path not found.
    EXPECT_EQ(dos::MkDir("C:\\FULL"), dos::errAccessDenied);
    EXPECT_EQ(dos::MkDir("C:\\FILE.TXT"), dos::errAccessDenied);
    EXPECT_EQ(dos::MkDir("C:\\NODIR\\X"), dos::errPathNotFound);
    EXPECT_EQ(dos::MkDir("C:\\"), dos::errAccessDenied);
    EXPECT_EQ(dos::RmDir("C:\\FULL"), dos::errAccessDenied);
    EXPECT_EQ(dos::RmDir("C:\\NONE"), dos::errPathNotFound);
    // RmDir on a file answers as if the directory did not exist, not as access denied.
    EXPECT_EQ(dos::RmDir("C:\\FILE.TXT"), dos::errPathNotFound);
    EXPECT_EQ(dos::RmDir("C:\\"), dos::errCurrentDirectory);
    // The folder is empty, so being the current directory is the only reason for the refusal; once
    // the current directory moves to the root, the same call succeeds.
    ASSERT_EQ(dos::ChDir("C:\\EMPTY"), 0);
    EXPECT_EQ(dos::RmDir("C:\\EMPTY"), dos::errCurrentDirectory);
    ASSERT_EQ(dos::ChDir("\\"), 0);
    EXPECT_EQ(dos::RmDir("C:\\EMPTY"), 0);
    EXPECT_FALSE(fs::exists(C("EMPTY")));
}

// A rename that must fail, with the error expected.
struct RenameCase {
    const char* from;
    const char* to;
    uint16_t error;
};

TEST_F(HandleTest, RenameAndEraseErrors) {
    fs::create_directories(C("DIR/SUB"));
    Touch(C("A.TXT"), "a");
    Touch(C("B.TXT"), "b");
    Touch(D("X.TXT"));
    // The cases share the same files, so each refusal must leave them in place for the next.
    // "c:\b.txt" names the existing B.TXT, as case does not count, and a directory cannot be moved
    // into its own subtree.
    const RenameCase cases[] = {
        {"C:\\A.TXT", "D:\\A.TXT", dos::errNotSameDevice},
        {"C:\\A.TXT", "C:\\B.TXT", dos::errAccessDenied},
        {"C:\\A.TXT", "c:\\b.txt", dos::errAccessDenied},
        {"C:\\A.TXT", "C:\\DIR", dos::errAccessDenied},
        {"C:\\NONE.TXT", "C:\\C.TXT", dos::errFileNotFound},
        {"C:\\A.TXT", "C:\\NODIR\\C.TXT", dos::errPathNotFound},
        {"C:\\DIR", "C:\\DIR\\SUB\\DIR", dos::errAccessDenied},
        {"C:\\A.TXT", "C:\\*.TXT", dos::errPathNotFound},
    };
    for (const RenameCase& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        EXPECT_EQ(dos::Rename(c.from, c.to), c.error);
    }
    EXPECT_EQ(Slurp(C("B.TXT")), "b");
    ASSERT_EQ(dos::Rename("C:\\A.TXT", "C:\\DIR\\SUB\\MOVED.TXT"), 0);
    EXPECT_EQ(Slurp(C("DIR/SUB/MOVED.TXT")), "a");
    // Renaming a directory to another parent takes its content along.
    ASSERT_EQ(dos::Rename("C:\\DIR\\SUB", "C:\\SUB2"), 0);
    EXPECT_TRUE(fs::exists(C("SUB2/MOVED.TXT")));
    // DIR is empty by now, since SUB was moved out, but Erase still refuses a directory.
    EXPECT_EQ(dos::Erase("C:\\DIR"), dos::errAccessDenied);
    EXPECT_EQ(dos::Erase("C:\\NONE"), dos::errFileNotFound);
    // B.TXT still exists and would match, so this shows that Erase does not expand wildcards.
    EXPECT_EQ(dos::Erase("C:\\*.TXT"), dos::errFileNotFound);
    EXPECT_EQ(dos::Erase("C:\\B.TXT"), 0);
    EXPECT_FALSE(fs::exists(C("B.TXT")));
}

// Create-new makes a file only where none is: an existing file of any case,
// or a directory of the name, is left as it is.
TEST_F(HandleTest, CreateNewNeverTouchesWhatExists) {
    // The host name is lower case and the calls use upper case, so a check by exact host name
    // would miss it and make a second file.
    Touch(C("old.txt"), "kept");
    fs::create_directories(C("SUB"));
    int h = -1;
    EXPECT_EQ(dos::CreateNew("C:\\OLD.TXT", 0, h), dos::errFileExists);
    // A refused call must leave the caller's handle variable alone.
    EXPECT_EQ(h, -1);
    EXPECT_EQ(dos::CreateNew("C:\\SUB", 0, h), dos::errFileExists);
    EXPECT_EQ(Slurp(C("old.txt")), "kept");
    ASSERT_EQ(dos::CreateNew("C:\\NEW.TXT", 0, h), dos::errOk);
    uint32_t done = 0;
    ASSERT_EQ(dos::Write(h, "new", 3, done), dos::errOk);
    dos::Close(h);
    EXPECT_EQ(Slurp(C("NEW.TXT")), "new");
    // A file the layer itself has just made counts as existing too.
    EXPECT_EQ(dos::CreateNew("C:\\NEW.TXT", 0, h), dos::errFileExists);
}

TEST_F(HandleTest, WriteProtectedDriveRefusesEveryWrite) {
    Touch(D("X.TXT"), "x");
    fs::create_directories(D("DIR"));
    // The flag is set in the running machine after the files are in place, and the next call must
    // obey it without a new Install. Index 3 is D, counting from 0 for A.
    machine::Current().config.drives[3].readonly = true;
    int h = -1;
    uint32_t done = 0;
    EXPECT_EQ(dos::Create("D:\\NEW.TXT", 0, h), dos::errWriteProtect);
    EXPECT_EQ(dos::CreateNew("D:\\NEW.TXT", 0, h), dos::errWriteProtect);
    EXPECT_EQ(dos::MkDir("D:\\NEW"), dos::errWriteProtect);
    EXPECT_EQ(dos::RmDir("D:\\DIR"), dos::errWriteProtect);
    EXPECT_EQ(dos::Erase("D:\\X.TXT"), dos::errWriteProtect);
    EXPECT_EQ(dos::Rename("D:\\X.TXT", "D:\\Y.TXT"), dos::errWriteProtect);
    EXPECT_EQ(dos::SetFAttr("D:\\X.TXT", 0), dos::errWriteProtect);
    // Opening for writing succeeds on a protected drive; the refusal comes with the first change
    // tried through the handle, and reading goes on working.
    ASSERT_EQ(dos::Open("D:\\X.TXT", dos::omReadWrite, h), 0);
    EXPECT_EQ(dos::Write(h, "y", 1, done), dos::errWriteProtect);
    EXPECT_EQ(dos::SetFileTime(h, dos::PackTime(1990, 1, 1, 0, 0, 0)), dos::errWriteProtect);
    char c = 0;
    EXPECT_EQ(dos::Read(h, &c, 1, done), 0);
    EXPECT_EQ(c, 'x');
    dos::Close(h);
    EXPECT_EQ(Slurp(D("X.TXT")), "x");
}

TEST_F(HandleTest, InjectedFaults) {
    Touch(C("IN.TXT"), "data");
    // A reference into the running machine, so each assignment below applies from the next call
    // on, also to handles already open.
    machine::DriveFaults& f = machine::Current().faults[2];
    int h = -1;
    uint32_t done = 0;
    ASSERT_EQ(dos::Create("C:\\OUT.BIN", 0, h), 0);
    f.failWritesAfter = 10;
    // DiskFree counts drives from 1, so 3 is the same drive as index 2 in faults.
    EXPECT_LE(dos::DiskFree(3), 10);
    ASSERT_EQ(dos::Write(h, "0123456", 7, done), 0);
    EXPECT_EQ(done, 7u);
    // Of the 10 bytes allowed, 7 are used, so 3 of these 9 are written. A full disk is not an
    // error code: the call succeeds and the caller must compare done with the count it asked for.
    ASSERT_EQ(dos::Write(h, "789ABCDEF", 9, done), 0);
    EXPECT_EQ(done, 3u);  // the disk took what fitted
    ASSERT_EQ(dos::Write(h, "more", 4, done), 0);
    EXPECT_EQ(done, 0u);
    dos::Close(h);
    EXPECT_EQ(Slurp(C("OUT.BIN")), "0123456789");
    // A negative value lifts the write limit.
    f.failWritesAfter = -1;

    // Set before Open, which still succeeds: this fault concerns reading only.
    f.failReads = true;
    char buf[8];
    ASSERT_EQ(dos::Open("C:\\IN.TXT", dos::omRead, h), 0);
    EXPECT_EQ(dos::Read(h, buf, sizeof(buf), done), dos::errReadFault);
    f.failReads = false;
    f.notReady = true;
    EXPECT_EQ(dos::Read(h, buf, sizeof(buf), done), dos::errNotReady);
    EXPECT_EQ(dos::Write(h, "x", 1, done), dos::errAccessDenied);  // read-only handle first
    int h2 = -1;
    EXPECT_EQ(dos::Open("C:\\IN.TXT", dos::omRead, h2), dos::errNotReady);
    EXPECT_EQ(dos::DiskFree(3), -1);
    f.notReady = false;
    // The same handle works again once the faults are gone. Getting the whole "data" shows that
    // the failed reads did not move the position.
    EXPECT_EQ(dos::Read(h, buf, sizeof(buf), done), 0);
    EXPECT_EQ(std::string(buf, done), "data");
    dos::Close(h);
}

TEST_F(HandleTest, DrivesAndFreeSpace) {
    EXPECT_EQ(dos::LastDriveCount(), 5);  // D: is the highest, at least E:
    // The free space is capped at 2147483647, the largest signed 32-bit value, however large the
    // host disk is.
    const int64_t free = dos::DiskFree(3);
    EXPECT_GE(free, 0);
    EXPECT_LE(free, 2147483647);
    EXPECT_EQ(dos::DiskFree(0), free);  // the default drive is C:
    EXPECT_EQ(dos::DiskFree(5), -1);    // E: is not mapped
    EXPECT_EQ(dos::DiskFree(9), -1);    // beyond LASTDRIVE
    EXPECT_GT(dos::DiskSize(3), 0);
}

TEST(DosDate, SetDateAndTimeMoveOnlyTheOffset) {
    // This test has no fixture, so it installs a machine of its own and resets it at the end to
    // keep the shifted clock from later tests.
    machine::MachineConfig config;
    machine::Install(config);
    // Accepted years run from 1980 to 2099, with both ends tried. 2000 is a leap year because 400
    // divides it; 1999 is not.
    const struct { uint16_t y; uint8_t m, d; bool ok; } dates[] = {
        {1994, 5, 3, true}, {2000, 2, 29, true}, {1980, 1, 1, true}, {2099, 12, 31, true},
        {1979, 12, 31, false}, {2100, 1, 1, false}, {1900, 2, 29, false}, {1999, 2, 29, false},
        {1994, 13, 1, false}, {1994, 0, 1, false}, {1994, 4, 31, false}, {1994, 1, 0, false},
    };
    for (const auto& c : dates) {
        SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.m) + "-" + std::to_string(c.d));
        const dos::Date before = dos::GetDate();
        // SetDate and SetTime answer 0xFF for a value they refuse, not one of the DOS error codes.
        EXPECT_EQ(dos::SetDate(c.y, c.m, c.d), c.ok ? 0 : 0xFF);
        const dos::Date after = dos::GetDate();
        if (c.ok) {
            EXPECT_EQ(after.year, c.y);
            EXPECT_EQ(after.month, c.m);
            EXPECT_EQ(after.day, c.d);
        } else {
            EXPECT_EQ(after.year, before.year);
            EXPECT_EQ(after.month, before.month);
        }
    }
    ASSERT_EQ(dos::SetDate(1994, 5, 3), 0);
    // Days of the week count from Sunday as 0.
    EXPECT_EQ(dos::GetDate().dayOfWeek, 2);  // a Tuesday
    // The new date is kept as a distance from the host clock in the machine's state, so the clock
    // keeps running from the date that was set.
    EXPECT_NE(machine::Current().state->clockOffsetSeconds, 0);
    const struct { uint8_t h, m, s, c; bool ok; } times[] = {
        {14, 30, 0, 0, true}, {0, 0, 0, 0, true}, {23, 59, 59, 99, true},
        {24, 0, 0, 0, false}, {12, 60, 0, 0, false}, {12, 0, 60, 0, false}, {12, 0, 0, 100, false},
    };
    for (const auto& c : times) {
        SCOPED_TRACE(std::to_string(c.h) + ":" + std::to_string(c.m));
        EXPECT_EQ(dos::SetTime(c.h, c.m, c.s, c.c), c.ok ? 0 : 0xFF);
        if (c.ok) {
            const dos::Time t = dos::GetTime();
            EXPECT_EQ(t.hour, c.h);
            EXPECT_EQ(t.minute, c.m);
        }
    }
    ASSERT_EQ(dos::SetTime(14, 30, 0, 0), 0);
    EXPECT_EQ(dos::GetDate().year, 1994);  // setting the time keeps the date
    machine::Reset();
}

// A variable set in the host process must not show through: it reads as empty, just like a name
// that does not exist. Names are found in either case, on reading and on setting.
TEST_F(HandleTest, EnvironmentComesFromTheMachine) {
    ::setenv("KOV_TEST_HOST_ONLY", "host", 1);
    EXPECT_EQ(dos::GetEnv("KOV_TEST_HOST_ONLY"), "");
    EXPECT_EQ(dos::GetEnv("comspec"), "C:\\COMMAND.COM");
    EXPECT_EQ(dos::GetEnv("PATH"), "C:\\UTILS;C:\\BIN");
    dos::SetEnv("temp", "C:\\TMP");
    EXPECT_EQ(dos::GetEnv("TEMP"), "C:\\TMP");
    dos::SetEnv("TEMP", "");
    EXPECT_EQ(dos::GetEnv("TEMP"), "");
    ::unsetenv("KOV_TEST_HOST_ONLY");
}

// With a limit of 100000, the first block leaves 34465, too little for a second of 65535 but
// enough for 30000. Freeing the first brings the rest to 70000, so 65535 fits again. FreeMem gets
// only the pointer, so the layer has to know each block's size itself.
TEST(DosMemory, BlocksStayUnderTheLimit) {
    dos::SetMemoryLimit(100000);
    EXPECT_EQ(dos::MaxAvail(), 100000u);
    void* a = dos::GetMem(65535);
    ASSERT_NE(a, nullptr);
    // Writes the last byte, so that a block shorter than asked for can show up under a memory
    // checker.
    static_cast<char*>(a)[65534] = 1;
    EXPECT_EQ(dos::MaxAvail(), 100000u - 65535u);
    EXPECT_EQ(dos::GetMem(65535), nullptr);
    void* b = dos::GetMem(30000);
    ASSERT_NE(b, nullptr);
    dos::FreeMem(a);
    void* c = dos::GetMem(65535);
    EXPECT_NE(c, nullptr);
    dos::FreeMem(b);
    dos::FreeMem(c);
    EXPECT_EQ(dos::MaxAvail(), 100000u);
    // The limit outlives this test, so a larger one is set for whatever runs next in the process.
    dos::SetMemoryLimit(512 * 1024);
}

}  // namespace
}  // namespace dostest
