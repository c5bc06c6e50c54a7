// End to end in a real terminal: INSTALL.EXE run from the distribution
// folder installs into a machine and starts KOVCFG.EXE; kov then runs the
// installed shell, which finds its files through the patched directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/e2e/e2e_util.h"
#include "tests/installer/tmux_session.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Terminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tmuxrun::Available()) GTEST_SKIP() << "tmux is not installed";
        for (const char* name : {"INSTALL.EXE", "KOVCFG.EXE", "KOV.PRG", "KOV.COM", "kov"})
            if (!fs::exists(e2e::DistDir() + "/" + name)) GTEST_SKIP() << "the distribution has no " << name;
        // A machine file of its own name: kov treats a file named "machine"
        // as the per-user default, which it fills on its first start.
        machineFile = m.root + "/installed.machine";
        std::ofstream(machineFile) << "drive C " << m.driveC << "\n"
                                     << "current C:\\KOV\n"
                                     << "launcher C:\\KOV\\KOV.COM\n"
                                     << "env COMSPEC=C:\\COMMAND.COM\n";
    }
    std::string Installed(const std::string& name) const { return m.driveC + "/KOV/" + name; }

    e2e::Machine m;
    std::string machineFile;
};

TEST_F(Terminal, InstallThenKovcfgThenTheInstalledShell) {
    {
        tmuxrun::Session run({e2e::DistDir() + "/INSTALL.EXE"}, e2e::DistDir(), {{"KOV_MACHINE", machineFile}});
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.WaitFor("   Path : ")) << run.Screen();
        EXPECT_NE(run.Screen().find("   Welcome to the INSTALL program of KOV version 2.10"), std::string::npos);
        run.Type("c:\\kov");
        run.Enter();
        ASSERT_TRUE(run.WaitFor("   Enter your choice : ")) << run.Screen();
        const std::string menu = run.Screen();
        EXPECT_NE(menu.find("   Welcome to the KOV configuration program"), std::string::npos) << menu;
        EXPECT_NE(menu.find("       Current : Sort by Name"), std::string::npos) << menu;
        // Blue behind white: the menu's colours reached the terminal.
        EXPECT_NE(run.Screen(true).find("44m"), std::string::npos);
        run.Type("9");
        run.Enter();
        EXPECT_EQ(run.WaitForEnd(), 0) << run.Screen();
    }
    ASSERT_TRUE(fs::exists(Installed("KOVCFG.EXE")));
    const std::string prg = Slurp(Installed("KOV.PRG"));
    const size_t marker = prg.find("~~", 95000);
    ASSERT_NE(marker, std::string::npos);
    EXPECT_EQ(prg.substr(marker + 2 + 64, 43), "C:\\KOV\\" + std::string(36, '%'));
    EXPECT_EQ(Slurp(Installed("KOV.COM")).substr(207, 49), "C:\\KOV\\KOV.PRG" + std::string(35, '\0'));

    // The installed shell: nothing lies in C:\UTILS, so the viewer of a right
    // click is found only through the patched directory field. Rows 11 pixels apart,
    // C:\KOV by name: .., KOV.COM, KOV.PRG, KOV210.DOC, KOVCFG.EXE, ...,
    // WHATS.NEW tenth.
    ASSERT_FALSE(fs::exists(m.driveC + "/UTILS"));
    std::ofstream(m.root + "/run.script") << "wait 3\n"
                                             "shot start.png\n"
                                             "click 100 145 right\n"
                                             "wait 3\n"
                                             "key q\n"  // the viewer waits at the end of the file
                                             "wait 3\n"
                                             "click 100 90\n"
                                             "wait 3\n"
                                             "click 276 262\n"  // No to "Arguments to KOVCFG.EXE ?"
                                             "wait 3\n"
                                             "type 9\n"  // QUIT without save, typed into KOVCFG
                                             "key Enter\n"
                                             "wait 3\n"
                                             // Util, its second line (the viewer on
                                             // KOV210.DOC), Enter at the command line,
                                             // q for the viewer after its first page.
                                             "click 40 380\n"
                                             "wait 3\n"
                                             "shot util.png\n"
                                             "click 200 72\n"
                                             "wait 3\n"
                                             "key Enter\n"
                                             "wait 3\n"
                                             "type q\n"
                                             "wait 3\n"
                                             "key Esc\n";
    const auto kov = e2e::Run({e2e::DistDir() + "/kov"},
                              {{"KOV_MACHINE", machineFile}, {"KOV_SCRIPT", m.root + "/run.script"},
                               {"KOV_DISPLAY", "headless"}},
                              m.root, 120);
    EXPECT_EQ(kov.exitCode, 0) << kov.output;
    e2e::Screen start;
    ASSERT_TRUE(start.Load(m.root + "/start.png"));
    EXPECT_EQ(start.TextAt(110, 11, 40), "Directory of C:\\KOV");
    EXPECT_EQ(start.TextAt(80, 141, 8), "WHATS");
    EXPECT_EQ(start.TextAt(80, 86, 8), "KOVCFG");
    EXPECT_NE(kov.output.find(Slurp(e2e::DistDir() + "/WHATS.NEW").substr(0, 20)), std::string::npos) << kov.output;
    // A click on KOVCFG.EXE runs it through the launcher on its text screen;
    // the script's keys reach it, it leaves, and the shell comes back.
    EXPECT_NE(kov.output.find("Welcome to the KOV configuration program"), std::string::npos) << kov.output;
    // The installed command lines name C:\KOV: the viewer line shows the
    // installed KOV210.DOC.
    e2e::Screen util;
    ASSERT_TRUE(util.Load(m.root + "/util.png"));
    EXPECT_EQ(util.TextAt(90, 68, 40), "v C:\\KOV\\KOV210.DOC");
    const std::string doc = Slurp(Installed("KOV210.DOC"));
    const std::string docLine = doc.substr(doc.find("KOV shows"), 40);
    EXPECT_NE(kov.output.find(docLine), std::string::npos) << kov.output;
    EXPECT_EQ(kov.output.find("Path not found"), std::string::npos) << kov.output;
}

TEST_F(Terminal, KovcfgFromAHostShellInsideTheMachineSavesItsSettings) {
    fs::create_directories(m.driveC + "/KOV");
    for (const char* name : {"KOV.COM", "KOV.PRG", "KOV_ARCH.DAT", "KOVCFG.EXE"})
        fs::copy_file(e2e::DistDir() + "/" + name, Installed(name));
    const std::string prgBefore = Slurp(Installed("KOV.PRG"));
    {
        tmuxrun::Session run({Installed("KOVCFG.EXE")}, m.driveC + "/KOV", {{"KOV_MACHINE", machineFile}});
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.WaitFor("   Enter your choice : ")) << run.Screen();
        run.Type("1");
        run.Enter();
        ASSERT_TRUE(run.WaitFor("   Number of Columns : ")) << run.Screen();
        run.Type("1");
        run.Enter();
        ASSERT_TRUE(run.WaitFor("       Current : 1 columns")) << run.Screen();
        run.Type("7");
        run.Enter();
        ASSERT_TRUE(run.WaitFor("   Answer (y/n) : ")) << run.Screen();
        run.Type("y");
        run.Enter();
        ASSERT_TRUE(run.WaitFor("   Enter value (between 0 and 255) : ")) << run.Screen();
        run.Type("25");
        run.Enter();
        ASSERT_TRUE(run.WaitFor("   Enter your choice : ")) << run.Screen();
        run.Type("8");
        run.Enter();
        EXPECT_EQ(run.WaitForEnd(), 0) << run.Screen();
    }
    const std::string com = Slurp(Installed("KOV.COM"));
    EXPECT_EQ(static_cast<uint8_t>(com[3]), 0x31);
    EXPECT_EQ(static_cast<uint8_t>(com[4]), 0x03);
    const std::string prg = Slurp(Installed("KOV.PRG"));
    const size_t marker = prg.find("~~", 90000);
    ASSERT_NE(marker, std::string::npos);
    EXPECT_EQ(static_cast<uint8_t>(prg[marker + 2 + 107]), 25);
}

}  // namespace
