// The shipped KOV_ARCH.DAT with the real archivers, through kov: a click on
// an archive extracts it into a picked directory, Arch packs the marked
// entries, and the archivers' own listings and extractions are checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/archive_builders.h"
#include "tests/e2e/e2e_fixture.h"

namespace fs = std::filesystem;

using e2e::LzhArchive;
using e2e::Member;
using e2e::Members;
using e2e::PakArchive;
using e2e::ZooArchive;

namespace {

using e2e::HostHas;
using e2e::ReadHost;

// ---- The runs ------------------------------------------------------------

// The host file of a name in a folder, whatever the case the archiver gave it.
std::string FindCaseless(const std::string& folder, const std::string& name) {
    if (!fs::is_directory(folder)) return "";
    std::string want = name;
    std::transform(want.begin(), want.end(), want.begin(), ::toupper);
    for (const auto& e : fs::directory_iterator(folder)) {
        std::string n = e.path().filename().string();
        std::transform(n.begin(), n.end(), n.begin(), ::toupper);
        if (n == want) return e.path().string();
    }
    return "";
}

class Archives : public e2e::ShellEndToEnd {
protected:
    void SetUp() override {
        ShellEndToEnd::SetUp();
        if (IsSkipped()) return;
        fs::create_directories(m.driveC + "/A/OUT");
        members = Members();
    }

    // Writes the members into a host folder.
    void WriteMembers(const std::string& folder) const {
        fs::create_directories(folder);
        for (const auto& mem : members) std::ofstream(folder + "/" + mem.name, std::ios::binary) << mem.data;
    }

    void ExpectMembersIn(const std::string& folder) const {
        for (const auto& mem : members) {
            const std::string host = FindCaseless(folder, mem.name);
            ASSERT_FALSE(host.empty()) << mem.name << " in " << folder;
            EXPECT_TRUE(ReadHost(host) == mem.data) << mem.name << " differs";
        }
    }

    // C:\A holds "..", OUT and the archive, one a row from y 40: a click on
    // C:\A (the first entry of C:\), on the archive (row 2), on OUT in the
    // picker (row 1), then Go; the shell comes back and ends with ESC.
    e2e::ProcessResult ClickAndExtract() {
        return RunScript(
            "wait 2\n"
            "click 100 46\nwait 2\n"
            "click 100 67\nwait 2\n"
            "click 100 56\nwait 2\n"
            "click 40 250\nwait 3\n"
            "key Esc\n");
    }

    // C:\S holds ".." and the members: A marks them all, Arch (y 305) opens
    // the menu of six rows from y 303, slot k at y 310 + 15k; the name is
    // typed at the prompt.
    e2e::ProcessResult MarkAndPack(int slot, const std::string& name) {
        return RunScript(
            "wait 2\n"
            "click 100 57\nwait 2\n"  // C:\S, the second entry of C:\ .
            "key a\nwait 1\n"
            "click 40 305\nwait 2\n"
            "click 230 " + std::to_string(310 + 15 * slot) + "\nwait 2\n"
            "type " + name + "\nkey Enter\nwait 3\n"
            "key Esc\n");
    }

    std::vector<Member> members;
};

struct ExtractCase {
    const char* ext;
    const char* needs;
};

void PrintTo(const ExtractCase& c, std::ostream* os) { *os << c.ext; }

class ArchivesExtract : public Archives, public ::testing::WithParamInterface<ExtractCase> {};

TEST_P(ArchivesExtract, ClickedArchiveLandsInThePickedDirectory) {
    const ExtractCase& c = GetParam();
    if (!HostHas(c.needs)) GTEST_SKIP() << c.needs << " is not installed (scripts/deps.sh)";
    const std::string archive = m.driveC + "/A/DATA." + c.ext;
    const std::string ext = c.ext;
    if (ext == "LZH") {
        std::ofstream(archive, std::ios::binary) << LzhArchive(members);
    } else if (ext == "PAK") {
        std::ofstream(archive, std::ios::binary) << PakArchive(members);
    } else if (ext == "ZOO") {
        std::ofstream(archive, std::ios::binary) << ZooArchive(members);
    } else {
        // Made by the real packer from a folder of its own.
        const std::string src = m.root + "/src";
        WriteMembers(src);
        std::vector<std::string> argv =
            ext == "ARJ" ? std::vector<std::string>{"arj", "a", archive, "ONE.TXT", "TWO.BIN"}
            : ext == "ZIP" ? std::vector<std::string>{"zip", "-q", archive, "ONE.TXT", "TWO.BIN"}
                           : std::vector<std::string>{"arc", "a", archive, "ONE.TXT", "TWO.BIN"};
        argv[0] = "/usr/bin/" + argv[0];
        auto made = e2e::Run(argv, {}, src);
        ASSERT_EQ(made.exitCode, 0) << made.output;
    }
    auto r = ClickAndExtract();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    ExpectMembersIn(m.driveC + "/A/OUT");
    // Nothing landed beside the archive.
    EXPECT_TRUE(FindCaseless(m.driveC + "/A", "ONE.TXT").empty());
}

INSTANTIATE_TEST_SUITE_P(Shipped, ArchivesExtract,
                         ::testing::Values(ExtractCase{"ARJ", "arj"}, ExtractCase{"ZIP", "unzip"},
                                           ExtractCase{"LZH", "lha"}, ExtractCase{"PAK", "unar"},
                                           ExtractCase{"ARC", "unar"}, ExtractCase{"ZOO", "unar"}));

// Names that mean something to a host shell reach the archiver as one
// argument: the archive is found and nothing else runs.
TEST_F(Archives, ArchiveNamesWithHostShellCharacters) {
    if (!HostHas("unzip") || !HostHas("zip")) GTEST_SKIP() << "zip and unzip are not installed";
    const std::string src = m.root + "/src";
    WriteMembers(src);
    for (const char* name : {"$(touch x).zip", "a;b.zip"}) {
        fs::remove_all(m.driveC + "/A");
        fs::create_directories(m.driveC + "/A/OUT");
        auto made = e2e::Run({"/usr/bin/zip", "-q", m.driveC + "/A/" + name, "ONE.TXT", "TWO.BIN"}, {}, src);
        ASSERT_EQ(made.exitCode, 0) << made.output;
        auto r = ClickAndExtract();
        EXPECT_EQ(r.exitCode, 0) << r.output;
        ExpectMembersIn(m.driveC + "/A/OUT");
        EXPECT_FALSE(fs::exists(m.root + "/x")) << name;
        EXPECT_FALSE(fs::exists(m.driveC + "/A/x")) << name;
        EXPECT_FALSE(fs::exists(m.driveC + "/A/b.zip")) << name;
    }
}

// An archiver added for an extension of one or two letters (stored as "Z  "
// and "7Z ") is found by a click on such an archive.
TEST_F(Archives, ShortExtensionsAddedLaterAreFound) {
    if (!HostHas("unzip") || !HostHas("zip")) GTEST_SKIP() << "zip and unzip are not installed";
    const std::string prg = m.driveC + "/UTILS/KOV.PRG";
    std::string shell = ReadHost(prg);
    const std::string shipped = "~~ARJZIPLZHPAKARCZOO~~~~~~";
    const size_t at = shell.find(shipped);
    ASSERT_NE(at, std::string::npos);
    shell.replace(at, shipped.size(), "~~ARJZIPLZHPAKARCZOOZ  7Z ");
    std::ofstream(prg, std::ios::binary) << shell;
    // Slots 6 and 7: their lines follow the six shipped archivers'.
    std::ofstream(m.driveC + "/UTILS/KOV_ARCH.DAT", std::ios::binary | std::ios::app)
        << "unzip ARCH -d DEST\r\nzip -r ARCH FILE\r\n\r\nunzip ARCH -d DEST\r\nzip -r ARCH FILE\r\n\r\n";
    const std::string src = m.root + "/src";
    WriteMembers(src);
    for (const char* name : {"DATA.Z", "DATA.7Z"}) {
        SCOPED_TRACE(name);
        fs::remove_all(m.driveC + "/A");
        fs::create_directories(m.driveC + "/A/OUT");
        auto made = e2e::Run({"/usr/bin/zip", "-q", m.driveC + "/A/" + name, "ONE.TXT", "TWO.BIN"}, {}, src);
        ASSERT_EQ(made.exitCode, 0) << made.output;
        // zip adds ".zip" to a name that has no extension of its own.
        if (!fs::exists(m.driveC + "/A/" + name)) fs::rename(m.driveC + "/A/" + name + ".zip", m.driveC + "/A/" + name);
        auto r = ClickAndExtract();
        EXPECT_EQ(r.exitCode, 0) << r.output;
        ExpectMembersIn(m.driveC + "/A/OUT");
    }
}

TEST_F(Archives, ArjPacksThroughTheListFile) {
    if (!HostHas("arj")) GTEST_SKIP() << "arj is not installed";
    WriteMembers(m.driveC + "/S");
    auto r = MarkAndPack(0, "C:\\A\\NEW.ARJ");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const std::string archive = m.driveC + "/A/NEW.ARJ";
    ASSERT_TRUE(fs::exists(archive)) << r.output;
    fs::create_directories(m.root + "/back");
    auto back = e2e::Run({"/usr/bin/arj", "x", "-y", archive, m.root + "/back/"}, {}, m.root);
    EXPECT_EQ(back.exitCode, 0) << back.output;
    ExpectMembersIn(m.root + "/back");
    // The list file lived only for the run: the shell erased it on its return.
    EXPECT_FALSE(m.Exists("KOV.DAT"));
}

TEST_F(Archives, ZipPacksThroughTheBatchFile) {
    if (!HostHas("zip") || !HostHas("unzip")) GTEST_SKIP() << "zip and unzip are not installed";
    WriteMembers(m.driveC + "/S");
    auto r = MarkAndPack(1, "NEW.ZIP");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const std::string archive = m.driveC + "/S/NEW.ZIP";
    ASSERT_TRUE(fs::exists(archive)) << r.output;
    auto list = e2e::Run({"/usr/bin/unzip", "-l", archive}, {}, m.root);
    EXPECT_NE(list.output.find("ONE.TXT"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("TWO.BIN"), std::string::npos) << list.output;
    // One line per marked entry; the parent entry is never marked.
    EXPECT_EQ(ReadHost(m.driveC + "/S/KOV$$$$$.BAT"),
              "@echo off\r\nzip -r NEW.ZIP ONE.TXT\r\nzip -r NEW.ZIP TWO.BIN\r\n");
}

TEST_F(Archives, ArcPacksThroughTheBatchFile) {
    if (!HostHas("arc")) GTEST_SKIP() << "arc is not installed";
    WriteMembers(m.driveC + "/S");
    auto r = MarkAndPack(4, "NEW.ARC");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const std::string archive = m.driveC + "/S/NEW.ARC";
    ASSERT_TRUE(fs::exists(archive)) << r.output;
    auto list = e2e::Run({"/usr/bin/arc", "l", archive}, {}, m.root);
    EXPECT_NE(list.output.find("ONE.TXT"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("TWO.BIN"), std::string::npos) << list.output;
}

TEST_F(Archives, FormatsWithoutAPackerSaySo) {
    WriteMembers(m.driveC + "/S");
    const std::pair<int, const char*> cases[] = {{2, "LZH"}, {3, "PAK"}, {5, "ZOO"}};
    for (auto [slot, ext] : cases) {
        auto r = MarkAndPack(slot, std::string("NEW.") + ext);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find(std::string("No ") + ext + " packer here: ONE.TXT not added to NEW." + ext),
                  std::string::npos)
            << r.output;
        EXPECT_FALSE(m.Exists(std::string("S\\NEW.") + ext));
    }
}

}  // namespace
