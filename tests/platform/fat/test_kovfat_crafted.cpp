// kovfat on images that no tool writes: long-name runs that break, boot
// sectors that refuse the image, directories that lead back into
// themselves, chains that loop, leave the FAT or run into another's, and
// gaps that a file is grown by. Checked against fsck.fat and mtools.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "platform/fat/file_system.h"
#include "platform/fat/volume.h"
#include "tests/platform/fat/fat_tools.h"

namespace fs = std::filesystem;

namespace {

using fattest::Names;
using fattest::ReadHost;
using fattest::WriteHost;

std::string Pattern(size_t n, int seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + seed + i / 311);
    return s;
}

// The peak memory of a process so far, in KiB.
long PeakKib(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// The offset of the first byte that is not zero in a host file from `from`
// on, read a chunk at a time, and the file's size.
std::pair<off_t, off_t> FirstNonZero(const std::string& path, off_t from = 0) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return {-1, -1};
    static const std::string zeros(1 << 20, '\0');
    std::string buf(1 << 20, '\0');
    off_t at = from, found = -1;
    for (ssize_t n; found < 0 && (n = ::pread(fd, buf.data(), buf.size(), at)) > 0; at += n)
        if (std::memcmp(buf.data(), zeros.data(), static_cast<size_t>(n)) != 0)
            for (ssize_t k = 0; k < n && found < 0; ++k)
                if (buf[static_cast<size_t>(k)] != '\0') found = at + k;
    struct stat st {};
    ::fstat(fd, &st);
    ::close(fd);
    return {found < 0 ? st.st_size : found, st.st_size};
}

class Crafted : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = fattest::FuseMissing();
        if (!why.empty()) GTEST_SKIP() << why;
        if (!fs::exists(fattest::KovfatPath())) GTEST_SKIP() << "kovfat was not built";
        char tmpl[] = "/tmp/kovfat-crafted-XXXXXX";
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
    // Unmounts; the server must have ended by itself, with no report of a
    // sanitizer nor a signal.
    void StopCleanly() {
        served_->Stop();
        const int status = served_->status();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "kovfat ended with wait status " << status;
    }
    std::string At(const std::string& rel) const { return point_ + "/" + rel; }
    // A small FAT12 file system of 512-byte clusters, as the probes have.
    void MakeSmall() {
        fs::remove(image_);
        ASSERT_EQ(fattest::Tool({"mkfs.fat", "-C", "-F", "12", "-s", "1", "-r", "64", image_, "64"}).exitCode, 0);
    }
    std::string root_, image_, point_;
    std::unique_ptr<fattest::Served> served_;
};

// Long-name runs that break at an ordinal of 0 or beyond 20: the entries
// are listed by their short names as they stand, as fsck.fat sees them
// ("orphaned long file name part"), and the server lives on.
TEST_F(Crafted, ALongNameRunThatBreaksListsTheShortName) {
    fattest::MakeOrdinalZeroProbe(image_);
    Serve();
    const std::set<std::string> shortNames = {"LONGNA~1.TXT", "ABCDEF~1.TXT", "OUTOFR~1.TXT"};
    for (int round = 0; round < 2; ++round) EXPECT_EQ(Names(point_), shortNames);
    EXPECT_EQ(ReadHost(At("LONGNA~1.TXT")), "ordinal zero first\r\n");
    EXPECT_EQ(ReadHost(At("ABCDEF~1.TXT")), "ordinal zero after one\r\n");
    EXPECT_EQ(ReadHost(At("OUTOFR~1.TXT")), "ordinal 21\r\n");
    StopCleanly();
    const fattest::ToolResult fsck = fattest::Check(image_);
    EXPECT_NE(fsck.output.find("Orphaned long file name part"), std::string::npos) << fsck.output;
}

// An image that the boot sector's figures do not fit is refused with the
// cause, and nothing is mounted.
TEST_F(Crafted, AnImageTheBootSectorDoesNotFitIsRefusedWithTheCause) {
    const std::string partitioned = root_ + "/partitioned.img";
    {
        // A partition table whose FAT partition has a sector size of 768.
        MakeSmall();
        std::string fsBytes = ReadHost(image_);
        fsBytes[11] = 0x00;
        fsBytes[12] = 0x03;
        std::string mbr(512, '\0');
        mbr[446 + 4] = 0x06;
        mbr[446 + 8] = 1;
        mbr[446 + 12] = static_cast<char>(fsBytes.size() / 512);
        mbr[510] = 0x55;
        mbr[511] = static_cast<char>(0xAA);
        WriteHost(partitioned, mbr + fsBytes);
    }
    const std::string shortImage = root_ + "/short.img", smallFat = root_ + "/small-fat.img";
    fattest::MakeShortProbe(shortImage);
    fattest::MakeSmallFatProbe(smallFat);
    const struct {
        std::string image, says;
    } cases[] = {
        {shortImage, "the image is shorter than its file system"},
        {smallFat, "the FAT is too small"},
        {partitioned, "the partition holds bad sector size"},
    };
    for (const auto& c : cases) {
        for (bool readOnly : {false, true}) {
            SCOPED_TRACE(c.image + (readOnly ? " read-only" : ""));
            std::vector<std::string> argv = {fattest::KovfatPath(), c.image, point_};
            if (readOnly) argv.push_back("--readonly");
            const fattest::ToolResult r = fattest::Tool(argv);
            EXPECT_EQ(r.exitCode, 3) << r.output;
            EXPECT_NE(r.output.find("not a FAT file system: " + c.says), std::string::npos) << r.output;
            EXPECT_FALSE(fattest::IsMountPoint(point_));
        }
        EXPECT_NE(fattest::Check(c.image).exitCode, 0);
    }
}

// A directory entry that leads back into a directory that holds it is never
// followed: the image is served read-only, the entry answers EIO, and
// deleting the directory that holds it reaches nothing else. The image is
// left byte for byte as it was, for fsck.fat to repair.
TEST_F(Crafted, ADirectoryCycleIsNeverFollowedAndTheImageIsServedReadOnly) {
    fattest::MakeCycleProbe(image_);
    const std::string before = ReadHost(image_);
    const fattest::ToolResult fsck = fattest::Check(image_);
    ASSERT_NE(fsck.output.find("/DIR1/SUB/LOOP"), std::string::npos) << fsck.output;
    Serve();
    EXPECT_EQ(Names(At("DIR1")), (std::set<std::string>{"F1.BIN", "F2.BIN", "F3.BIN", "SUB"}));
    EXPECT_EQ(Names(At("DIR1/SUB")), (std::set<std::string>{"LOOP"}));
    errno = 0;
    DIR* loop = ::opendir(At("DIR1/SUB/LOOP").c_str());
    EXPECT_EQ(loop, nullptr);
    EXPECT_EQ(errno, EIO);
    if (loop) ::closedir(loop);
    std::error_code ec;
    fs::remove_all(At("DIR1/SUB"), ec);
    EXPECT_TRUE(ec);
    errno = 0;
    EXPECT_LT(::open(At("NEW.TXT").c_str(), O_WRONLY | O_CREAT, 0644), 0);
    EXPECT_EQ(errno, EROFS);
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(ReadHost(At("DIR1/F" + std::to_string(k) + ".BIN")), std::string(600 * k, char('0' + k)));
    EXPECT_EQ(ReadHost(At("KEEP.TXT")), "keep\r\n");
    StopCleanly();
    EXPECT_TRUE(ReadHost(image_) == before) << "the image was changed";
}

// The faults fsck.fat finds in an image are named by the check that opens
// it, each with the path of the entry (its short names) and what is wrong.
struct Fault {
    const char* what;
    void (*craft)(fattest::RawImage&);
    const char* says;  // "" for an image with none
};

uint32_t ClusterOf(const fattest::RawImage& raw, const std::string& name, int index) {
    uint32_t c = raw.Cluster(raw.Entry(name));
    for (int k = 0; k < index; ++k) c = raw.Fat(c);
    return c;
}

const Fault kFaults[] = {
    {"none", [](fattest::RawImage&) {}, ""},
    {"a loop", [](fattest::RawImage& r) { r.SetFat(ClusterOf(r, "LOOPED.BIN", 2), ClusterOf(r, "LOOPED.BIN", 0)); },
     "\\LOOPED.BIN: its chain of clusters loops"},
    {"past the end", [](fattest::RawImage& r) { r.SetFat(ClusterOf(r, "PAST.BIN", 1), r.clusterCount() + 7); },
     "\\PAST.BIN: its chain of clusters leaves the FAT"},
    {"a cross-link", [](fattest::RawImage& r) { r.SetFat(ClusterOf(r, "B.BIN", 2), ClusterOf(r, "A.BIN", 1)); },
     "\\B.BIN: its chain of clusters runs into another's"},
    {"in use but free", [](fattest::RawImage& r) { r.SetFat(ClusterOf(r, "FREE.BIN", 2), 0); },
     "\\FREE.BIN: a cluster of it is marked free"},
    {"a cycle", [](fattest::RawImage& r) { r.SetCluster(r.Entry("DIR1/SUB/LOOP"), r.Cluster(r.Entry("DIR1"))); },
     "\\DIR1\\SUB\\LOOP: leads back to itself or to a directory that holds it"},
    {"to the root", [](fattest::RawImage& r) { r.SetCluster(r.Entry("DIR1/SUB/LOOP"), 0); },
     "\\DIR1\\SUB\\LOOP: leads back to itself or to a directory that holds it"},
};

class CraftedFaults : public Crafted {
protected:
    // Files of 1536 bytes (three clusters) and a tree with an empty LOOP.
    void MakeFiles() {
        MakeSmall();
        for (const char* name : {"A.BIN", "B.BIN", "LOOPED.BIN", "PAST.BIN", "FREE.BIN"})
            fattest::PutText(image_, std::string("::") + name, Pattern(1536, name[0]));
        ASSERT_EQ(fattest::Tool({"mmd", "-i", image_, "::DIR1", "::DIR1/SUB", "::DIR1/SUB/LOOP"}).exitCode, 0);
        for (int k = 1; k <= 3; ++k) fattest::PutText(image_, "::DIR1/F" + std::to_string(k) + ".BIN", "file");
    }
    void Craft(const Fault& f) {
        fattest::RawImage raw(image_);
        f.craft(raw);
        raw.Save();
    }
    std::unique_ptr<fat::FileSystem> Open(bool readOnly) {
        std::string error;
        auto volume = fat::Volume::Open(image_, readOnly, error);
        EXPECT_TRUE(volume) << error;
        return volume ? std::make_unique<fat::FileSystem>(std::move(volume)) : nullptr;
    }
};

TEST_F(CraftedFaults, TheCheckNamesEachFaultThatFsckFinds) {
    for (const Fault& f : kFaults) {
        SCOPED_TRACE(f.what);
        MakeFiles();
        Craft(f);
        const fattest::ToolResult fsck = fattest::Check(image_);
        EXPECT_EQ(fsck.exitCode == 0, *f.says == '\0') << fsck.output;
        auto fs = Open(true);
        ASSERT_TRUE(fs);
        if (*f.says == '\0') {
            EXPECT_TRUE(fs->Faults().empty());
            continue;
        }
        ASSERT_EQ(fs->Faults().size(), 1u);
        EXPECT_EQ(fs->Faults()[0], f.says);
    }
}

// The shell's Del of a directory: what is inside first, then the directory;
// it stops at the first refusal.
int DeleteTree(fat::FileSystem& fs, const std::string& path, int depth = 0) {
    if (depth > 16) return -ELOOP;
    std::vector<fat::Listed> listed;
    if (int rc = fs.List(path, listed)) return rc;
    for (const auto& l : listed) {
        const std::string inner = path + "/" + l.name;
        if (int rc = l.status.directory ? DeleteTree(fs, inner, depth + 1) : fs.RemoveFile(inner)) return rc;
    }
    return fs.RemoveDirectory(path);
}

// Even where the volume is writable, an entry the check refused answers EIO
// to every request, and a Del through it reaches nothing else.
TEST_F(CraftedFaults, ARefusedEntryAnswersEioAndNoDeleteReachesThroughIt) {
    const struct {
        const Fault& fault;
        std::string path;
        bool inTree;  // the refused entry is inside DIR1\SUB
    } cases[] = {{kFaults[1], "/LOOPED.BIN", false}, {kFaults[2], "/PAST.BIN", false}, {kFaults[3], "/B.BIN", false},
                 {kFaults[5], "/DIR1/SUB/LOOP", true}, {kFaults[6], "/DIR1/SUB/LOOP", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault.what);
        MakeFiles();
        Craft(c.fault);
        {
            auto fs = Open(false);
            ASSERT_TRUE(fs);
            fat::Status st;
            EXPECT_EQ(fs->Stat(c.path, st), -EIO);
            std::vector<fat::Listed> listed;
            EXPECT_EQ(fs->List(c.path, listed), -EIO);
            char buf[64];
            size_t done = 0;
            EXPECT_EQ(fs->Read(c.path, 0, sizeof buf, buf, done), -EIO);
            EXPECT_EQ(fs->Write(c.path, 0, 4, "over", done), -EIO);
            EXPECT_EQ(fs->Truncate(c.path, 0), -EIO);
            EXPECT_EQ(fs->RemoveFile(c.path), -EIO);
            EXPECT_EQ(fs->RemoveDirectory(c.path), -EIO);
            EXPECT_EQ(fs->Rename(c.path, "/MOVED", false), -EIO);
            fs->CreateFile("/OTHER.TXT");
            EXPECT_EQ(fs->Rename("/OTHER.TXT", c.path, false), -EIO);
            if (c.inTree) {
                EXPECT_EQ(DeleteTree(*fs, "/DIR1/SUB"), -EIO);
            }
        }
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(fattest::Get(image_, "::DIR1/F" + std::to_string(k) + ".BIN"), "file");
        EXPECT_EQ(fattest::Get(image_, "::A.BIN"), Pattern(1536, 'A'));
    }
}

// Through the mount a listing names a refused entry but hands the kernel
// none of its attributes: a look at it after the listing, as a copy or
// `ls -l` makes, still answers EIO.
TEST_F(CraftedFaults, ARefusedEntryListedThroughTheMountAnswersEio) {
    const struct {
        const Fault& fault;
        std::string dir, name;
    } cases[] = {{kFaults[1], "", "LOOPED.BIN"}, {kFaults[3], "", "B.BIN"}, {kFaults[5], "DIR1/SUB", "LOOP"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault.what);
        MakeFiles();
        Craft(c.fault);
        Serve();
        const std::string dir = c.dir.empty() ? point_ : At(c.dir);
        EXPECT_EQ(Names(dir).count(c.name), 1u);
        struct stat st;
        errno = 0;
        EXPECT_NE(::lstat((dir + "/" + c.name).c_str(), &st), 0);
        EXPECT_EQ(errno, EIO);
        struct stat other;
        EXPECT_EQ(::lstat((point_ + "/A.BIN").c_str(), &other), 0);
        StopCleanly();
    }
}

// The clusters a reachable chain uses are never given to a write: not one
// marked free that a file uses, nor one that a refused chain runs into
// after the file that held it first is deleted.
TEST_F(CraftedFaults, NoWriteIsGivenAClusterThatAReachableChainUses) {
    MakeFiles();
    std::set<uint32_t> used;
    {
        fattest::RawImage raw(image_);
        used = {ClusterOf(raw, "FREE.BIN", 2), ClusterOf(raw, "A.BIN", 1), ClusterOf(raw, "A.BIN", 2)};
    }
    Craft(kFaults[3]);
    Craft(kFaults[4]);
    {
        auto fs = Open(false);
        ASSERT_TRUE(fs);
        EXPECT_EQ(fs->Faults().size(), 2u);
        ASSERT_EQ(fs->RemoveFile("/A.BIN"), 0);
        ASSERT_EQ(fs->CreateFile("/NEW.BIN"), 0);
        const std::string fill = Pattern(64 * 1024, 9);
        size_t done = 0;
        fs->Write("/NEW.BIN", 0, fill.size(), fill.data(), done);
        EXPECT_GT(done, 0u);
        EXPECT_LT(done, fill.size());
        std::string back(1536, '\0');
        ASSERT_EQ(fs->Read("/FREE.BIN", 0, back.size(), back.data(), done), 0);
        EXPECT_EQ(back, Pattern(1536, 'F'));
    }
    fattest::RawImage raw(image_);
    uint32_t c = raw.Cluster(raw.Entry("NEW.BIN"));
    for (uint32_t n = 0; c >= 2 && c < raw.clusterCount() + 2 && n < raw.clusterCount(); c = raw.Fat(c), ++n)
        EXPECT_EQ(used.count(c), 0u) << "cluster " << c;
}

// A file grown by a gap the disk cannot hold, or beyond the 4 GiB - 1 bytes
// FAT can hold, is refused before anything changes.
TEST_F(Crafted, AGapTheDiskCannotHoldIsRefusedAndChangesNothing) {
    fattest::MakeFloppy(image_);
    fattest::PutText(image_, "::FILE.BIN", Pattern(5000, 1));
    Serve();
    struct statvfs before {};
    ASSERT_EQ(::statvfs(point_.c_str(), &before), 0);
    const std::string file = At("FILE.BIN");
    const struct {
        const char* what;
        bool truncate;
        off_t at;
        int error;
    } cases[] = {
        {"truncate to 100 MiB", true, 100 << 20, ENOSPC},
        {"write at 100 MiB", false, 100 << 20, ENOSPC},
        {"truncate to 4 GiB", true, off_t{1} << 32, EFBIG},
        {"write at 4 GiB - 1", false, (off_t{1} << 32) - 1, EFBIG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int fd = ::open(file.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        errno = 0;
        const long rc = c.truncate ? ::ftruncate(fd, c.at) : ::pwrite(fd, "xy", 2, c.at);
        const int error = errno;
        ::close(fd);
        EXPECT_LT(rc, 0);
        EXPECT_EQ(error, c.error);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 5000);
        struct statvfs now {};
        ASSERT_EQ(::statvfs(point_.c_str(), &now), 0);
        EXPECT_EQ(now.f_bfree, before.f_bfree);
    }
    EXPECT_EQ(ReadHost(file), Pattern(5000, 1));
    StopCleanly();
    const fattest::ToolResult fsck = fattest::Check(image_);
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
    EXPECT_EQ(fattest::Get(image_, "::FILE.BIN"), Pattern(5000, 1));
}

// A large gap is filled in steps: the server's memory does not grow by it.
TEST_F(Crafted, ALargeGapIsFilledWithoutABufferOfItsSize) {
    fattest::MakeDisk(image_, 256 * 1024);
    fattest::PutText(image_, "::GROWN.BIN", "head");
    Serve();
    const long peak = PeakKib(served_->pid());
    ASSERT_GT(peak, 0);
    constexpr off_t kSize = 160 << 20;
    ASSERT_EQ(::truncate(At("GROWN.BIN").c_str(), kSize), 0) << std::strerror(errno);
    const int fd = ::open(At("WRITTEN.BIN").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, "tail", 4, 64 << 20), 4);
    ::close(fd);
    EXPECT_LT(PeakKib(served_->pid()) - peak, 32 * 1024);
    struct stat st {};
    ASSERT_EQ(::stat(At("GROWN.BIN").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, kSize);
    StopCleanly();
    const fattest::ToolResult fsck = fattest::Check(image_);
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
    const std::string grown = root_ + "/grown", written = root_ + "/written";
    ASSERT_EQ(fattest::Tool({"mcopy", "-n", "-i", image_, "::GROWN.BIN", grown}).exitCode, 0);
    ASSERT_EQ(fattest::Tool({"mcopy", "-n", "-i", image_, "::WRITTEN.BIN", written}).exitCode, 0);
    EXPECT_EQ(FirstNonZero(grown), (std::pair<off_t, off_t>{0, kSize}));
    EXPECT_EQ(FirstNonZero(grown, 4), (std::pair<off_t, off_t>{kSize, kSize}));
    EXPECT_EQ(FirstNonZero(written), (std::pair<off_t, off_t>{64 << 20, (64 << 20) + 4}));
}

// Cut to part of a cluster, a file keeps the cluster that holds its tail.
TEST_F(Crafted, ATruncateToPartOfAClusterKeepsTheClusterOfItsTail) {
    fattest::MakeFloppy(image_);
    const std::string data = Pattern(5000, 2);
    fattest::PutText(image_, "::CUT.BIN", data);
    fattest::PutText(image_, "::AFTER.BIN", Pattern(3000, 3));
    Serve();
    ASSERT_EQ(::truncate(At("CUT.BIN").c_str(), 1300), 0);
    WriteHost(At("NEW.BIN"), Pattern(4000, 4));
    EXPECT_EQ(ReadHost(At("CUT.BIN")), data.substr(0, 1300));
    StopCleanly();
    const fattest::ToolResult fsck = fattest::Check(image_);
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
    EXPECT_EQ(fattest::Get(image_, "::CUT.BIN"), data.substr(0, 1300));
    EXPECT_EQ(fattest::Get(image_, "::NEW.BIN"), Pattern(4000, 4));
    EXPECT_EQ(fattest::Get(image_, "::AFTER.BIN"), Pattern(3000, 3));
}

// On a fresh floppy a file of 340 clusters ends at cluster 341, whose FAT12
// entry lies across the first two sectors of the FAT.
TEST_F(Crafted, AChainWhoseFatEntryCrossesASectorIsWrittenWhole) {
    fattest::MakeFloppy(image_);
    Serve();
    const std::string data = Pattern(340 * 512, 5);
    WriteHost(At("WIDE.BIN"), data);
    StopCleanly();
    const fattest::ToolResult fsck = fattest::Check(image_);
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
    EXPECT_EQ(fattest::Get(image_, "::WIDE.BIN"), data);
}

}  // namespace

namespace {

// The names of a directory's short entries as mdir lists them, one a line.
std::set<std::string> MtoolsNames(const std::string& image) {
    const fattest::ToolResult r = fattest::Tool({"mdir", "-b", "-i", image, "::"});
    std::set<std::string> names;
    size_t start = 0;
    while (start < r.output.size()) {
        size_t end = r.output.find('\n', start);
        if (end == std::string::npos) end = r.output.size();
        std::string line = r.output.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.rfind("::/", 0) == 0) names.insert(line.substr(3));
        start = end + 1;
    }
    return names;
}

}  // namespace

// Whatever stands behind a directory's end mark (a first byte of 00h) is no
// entry, also once a new entry is written where the mark stood: the mark
// moves behind the new entry, so nothing old comes to light.
TEST_F(Crafted, WhatStandsBehindTheEndMarkStaysHiddenWhenEntriesAreMade) {
    MakeSmall();
    fattest::PutText(image_, "::A.TXT", "a\r\n");
    {
        fattest::RawImage raw(image_);
        const size_t a = raw.Entry("A.TXT");
        ASSERT_EQ(raw.bytes[a + 32], '\0');
        // Old entries past the mark, as a disk tool that clears only the
        // first byte leaves them.
        const struct {
            size_t at;
            const char* name;
            char attr;
        } old[] = {{a + 64, "OLDFILE1TXT", 0x20}, {a + 96, "OLDFILE2TXT", 0x20}, {a + 160, "OLDFILE3TXT", 0x20}};
        for (const auto& o : old) {
            std::memcpy(&raw.bytes[o.at], o.name, 11);
            raw.bytes[o.at + 11] = o.attr;
        }
        raw.Save();
    }
    ASSERT_EQ(fattest::Check(image_).exitCode, 0);
    Serve();
    EXPECT_EQ(Names(point_), (std::set<std::string>{"A.TXT"}));
    WriteHost(At("B.TXT"), "b");
    EXPECT_EQ(Names(point_), (std::set<std::string>{"A.TXT", "B.TXT"}));
    WriteHost(At("A new long file name.txt"), "long");
    EXPECT_EQ(Names(point_), (std::set<std::string>{"A.TXT", "B.TXT", "A new long file name.txt"}));
    StopCleanly();
    const fattest::ToolResult fsck = fattest::Check(image_);
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
    EXPECT_EQ(MtoolsNames(image_), (std::set<std::string>{"A.TXT", "B.TXT", "A new long file name.txt"}));
}

// A short name holding a slash or a NUL byte names no host file: the entry
// is not listed, and the image is served read-only as any damaged one.
TEST_F(Crafted, AShortNameNoHostNameCanHoldIsNotListedAndTheImageIsServedReadOnly) {
    MakeSmall();
    fattest::PutText(image_, "::AB.TXT", "slash\r\n");
    fattest::PutText(image_, "::CD.TXT", "nul\r\n");
    fattest::PutText(image_, "::OK.TXT", "ok\r\n");
    {
        fattest::RawImage raw(image_);
        raw.bytes[raw.Entry("AB.TXT") + 1] = '/';
        raw.bytes[raw.Entry("CD.TXT") + 1] = '\0';
        raw.Save();
    }
    const std::string before = ReadHost(image_);
    Serve();
    EXPECT_EQ(Names(point_), (std::set<std::string>{"OK.TXT"}));
    EXPECT_EQ(ReadHost(At("OK.TXT")), "ok\r\n");
    EXPECT_LT(::open(At("NEW.TXT").c_str(), O_WRONLY | O_CREAT, 0644), 0);
    EXPECT_EQ(errno, EROFS);
    StopCleanly();
    EXPECT_EQ(ReadHost(image_) == before, true);
}
