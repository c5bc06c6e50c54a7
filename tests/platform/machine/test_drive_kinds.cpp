// The kinds of drive a machine file's line can name besides a folder: the
// file found there told apart by its first bytes (CD images, archives made
// by the real archivers, FAT images by mkfs.fat), CUE sheets read for
// their data track, and the remotes told apart by their prefix.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/machine/drive_kinds.h"

namespace {

namespace fs = std::filesystem;
using machine::DriveKind;

class DriveKinds : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kov-kinds-XXXXXX";
        dir = ::mkdtemp(tmpl);
        fs::create_directories(dir + "/src");
        std::ofstream(dir + "/src/README.TXT") << "hello\r\n";
    }
    void TearDown() override { fs::remove_all(dir); }
    // Runs a tool of the host in dir; its exit code.
    int Tool(const std::string& line) const { return std::system(("cd '" + dir + "' && " + line + " >/dev/null 2>&1").c_str()); }
    std::string dir;
};

TEST_F(DriveKinds, FilesAreToldApartByWhatTheyHold) {
    struct Case {
        const char* file;
        const char* make;   // "" for a file written by the test
        DriveKind kind;
    };
    const std::vector<Case> cases = {
        {"disc.iso", "xorriso -as mkisofs -J -R -V DISC -o disc.iso src", DriveKind::cdImage},
        {"disc.img", "xorriso -as mkisofs -V DISC -o disc.img src", DriveKind::cdImage},  // an ISO by any name
        {"pack.zip", "cd src && zip -q ../pack.zip README.TXT", DriveKind::archive},
        {"pack.tar", "tar cf pack.tar src", DriveKind::archive},
        {"pack.tgz", "tar czf pack.tgz src", DriveKind::archive},
        {"pack.tar.bz2", "tar cjf pack.tar.bz2 src", DriveKind::archive},
        {"pack.tar.xz", "tar cJf pack.tar.xz src", DriveKind::archive},
        {"floppy.img", "mkfs.fat -C floppy.img 1440", DriveKind::fatImage},
        {"game.CUE", "", DriveKind::cueSheet},
        {"notes.txt", "", DriveKind::fatImage},  // kovfat is the one to refuse it
    };
    for (const Case& c : cases) {
        if (*c.make) {
            ASSERT_EQ(Tool(c.make), 0) << c.make;
        } else {
            std::ofstream(dir + "/" + c.file) << "FILE \"x.bin\" BINARY\n";
        }
        EXPECT_EQ(machine::FileKind(dir + "/" + c.file), c.kind) << c.file;
        machine::DriveMap map;
        map.mapped = true;
        map.folder = dir + "/" + c.file;
        EXPECT_EQ(machine::KindOf(map), c.kind) << c.file;
    }
}

// A raw BIN track: 2352-byte sectors, the volume descriptor in sector 16
// after 16 bytes of sync and header.
TEST_F(DriveKinds, ARawBinTrackIsACdImage) {
    std::string bin(17 * 2352, '\0');
    bin.replace(16 * 2352 + 16, 6, "\x01" "CD001");
    std::ofstream(dir + "/track.bin", std::ios::binary) << bin;
    EXPECT_EQ(machine::FileKind(dir + "/track.bin"), DriveKind::cdImage);
    bin.replace(16 * 2352 + 16, 6, std::string(6, '\0'));
    std::ofstream(dir + "/track.bin", std::ios::binary) << bin;
    EXPECT_EQ(machine::FileKind(dir + "/track.bin"), DriveKind::fatImage);
}

TEST_F(DriveKinds, FoldersAndRemotes) {
    machine::DriveMap folder;
    folder.mapped = true;
    folder.folder = dir + "/src";
    EXPECT_EQ(machine::KindOf(folder), DriveKind::folder);
    machine::DriveMap remote;
    remote.mapped = true;
    remote.remote = true;
    remote.source = "me@host:/srv";
    EXPECT_EQ(machine::KindOf(remote), DriveKind::sshfs);
    remote.source = "rclone:cloud:games/dos";
    EXPECT_EQ(machine::KindOf(remote), DriveKind::rclone);
    EXPECT_TRUE(machine::ReadOnlyKind(DriveKind::cdImage));
    EXPECT_TRUE(machine::ReadOnlyKind(DriveKind::archive));
    EXPECT_FALSE(machine::ReadOnlyKind(DriveKind::rclone));
}

TEST_F(DriveKinds, ACueSheetNamesItsDataTrackOrWhatIsWrong) {
    std::ofstream(dir + "/Game Data.bin") << "data";
    std::ofstream(dir + "/music.bin") << "audio";
    struct Case {
        const char* sheet;
        const char* data;    // the data file's name, "" for none
        const char* error;   // "" when the sheet is sound
    };
    const std::vector<Case> cases = {
        {"FILE \"Game Data.bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n"
         "  TRACK 02 AUDIO\r\n    INDEX 00 10:00:00\r\n    INDEX 01 10:02:00\r\n",
         "Game Data.bin", ""},
        {"FILE music.bin BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
         "FILE \"Game Data.bin\" BINARY\n  TRACK 02 MODE2/2352\n    INDEX 01 00:00:00\n",
         "Game Data.bin", ""},
        {"FILE music.bin BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n", "", ""},
        {"FILE \"gone.bin\" BINARY\n  TRACK 01 MODE1/2352\n", "", "line 1 of the CUE sheet: the file gone.bin is missing"},
        {"REM x\nFILE \"Game Data.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 MODE1/2352\n"
         "    INDEX 01 03:00:00\n",
         "", "line 6 of the CUE sheet: the data track does not start its file"},
        {"REM nothing\n", "", "the CUE sheet names no file"},
    };
    for (const Case& c : cases) {
        std::ofstream(dir + "/game.cue") << c.sheet;
        machine::CueSheet sheet;
        std::string error;
        const bool ok = machine::ReadCueSheet(dir + "/game.cue", sheet, error);
        EXPECT_EQ(ok, *c.error == '\0') << c.sheet;
        EXPECT_EQ(error, c.error) << c.sheet;
        if (ok) {
            EXPECT_EQ(sheet.dataFile, *c.data ? dir + "/" + c.data : "") << c.sheet;
        }
    }
}

// The remote reaches rclone after "--", but one that reads as an option is
// refused with its line all the same.
TEST_F(DriveKinds, AnRcloneRemoteThatReadsAsAnOptionIsRefused) {
    const std::string machineFile = dir + "/machine";
    std::ofstream(machineFile) << "drive C " << dir << "/src\ndrive S rclone:--config=/etc/x:path\ndrive T rclone:cloud:ok\n";
    const machine::MachineConfig config = machine::ParseMachineFile(machineFile);
    const std::vector<std::string> problems = machine::CheckMachine(config);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], machineFile + ":2: drive S: the remote folder rclone:--config=/etc/x:path starts with '-'");
}

}  // namespace
