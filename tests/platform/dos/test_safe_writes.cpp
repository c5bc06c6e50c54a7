// Writes that never go through a link or into a file's other names, files
// that are no files (pipes, devices, sockets), and a replacement that takes
// an old file's place in one step.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/host_files.h"
#include "tests/platform/dos/dos_fixture.h"

namespace fs = std::filesystem;

namespace {

class SafeWriteTest : public dostest::DosTest {
protected:
    // Writes text into a new or truncated file through the DOS layer.
    uint16_t CreateWith(const std::string& dosPath, const std::string& text) {
        int h = -1;
        if (const uint16_t err = dos::Create(dosPath, 0, h)) return err;
        uint32_t done = 0;
        dos::Write(h, text.data(), static_cast<uint32_t>(text.size()), done);
        return dos::Close(h);
    }
    bool IsLinkOnHost(const std::string& path) { return fs::is_symlink(fs::symlink_status(path)); }
};

// What stands at C:\OUT.TXT before it is created anew; KEEP.TXT is what a
// write through it would reach.
struct CreateCase {
    const char* what;
    bool hardLink;  // else a symbolic link
};

TEST_F(SafeWriteTest, CreateGivesALinkedNameAFileOfItsOwn) {
    for (const CreateCase c : {CreateCase{"symbolic link", false}, CreateCase{"hard link", true}}) {
        Touch(C("KEEP.TXT"), "keep");
        if (c.hardLink)
            fs::create_hard_link(C("KEEP.TXT"), C("OUT.TXT"));
        else
            fs::create_symlink("KEEP.TXT", C("OUT.TXT"));
        ASSERT_EQ(CreateWith("C:\\OUT.TXT", "new"), dos::errOk) << c.what;
        EXPECT_EQ(Slurp(C("KEEP.TXT")), "keep") << c.what;
        EXPECT_EQ(Slurp(C("OUT.TXT")), "new") << c.what;
        EXPECT_FALSE(IsLinkOnHost(C("OUT.TXT"))) << c.what;
        EXPECT_EQ(fs::hard_link_count(C("KEEP.TXT")), 1u) << c.what;
        fs::remove(C("OUT.TXT"));
        fs::remove(C("KEEP.TXT"));
    }
    // A plain file is truncated in place: it keeps its permissions.
    Touch(C("PLAIN.TXT"), "a longer old text");
    ::chmod(C("PLAIN.TXT").c_str(), 0640);
    ASSERT_EQ(CreateWith("C:\\PLAIN.TXT", "new"), dos::errOk);
    EXPECT_EQ(Slurp(C("PLAIN.TXT")), "new");
    EXPECT_EQ(fs::status(C("PLAIN.TXT")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A link that leads out of the drive is not even listed: nothing may be
// written through it.
TEST_F(SafeWriteTest, CreateNeverWritesOutOfTheDriveThroughALink) {
    Touch(base_ + "/OUTSIDE.TXT", "outside");
    fs::create_symlink(base_ + "/OUTSIDE.TXT", C("MARKED.KOV"));
    EXPECT_EQ(CreateWith("C:\\MARKED.KOV", "new"), dos::errAccessDenied);
    EXPECT_EQ(Slurp(base_ + "/OUTSIDE.TXT"), "outside");
}

// The special entries a host folder may hold. A character device needs
// root to be made; without it that case is left out.
std::vector<std::string> MakeSpecialFiles(const std::string& dir) {
    std::vector<std::string> made;
    if (::mkfifo((dir + "/PIPE").c_str(), 0644) == 0) made.push_back("PIPE");
    if (::mknod((dir + "/ZERO").c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0) made.push_back("ZERO");
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock = dir + "/SOCK";
    if (s >= 0 && sock.size() < sizeof addr.sun_path) {
        std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
        if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) made.push_back("SOCK");
    }
    if (s >= 0) ::close(s);
    return made;
}

// None of them is opened as a file, for reading or writing, and nothing
// waits: a pipe without a writer would hold a reading open for ever.
TEST_F(SafeWriteTest, PipesDevicesAndSocketsAreNoFiles) {
    const std::vector<std::string> special = MakeSpecialFiles(C());
    ASSERT_GE(special.size(), 2u);
    for (const std::string& name : special) {
        const std::string dosName = "C:\\" + name;
        EXPECT_TRUE(dos::IsSpecialFile(dosName)) << name;
        int h = -1;
        for (uint8_t mode : {dos::omRead, dos::omWrite, dos::omReadWrite})
            EXPECT_EQ(dos::Open(dosName, mode, h), dos::errAccessDenied) << name << " " << int(mode);
        EXPECT_EQ(dos::Create(dosName, 0, h), dos::errAccessDenied) << name;
        EXPECT_TRUE(fs::exists(fs::symlink_status(C(name)))) << name;
    }
    Touch(C("A.TXT"), "a");
    EXPECT_FALSE(dos::IsSpecialFile("C:\\A.TXT"));
    EXPECT_FALSE(dos::IsSpecialFile("C:\\"));
    EXPECT_FALSE(dos::IsSpecialFile("C:\\NUL"));  // the DOS device is a device by name only
}

TEST_F(SafeWriteTest, AReplacementTakesTheOldNameAndLeavesLinkedFilesAlone) {
    Touch(C("KEEP.TXT"), "keep");
    fs::create_symlink("KEEP.TXT", C("SYM.TXT"));
    Touch(C("SHARED.TXT"), "shared");
    fs::create_hard_link(C("SHARED.TXT"), C("OTHER.TXT"));
    Touch(C("old.txt"), "old");
    for (const char* target : {"C:\\SYM.TXT", "C:\\OTHER.TXT", "C:\\OLD.TXT", "C:\\FRESH.TXT"}) {
        int h = -1;
        std::string temp;
        ASSERT_EQ(dos::CreateTemp("C:\\", dos::faArchive, h, temp), dos::errOk);
        uint32_t done = 0;
        dos::Write(h, "new", 3, done);
        dos::Close(h);
        EXPECT_EQ(dos::ReplaceFile(temp, target), dos::errOk) << target;
        EXPECT_FALSE(fs::exists(C(temp.substr(3)))) << temp;
    }
    EXPECT_EQ(Slurp(C("KEEP.TXT")), "keep");
    EXPECT_EQ(Slurp(C("SHARED.TXT")), "shared");
    EXPECT_FALSE(IsLinkOnHost(C("SYM.TXT")));
    EXPECT_EQ(Slurp(C("SYM.TXT")), "new");
    EXPECT_EQ(Slurp(C("OTHER.TXT")), "new");
    EXPECT_EQ(Slurp(C("old.txt")), "new");  // the old host name stays
    EXPECT_EQ(Slurp(C("FRESH.TXT")), "new");
    // Refused: a directory, a read-only file, another drive.
    fs::create_directory(C("DIR"));
    Touch(C("RO.TXT"), "ro");
    ASSERT_EQ(dos::SetFAttr("C:\\RO.TXT", dos::faReadOnly), dos::errOk);
    Touch(C("NEW.TXT"), "n");
    EXPECT_EQ(dos::ReplaceFile("C:\\NEW.TXT", "C:\\DIR"), dos::errAccessDenied);
    EXPECT_EQ(dos::ReplaceFile("C:\\NEW.TXT", "C:\\RO.TXT"), dos::errAccessDenied);
    EXPECT_EQ(dos::ReplaceFile("C:\\NEW.TXT", "D:\\NEW.TXT"), dos::errNotSameDevice);
    EXPECT_EQ(Slurp(C("RO.TXT")), "ro");
    EXPECT_EQ(Slurp(C("NEW.TXT")), "n");
}

TEST_F(SafeWriteTest, TemporaryFilesGetNamesOfTheirOwn) {
    std::set<std::string> names;
    for (int i = 0; i < 3; ++i) {
        int h = -1;
        std::string temp;
        ASSERT_EQ(dos::CreateTemp("C:\\", 0, h, temp), dos::errOk);
        dos::Close(h);
        EXPECT_TRUE(dos::IsValidShortName(temp.substr(3))) << temp;
        names.insert(temp);
    }
    EXPECT_EQ(names.size(), 3u);
    int h = -1;
    std::string temp;
    EXPECT_EQ(dos::CreateTemp("C:\\NODIR", 0, h, temp), dos::errPathNotFound);
}

// The attributes of a file with further names are theirs as well.
TEST_F(SafeWriteTest, AttributesOfASharedFileAreLeftAlone) {
    Touch(C("A.TXT"), "a");
    fs::create_hard_link(C("A.TXT"), C("B.TXT"));
    const auto before = fs::status(C("B.TXT")).permissions();
    EXPECT_EQ(dos::SetFAttr("C:\\A.TXT", dos::faReadOnly), dos::errAccessDenied);
    EXPECT_EQ(dos::SetFAttr("C:\\A.TXT", dos::faHidden), dos::errAccessDenied);
    EXPECT_EQ(fs::status(C("B.TXT")).permissions(), before);
    uint8_t attr = 0;
    ASSERT_EQ(dos::GetFAttr("C:\\B.TXT", attr), dos::errOk);
    EXPECT_EQ(attr, dos::faArchive);
    // The value it has already is no change.
    EXPECT_EQ(dos::SetFAttr("C:\\A.TXT", dos::faArchive), dos::errOk);
    fs::remove(C("B.TXT"));
    EXPECT_EQ(dos::SetFAttr("C:\\A.TXT", dos::faReadOnly), dos::errOk);
}

TEST_F(SafeWriteTest, UnlistedLinksAreCarriedAsLinks) {
    fs::create_directories(C("SRC"));
    fs::create_directories(C("DST"));
    fs::create_directories(D("DST"));
    fs::create_symlink(base_ + "/outside", C("SRC/out"));
    fs::create_symlink("nowhere/at/all", C("SRC/gone"));
    fs::create_symlink("../SRC", C("SRC/INSIDE"));  // listed: not carried
    Touch(C("SRC/A.TXT"), "a");
    // A copy makes them anew on another drive and keeps its own.
    EXPECT_EQ(dos::CarryUnlistedLinks("C:\\SRC", "D:\\DST", false), dos::errOk);
    EXPECT_EQ(fs::read_symlink(D("DST/out")), base_ + "/outside");
    EXPECT_EQ(fs::read_symlink(D("DST/gone")), "nowhere/at/all");
    EXPECT_FALSE(fs::exists(fs::symlink_status(D("DST/INSIDE"))));
    EXPECT_TRUE(IsLinkOnHost(C("SRC/out")));
    // A rename moves them; a name that is taken keeps its link where it is.
    fs::create_symlink("taken", C("DST/gone"));
    EXPECT_EQ(dos::CarryUnlistedLinks("C:\\SRC", "C:\\DST", true), dos::errAccessDenied);
    EXPECT_EQ(fs::read_symlink(C("DST/out")), base_ + "/outside");
    EXPECT_FALSE(fs::exists(fs::symlink_status(C("SRC/out"))));
    EXPECT_EQ(fs::read_symlink(C("SRC/gone")), "nowhere/at/all");
    EXPECT_EQ(fs::read_symlink(C("DST/gone")), "taken");
    EXPECT_EQ(dos::CarryUnlistedLinks("C:\\SRC", "D:\\DST", true), dos::errNotSameDevice);
}

}  // namespace
