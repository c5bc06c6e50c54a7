// KOV installed on the host with `cmake --install` into a DESTDIR: the
// program on the PATH, the menu entry (checked by desktop-file-validate),
// the icon, the manual page (rendered by man), and the default machine made
// from the installed distribution, with no host program on its drive; and an
// older default machine whose C:\UTILS still holds kov and its window module.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/e2e_util.h"

namespace fs = std::filesystem;

namespace {

using e2e::ReadHost;

std::string Which(const std::string& name) {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const std::string p = std::string(dir) + "/" + name;
        if (::access(p.c_str(), X_OK) == 0) return p;
    }
    return {};
}

bool HasHostPrograms(const std::string& folder) {
    return fs::exists(fs::symlink_status(folder + "/kov")) || fs::exists(folder + "/libkovsdl.so") ||
           fs::exists(folder + "/kovfat");
}

TEST(HostInstall, TheInstalledTreeIsCompleteAndItsKovRuns) {
    if (!fs::exists(e2e::DistDir() + "/kov") || !fs::exists(e2e::DistDir() + "/KOV.PRG"))
        GTEST_SKIP() << "the distribution has no kov or KOV.PRG";
    e2e::Machine scratch;  // only its folder
    const std::string dest = scratch.root + "/dest", usr = dest + "/usr";
    auto install = e2e::Run({KOV_CMAKE, "--install", KOV_BINARY_DIR, "--prefix", "/usr"}, {{"DESTDIR", dest}},
                            scratch.root, 120);
    ASSERT_EQ(install.exitCode, 0) << install.output;

    // kov on the PATH is a relative link to the distribution, which is whole.
    ASSERT_TRUE(fs::is_symlink(usr + "/bin/kov"));
    EXPECT_EQ(fs::read_symlink(usr + "/bin/kov"), "../libexec/kov/kov");
    for (const auto& e : fs::directory_iterator(e2e::DistDir()))
        EXPECT_EQ(ReadHost(usr + "/libexec/kov/" + e.path().filename().string()), ReadHost(e.path()))
            << e.path().filename();
    EXPECT_EQ(fs::status(usr + "/libexec/kov/KOV.PRG").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    auto version = e2e::Run({usr + "/bin/kov", "--version"}, {}, scratch.root, 30);
    EXPECT_EQ(version.output, "kov (KOV) 2.10\n");

    // The menu entry is valid and names the program and the icon it installs.
    const std::string entry = usr + "/share/applications/kov.desktop";
    const std::string text = ReadHost(entry);
    EXPECT_NE(text.find("\nExec=kov %F\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIcon=kov\n"), std::string::npos) << text;
    if (const std::string validate = Which("desktop-file-validate"); !validate.empty()) {
        auto v = e2e::Run({validate, entry}, {}, scratch.root, 30);
        EXPECT_EQ(v.exitCode, 0) << v.output;
        EXPECT_EQ(v.output, "");
    } else {
        ADD_FAILURE() << "desktop-file-validate is missing (desktop-file-utils, scripts/deps.sh)";
    }

    // The icon: a PNG of 128 x 128 drawn by the shell, its button face grey among other colours.
    e2e::Screen icon;
    ASSERT_TRUE(icon.Load(usr + "/share/icons/hicolor/128x128/apps/kov.png"));
    EXPECT_EQ(icon.width, 128);
    EXPECT_EQ(icon.height, 128);
    std::map<uint32_t, int> colours;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) ++colours[icon.Pixel(x, y)];
    EXPECT_GE(colours.size(), 3u);
    EXPECT_GT(colours[0xB2B2B2], 128 * 128 / 4);

    // The manual page renders without a warning and tells what --help tells.
    const std::string page = usr + "/share/man/man1/kov.1";
    if (const std::string man = Which("man"); !man.empty()) {
        auto r = e2e::Run({man, "--warnings", "-l", page}, {{"MANPAGER", "cat"}, {"MANWIDTH", "80"}, {"LC_ALL", "C"}},
                          scratch.root, 30);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        for (const char* want : {"KOV(1)", "SYNOPSIS", "--help", "--version", "KOV_MACHINE", "KOV_DISPLAY",
                                 "KOV_SCRIPT", "KOV_SCALE", "~/.local/share/kov/machine", "/usr/libexec/kov",
                                 "lastdrive", "F11", "Alt+Enter", "EXIT STATUS", "KOV 2.10"})
            EXPECT_NE(r.output.find(want), std::string::npos) << want << "\n" << r.output;
        EXPECT_EQ(r.output.find("warning"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("@"), std::string::npos) << r.output;
    } else {
        ADD_FAILURE() << "man is missing (man-db, scripts/deps.sh)";
    }

    // The installed kov makes the default machine from the installed
    // distribution and runs the shell; its drive holds no host program.
    const std::string xdg = scratch.root + "/xdg", utils = xdg + "/kov/C/UTILS";
    const std::string script = scratch.root + "/quit.script";
    std::ofstream(script) << "wait 2\nshot start.png\nkey Esc\n";
    auto run = e2e::Run({usr + "/bin/kov"},
                        {{"XDG_DATA_HOME", xdg}, {"KOV_SCRIPT", script}, {"KOV_DISPLAY", "headless"}, {"KOV_MACHINE", ""}},
                        scratch.root, 60);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Installing the distribution from " + usr + "/libexec/kov"), std::string::npos)
        << run.output;
    EXPECT_TRUE(fs::exists(utils + "/KOV.PRG"));
    EXPECT_FALSE(HasHostPrograms(utils));
    e2e::Screen start;
    ASSERT_TRUE(start.Load(scratch.root + "/start.png"));
    EXPECT_EQ(start.TextAt(110, 11, 40), "Directory of C:\\UTILS");
}

// A default machine from before: its C:\UTILS holds copies of kov and of the
// window module. The next start of a newer build takes them away and the
// shell runs as before; a file of the user's of the same name stays.
TEST(DefaultMachineHostFiles, OurOldCopiesInUtilsGoAndTheMachineStillRuns) {
    if (!fs::exists(e2e::DistDir() + "/kov") || !fs::exists(e2e::DistDir() + "/KOV.PRG"))
        GTEST_SKIP() << "the distribution has no kov or KOV.PRG";
    e2e::Machine scratch;  // only its folder
    const std::string dist = scratch.root + "/dist", xdg = scratch.root + "/xdg";
    const std::string utils = xdg + "/kov/C/UTILS";
    fs::create_directories(dist);
    for (const auto& e : fs::directory_iterator(e2e::DistDir()))
        if (e.is_regular_file()) fs::copy_file(e.path(), dist + "/" + e.path().filename().string());
    const std::string script = scratch.root + "/run.script";
    // Up from C:\UTILS to C:\ and back into UTILS, then Exec lists it.
    std::ofstream(script) << "wait 2\nclick 100 46\nwait 2\nclick 40 330\nwait 1\ntype dir c:\\utils\n"
                             "key Enter\nwait 3\nshot back.png\nkey Esc\n";
    const std::map<std::string, std::string> env = {
        {"XDG_DATA_HOME", xdg}, {"KOV_SCRIPT", script}, {"KOV_DISPLAY", "headless"}, {"KOV_MACHINE", ""}};
    auto first = e2e::Run({dist + "/kov"}, env, scratch.root, 60);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_FALSE(HasHostPrograms(utils));

    // What an older build left: kov, its module and the image server
    // copied into C:\UTILS.
    fs::copy_file(dist + "/kov", utils + "/kov");
    fs::copy_file(dist + "/libkovsdl.so", utils + "/libkovsdl.so");
    if (fs::exists(dist + "/kovfat")) fs::copy_file(dist + "/kovfat", utils + "/kovfat");
    const auto later = fs::file_time_type::clock::now() + std::chrono::seconds(30);
    for (const auto& e : fs::directory_iterator(dist)) fs::last_write_time(e.path(), later);
    auto second = e2e::Run({dist + "/kov"}, env, scratch.root, 60);
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_FALSE(HasHostPrograms(utils)) << second.output;
    EXPECT_NE(second.output.find("KOV      PRG"), std::string::npos) << second.output;
    EXPECT_EQ(second.output.find("LIBKOV"), std::string::npos) << second.output;
    e2e::Screen back;
    ASSERT_TRUE(back.Load(scratch.root + "/back.png"));
    EXPECT_EQ(back.TextAt(110, 11, 40), "Directory of C:\\");

    // A file of the user's named kov is none of ours.
    std::ofstream(utils + "/kov") << "my notes on kov\r\n";
    auto third = e2e::Run({dist + "/kov"}, env, scratch.root, 60);
    ASSERT_EQ(third.exitCode, 0) << third.output;
    EXPECT_EQ(ReadHost(utils + "/kov"), "my notes on kov\r\n");
}

}  // namespace
