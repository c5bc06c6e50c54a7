// Drives that are FAT disk images, through the real launcher and shell: kov
// mounts the image for its run, the shell lists it with the FAT's own short
// names (the host sees the long names), copies to and from it and deletes on it, and when kov ends the
// image is unmounted and consistent for fsck.fat and mtools.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/e2e/drive_mounts.h"

namespace fs = std::filesystem;

namespace {

using e2e::DrawnWithin;
using e2e::ReadHost;

std::string Pattern(size_t n, int seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 13 + seed + i / 251);
    return s;
}

class ImageDrives : public e2e::MountedDrives {
protected:
    void MapA(const std::string& image, const std::string& flags = "") {
        m.extraLines.push_back("drive A " + image + flags);  // line 7 of the machine file
        m.WriteMachineFile();
    }
};

TEST_F(ImageDrives, ListCopyBothWaysAndDeleteOnAFloppyImage) {
    const std::string image = m.root + "/floppy.img";
    fattest::MakeFloppy(image, "WORKDISK");
    const std::string readme = Pattern(3000, 1), deep = Pattern(700, 2), file = Pattern(12345, 3);
    fattest::Tool({"mmd", "-i", image, "::DOCS", "::DOCS/SUB"});
    fattest::PutText(image, "::DOCS/README.TXT", readme);
    fattest::PutText(image, "::DOCS/SUB/DEEP.TXT", deep);
    fattest::PutText(image, "::FILE.TXT", file);
    fattest::PutText(image, "::Long Name.txt", "long\r\n");
    const std::string back = Pattern(5000, 4);
    m.Write("BACK\\ONE.DAT", back);
    m.Write("BACK\\IN\\TWO.TXT", "two\r\n");
    fs::create_directories(m.driveC + "/DST");
    MapA(image);
    // A:\ lists DOCS, FILE.TXT, LONGNA~1.TXT; C:\ lists BACK, DST, UTILS.
    const e2e::ProcessResult r = RunKov(
        "wait 2\n"
        "click 122 30\n"          // drive A:
        "wait 2\n"
        "move 300 300\n"
        "shot a.png\n"
        "move 100 46\n"           // DOCS
        "down middle\n"
        "up\n"
        "move 100 57\n"           // FILE.TXT
        "down middle\n"
        "up\n"
        "click 40 130\n"          // Copy
        "wait 2\n"
        "click 172 30\n"          // C: in the picker
        "wait 2\n"
        "click 100 57\n"          // DST
        "wait 2\n"
        "shot picker.png\n"
        "click 40 250\n"          // Go
        "wait 3\n"
        "click 172 30\n"          // drive C:, in C:\\DST where the picker left it
        "wait 2\n"
        "key \\\n"                // to the root
        "wait 2\n"
        "move 100 46\n"           // BACK
        "down middle\n"
        "up\n"
        "click 40 130\n"          // Copy
        "wait 2\n"
        "click 122 30\n"          // A: in the picker, its root
        "wait 2\n"
        "shot picker2.png\n"
        "click 40 250\n"          // Go
        "wait 3\n"
        "click 122 30\n"          // drive A: lists BACK, DOCS, FILE.TXT, LONGNA~1.TXT
        "wait 2\n"
        "move 300 300\n"
        "shot a2.png\n"
        "move 100 79\n"           // LONGNA~1.TXT
        "down middle\n"
        "up\n"
        "click 40 180\n"          // Del
        "wait 1\n"
        "click 240 155\n"         // Yes
        "wait 2\n"
        "move 300 300\n"
        "shot a3.png\n"
        "key Esc\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;

    const e2e::Screen a = Shot("a.png");
    EXPECT_EQ(a.TextAt(110, 11, 40), "Directory of A:\\");
    EXPECT_EQ(a.TextAt(80, 42, 8), "DOCS");
    EXPECT_EQ(a.TextAt(80, 53, 8), "FILE");
    EXPECT_EQ(a.TextAt(80, 64, 8), "LONGNA~1");
    EXPECT_EQ(Shot("picker.png").TextAt(110, 11, 40), "Directory of C:\\DST");
    EXPECT_EQ(Shot("picker2.png").TextAt(110, 11, 40), "Directory of A:\\");
    const e2e::Screen a2 = Shot("a2.png");
    EXPECT_EQ(a2.TextAt(80, 42, 8), "BACK");  // written in the same second as DOCS: by name
    EXPECT_EQ(a2.TextAt(80, 53, 8), "DOCS");
    EXPECT_EQ(a2.TextAt(80, 79 - 4, 8), "LONGNA~1");
    const e2e::Screen a3 = Shot("a3.png");
    EXPECT_EQ(a3.TextAt(80, 75, 8), "");

    // A: -> C: arrived byte for byte.
    EXPECT_EQ(ReadHost(m.driveC + "/DST/DOCS/README.TXT"), readme);
    EXPECT_EQ(ReadHost(m.driveC + "/DST/DOCS/SUB/DEEP.TXT"), deep);
    EXPECT_EQ(ReadHost(m.driveC + "/DST/FILE.TXT"), file);
    // Unmounted, consistent, and mtools reads what the shell wrote.
    EXPECT_EQ(MountsLeft(), 0);
    EXPECT_EQ(RunFoldersLeft(), 0);
    const fattest::ToolResult fsck = fattest::Check(image);
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
    EXPECT_EQ(fattest::Get(image, "::BACK/ONE.DAT"), back);
    EXPECT_EQ(fattest::Get(image, "::BACK/IN/TWO.TXT"), "two\r\n");
    const std::string root = fattest::Dir(image);
    EXPECT_NE(root.find("FILE.TXT"), std::string::npos) << root;
    EXPECT_EQ(root.find("LONGNA~1"), std::string::npos) << root;
    EXPECT_EQ(root.find("Long Name"), std::string::npos) << root;
    EXPECT_EQ(fattest::Get(image, "::DOCS/README.TXT"), readme);
}

// Host files with long names copied onto the image and back: on the image
// each has its long name and, as its FAT short name, the DOS name the shell
// copied it under; back on C: the host names are the long names again.
TEST_F(ImageDrives, LongNamesGoOntoTheImageAndBack) {
    const std::string image = m.root + "/floppy.img";
    fattest::MakeFloppy(image);
    fs::create_directories(m.driveC + "/DST");
    const std::string back = m.driveC + "/BACK";
    fs::create_directories(back + "/Long Folder Name");
    // Written first, so copied first, though C: gives it the second alias
    // (in the order of the host names): the short name it gets on the
    // floppy is the one DOS asks for, not the first free one.
    const struct {
        std::string host, shortName;
    } files[] = {
        {"My Report 2024.txt", "MYREPO~2.TXT"},
        {"My Report 2023.txt", "MYREPO~1.TXT"},
        {"index.md", "INDEX.MD"},
        {"Long Folder Name/another long one.txt", "ANOTHE~1.TXT"},
    };
    for (const auto& f : files) {
        std::ofstream(back + "/" + f.host) << "text of " << f.host << "\r\n";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    MapA(image);
    // C:\ lists BACK, DST, UTILS.
    const e2e::ProcessResult r = RunKov(
        "wait 2\n"
        "move 100 46\n"           // BACK
        "down middle\n"
        "up\n"
        "click 40 130\n"          // Copy
        "wait 2\n"
        "click 122 30\n"          // A: in the picker
        "wait 2\n"
        "click 40 250\n"          // Go
        "wait 3\n"
        "click 122 30\n"          // drive A: lists BACK
        "wait 2\n"
        "move 300 300\n"
        "shot a.png\n"
        "move 100 46\n"           // BACK
        "down middle\n"
        "up\n"
        "click 40 130\n"          // Copy
        "wait 2\n"
        "click 172 30\n"          // C: in the picker
        "wait 2\n"
        "click 100 57\n"          // DST
        "wait 2\n"
        "shot picker.png\n"
        "click 40 250\n"          // Go
        "wait 3\n"
        "key Esc\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Shot("a.png").TextAt(80, 42, 8), "BACK");
    EXPECT_EQ(Shot("picker.png").TextAt(110, 11, 40), "Directory of C:\\DST");
    EXPECT_EQ(MountsLeft(), 0);

    const fattest::ToolResult fsck = fattest::Check(image);
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
    const std::string onA = fattest::DirLines(image, "::BACK"), deeper = fattest::DirLines(image, "::BACK/LONGFO~1");
    EXPECT_TRUE(fattest::Listed(onA, "LONGFO~1", "Long Folder Name")) << onA;
    for (const auto& f : files) {
        const size_t slash = f.host.rfind('/');
        const std::string name = slash == std::string::npos ? f.host : f.host.substr(slash + 1);
        EXPECT_TRUE(fattest::Listed(slash == std::string::npos ? onA : deeper, f.shortName, name))
            << f.host << "\n" << onA << deeper;
        EXPECT_EQ(fattest::Get(image, "::BACK/" + f.host), "text of " + f.host + "\r\n");
        // Back on C: under the long name.
        EXPECT_EQ(ReadHost(m.driveC + "/DST/BACK/" + f.host), "text of " + f.host + "\r\n") << f.host;
    }
}

// A copy over a file with a long name on the image: the question names
// its short name, and the new copy takes the old one's place with both
// names, the old short name free for it.
TEST_F(ImageDrives, ACopyOverALongNamedFileKeepsItsNames) {
    const std::string image = m.root + "/floppy.img";
    fattest::MakeFloppy(image);
    fattest::PutText(image, "::My Report 2024.txt", "old\r\n");
    std::ofstream(m.driveC + "/My Report 2024.txt") << "new\r\n";
    MapA(image);
    // C:\ lists UTILS, then COMMAND.COM, MYREPO~1.TXT.
    const e2e::ProcessResult r = RunKov(
        "wait 2\n"
        "move 100 68\n"           // MYREPO~1.TXT
        "down middle\n"
        "up\n"
        "click 40 130\n"          // Copy
        "wait 2\n"
        "click 122 30\n"          // A: in the picker
        "wait 2\n"
        "click 40 250\n"          // Go
        "wait 1\n"
        "shot ask.png\n"
        "click 244 200\n"         // Yes
        "wait 2\n"
        "key Esc\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Shot("ask.png").TextAt(215, 148, 25), "File MYREPO~1.TXT exists,");
    EXPECT_EQ(MountsLeft(), 0);
    const fattest::ToolResult fsck = fattest::Check(image);
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
    const std::string root = fattest::DirLines(image);
    EXPECT_TRUE(fattest::Listed(root, "MYREPO~1.TXT", "My Report 2024.txt")) << root;
    EXPECT_EQ(fattest::Get(image, "::My Report 2024.txt"), "new\r\n");
    EXPECT_NE(root.find("1 file"), std::string::npos) << root;  // no temporary copy left
}

// Copying more than the floppy holds: the copy stops with the shell's
// error, the source and what the floppy held are kept, and the image stays
// consistent.
TEST_F(ImageDrives, AFullFloppyLosesNothing) {
    const std::string image = m.root + "/floppy.img";
    fattest::MakeFloppy(image);
    fattest::PutText(image, "::OLD.TXT", "old data\r\n");
    const std::string big = Pattern(1600 * 1024, 5);
    m.Write("SRC\\BIG.BIN", big);
    MapA(image);
    {
        // Start in C:\SRC, which lists .. and BIG.BIN.
        std::string text = ReadHost(m.machineFile);
        text.replace(text.find("current C:\\\n"), 12, "current C:\\SRC\n");
        std::ofstream(m.machineFile) << text;
    }
    const e2e::ProcessResult r = RunKov(
        "wait 2\n"
        "move 100 57\n"           // BIG.BIN
        "down middle\n"
        "up\n"
        "click 40 130\n"          // Copy
        "wait 2\n"
        "click 122 30\n"          // A: in the picker
        "wait 2\n"
        "click 40 250\n"          // Go
        "wait 3\n"
        "shot full.png\n"
        "click 300 300\n"         // away with the message
        "wait 2\n"
        "key Esc\n");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const e2e::Screen full = Shot("full.png");
    EXPECT_EQ(full.TextAt(166, 18, 40), "Copying files to A:\\");
    EXPECT_TRUE(DrawnWithin(full, "Disk full", 150, 200, 350, 230));
    EXPECT_EQ(ReadHost(m.driveC + "/SRC/BIG.BIN"), big);
    EXPECT_EQ(MountsLeft(), 0);
    const fattest::ToolResult fsck = fattest::Check(image);
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
    EXPECT_EQ(fattest::Get(image, "::OLD.TXT"), "old data\r\n");
    // No partial copy is left behind that would pass for the file.
    const std::string root = fattest::Dir(image);
    if (root.find("BIG.BIN") != std::string::npos) {
        EXPECT_NE(fattest::Get(image, "::BIG.BIN"), big);
    }
}

// kov ended by a signal while a FAT16 disk image is mounted: SIGTERM and
// SIGHUP unmount in kov's handler; after SIGKILL the server goes with kov
// and unmounts itself, and the next start removes the run's folder. Every
// time the next start works and the image is consistent.
TEST_F(ImageDrives, AfterASignalTheImageIsUnmountedAndTheNextStartWorks) {
    const struct {
        int sig;
        int foldersLeft;  // run folders left for the next start
    } cases[] = {{SIGKILL, 1}, {SIGTERM, 0}, {SIGHUP, 0}};
    const std::string image = m.root + "/disk.img";
    fattest::MakeDisk(image, 16 * 1024);
    fattest::PutText(image, "::DATA.TXT", "data\r\n");
    m.extraLines.push_back("drive D " + image);
    m.WriteMachineFile();
    const std::string script = m.root + "/long.script";
    std::ofstream(script) << "wait 2\nclick 197 30\nwait 2000000000\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.sig));
        const pid_t kov = ::fork();
        if (kov == 0) {
            for (const auto& [k, v] : Env(script)) ::setenv(k.c_str(), v.c_str(), 1);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            const std::string kovPath = e2e::DistDir() + "/kov";
            ::execl(kovPath.c_str(), "kov", nullptr);
            ::_exit(127);
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (MountsLeft() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(MountsLeft(), 1) << "kov did not mount D:";
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ::kill(kov, c.sig);
        int status = 0;
        ::waitpid(kov, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig);
        const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (MountsLeft() > 0 && std::chrono::steady_clock::now() < gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(MountsLeft(), 0);
        EXPECT_EQ(RunFoldersLeft(), c.foldersLeft);
        EXPECT_EQ(fattest::Check(image).exitCode, 0);

        const e2e::ProcessResult r = RunKov(
            "wait 2\n"
            "click 197 30\n"          // drive D:
            "wait 2\n"
            "move 300 300\n"
            "shot d.png\n"
            "key Esc\n");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(Shot("d.png").TextAt(110, 11, 40), "Directory of D:\\");
        EXPECT_EQ(Shot("d.png").TextAt(80, 42, 8), "DATA");
        EXPECT_EQ(MountsLeft(), 0);
        EXPECT_EQ(RunFoldersLeft(), 0);
        EXPECT_EQ(fattest::Check(image).exitCode, 0);
    }
}

// What stops an image drive from mounting stops kov, with the line of the
// machine file and the cause.
TEST_F(ImageDrives, AnImageThatCannotBeMountedNamesItsLineAndTheCause) {
    const std::string zeros = m.root + "/zeros.img", busy = m.root + "/busy.img";
    std::ofstream(zeros, std::ios::binary) << std::string(1474560, '\0');
    fattest::MakeFloppy(busy);
    fattest::Served other(busy, m.root + "/other");
    ASSERT_TRUE(other.ok());
    const struct {
        std::string image;
        std::string says;
    } cases[] = {
        {zeros, "machine:7: drive A: " + zeros + ": not a FAT file system: no boot sector"},
        {busy, "machine:7: drive A: " + busy + ": mount failed: kovfat: " + busy +
                   ": the image is in use by another program"},
    };
    for (const auto& c : cases) {
        m.extraLines = {"drive A " + c.image};
        m.WriteMachineFile();
        const e2e::ProcessResult r = RunKov("wait 2\nkey Esc\n");
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_EQ(MountsLeft(), 0);
        EXPECT_EQ(RunFoldersLeft(), 0);
    }
}

}  // namespace
