// Crafted disk images as drives, through the real launcher and shell: a
// long-name run that breaks, a directory that leads back into the one that
// holds it, an image cut short and a FAT too small. kov either starts the
// shell or refuses with the cause named; nothing crashes, and no command
// reaches files the user did not mark.
#include <gtest/gtest.h>

#include <string>
#include <filesystem>

#include "tests/e2e/drive_mounts.h"

namespace {

using e2e::ReadHost;

class CraftedImageDrives : public e2e::MountedDrives {
protected:
    void MapA(const std::string& image) {
        m.extraLines = {"drive A " + image};  // line 7 of the machine file
        m.WriteMachineFile();
    }
};

// The short names stand where their long-name runs break, as fsck.fat
// sees them; the image is served as it is.
TEST_F(CraftedImageDrives, ALongNameRunThatBreaksShowsTheShortNames) {
    const std::string image = m.root + "/probe-ordinal0.img";
    fattest::MakeOrdinalZeroProbe(image);
    const fattest::ToolResult before = fattest::Check(image);
    MapA(image);
    // A:\ lists the three files by their short names.
    const e2e::ProcessResult r = RunKov(
        "wait 2\n"
        "click 122 30\n"          // drive A:
        "wait 2\n"
        "move 300 300\n"
        "shot a.png\n"
        "key Esc\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.find("read-only"), std::string::npos) << r.output;
    const e2e::Screen a = Shot("a.png");
    EXPECT_EQ(a.TextAt(110, 11, 40), "Directory of A:\\");
    EXPECT_EQ(a.TextAt(80, 42, 12), "ABCDEF~1");
    EXPECT_EQ(a.TextAt(80, 53, 12), "LONGNA~1");
    EXPECT_EQ(a.TextAt(80, 64, 12), "OUTOFR~1");
    EXPECT_EQ(MountsLeft(), 0);
    EXPECT_EQ(fattest::Check(image).output, before.output);
}

// DIR1\SUB\LOOP leads back to DIR1: kov names it and serves the image
// read-only; a Del of SUB is refused and F1.BIN to F3.BIN, which were not
// marked, stay; a copy of SUB copies nothing through LOOP. The image is
// left byte for byte as it was.
TEST_F(CraftedImageDrives, ADirectoryCycleIsNamedAndNoDelNorCopyReachesThroughIt) {
    const std::string image = m.root + "/probe-cycle.img";
    fattest::MakeCycleProbe(image);
    std::filesystem::create_directories(m.driveC + "/DST");
    const std::string before = ReadHost(image);
    MapA(image);
    // A:\ lists DIR1, KEEP.TXT; A:\DIR1 lists .., SUB, F1.BIN, F2.BIN, F3.BIN;
    // C:\ lists DST, UTILS.
    const e2e::ProcessResult r = RunKov(
        "wait 2\n"
        "click 122 30\n"          // drive A:
        "wait 2\n"
        "click 100 46\n"          // DIR1
        "wait 2\n"
        "move 300 300\n"
        "shot dir1.png\n"
        "move 100 57\n"           // SUB
        "down middle\n"
        "up\n"
        "click 40 180\n"          // Del
        "wait 1\n"
        "click 240 155\n"         // Yes
        "wait 2\n"
        "shot refused.png\n"
        "click 324 267\n"         // No: no retry
        "wait 2\n"
        "move 300 300\n"
        "shot after.png\n"
        "move 100 57\n"           // SUB
        "down middle\n"
        "up\n"
        "click 40 130\n"          // Copy
        "wait 2\n"
        "click 172 30\n"          // C: in the picker
        "wait 2\n"
        "click 100 46\n"          // DST
        "wait 2\n"
        "click 40 250\n"          // Go
        "wait 3\n"
        "key Esc\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("machine:7: drive A: " + image + ": served read-only: the image is damaged "
                            "(fsck.fat can repair it): \\DIR1\\SUB\\LOOP: leads back to itself or to a "
                            "directory that holds it"),
              std::string::npos)
        << r.output;
    const e2e::Screen dir1 = Shot("dir1.png");
    EXPECT_EQ(dir1.TextAt(110, 11, 40), "Directory of A:\\DIR1");
    EXPECT_EQ(dir1.TextAt(80, 53, 8), "SUB");
    EXPECT_TRUE(e2e::DrawnWithin(Shot("refused.png"), "Disk is write-protected", 150, 200, 400, 245));
    const e2e::Screen after = Shot("after.png");
    EXPECT_EQ(after.TextAt(80, 53, 8), "SUB");
    EXPECT_EQ(after.TextAt(80, 64, 8), "F1");
    EXPECT_EQ(after.TextAt(80, 75, 8), "F2");
    EXPECT_EQ(after.TextAt(80, 86, 8), "F3");
    // The copy of SUB holds nothing that LOOP would have led to.
    EXPECT_TRUE(std::filesystem::is_directory(m.driveC + "/DST/SUB"));
    int copied = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(m.driveC + "/DST")) copied += e.is_regular_file();
    EXPECT_EQ(copied, 0);
    EXPECT_EQ(MountsLeft(), 0);
    EXPECT_TRUE(ReadHost(image) == before) << "the image was changed";
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(fattest::Get(image, "::DIR1/F" + std::to_string(k) + ".BIN"), std::string(600 * k, char('0' + k)));
    const fattest::ToolResult fsck = fattest::Check(image);
    EXPECT_NE(fsck.output.find("/DIR1/SUB/LOOP"), std::string::npos) << fsck.output;
}

// The faults kov names come from the image's own entries: a long name that
// holds an escape character reaches the terminal as printable text, never
// as a control sequence.
TEST_F(CraftedImageDrives, TheNameOfADamagedEntryReachesTheTerminalPrintable) {
    const std::string image = m.root + "/probe-escape.img";
    fattest::MakeFloppy(image);
    fattest::Tool({"mmd", "-i", image, "::DIR1", "::DIR1/LOOP"});
    fattest::RawImage raw(image);
    const size_t loop = raw.Entry("DIR1/LOOP");
    raw.bytes[loop + 1] = '\x1b';  // LOOP becomes L, ESC, OP
    raw.SetFat(raw.Cluster(loop), 0);
    raw.SetCluster(loop, raw.Cluster(raw.Entry("DIR1")));
    raw.Save();
    MapA(image);
    const e2e::ProcessResult r = RunKov("wait 2\nkey Esc\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find(": served read-only: the image is damaged (fsck.fat can repair it): "
                            "\\DIR1\\L\\x1BOP: leads back"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find('\x1b'), std::string::npos) << r.output;
}

// An image shorter than its file system, and one whose FAT cannot hold its
// clusters, stop kov with the line and the cause.
TEST_F(CraftedImageDrives, AnImageItsBootSectorDoesNotFitStopsKovWithTheCause) {
    const std::string shortImage = m.root + "/probe-short.img", smallFat = m.root + "/probe-small-fat.img";
    fattest::MakeShortProbe(shortImage);
    fattest::MakeSmallFatProbe(smallFat);
    const struct {
        std::string image, says;
    } cases[] = {
        {shortImage, "the image is shorter than its file system"},
        {smallFat, "the FAT is too small"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        MapA(c.image);
        const e2e::ProcessResult r = RunKov("wait 2\nkey Esc\n");
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_NE(r.output.find("machine:7: drive A: " + c.image + ": not a FAT file system: " + c.says),
                  std::string::npos)
            << r.output;
        EXPECT_EQ(MountsLeft(), 0);
        EXPECT_EQ(RunFoldersLeft(), 0);
    }
}

}  // namespace
