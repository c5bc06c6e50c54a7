// A CD image drive as DOSBox gets it: imgmount of a link with a plain name in
// the run's folder (a CUE sheet with its files linked beside it under the
// names the sheet writes), and the right to read those files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "launcher/dosbox_cd_image.h"
#include "launcher/dosbox_config.h"
#include "launcher/dosbox_confine.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a fresh folder with "My Games" for the disc files, its blank being part of the
// test, and "run" for the links. TearDown removes the whole tree.
class CdImageForDosbox : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kov-cdlinks-XXXXXX";
        dir = ::mkdtemp(tmpl);
        fs::create_directories(dir + "/My Games");
        fs::create_directories(dir + "/run");
    }
    void TearDown() override { fs::remove_all(dir); }
    // Describes a read-only drive whose source is an image file or a plain folder. The mnt folder
    // is only named here, not created.
    machine::DriveMap Drive(const std::string& source) const {
        machine::DriveMap map;
        map.mapped = true;
        map.readonly = true;
        map.source = source;
        map.folder = dir + "/mnt";
        return map;
    }
    std::string dir;
};

TEST_F(CdImageForDosbox, ACueSheetIsLinkedWithItsFilesAndImgmounted) {
    const std::string cue = dir + "/My Games/Game (1995).cue";
    std::ofstream(cue) << "FILE \"Game Data.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                          "FILE \"Music.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n";
    std::ofstream(dir + "/My Games/Game Data.bin") << "data";
    std::ofstream(dir + "/My Games/Music.bin") << "music";
    const std::string image = dosrun::CdImageLinks(Drive(cue), dir + "/run/D.CD");
    ASSERT_EQ(image, dir + "/run/D.CD/DISC.CUE");
    // canonical follows links, so equal results show that the plain name DISC.CUE leads to the
    // sheet whose own name has a blank and brackets.
    EXPECT_EQ(fs::canonical(image), fs::canonical(cue));
    EXPECT_EQ(fs::canonical(dir + "/run/D.CD/Game Data.bin"), fs::canonical(dir + "/My Games/Game Data.bin"));
    EXPECT_EQ(fs::canonical(dir + "/run/D.CD/Music.bin"), fs::canonical(dir + "/My Games/Music.bin"));

    dosrun::DosboxRun run;
    run.privateFolder = dir + "/run/RUN";
    // D carries the image path as its last field and E leaves it out, so one run covers both
    // imgmount and an ordinary mount.
    run.drives.push_back({'D', dir + "/run/D", true, false, "", image});
    run.drives.push_back({'E', dir + "/run/E", true, false});
    const std::string config = dosrun::DosboxConfig(run);
    EXPECT_NE(config.find("imgmount D " + image + " -t iso > NUL\n"), std::string::npos) << config;
    // The leading newline matters: "imgmount D " itself contains "mount D ", so a search without
    // it would always find a match.
    EXPECT_EQ(config.find("\nmount D "), std::string::npos) << config;
    EXPECT_NE(config.find("mount E " + dir + "/run/E -t cdrom > NUL\n"), std::string::npos) << config;

    const proc::Access access = dosrun::DosboxAccess(run, dir + "/run", "/usr/bin/dosbox", "", "");
    // The readable list must hold the paths of the links in the run's folder, compared as exact
    // strings, not only the files they lead to.
    for (const char* name : {"DISC.CUE", "Game Data.bin", "Music.bin"})
        EXPECT_NE(std::find(access.readable.begin(), access.readable.end(), dir + "/run/D.CD/" + name),
                  access.readable.end())
            << name;
}

TEST_F(CdImageForDosbox, AnIsoImageIsLinkedAndOtherDrivesAreNot) {
    const std::string iso = dir + "/My Games/disc.iso";
    std::string bytes(17 * 2048, '\0');
    // An ISO 9660 volume descriptor starts at sector 16, byte 32768, with type 1 and "CD001"; 17
    // sectors just hold it. The literal is split because C and D are hex digits and would be read
    // into the \x escape.
    bytes.replace(16 * 2048, 6, "\x01" "CD001");
    std::ofstream(iso, std::ios::binary) << bytes;
    const std::string image = dosrun::CdImageLinks(Drive(iso), dir + "/run/D.CD");
    ASSERT_EQ(image, dir + "/run/D.CD/DISC.ISO");
    EXPECT_EQ(fs::canonical(image), fs::canonical(iso));
    // A folder as source gives an empty path, and the next check shows that no link folder is left
    // behind.
    EXPECT_EQ(dosrun::CdImageLinks(Drive(dir + "/My Games"), dir + "/run/E.CD"), "");
    EXPECT_FALSE(fs::exists(dir + "/run/E.CD"));
}

}  // namespace
