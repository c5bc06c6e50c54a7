// What a desktop finds of KOV once installed (`cmake --install` into a
// DESTDIR, as the Debian package is made): an icon for every hicolor size,
// the small ones drawn for their size, the large ones the shell's own
// screen; AppStream metadata that appstreamcli accepts and that names this
// release; and a Debian changelog of the project's version.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "tests/e2e/e2e_util.h"

namespace fs = std::filesystem;

namespace {

using e2e::ReadHost;

constexpr uint32_t kYellow = 0xF2F200, kBlue = 0x003CA1, kBlack = 0x000000;

std::string ProjectVersion() {
    std::smatch m;
    const std::string text = ReadHost(std::string(KOV_SOURCE_DIR) + "/CMakeLists.txt");
    if (!std::regex_search(text, m, std::regex(R"(project\(KOV VERSION ([0-9.]+))"))) return {};
    return m[1];
}

// An install of this build into a scratch DESTDIR, under /usr.
struct Installed {
    e2e::Machine scratch;  // only its folder
    std::string usr;
    std::string output;
    int exitCode = -1;
    Installed() {
        const std::string dest = scratch.root + "/dest";
        usr = dest + "/usr";
        auto r = e2e::Run({KOV_CMAKE, "--install", KOV_BINARY_DIR, "--prefix", "/usr"}, {{"DESTDIR", dest}},
                          scratch.root, 120);
        exitCode = r.exitCode;
        output = r.output;
    }
};

std::map<uint32_t, int> Colours(const e2e::Screen& s) {
    std::map<uint32_t, int> colours;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) ++colours[s.Pixel(x, y)];
    return colours;
}

TEST(DesktopIcons, EveryHicolorSizeIsThereAndTheSmallOnesAreDrawnCrisp) {
    Installed inst;
    ASSERT_EQ(inst.exitCode, 0) << inst.output;
    const std::string apps = inst.usr + "/share/icons/hicolor/";
    for (int size : {16, 32, 48, 64}) {
        SCOPED_TRACE(size);
        e2e::Screen icon;
        ASSERT_TRUE(icon.Load(apps + std::to_string(size) + "x" + std::to_string(size) + "/apps/kov.png"));
        EXPECT_EQ(icon.width, size);
        EXPECT_EQ(icon.height, size);
        // Drawn in a few of the shell's colours on whole pixels: a shrunken
        // screenshot is a blend of many greys instead.
        const auto colours = Colours(icon);
        EXPECT_LE(colours.size(), 8u);
        const int area = size * size;
        EXPECT_GT(colours.count(kYellow) ? colours.at(kYellow) : 0, area / 8);
        EXPECT_GT(colours.count(kBlue) ? colours.at(kBlue) : 0, area / 8);
        // The folder sits in the middle, its outline on the blue.
        EXPECT_EQ(icon.Pixel(size / 2, size * 7 / 16), kYellow);
        EXPECT_EQ(icon.Pixel(0, 0), kBlack);
    }
    // The two large sizes are pieces of the same screenshot of the shell,
    // pixel for pixel: 256 holds 128 as its top left quarter.
    e2e::Screen icon128, icon256;
    ASSERT_TRUE(icon128.Load(apps + "128x128/apps/kov.png"));
    ASSERT_TRUE(icon256.Load(apps + "256x256/apps/kov.png"));
    ASSERT_EQ(icon256.width, 256);
    ASSERT_EQ(icon256.height, 256);
    int same = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) same += icon256.Pixel(x, y) == icon128.Pixel(x, y);
    EXPECT_EQ(same, 128 * 128);
    EXPECT_GT(Colours(icon256)[0xB2B2B2], 256 * 256 / 4);
}

TEST(AppStreamMetadata, ValidatesAndNamesThisReleaseAndTheMenuEntry) {
    Installed inst;
    ASSERT_EQ(inst.exitCode, 0) << inst.output;
    const std::string metainfo = inst.usr + "/share/metainfo/org.example.kov.metainfo.xml";
    const std::string text = ReadHost(metainfo);
    ASSERT_FALSE(text.empty()) << metainfo;
    const std::string version = ProjectVersion();
    ASSERT_FALSE(version.empty());
    EXPECT_NE(text.find("<release version=\"" + version + "\" date=\""), std::string::npos) << text;
    EXPECT_EQ(text.find('@'), std::string::npos) << text;
    // The menu entry it names is installed beside it.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(<launchable type="desktop-id">([^<]+)</launchable>)")));
    EXPECT_TRUE(fs::exists(inst.usr + "/share/applications/" + m[1].str())) << m[1];
    // Both screenshots the build takes are named, and the build has them.
    for (const char* shot : {"shell.png", "tree.png"}) {
        EXPECT_NE(text.find(std::string("/") + shot + "</image>"), std::string::npos) << shot;
        e2e::Screen s;
        EXPECT_TRUE(s.Load(std::string(KOV_BINARY_DIR) + "/desktop/screenshots/" + shot)) << shot;
        EXPECT_EQ(s.width, 640) << shot;
    }
    if (!e2e::HostHas("appstreamcli")) {
        ADD_FAILURE() << "appstreamcli is missing (appstream, scripts/deps.sh)";
        return;
    }
    auto v = e2e::Run({"/usr/bin/appstreamcli", "validate", "--no-net", "--pedantic", metainfo}, {},
                      inst.scratch.root, 60);
    EXPECT_EQ(v.exitCode, 0) << v.output;
}

// The manual page tells all a user can do and where KOV keeps its files:
// every kind of drive, the programs it runs, every variable it reads.
TEST(ManualPage, NamesEveryKindOfDriveEveryVariableAndEveryFileKept) {
    if (!e2e::HostHas("man")) {
        ADD_FAILURE() << "man is missing (man-db, scripts/deps.sh)";
        return;
    }
    Installed inst;
    ASSERT_EQ(inst.exitCode, 0) << inst.output;
    auto r = e2e::Run({"/usr/bin/man", "--warnings", "-l", inst.usr + "/share/man/man1/kov.1"},
                      {{"MANPAGER", "cat"}, {"MANWIDTH", "200"}, {"LC_ALL", "C"}}, inst.scratch.root, 30);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.find("warning"), std::string::npos) << r.output;
    for (const char* want :
         {// sections
          "THE SHELL", "THE MACHINE FILE", "DRIVES", "PROGRAMS", "ENVIRONMENT", "FILES", "EXIT STATUS",
          // the drive kinds and what serves them
          "Host folders", "Disk images", "Remote folders", "kovfat", "sshfs(1)", "fsck.fat(8)", "removable",
          "readonly",
          // programs
          "Host programs", "DOS programs", "dosbox(1)", "Landlock", "Archivers", "KOVCFG.EXE", "INSTALL.EXE",
          "V.COM", "COMMAND.COM",
          // the variables kov reads
          "KOV_MACHINE", "KOV_DISPLAY", "KOV_SCRIPT", "KOV_SCALE", "KOV_SSH_CONFIG", "KOV_SLOW_DRIVES",
          "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR",
          // the files kept
          "~/.local/share/kov/machine", "~/.local/state/kov/names", "~/.local/state/kov/listings",
          "KOVTREE<letter>.DAT", "$XDG_RUNTIME_DIR/kov-mounts", "/tmp/kov-mounts-UID", "MARKED.KOV",
          "KOV_UTIL.DAT", "KOV_ARCH.DAT", "VIEW.CFG",
          // every command button
          "Quit", "Tree", "Mdir", "Copy", "Move", "Del", "Ren", "Sort", "Attr", "Disp", "Arch", "Exec", "Mark",
          "Util"})
        EXPECT_NE(r.output.find(want), std::string::npos) << want;
}

TEST(DebianPackage, TheChangelogIsOfTheProjectsVersion) {
    if (!e2e::HostHas("dpkg-parsechangelog")) {
        ADD_FAILURE() << "dpkg-parsechangelog is missing (dpkg-dev, scripts/deps.sh)";
        return;
    }
    const std::string version = ProjectVersion();
    ASSERT_FALSE(version.empty());
    e2e::Machine scratch;  // only its folder
    auto r = e2e::Run({"/usr/bin/dpkg-parsechangelog", "-l", std::string(KOV_SOURCE_DIR) + "/debian/changelog",
                       "-S", "Version"},
                      {}, scratch.root, 30);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, version + "\n");
}

}  // namespace
