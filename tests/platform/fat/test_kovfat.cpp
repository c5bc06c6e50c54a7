// kovfat against the real tools: images made with mkfs.fat and filled with
// mtools, changed through a real FUSE mount, then checked by fsck.fat and
// read back with mtools.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "tests/platform/fat/fat_tools.h"

namespace fs = std::filesystem;

namespace {

std::string ReadHost(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void WriteHost(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

std::string Pattern(size_t n, int seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 31 + seed + i / 509);
    return s;
}

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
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

TEST_F(Kovfat, TheFatsShortNamesAreTheNames) {
    fattest::MakeFloppy(image_, "FLOPPY");
    fattest::PutText(image_, "::Long Name.txt", "long\r\n");
    fattest::PutText(image_, "::hello.txt", "hello\r\n");
    ASSERT_EQ(fattest::Tool({"mmd", "-i", image_, "::SUB"}).exitCode, 0);
    Serve();
    EXPECT_EQ(Names(point_), (std::set<std::string>{"LONGNA~1.TXT", "HELLO.TXT", "SUB"}));
    EXPECT_EQ(ReadHost(At("LONGNA~1.TXT")), "long\r\n");
    // Either name finds the file, in any case; only the short one is listed.
    EXPECT_EQ(ReadHost(At("Long Name.txt")), "long\r\n");
    EXPECT_EQ(ReadHost(At("hello.TXT")), "hello\r\n");
    EXPECT_EQ(Xattr(At("HELLO.TXT"), "user.DOSATTRIB"), "0x20");
    EXPECT_EQ(Xattr(At("SUB"), "user.DOSATTRIB"), "0x10");
    EXPECT_EQ(Xattr(point_, "user.DOSVOLUME"), "FLOPPY");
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

TEST_F(Kovfat, NamesThatAreNoDosNamesAreRefused) {
    fattest::MakeFloppy(image_);
    Serve();
    for (const char* name : {"Long Name.txt", "TOOLONGNAME.TXT", "A.B.C", "X.LONG", "PLUS+.TXT"}) {
        std::ofstream out(At(name));
        EXPECT_FALSE(out.is_open()) << name;
    }
    EXPECT_TRUE(Names(point_).empty());
    Stop();
    EXPECT_EQ(fattest::Check(image_).exitCode, 0);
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
