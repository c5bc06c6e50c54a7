// kovfat against the real tools: images made with mkfs.fat and filled with
// mtools, changed through a real FUSE mount, then checked by fsck.fat and
// read back with mtools.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/cp437.h"
#include "platform/dos/dos.h"
#include "platform/machine/machine.h"
#include "tests/platform/fat/fat_tools.h"

namespace fs = std::filesystem;

namespace {

using fattest::Names;
using fattest::ReadHost;
using fattest::WriteHost;

std::string Pattern(size_t n, int seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 31 + seed + i / 509);
    return s;
}

std::string Xattr(const std::string& path, const char* name) {
    char buf[64];
    const ssize_t n = ::getxattr(path.c_str(), name, buf, sizeof buf);
    return n < 0 ? "" : std::string(buf, static_cast<size_t>(n));
}

class Kovfat : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = fattest::FuseMissing();
        if (!why.empty()) GTEST_SKIP() << why;
        if (!fs::exists(fattest::KovfatPath())) GTEST_SKIP() << "kovfat was not built";
        char tmpl[] = "/tmp/kovfat-test-XXXXXX";
        root_ = ::mkdtemp(tmpl);
        image_ = root_ + "/disk.img";
        point_ = root_ + "/mnt";
    }
    void TearDown() override {
        served_.reset();
        if (!root_.empty()) fs::remove_all(root_);
    }
    void Serve(bool readOnly = false) {
        served_ = std::make_unique<fattest::Served>(image_, point_, readOnly);
        ASSERT_TRUE(served_->ok()) << "kovfat did not mount " << image_;
    }
    void Stop() { served_->Stop(); }
    std::string At(const std::string& rel) const { return point_ + "/" + rel; }
    std::string root_, image_, point_;
    std::unique_ptr<fattest::Served> served_;
};

// Entries are listed by their long names, as the host's own FAT driver
// lists them; the short names are the FAT's, handed to the DOS layer as
// extended attributes.
TEST_F(Kovfat, LongNamesAreListedAndTheShortNamesAreTheFats) {
    fattest::MakeFloppy(image_, "FLOPPY");
    fattest::PutText(image_, "::Long Name.txt", "long\r\n");
    fattest::PutText(image_, "::hello.txt", "hello\r\n");
    fattest::PutText(image_, "::PLAIN.TXT", "plain\r\n");
    ASSERT_EQ(fattest::Tool({"mmd", "-i", image_, "::SUB"}).exitCode, 0);
    Serve();
    EXPECT_EQ(Names(point_), (std::set<std::string>{"Long Name.txt", "hello.txt", "PLAIN.TXT", "SUB"}));
    EXPECT_EQ(ReadHost(At("Long Name.txt")), "long\r\n");
    // As in a host folder, only the name listed finds a file; nothing can
    // be made under its other names.
    struct stat st;
    for (const char* other : {"LONGNA~1.TXT", "long name.TXT", "HELLO.TXT", "plain.txt"}) {
        EXPECT_NE(::stat(At(other).c_str(), &st), 0) << other;
        EXPECT_LT(::open(At(other).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644), 0) << other;
        EXPECT_EQ(errno, EEXIST) << other;
    }
    EXPECT_EQ(Xattr(At("Long Name.txt"), "user.DOSSHORTNAME"), "LONGNA~1.TXT");
    EXPECT_EQ(Xattr(At("PLAIN.TXT"), "user.DOSSHORTNAME"), "PLAIN.TXT");
    char pairs[256];
    const ssize_t n = ::getxattr(point_.c_str(), "user.DOSSHORTNAMES", pairs, sizeof pairs);
    ASSERT_GT(n, 0);
    const std::string table(pairs, static_cast<size_t>(n));
    EXPECT_NE(table.find(std::string("Long Name.txt\0LONGNA~1.TXT\0", 27)), std::string::npos);
    EXPECT_NE(table.find(std::string("hello.txt\0HELLO.TXT\0", 20)), std::string::npos);
    EXPECT_EQ(table.find("PLAIN"), std::string::npos);
    EXPECT_EQ(Xattr(At("hello.txt"), "user.DOSATTRIB"), "0x20");
    EXPECT_EQ(Xattr(At("SUB"), "user.DOSATTRIB"), "0x10");
    EXPECT_EQ(Xattr(point_, "user.DOSVOLUME"), "FLOPPY");
}

// An image whose name reads like an option is served as an image: kov hands
// kovfat the names after "--", and nothing of the name is taken as an option.
TEST_F(Kovfat, AnImageNamedLikeAnOptionIsServedAfterTheEndOfOptions) {
    fattest::MakeFloppy(image_, "FLOPPY");
    fattest::PutText(image_, "::HELLO.TXT", "hello\r\n");
    const std::string odd = root_ + "/-oallow_other.img";
    fs::rename(image_, odd);
    const fs::path before = fs::current_path();
    fs::current_path(root_);
    served_ = std::make_unique<fattest::Served>("-oallow_other.img", point_, true);
    fs::current_path(before);
    ASSERT_TRUE(served_->ok()) << "kovfat did not serve -oallow_other.img";
    EXPECT_EQ(ReadHost(At("HELLO.TXT")), "hello\r\n");
    EXPECT_LT(::open(At("NEW.TXT").c_str(), O_WRONLY | O_CREAT, 0644), 0);
}

// Every kind of change, on a floppy (FAT12) and a hard disk image (FAT16):
// fsck.fat finds nothing and mtools reads what was written.
TEST_F(Kovfat, ChangesLeaveAConsistentImageThatMtoolsReads) {
    for (int type : {12, 16}) {
        SCOPED_TRACE("FAT" + std::to_string(type));
        if (type == 12) fattest::MakeFloppy(image_);
        else fattest::MakeDisk(image_, 32 * 1024);
        fattest::PutText(image_, "::Long Name.txt", "long\r\n");
        fattest::PutText(image_, "::KEEP.TXT", "keep\r\n");
        Serve();
        const std::string big = Pattern(70000, type), mid = Pattern(4097, 1);
        fs::create_directories(At("TREE/SUB/DEEP"));
        WriteHost(At("TREE/BIG.BIN"), big);
        WriteHost(At("TREE/SUB/MID.DAT"), mid);
        WriteHost(At("TREE/SUB/DEEP/EMPTY"), "");
        for (int k = 0; k < 40; ++k) WriteHost(At("TREE/F" + std::to_string(k) + ".TXT"), std::to_string(k));
        // Rewritten shorter, appended to, renamed, moved between directories.
        WriteHost(At("TREE/SUB/MID.DAT"), "short");
        { std::ofstream(At("KEEP.TXT"), std::ios::app) << "more\r\n"; }
        fs::rename(At("TREE/F0.TXT"), At("TREE/RENAMED.TXT"));
        fs::rename(At("TREE/SUB"), At("MOVEDSUB"));
        fs::remove(At("Long Name.txt"));
        for (int k = 20; k < 40; ++k) fs::remove(At("TREE/F" + std::to_string(k) + ".TXT"));
        fs::create_directory(At("GONE"));
        fs::remove(At("GONE"));
        ASSERT_EQ(::setxattr(At("KEEP.TXT").c_str(), "user.DOSATTRIB", "0x26", 4, 0), 0);
        ::chmod(At("TREE/F1.TXT").c_str(), 0444);
        ASSERT_EQ(::setxattr(point_.c_str(), "user.DOSVOLUME", "MYDISK", 6, 0), 0);
        fs::last_write_time(At("TREE/F2.TXT"), fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
        Stop();

        const fattest::ToolResult fsck = fattest::Check(image_);
        EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
        EXPECT_EQ(fsck.output.find("orphan"), std::string::npos) << fsck.output;
        EXPECT_EQ(fattest::Get(image_, "::TREE/BIG.BIN"), big);
        EXPECT_EQ(fattest::Get(image_, "::MOVEDSUB/MID.DAT"), "short");
        EXPECT_EQ(fattest::Get(image_, "::KEEP.TXT"), "keep\r\nmore\r\n");
        EXPECT_EQ(fattest::Get(image_, "::TREE/RENAMED.TXT"), "0");
        const std::string root = fattest::Dir(image_, "::");
        EXPECT_NE(root.find("KEEP.TXT"), std::string::npos) << root;
        EXPECT_EQ(root.find("LONGNA~1"), std::string::npos) << root;
        EXPECT_EQ(root.find("Long Name"), std::string::npos) << root;
        EXPECT_EQ(root.find("GONE"), std::string::npos) << root;
        EXPECT_NE(fattest::Dir(image_, "::MOVEDSUB/DEEP").find("EMPTY"), std::string::npos);
        const std::string attrs = fattest::Tool({"mattrib", "-i", image_, "::KEEP.TXT", "::TREE/F1.TXT"}).output;
        EXPECT_NE(attrs.find("A  SH      ::/KEEP.TXT"), std::string::npos) << attrs;
        EXPECT_NE(attrs.find("A    R     ::/TREE/F1.TXT"), std::string::npos) << attrs;
        EXPECT_NE(fattest::Tool({"mlabel", "-s", "-i", image_, "::"}).output.find("MYDISK"), std::string::npos);
        const std::string f2 = fattest::Tool({"mdir", "-i", image_, "::TREE/F2.TXT"}).output;
        EXPECT_EQ(f2.find(std::to_string(1900 + [] { time_t t = time(nullptr); tm lt{}; localtime_r(&t, &lt); return lt.tm_year; }())), std::string::npos) << f2;
    }
}

// A full disk takes what fits and refuses the rest; nothing else is lost,
// and after the file is removed the space is all free again.
TEST_F(Kovfat, AFullFloppyKeepsWhatWasThere) {
    fattest::MakeFloppy(image_);
    fattest::PutText(image_, "::OLD.TXT", "old data\r\n");
    const std::string freeBefore = fattest::Tool({"mdir", "-i", image_, "::"}).output;
    Serve();
    {
        std::ofstream out(At("HUGE.BIN"), std::ios::binary);
        const std::string chunk = Pattern(65536, 3);
        for (int k = 0; k < 30 && out; ++k) out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        out.flush();
        EXPECT_FALSE(out.good()) << "the floppy took 1.9 MiB";
    }
    errno = 0;
    std::ofstream(At("MORE.TXT")) << "x";
    struct stat st{};
    ASSERT_EQ(::stat(At("HUGE.BIN").c_str(), &st), 0);
    EXPECT_GT(st.st_size, 1400000);
    EXPECT_EQ(ReadHost(At("OLD.TXT")), "old data\r\n");
    fs::remove(At("HUGE.BIN"));
    fs::remove(At("MORE.TXT"));
    Stop();
    const fattest::ToolResult fsck = fattest::Check(image_);
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
    EXPECT_EQ(fattest::Tool({"mdir", "-i", image_, "::"}).output, freeBefore);
}

// A name that is no DOS name as it stands gets long-name entries and a short
// name by the long-name rule; the DOS layer may give it another short name.
// Renamed and removed, its long-name entries go with it: fsck.fat finds no
// orphan, and mtools lists the long names beside the short ones.
TEST_F(Kovfat, NamesThatAreNoDosNamesGetLongEntries) {
    for (int type : {12, 16}) {
        SCOPED_TRACE("FAT" + std::to_string(type));
        if (type == 12) fattest::MakeFloppy(image_);
        else fattest::MakeDisk(image_, 32 * 1024);
        Serve();
        const std::string longest(200, 'n');
        const struct {
            std::string name;
            std::string shortName;
        } made[] = {
            {"My Report 2024.txt", "MYREPO~1.TXT"}, {"My Report 2025.txt", "MYREPO~2.TXT"},
            {"index.md", "INDEX.MD"},               {"TOOLONGNAME.TXT", "TOOLON~1.TXT"},
            {"A.B.C", "AB~1.C"},                    {"X.LONG", "X~1.LON"},
            {"PLUS+.TXT", "PLUS_~1.TXT"},           {"Ünïcödé näme.txt", "ÜNICÖD~1.TXT"},
            {longest + ".document", "NNNNNN~1.DOC"},
        };
        fs::create_directory(At("Some Folder"));
        for (const auto& m : made) {
            WriteHost(At(m.name), m.name);
            WriteHost(At("Some Folder/" + m.name), m.name);
        }
        for (const char* bad : {"colon:name", "trailing.", "star*.txt", "quote\".txt"})
            EXPECT_FALSE(std::ofstream(At(bad)).is_open()) << bad;
        std::set<std::string> expected = {"Some Folder"};
        for (const auto& m : made) {
            expected.insert(m.name);
            EXPECT_EQ(cp437::ToUtf8(Xattr(At(m.name), "user.DOSSHORTNAME")), m.shortName) << m.name;
            EXPECT_EQ(ReadHost(At("Some Folder/" + m.name)), m.name);
        }
        EXPECT_EQ(Names(point_), expected);
        // The short name DOS asks for; one another entry holds is refused.
        const std::string report = At("My Report 2025.txt");
        EXPECT_EQ(::setxattr(report.c_str(), "user.DOSSHORTNAME", "MYREPO~7.TXT", 12, 0), 0);
        EXPECT_EQ(Xattr(report, "user.DOSSHORTNAME"), "MYREPO~7.TXT");
        EXPECT_NE(::setxattr(report.c_str(), "user.DOSSHORTNAME", "MYREPO~1.TXT", 12, 0), 0);
        EXPECT_EQ(errno, EEXIST);
        // Renamed to a long name, to a short one, back to a long one; moved; removed.
        fs::rename(At("My Report 2024.txt"), At("Renamed report of 2024.txt"));
        fs::rename(At("TOOLONGNAME.TXT"), At("SHORT.TXT"));
        fs::rename(At("index.md"), At("Index.md"));
        fs::rename(At("Some Folder/X.LONG"), At("Moved along.long"));
        fs::remove(At("A.B.C"));
        fs::remove(At("Some Folder/" + longest + ".document"));
        fs::rename(At("Some Folder"), At("Folder renamed"));
        // A finished copy replaces the old file by a rename, from a short
        // name and from a long one; the old short name is free for it.
        WriteHost(At("KOV1.TMP"), "replaced");
        fs::rename(At("KOV1.TMP"), report);
        WriteHost(At("Temporary copy.tmp"), "again");
        fs::rename(At("Temporary copy.tmp"), At("Index.md"));
        Stop();

        const fattest::ToolResult fsck = fattest::Check(image_);
        EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
        const std::string root = fattest::DirLines(image_), sub = fattest::DirLines(image_, "::Folder renamed");
        EXPECT_TRUE(fattest::Listed(root, "RENAME~1.TXT", "Renamed report of 2024.txt")) << root;
        EXPECT_EQ(root.find("My Report 2024"), std::string::npos) << root;
        EXPECT_TRUE(fattest::Listed(root, "MYREPO~1.TXT", "My Report 2025.txt")) << root;
        EXPECT_EQ(fattest::Get(image_, "::My Report 2025.txt"), "replaced");
        EXPECT_EQ(fattest::Get(image_, "::Index.md"), "again");
        EXPECT_EQ(root.find("KOV1"), std::string::npos) << root;
        EXPECT_EQ(root.find("Temporary"), std::string::npos) << root;
        EXPECT_TRUE(fattest::Listed(root, "SHORT.TXT", "")) << root;
        EXPECT_TRUE(fattest::Listed(root, "INDEX.MD", "Index.md")) << root;
        EXPECT_TRUE(fattest::Listed(root, "MOVEDA~1.LON", "Moved along.long")) << root;
        EXPECT_TRUE(fattest::Listed(root, "PLUS_~1.TXT", "PLUS+.TXT")) << root;
        EXPECT_TRUE(fattest::Listed(root, "FOLDER~1", "Folder renamed")) << root;
        EXPECT_EQ(root.find("A.B.C"), std::string::npos) << root;
        EXPECT_EQ(root.find("TOOLONGNAME"), std::string::npos) << root;
        EXPECT_TRUE(fattest::Listed(sub, "MYREPO~2.TXT", "My Report 2025.txt")) << sub;
        EXPECT_EQ(sub.find("nnnnnn"), std::string::npos) << sub;
        EXPECT_EQ(sub.find("X.LONG"), std::string::npos) << sub;
        EXPECT_EQ(fattest::Get(image_, "::Renamed report of 2024.txt"), "My Report 2024.txt");
        EXPECT_EQ(fattest::Get(image_, "::Folder renamed/Ünïcödé näme.txt"), "Ünïcödé näme.txt");
        served_.reset();
        fs::remove(image_);
    }
}

// The volume label is no name of the directory: a folder or file named as
// the label keeps its name, with no long-name entries.
TEST_F(Kovfat, TheVolumeLabelIsNoTakenName) {
    fattest::MakeFloppy(image_, "DATES");
    Serve();
    fs::create_directory(At("DATES"));
    WriteHost(At("DATES/IN.TXT"), "in");
    EXPECT_EQ(Xattr(At("DATES"), "user.DOSSHORTNAME"), "DATES");
    Stop();
    const std::string lines = fattest::DirLines(image_);
    EXPECT_TRUE(fattest::Listed(lines, "DATES", "")) << lines;
    EXPECT_FALSE(fattest::Listed(lines, "DATES~1", "")) << lines;
    EXPECT_EQ(lines.find("~1"), std::string::npos) << lines;
    EXPECT_EQ(fattest::Get(image_, "::DATES/IN.TXT"), "in");
    EXPECT_EQ(fattest::Check(image_).exitCode, 0);
}

// fsck.fat takes a label with a character beyond ASCII for invalid and
// removes it when it repairs the disk: such a label is refused, one of
// ASCII capitals and digits is set, and the image stays clean.
TEST_F(Kovfat, ALabelTheImagesToolsWouldRemoveIsRefused) {
    fattest::MakeFloppy(image_, "OLD");
    Serve();
    const std::string accented = "\x8E" "DITION";
    EXPECT_NE(::setxattr(point_.c_str(), "user.DOSVOLUME", accented.data(), accented.size(), 0), 0);
    EXPECT_EQ(errno, EINVAL);
    const std::string plain = "NEW 2027";
    EXPECT_EQ(::setxattr(point_.c_str(), "user.DOSVOLUME", plain.data(), plain.size(), 0), 0);
    Stop();
    const fattest::ToolResult check = fattest::Check(image_);
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_NE(fattest::Tool({"mlabel", "-s", "-i", image_, "::"}).output.find("NEW 2027"), std::string::npos);
}

TEST_F(Kovfat, AReadOnlyImageRefusesChanges) {
    fattest::MakeFloppy(image_);
    fattest::PutText(image_, "::A.TXT", "a");
    Serve(true);
    EXPECT_EQ(ReadHost(At("A.TXT")), "a");
    EXPECT_FALSE(std::ofstream(At("B.TXT")).is_open());
    EXPECT_NE(::unlink(At("A.TXT").c_str()), 0);
    Stop();
}

TEST_F(Kovfat, AFileThatHoldsNoFatFileSystemIsNotServed) {
    WriteHost(image_, std::string(1474560, '\0'));
    const fattest::ToolResult r = fattest::Tool({fattest::KovfatPath(), image_, point_});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.output.find("not a FAT file system"), std::string::npos) << r.output;
    EXPECT_FALSE(fattest::IsMountPoint(point_));
}

}  // namespace

namespace {

// The DOS layer on a drive that kovfat serves: the DOS names are the FAT's
// short names (not aliases of the layer's own), and a listing reports the
// FAT's attributes, which it reads for the whole folder at once.
TEST_F(Kovfat, TheDosLayerTakesTheFatsShortNamesAndAttributes) {
    fattest::MakeFloppy(image_);
    // Put by mtools in this order, the two reports get the short names
    // against the order of their long names, which an alias of the layer's
    // own would follow.
    fattest::PutText(image_, "::My Report 2024.txt", "24");
    fattest::PutText(image_, "::My Report 2023.txt", "23");
    fattest::PutText(image_, "::index.md", "md");
    fattest::PutText(image_, "::HIDDEN.TXT", "h");
    fattest::PutText(image_, "::SYSRO.TXT", "s");
    ASSERT_EQ(fattest::Tool({"mattrib", "-i", image_, "+h", "-a", "::HIDDEN.TXT"}).exitCode, 0);
    ASSERT_EQ(fattest::Tool({"mattrib", "-i", image_, "+s", "+r", "::SYSRO.TXT"}).exitCode, 0);
    const std::string fat = fattest::DirLines(image_);
    ASSERT_TRUE(fattest::Listed(fat, "MYREPO~1.TXT", "My Report 2024.txt")) << fat;
    Serve();
    machine::MachineConfig config;
    config.drives[0] = {true, point_, true, false};
    config.drives[2] = {true, root_, false, false};
    machine::Install(config);
    std::map<std::string, uint8_t> found;
    dos::SearchRec rec;
    for (uint16_t rc = dos::FindFirst("A:\\*.*", dos::faAnyFile & ~dos::faVolumeID, rec); rc == 0;
         rc = dos::FindNext(rec))
        found[rec.name] = rec.attr;
    const std::map<std::string, uint8_t> expected = {
        {"MYREPO~1.TXT", dos::faArchive}, {"MYREPO~2.TXT", dos::faArchive}, {"INDEX.MD", dos::faArchive},
        {"HIDDEN.TXT", dos::faHidden}, {"SYSRO.TXT", dos::faArchive | dos::faSysFile | dos::faReadOnly}};
    EXPECT_EQ(found, expected);
    int handle = -1;
    ASSERT_EQ(dos::Open("A:\\MYREPO~1.TXT", 0, handle), 0);
    char buf[8] = {};
    uint32_t done = 0;
    dos::Read(handle, buf, sizeof buf, done);
    dos::Close(handle);
    EXPECT_EQ(std::string(buf, done), "24");
}

}  // namespace

namespace {

// A search on an image goes in the order of the directory's slots, as
// DOS and mdir see it: a name put into the slot a deleted one left comes
// where that one was, whenever it was made.
TEST_F(Kovfat, TheDosLayerFindsTheEntriesInTheOrderOfTheirSlots) {
    fattest::MakeFloppy(image_);
    for (const char* name : {"ZED.TXT", "ALPHA.TXT", "BETA.TXT"}) fattest::PutText(image_, std::string("::") + name, name);
    ASSERT_EQ(fattest::Tool({"mdel", "-i", image_, "::ALPHA.TXT"}).exitCode, 0);
    fattest::PutText(image_, "::GAMMA.TXT", "gamma");
    const std::string bare = fattest::Tool({"mdir", "-b", "-i", image_, "::"}).output;
    ASSERT_EQ(bare, "::/ZED.TXT\n::/GAMMA.TXT\n::/BETA.TXT\n") << "mtools put GAMMA.TXT elsewhere";
    Serve();
    machine::MachineConfig config;
    config.drives[0] = {true, point_, true, false};
    config.drives[2] = {true, root_, false, false};
    machine::Install(config);
    for (const char* pattern : {"A:\\*.*", "A:\\*.TXT"}) {
        SCOPED_TRACE(pattern);
        std::vector<std::string> found;
        dos::SearchRec rec;
        for (uint16_t rc = dos::FindFirst(pattern, dos::faAnyFile & ~dos::faVolumeID, rec); rc == 0;
             rc = dos::FindNext(rec))
            found.push_back(rec.name);
        EXPECT_EQ(found, (std::vector<std::string>{"ZED.TXT", "GAMMA.TXT", "BETA.TXT"}));
    }
}

// A FAT time in the hour the clocks skip in spring (02:30 on the last
// Sunday of March in Berlin) names no moment of the host: DOS reads it as
// written, and a real 03:30 of that night stays 03:30.
TEST_F(Kovfat, TheDosLayerReadsATimeOfTheSkippedHourAsWritten) {
    const char* oldTz = std::getenv("TZ");
    const std::string savedTz = oldTz ? oldTz : "";
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    fattest::MakeFloppy(image_);
    fattest::PutText(image_, "::GAP.TXT", "gap");
    fattest::PutText(image_, "::AFTER.TXT", "after");
    const uint16_t date = (2024 - 1980) << 9 | 3 << 5 | 31;
    const uint32_t gap = dos::PackTime(2024, 3, 31, 2, 30, 0), after = dos::PackTime(2024, 3, 31, 3, 30, 0);
    {
        fattest::RawImage raw(image_);
        for (const auto& [name, packed] : {std::pair<const char*, uint32_t>{"GAP.TXT", gap}, {"AFTER.TXT", after}}) {
            const size_t e = raw.Entry(name);
            raw.bytes[e + 22] = static_cast<char>(packed & 0xFF);
            raw.bytes[e + 23] = static_cast<char>((packed >> 8) & 0xFF);
            raw.bytes[e + 24] = static_cast<char>(date & 0xFF);
            raw.bytes[e + 25] = static_cast<char>(date >> 8);
        }
        raw.Save();
    }
    Serve();
    machine::MachineConfig config;
    config.drives[0] = {true, point_, true, false};
    config.drives[2] = {true, root_, false, false};
    machine::Install(config);
    std::map<std::string, uint32_t> found;
    dos::SearchRec rec;
    for (uint16_t rc = dos::FindFirst("A:\\*.TXT", dos::faAnyFile & ~dos::faVolumeID, rec); rc == 0;
         rc = dos::FindNext(rec))
        found[rec.name] = rec.time;
    std::map<std::string, uint32_t> opened;
    for (const char* name : {"GAP.TXT", "AFTER.TXT"}) {
        int handle = -1;
        if (dos::Open(std::string("A:\\") + name, 0, handle) != 0) continue;
        dos::GetFileTime(handle, opened[name]);
        dos::Close(handle);
    }
    if (oldTz) ::setenv("TZ", savedTz.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
    const std::map<std::string, uint32_t> expected = {{"GAP.TXT", gap}, {"AFTER.TXT", after}};
    EXPECT_EQ(found, expected);
    EXPECT_EQ(opened, expected);
}

// A folder whose long names do not fit one extended attribute: the layer
// asks each entry for its short name instead, and still takes the FAT's.
TEST_F(Kovfat, TheDosLayerTakesTheFatsShortNamesInAFolderOfManyLongNames) {
    fattest::MakeDisk(image_, 32 * 1024);
    Serve();
    const std::string folder = At("Many long names");
    fs::create_directory(folder);
    const std::string tail(200, 'x');
    constexpr int kCount = 320;  // 320 pairs of over 200 bytes: more than an attribute holds
    for (int k = 1; k <= kCount; ++k) WriteHost(folder + "/entry " + std::to_string(k) + " " + tail, std::to_string(k));
    char probe[8];
    ASSERT_LT(::getxattr(folder.c_str(), "user.DOSSHORTNAMES", probe, sizeof probe), 0);
    machine::MachineConfig config;
    config.drives[0] = {true, point_, true, false};
    config.drives[2] = {true, root_, false, false};
    machine::Install(config);
    std::set<std::string> names;
    dos::SearchRec rec;
    for (uint16_t rc = dos::FindFirst("A:\\MANYLO~1\\*.*", dos::faArchive, rec); rc == 0; rc = dos::FindNext(rec))
        names.insert(rec.name);
    std::set<std::string> fat;
    for (int k = 1; k <= kCount; ++k) {
        const std::string host = folder + "/entry " + std::to_string(k) + " " + tail;
        fat.insert(Xattr(host, "user.DOSSHORTNAME"));
    }
    EXPECT_EQ(names, fat);
    // The FAT numbered the aliases in the order of creation, the layer's own
    // would follow the order of the host names ("entry 10" before "entry 2").
    for (int k : {2, 10, 99, 320}) {
        const std::string dosName = Xattr(folder + "/entry " + std::to_string(k) + " " + tail, "user.DOSSHORTNAME");
        int handle = -1;
        ASSERT_EQ(dos::Open("A:\\MANYLO~1\\" + dosName, 0, handle), 0) << dosName;
        char buf[8] = {};
        uint32_t done = 0;
        dos::Read(handle, buf, sizeof buf, done);
        dos::Close(handle);
        EXPECT_EQ(std::string(buf, done), std::to_string(k)) << dosName;
    }
    Stop();
    EXPECT_EQ(fattest::Check(image_).exitCode, 0);
}

}  // namespace

namespace {

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// A listing hands the kernel every entry's attributes with its name, and
// kovfat keeps no attributes outside user.*: a security label or an access
// list is not supported there, which `ls -l` learns once for the drive. A
// long listing of a folder costs the server no request an entry, and the
// DOS attributes still answer.
TEST_F(Kovfat, ALongListingCostsNoRequestAnEntry) {
    constexpr int kFiles = 300;
    fattest::MakeDisk(image_, 32 * 1024);
    const std::string many = root_ + "/MANY";
    fs::create_directories(many);
    for (int k = 0; k < kFiles; ++k) WriteHost(many + "/F" + std::to_string(k) + ".TXT", std::to_string(k));
    fattest::Put(image_, many, "::");
    const std::string trace = root_ + "/trace.log";
    served_ = std::make_unique<fattest::Served>(image_, point_, false, trace);
    ASSERT_TRUE(served_->ok()) << "kovfat did not mount " << image_;
    const fattest::ToolResult listed = fattest::Tool({"ls", "-l", At("MANY")});
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    EXPECT_EQ(Count(listed.output, ".TXT\n"), size_t{kFiles}) << listed.output;
    EXPECT_EQ(Count(listed.output, "-rw-r--r-- 1 "), size_t{kFiles}) << listed.output;
    // The namespaces kovfat keeps nothing in are not supported; a name of
    // its own namespace that it does not keep is no attribute.
    const std::string file = At("MANY/F7.TXT");
    char buf[64];
    for (const char* name : {"security.selinux", "system.posix_acl_access", "trusted.x"}) {
        EXPECT_LT(::getxattr(file.c_str(), name, buf, sizeof buf), 0) << name;
        EXPECT_EQ(errno, ENOTSUP) << name;
    }
    EXPECT_LT(::getxattr(file.c_str(), "user.nothing", buf, sizeof buf), 0);
    EXPECT_EQ(errno, ENODATA);
    EXPECT_EQ(Xattr(file, "user.DOSATTRIB"), "0x20");
    Stop();
    const std::string requests = ReadHost(trace);
    ASSERT_GT(Count(requests, "opcode: READDIRPLUS"), 0u) << requests.substr(0, 4000);
    // The folder itself and F7.TXT are looked up; no entry is asked for
    // after the listing, by name or for its attributes.
    EXPECT_LE(Count(requests, "opcode: LOOKUP"), 2u);
    EXPECT_LE(Count(requests, "opcode: GETATTR"), 3u);
    // Two attributes ls asks for, once each; the six asked for here.
    EXPECT_LE(Count(requests, "opcode: GETXATTR"), 2u + 6u);
}

}  // namespace

namespace {

// The DOS layer's listing of an image folder asks kovfat for the folder's
// short names once, and nothing of the folder's own attributes, which the
// listing has just made stale: a folder costs its listing and one request.
TEST_F(Kovfat, TheDosLayerAsksOnceAFolderForItsNames) {
    constexpr int kFolders = 6;
    fattest::MakeFloppy(image_);
    const std::string tree = root_ + "/TREE";
    for (int d = 0; d < kFolders; ++d) {
        fs::create_directories(tree + "/D" + std::to_string(d));
        for (int f = 0; f < 4; ++f) WriteHost(tree + "/D" + std::to_string(d) + "/F" + std::to_string(f) + ".TXT", "x");
    }
    fattest::Put(image_, tree, "::");
    const std::string trace = root_ + "/trace.log";
    served_ = std::make_unique<fattest::Served>(image_, point_, false, trace);
    ASSERT_TRUE(served_->ok()) << "kovfat did not mount " << image_;
    machine::MachineConfig config;
    config.drives[0] = {true, point_, true, false};
    config.drives[2] = {true, root_, false, false};
    machine::Install(config);
    for (int d = 0; d < kFolders; ++d) {
        int found = 0;
        dos::SearchRec rec;
        for (uint16_t rc = dos::FindFirst("A:\\TREE\\D" + std::to_string(d) + "\\*.*", dos::faAnyFile & ~dos::faVolumeID, rec);
             rc == 0; rc = dos::FindNext(rec))
            found += rec.name.rfind("F", 0) == 0;
        EXPECT_EQ(found, 4) << d;
    }
    Stop();
    const std::string requests = ReadHost(trace);
    // One more for the first folder, which finds the drive an image's.
    EXPECT_LE(Count(requests, "user.DOSSHORTNAMES"), size_t{kFolders} + 2);
    EXPECT_LE(Count(requests, "opcode: GETATTR"), 3u);
}

}  // namespace

namespace {

// The kernel takes a listing a part at a time; a file written between two
// parts is handed on with what it holds now, never with what the listing
// found when it began: its size stays the written one.
TEST_F(Kovfat, AFileWrittenWhileItsFolderIsListedKeepsItsSize) {
    constexpr int kFiles = 900;
    fattest::MakeDisk(image_, 32 * 1024);
    const std::string many = root_ + "/MANY";
    fs::create_directories(many);
    for (int k = 0; k < kFiles; ++k) WriteHost(many + "/F" + std::to_string(k) + ".TXT", "x");
    fattest::Put(image_, many, "::");
    Serve();
    const std::string last = "F" + std::to_string(kFiles - 1) + ".TXT";
    DIR* dir = ::opendir(At("MANY").c_str());
    ASSERT_NE(dir, nullptr);
    // The first part of the listing holds the first entries only.
    ASSERT_NE(::readdir(dir), nullptr);
    WriteHost(At("MANY/" + last), std::string(5000, 'w'));
    std::set<std::string> seen;
    while (dirent* e = ::readdir(dir)) seen.insert(e->d_name);
    ::closedir(dir);
    EXPECT_EQ(seen.count(last), 1u);
    EXPECT_EQ(fs::file_size(At("MANY/" + last)), 5000u);
    EXPECT_TRUE(ReadHost(At("MANY/" + last)) == std::string(5000, 'w'));
}

}  // namespace

namespace {

// Another program gives an entry another short name (as the DOS layer of a
// DOS program's run does after a create): the shell's next listing of the
// folder shows it, though the kernel had the folder's times.
TEST_F(Kovfat, AShortNameSetByAnotherProgramReachesTheNextListing) {
    fattest::MakeFloppy(image_);
    ASSERT_EQ(fattest::Tool({"mmd", "-i", image_, "::SUB"}).exitCode, 0);
    fattest::PutText(image_, "::SUB/Long Name.txt", "long");
    Serve();
    // A folder written a while ago, whose listing the layer keeps.
    fs::last_write_time(At("SUB"), fs::file_time_type::clock::now() - std::chrono::hours(1));
    machine::MachineConfig config;
    config.drives[0] = {true, point_, true, false};
    config.drives[2] = {true, root_, false, false};
    machine::Install(config);
    auto names = [] {
        std::set<std::string> found;
        dos::SearchRec rec;
        for (uint16_t rc = dos::FindFirst("A:\\SUB\\*.*", dos::faArchive, rec); rc == 0; rc = dos::FindNext(rec))
            found.insert(rec.name);
        return found;
    };
    ASSERT_EQ(names(), (std::set<std::string>{"LONGNA~1.TXT"}));
    struct stat before, after;
    ASSERT_EQ(::stat(At("SUB").c_str(), &before), 0);
    const std::string wanted = "LONGNAME.TXT";
    ASSERT_EQ(::setxattr(At("SUB/Long Name.txt").c_str(), "user.DOSSHORTNAME", wanted.data(), wanted.size(), 0), 0);
    // The folder's change time moves with the change of a name in it.
    ASSERT_EQ(::stat(At("SUB").c_str(), &after), 0);
    EXPECT_TRUE(after.st_ctim.tv_sec != before.st_ctim.tv_sec || after.st_ctim.tv_nsec != before.st_ctim.tv_nsec);
    EXPECT_EQ(names(), (std::set<std::string>{"LONGNAME.TXT"}));
    // So does it with a change of an entry's attributes.
    ASSERT_EQ(::setxattr(At("SUB/Long Name.txt").c_str(), "user.DOSATTRIB", "0x22", 4, 0), 0);
    struct stat hidden;
    ASSERT_EQ(::stat(At("SUB").c_str(), &hidden), 0);
    EXPECT_TRUE(hidden.st_ctim.tv_sec != after.st_ctim.tv_sec || hidden.st_ctim.tv_nsec != after.st_ctim.tv_nsec);
}

}  // namespace
