// DOS device names: NUL and CON are devices in every directory and with any
// extension; no host file of a device name is ever made.
#include <fcntl.h>

#include <set>

#include "tests/platform/dos/dos_fixture.h"

namespace dostest {
namespace {

// The tests take HostEntries before and after their DOS calls. Equal sets prove that using a
// device name left no file or folder behind on the host.
class DeviceTest : public DosTest {
protected:
    // The base SetUp must run first: it makes the C folder and installs the machine that the tests
    // use.
    void SetUp() override {
        DosTest::SetUp();
        fs::create_directories(C("SUB"));
        Touch(C("FILE.TXT"), "file");
    }
    // Every host entry under the drives, as relative paths.
    std::set<std::string> HostEntries() const {
        // A set makes the comparison independent of the order in which the host lists entries. The
        // walk starts at base_, so the state folder counts too, but file contents do not.
        std::set<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(base_))
            out.insert(fs::relative(e.path(), base_).string());
        return out;
    }
};

// The check looks at the name alone and needs no machine, hence no fixture.
TEST(DeviceName, AnyCaseAnyExtensionNoPath) {
    // What counts is the part before the period: NUL.TXT is a device, A.NUL is not. The numbers
    // stop at COM4 and LPT3, and longer or shorter names such as NULL and NU do not match.
    const std::pair<const char*, bool> cases[] = {
        {"NUL", true},     {"nul", true},    {"NUL.TXT", true}, {"Con.Dat", true}, {"PRN", true},
        {"AUX", true},     {"CLOCK$", true}, {"COM1", true},    {"COM4.X", true},  {"LPT1", true},
        {"LPT3", true},    {"COM5", false},  {"LPT4", false},   {"NULL", false},   {"CONS.TXT", false},
        {"NU", false},     {"XNUL", false},  {"COM", false},    {"", false},       {"A.NUL", false},
    };
    for (const auto& [name, device] : cases) EXPECT_EQ(dos::IsDeviceName(name), device) << name;
}

TEST_F(DeviceTest, ResolvesAsADeviceInEveryDirectory) {
    // Names without a path go through the current directory, C:\. Devices with nothing attached
    // still resolve and exist, but with an empty host path; only opening them fails.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\NUL", "/dev/null"},       {"nul", "/dev/null"},      {"C:\\SUB\\NUL.TXT", "/dev/null"},
        {"D:\\nul.x", "/dev/null"},     {"C:\\SUB\\CON", "/dev/tty"}, {"con.dat", "/dev/tty"},
        {"PRN", ""},                    {"C:\\SUB\\LPT2.TXT", ""},  {"COM3", ""},
    };
    for (const auto& [path, host] : cases) {
        SCOPED_TRACE(path);
        dos::ResolvedPath r;
        ASSERT_EQ(dos::Resolve(path, r), dos::errOk);
        EXPECT_TRUE(r.device);
        EXPECT_TRUE(r.exists);
        EXPECT_EQ(r.hostPath, host);
    }
    dos::ResolvedPath r;
    // The directory on the way must still be there; a device is no directory.
    EXPECT_EQ(dos::Resolve("C:\\NODIR\\NUL", r), dos::errPathNotFound);
    // NUL in the middle of a path would have to be a directory, so the lookup ends there.
    EXPECT_EQ(dos::Resolve("C:\\NUL\\X.TXT", r), dos::errPathNotFound);
    // With a wildcard the base is NUL*, not NUL, so this is an ordinary pattern.
    ASSERT_EQ(dos::Resolve("C:\\NUL*.*", r), dos::errOk);
    EXPECT_FALSE(r.device);
    // Find-first finds the device as a plain entry, as DOS does.
    dos::SearchRec rec;
    ASSERT_EQ(dos::FindFirst("C:\\SUB\\NUL", 0, rec), dos::errOk);
    EXPECT_EQ(rec.name, "NUL");
    EXPECT_EQ(rec.attr, 0);
    EXPECT_EQ(dos::FindNext(rec), dos::errNoMoreFiles);
    EXPECT_EQ(dos::FindFirst("C:\\NODIR\\NUL", 0, rec), dos::errPathNotFound);
    // Starting from 0xFF shows that the call really stores the 0.
    uint8_t attr = 0xFF;
    ASSERT_EQ(dos::GetFAttr("C:\\SUB\\NUL", attr), dos::errOk);
    EXPECT_EQ(attr, 0);
}

TEST_F(DeviceTest, NulSwallowsWritesAndReadsEmpty) {
    const auto before = HostEntries();
    for (const char* path : {"C:\\NUL", "C:\\SUB\\NUL.TXT", "nul.bak"}) {
        SCOPED_TRACE(path);
        int h = -1;
        ASSERT_EQ(dos::Create(path, 0, h), dos::errOk);
        uint32_t done = 0;
        EXPECT_EQ(dos::Write(h, "hello", 5, done), dos::errOk);
        EXPECT_EQ(done, 5u);
        // A device has no time to set, yet the call must succeed, since programs that copy files
        // stamp the target.
        EXPECT_EQ(dos::SetFileTime(h, dos::PackTime(1990, 1, 1, 0, 0, 0)), dos::errOk);
        EXPECT_EQ(dos::Close(h), dos::errOk);
        ASSERT_EQ(dos::Open(path, dos::omRead, h), dos::errOk);
        char buf[8];
        // Success with 0 bytes is how the end of the file is reported.
        EXPECT_EQ(dos::Read(h, buf, sizeof buf, done), dos::errOk);
        EXPECT_EQ(done, 0u);
        int64_t size = -1;
        EXPECT_EQ(dos::FileSizeOf(h, size), dos::errOk);
        EXPECT_EQ(size, 0);
        EXPECT_EQ(dos::Close(h), dos::errOk);
    }
    // A full or write-protected drive does not concern a device.
    machine::Current().faults[2].failWritesAfter = 0;
    // The running machine is changed directly, without an Install. C: now fails at the first byte
    // written and D: refuses writes, so both kinds of trouble are covered.
    machine::Current().config.drives[3].readonly = true;
    for (const char* path : {"C:\\NUL", "D:\\NUL"}) {
        int h = -1;
        ASSERT_EQ(dos::Create(path, 0, h), dos::errOk) << path;
        uint32_t done = 0;
        EXPECT_EQ(dos::Write(h, "abc", 3, done), dos::errOk);
        EXPECT_EQ(done, 3u);
        dos::Close(h);
    }
    EXPECT_EQ(HostEntries(), before);
    EXPECT_EQ(Slurp("/dev/null"), "");
}

TEST_F(DeviceTest, DevicesWithNothingAttachedAreNotReady) {
    const auto before = HostEntries();
    // These names resolve without error, so the refusal has to come from Create and Open. h must
    // keep its -1, so that a caller never holds a handle to nothing.
    for (const char* path : {"PRN", "C:\\SUB\\AUX.TXT", "CLOCK$", "COM1", "COM4", "LPT1", "LPT3.DOC"}) {
        SCOPED_TRACE(path);
        int h = -1;
        EXPECT_EQ(dos::Create(path, 0, h), dos::errNotReady);
        EXPECT_EQ(h, -1);
        EXPECT_EQ(dos::Open(path, dos::omWrite, h), dos::errNotReady);
        EXPECT_EQ(h, -1);
    }
    EXPECT_EQ(HostEntries(), before);
}

TEST_F(DeviceTest, NoHostEntryOfADeviceNameIsMadeRemovedOrRenamed) {
    const auto before = HostEntries();
    // Calls that would make, rename, delete or mark an entry are denied. RmDir and ChDir look for
    // a directory, find none by that name, and report path not found instead.
    EXPECT_EQ(dos::MkDir("C:\\CON"), dos::errAccessDenied);
    EXPECT_EQ(dos::MkDir("C:\\SUB\\NUL.DIR"), dos::errAccessDenied);
    EXPECT_EQ(dos::Rename("C:\\FILE.TXT", "C:\\PRN.TXT"), dos::errAccessDenied);
    EXPECT_EQ(dos::Rename("C:\\FILE.TXT", "C:\\SUB\\NUL"), dos::errAccessDenied);
    EXPECT_EQ(dos::Rename("C:\\NUL", "C:\\X.TXT"), dos::errAccessDenied);
    EXPECT_EQ(dos::Erase("C:\\NUL"), dos::errAccessDenied);
    EXPECT_EQ(dos::RmDir("C:\\NUL"), dos::errPathNotFound);
    EXPECT_EQ(dos::SetFAttr("C:\\NUL", dos::faReadOnly), dos::errAccessDenied);
    EXPECT_EQ(dos::ChDir("C:\\SUB\\NUL"), dos::errPathNotFound);
    EXPECT_EQ(HostEntries(), before);
    // NUL resolves to /dev/null, so an Erase or Rename that passed the host path on would aim at
    // the real device node.
    EXPECT_TRUE(fs::exists("/dev/null"));
    EXPECT_EQ(Slurp(C("FILE.TXT")), "file");
}

// Host entries whose names are device names stay reachable through aliases.
TEST_F(DeviceTest, HostEntriesOfDeviceNamesGetAliases) {
    fs::create_directories(C("HOST/aux"));
    Touch(C("HOST/aux/IN.TXT"), "in");
    Touch(C("HOST/nul"), "nul file");
    Touch(C("HOST/Con.txt"), "con file");
    Touch(C("HOST/PRN.DAT"), "prn file");
    std::vector<std::string> names;
    dos::SearchRec rec;
    for (uint16_t e = dos::FindFirst("C:\\HOST\\*.*", dos::faAnyFile, rec); e == 0; e = dos::FindNext(rec))
        names.push_back(rec.name);
    std::sort(names.begin(), names.end());
    // Plain upper-casing would list nul as NUL, a name that Resolve takes for the device. The ~1
    // keeps the file reachable, and the extension stays: Con.txt becomes CON~1.TXT.
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "AUX~1", "CON~1.TXT", "NUL~1", "PRN~1.DAT"}));
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\HOST\\NUL~1", "nul file"},
        {"C:\\HOST\\CON~1.TXT", "con file"},
        {"C:\\HOST\\PRN~1.DAT", "prn file"},
        {"C:\\HOST\\AUX~1\\IN.TXT", "in"},
    };
    for (const auto& [path, content] : cases) {
        SCOPED_TRACE(path);
        int h = -1;
        ASSERT_EQ(dos::Open(path, dos::omRead, h), dos::errOk);
        char buf[32];
        uint32_t done = 0;
        ASSERT_EQ(dos::Read(h, buf, sizeof buf, done), dos::errOk);
        EXPECT_EQ(std::string(buf, done), content);
        dos::Close(h);
    }
    // The device names themselves still mean the devices.
    dos::ResolvedPath r;
    ASSERT_EQ(dos::Resolve("C:\\HOST\\NUL", r), dos::errOk);
    EXPECT_EQ(r.hostPath, "/dev/null");
    // AUX means the device even where a host folder aux exists; the folder answers only to AUX~1.
    EXPECT_EQ(dos::Resolve("C:\\HOST\\AUX\\IN.TXT", r), dos::errPathNotFound);
}

// CON reads the program's standard input up to a Ctrl+Z and writes its
// standard output.
TEST_F(DeviceTest, ConIsTheConsole) {
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    // Text still buffered in stdout could otherwise be flushed into the pipe and be taken for
    // output of CON.
    std::fflush(stdout);
    const int savedIn = ::dup(0), savedOut = ::dup(1);
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    // The 13 bytes are 5 for typed, 2 for the line end, 1 for Ctrl+Z and 5 for after. The literal
    // is split because the a and f of after would otherwise be read as part of the hex escape.
    ASSERT_EQ(::write(in[1], "typed\r\n\x1A" "after", 13), 13);
    ::close(in[1]);
    int h = -1;
    uint32_t done = 0;
    char buf[64];
    std::string read, second;
    // No ASSERT while descriptors 0 and 1 are redirected: its early return would skip restoring
    // them for the tests that follow. Results are kept in variables and checked later.
    if (dos::Open("C:\\SUB\\CON", dos::omReadWrite, h) == dos::errOk) {
        if (dos::Read(h, buf, sizeof buf, done) == dos::errOk) read.assign(buf, done);
        if (dos::Read(h, buf, sizeof buf, done) == dos::errOk) second.assign(buf, done);
        dos::Write(h, "shown", 5, done);
        dos::Close(h);
    }
    ::dup2(savedIn, 0);
    ::dup2(savedOut, 1);
    ::close(savedIn);
    ::close(savedOut);
    ::close(in[0]);
    ::close(out[1]);
    ASSERT_GE(h, 0);
    std::string shown;
    // The loop ends when read returns 0, which needs every write end of the pipe closed. Restoring
    // descriptor 1 and closing out[1] above have done that; otherwise this would block.
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) shown.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    EXPECT_EQ(read, "typed\r\n");
    EXPECT_EQ(second, "");  // Ctrl+Z ended the input
    // done holds the count of the Write here, the last call that set it.
    EXPECT_EQ(done, 5u);
    EXPECT_EQ(shown, "shown");
}

}  // namespace
}  // namespace dostest
