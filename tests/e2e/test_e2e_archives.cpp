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

#include "tests/e2e/e2e_util.h"

namespace fs = std::filesystem;

namespace {

struct Member {
    std::string name;
    std::string data;
};

std::vector<Member> Members() {
    std::mt19937 gen(7);
    std::string bin(3000, '\0');
    for (char& c : bin) c = static_cast<char>(gen() & 0xFF);
    std::string text;
    for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i) + " of the text\r\n";
    return {{"ONE.TXT", text}, {"TWO.BIN", bin}};
}

// ---- Small archives of the formats Debian only extracts -------------------

uint16_t Crc16(const std::string& data) {
    uint16_t crc = 0;
    for (unsigned char b : data) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

void Put(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

constexpr uint16_t kDate = ((2020 - 1980) << 9) | (5 << 5) | 17;
constexpr uint16_t kTime = (12 << 11) | (30 << 5);

std::string Name13(const std::string& name) {
    std::string s = name;
    s.resize(13, '\0');
    return s;
}

// Level 0 headers, method -lh0- (stored).
std::string LzhArchive(const std::vector<Member>& members) {
    std::string out;
    for (const auto& m : members) {
        std::string body = "-lh0-";
        Put(body, static_cast<uint32_t>(m.data.size()), 4);
        Put(body, static_cast<uint32_t>(m.data.size()), 4);
        Put(body, kTime, 2);
        Put(body, kDate, 2);
        body += '\x20';
        body += '\0';
        body += static_cast<char>(m.name.size());
        body += m.name;
        Put(body, Crc16(m.data), 2);
        uint8_t sum = 0;
        for (unsigned char c : body) sum = static_cast<uint8_t>(sum + c);
        out += static_cast<char>(body.size());
        out += static_cast<char>(sum);
        out += body + m.data;
    }
    return out + '\0';
}

// Entries of method 2 (stored), as the PAK and ARC packers write them.
std::string PakArchive(const std::vector<Member>& members) {
    std::string out;
    for (const auto& m : members) {
        out += "\x1a\x02" + Name13(m.name);
        Put(out, static_cast<uint32_t>(m.data.size()), 4);
        Put(out, kDate, 2);
        Put(out, kTime, 2);
        Put(out, Crc16(m.data), 2);
        Put(out, static_cast<uint32_t>(m.data.size()), 4);
        out += m.data;
    }
    return out + std::string("\x1a\x00", 2);
}

// Directory entries of type 1, method 0 (stored), ended by an empty entry.
std::string ZooArchive(const std::vector<Member>& members) {
    constexpr uint32_t kTag = 0xFDC4A7DC, kStart = 34, kDirLen = 51;
    std::string out = "ZOO 2.10 Archive.\x1a";
    out.resize(20, '\0');
    Put(out, kTag, 4);
    Put(out, kStart, 4);
    Put(out, static_cast<uint32_t>(-static_cast<int32_t>(kStart)), 4);
    out += '\x01';
    out += '\0';
    auto entry = [&](uint32_t next, uint32_t offset, const Member* m) {
        Put(out, kTag, 4);
        out += '\x01';
        out += '\0';
        Put(out, next, 4);
        Put(out, offset, 4);
        Put(out, m ? kDate : 0, 2);
        Put(out, m ? kTime : 0, 2);
        Put(out, m ? Crc16(m->data) : 0, 2);
        Put(out, m ? static_cast<uint32_t>(m->data.size()) : 0, 4);
        Put(out, m ? static_cast<uint32_t>(m->data.size()) : 0, 4);
        out += std::string(m ? "\x01\0\0\0" : "\0\0\0\0", 4);
        Put(out, 0, 4);
        Put(out, 0, 2);
        out += Name13(m ? m->name : "");
    };
    for (const auto& m : members) {
        const uint32_t here = static_cast<uint32_t>(out.size());
        entry(here + kDirLen + static_cast<uint32_t>(m.data.size()), here + kDirLen, &m);
        out += m.data;
    }
    entry(0, 0, nullptr);
    return out;
}

// ---- The runs ------------------------------------------------------------

bool HostHas(const std::string& program) {
    return e2e::Run({"/bin/sh", "-c", "command -v " + program}, {}, "/").exitCode == 0;
}

std::string ReadHost(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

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

class Archives : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(e2e::DistDir() + "/kov") || !fs::exists(e2e::DistDir() + "/KOV.PRG"))
            GTEST_SKIP() << "the distribution has no kov or KOV.PRG";
        m.InstallDistribution();
        m.WriteMachineFile();
        fs::create_directories(m.driveC + "/A/OUT");
        members = Members();
    }

    e2e::ProcessResult RunScript(const std::string& script) {
        std::string path = m.root + "/run.script";
        std::ofstream(path) << script;
        return e2e::Run({e2e::DistDir() + "/kov"},
                        {{"KOV_MACHINE", m.machineFile}, {"KOV_SCRIPT", path}, {"KOV_DISPLAY", "headless"}},
                        m.root, 120);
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

    e2e::Machine m;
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
