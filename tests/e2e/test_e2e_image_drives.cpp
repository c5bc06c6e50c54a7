// Drives that are FAT disk images, through the real launcher and shell: kov
// mounts the image for its run, the shell lists it with the FAT's own short
// names, copies to and from it and deletes on it, and when kov ends the
// image is unmounted and consistent for fsck.fat and mtools.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/e2e/drive_mounts.h"

namespace fs = std::filesystem;

namespace {

std::string ReadHost(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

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
    EXPECT_EQ(fattest::Get(image, "::DOCS/README.TXT"), readme);
}

}  // namespace
