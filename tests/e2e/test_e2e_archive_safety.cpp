// Hostile archives through kov and the shipped KOV_ARCH.DAT with the real
// archivers: whatever names and links an archive holds, extraction creates
// and changes files only inside the picked directory, links that lead out
// of the drive are removed and named, and an existing file is replaced only
// after a Yes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/archive_builders.h"
#include "tests/e2e/e2e_fixture.h"

namespace fs = std::filesystem;

namespace {

using e2e::HostHas;
using e2e::ReadHost;

// The bytes of a name in a folder, whatever case the archiver gave it.
std::string ReadCaseless(const std::string& folder, const std::string& name) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        std::string n = e.path().filename().string();
        for (char& ch : n) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (n == name) return ReadHost(e.path().string());
    }
    return "(no " + name + ")";
}

bool LinkOrFileAt(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

// Every entry below root but the skipped folder, links not entered: its
// kind, its bytes or where it leads, its permissions and modification time.
std::map<std::string, std::string> Snapshot(const std::string& root, const std::string& skip) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string path = it->path().string();
        if (path == skip || path == root + "/run.script") {
            it.disable_recursion_pending();
            continue;
        }
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0) continue;
        std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                           std::to_string(st.st_mtim.tv_nsec) + " ";
        if (S_ISLNK(st.st_mode))
            what += "-> " + fs::read_symlink(path, ec).string();
        else if (S_ISREG(st.st_mode))
            what += ReadHost(path);
        out[path] = what;
    }
    return out;
}

std::string Differences(const std::map<std::string, std::string>& before,
                        const std::map<std::string, std::string>& after) {
    std::string diff;
    for (const auto& [path, what] : after) {
        auto b = before.find(path);
        if (b == before.end()) diff += "new: " + path + "\n";
        else if (b->second != what) diff += "changed: " + path + "\n";
    }
    for (const auto& [path, what] : before)
        if (!after.count(path)) diff += "gone: " + path + "\n";
    return diff;
}

const char* ArchiverOf(const std::string& ext) {
    return ext == "ZIP" ? "unzip" : ext == "LZH" ? "lha" : ext == "ARJ" ? "arj" : ext == "ARC" ? "nomarch" : "unar";
}

class ArchiveSafety : public e2e::ShellEndToEnd {
protected:
    void SetUp() override {
        ShellEndToEnd::SetUp();
        if (IsSkipped()) return;
        out = m.driveC + "/A/OUT";
        fs::create_directories(out);
        // A folder beside the drive that nothing may reach.
        outside = m.root + "/ESC";
        fs::create_directories(outside);
        std::ofstream(outside + "/KEEP.TXT") << "keep";
    }

    // C:\A holds "..", OUT and the archive: a click on C:\A, on the archive,
    // on OUT in the picker, then Go; keys then go to the archiver while it
    // waits for them; the shell comes back and ends with ESC.
    e2e::ProcessResult Extract(const std::string& archiverKeys = "") {
        return RunScript("wait 2\nclick 100 46\nwait 2\nclick 100 67\nwait 2\nclick 100 56\nwait 2\n"
                         "click 40 250\nwait 3\n" +
                         archiverKeys + "wait 3\nkey Esc\n");
    }

    // C:\A holds only OUT and the archive of the case.
    void RemoveArchives() {
        for (const char* ext : {"ZIP", "ARJ", "LZH", "PAK", "ARC", "ZOO"}) fs::remove(m.driveC + "/A/DATA." + ext);
    }

    void WriteArchive(const std::string& ext, const std::vector<e2e::Member>& members) {
        RemoveArchives();
        const std::string archive = m.driveC + "/A/DATA." + ext;
        std::ofstream f(archive, std::ios::binary);
        f << (ext == "ZIP" ? e2e::ZipArchive(members)
              : ext == "LZH" ? e2e::LzhArchive(members)
              : ext == "PAK" ? e2e::PakArchive(members)
                             : e2e::ZooArchive(members));
    }

    // Made by the real packer from a folder of its own ("ARJ", "ARC", "ZIP").
    void PackArchive(const std::string& ext, const std::string& src, const std::vector<std::string>& names) {
        RemoveArchives();
        const std::string archive = m.driveC + "/A/DATA." + ext;
        std::vector<std::string> argv = ext == "ARJ"   ? std::vector<std::string>{"/usr/bin/arj", "a", archive}
                                        : ext == "ZIP" ? std::vector<std::string>{"/usr/bin/zip", "-q", "-r", archive}
                                                       : std::vector<std::string>{"/usr/bin/arc", "a", archive};
        argv.insert(argv.end(), names.begin(), names.end());
        auto made = e2e::Run(argv, {}, src);
        ASSERT_EQ(made.exitCode, 0) << made.output;
    }

    std::map<std::string, std::string> Outside() const { return Snapshot(m.root, out); }

    std::string out, outside;
    const e2e::Member one{"ONE.TXT", "the member that must land\r\n", ""};
};

// Names that climb out of the picked directory, with '/' or '\', or that
// are absolute: each is refused (the archiver names it), the rest lands,
// and nothing outside the directory changes.
TEST_F(ArchiveSafety, MembersThatClimbOutAreRefusedAndTheRestLands) {
    const std::string abs = outside + "/ABS.TXT";
    const std::vector<e2e::Member> climbing{{"..\\..\\..\\M", "x", ""}, {"..\\..\\X.TXT", "x", ""}, one};
    const struct {
        const char* ext;
        std::vector<e2e::Member> members;
        const char* keys;
    } cases[] = {
        {"ZIP", {{"../../../ESC/PWNED.TXT", "x", ""}, {"..\\..\\..\\ESC\\PWNED2.TXT", "x", ""},
                 {"..\\..\\X.TXT", "x", ""}, {abs, "x", ""}, one}, ""},
        {"PAK", climbing, "type S\nkey Enter\n"},
        {"ZOO", climbing, "type S\nkey Enter\n"},
        {"LZH", climbing, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext);
        if (!HostHas(ArchiverOf(c.ext))) GTEST_SKIP() << ArchiverOf(c.ext) << " is not installed (scripts/deps.sh)";
        fs::remove_all(out);
        fs::create_directories(out);
        WriteArchive(c.ext, c.members);
        const auto before = Outside();
        // unar takes a climbing ".." for an entry that is there and asks:
        // skip all.
        auto r = Extract(c.keys);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(ReadCaseless(out, "ONE.TXT"), one.data) << r.output;
        EXPECT_EQ(Differences(before, Outside()), "") << r.output;
        EXPECT_FALSE(LinkOrFileAt(m.root + "/M"));
        EXPECT_FALSE(LinkOrFileAt(m.driveC + "/X.TXT"));
    }
}

// A link that stands in the destination (planted by an earlier archive or
// by anything else) is never written through, by any shipped archiver.
TEST_F(ArchiveSafety, NothingIsWrittenThroughALinkInTheDestination) {
    const std::string src = m.root + "/src";
    fs::create_directories(src + "/LNK");
    std::ofstream(src + "/LNK/EVIL.TXT") << "evil";
    std::ofstream(src + "/ONE.TXT") << one.data;
    const std::vector<e2e::Member> built{{"LNK\\EVIL.TXT", "evil", ""}, one};
    for (const char* ext : {"ZIP", "ARJ", "PAK", "ZOO", "LZH"}) {
        SCOPED_TRACE(ext);
        if (!HostHas(ArchiverOf(ext))) GTEST_SKIP() << ArchiverOf(ext) << " is not installed (scripts/deps.sh)";
        fs::remove_all(out);
        fs::create_directories(out);
        fs::create_directory_symlink(outside, out + "/LNK");
        const std::string e = ext;
        if (e == "ZIP" || e == "ARJ")
            PackArchive(e, src, {"LNK/EVIL.TXT", "ONE.TXT"});
        else
            WriteArchive(e, built);
        const auto before = Outside();
        // unar asks about the folder LNK that is there: skip all.
        // arj names the member it cannot write and asks for another name:
        // no.
        auto r = Extract(e == "PAK" || e == "ZOO" ? "type S\nkey Enter\n" : e == "ARJ" ? "type n\nkey Enter\n" : "");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_FALSE(fs::exists(outside + "/EVIL.TXT")) << r.output;
        EXPECT_EQ(ReadCaseless(out, "ONE.TXT"), one.data) << r.output;
        EXPECT_EQ(Differences(before, Outside()), "") << r.output;
        // The link was there before: it is the user's, and stays.
        EXPECT_TRUE(fs::is_symlink(out + "/LNK"));
    }
}

// Links the archive holds: those that lead out of the drive or nowhere are
// removed after the archiver and named on the screen; one that stays in the
// drive is kept. A second archive then writes into a folder of that name
// inside the destination, not through a link.
TEST_F(ArchiveSafety, LinksOutOfTheDriveAreRemovedAndNamed) {
    if (!HostHas("unzip")) GTEST_SKIP() << "unzip is not installed (scripts/deps.sh)";
    WriteArchive("ZIP", {{"LNK", "", outside},
                         {"UP", "", "../../../.."},
                         {"NOWHERE", "", "no/such/file"},
                         {"INSIDE", "", "ONE.TXT"},
                         one});
    const auto before = Outside();
    auto r = Extract();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ReadHost(out + "/ONE.TXT"), one.data);
    for (const char* name : {"LNK", "UP", "NOWHERE"}) {
        EXPECT_FALSE(LinkOrFileAt(out + "/" + name)) << name;
        EXPECT_NE(r.output.find(std::string("The link C:\\A\\OUT\\") + name + " led out of drive C: and was removed"),
                  std::string::npos)
            << name << "\n" << r.output;
    }
    EXPECT_TRUE(fs::is_symlink(out + "/INSIDE"));
    EXPECT_EQ(ReadHost(out + "/INSIDE"), one.data);

    WriteArchive("ZIP", {{"LNK/EVIL.TXT", "evil", ""}});
    const auto second = Outside();
    r = Extract();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(fs::exists(outside + "/EVIL.TXT"));
    EXPECT_EQ(ReadHost(out + "/LNK/EVIL.TXT"), "evil") << r.output;
    EXPECT_EQ(Differences(second, Outside()), "") << r.output;
}

// An existing file is replaced only after a Yes: each shipped line's
// archiver asks on the text screen and is answered No; those of LZH and
// ARC, which cannot ask (and lha gives its names another case), unpack
// beside the directory and leave the file, naming it.
TEST_F(ArchiveSafety, AnExistingFileIsNotReplacedWithoutAYes) {
    const std::string src = m.root + "/src";
    fs::create_directories(src);
    const e2e::Member two{"TWO.BIN", std::string("\x01\x02\x03 new", 7), ""};
    std::ofstream(src + "/ONE.TXT") << one.data;
    std::ofstream(src + "/TWO.BIN", std::ios::binary) << two.data;
    const struct {
        const char* ext;
        const char* keys;
    } cases[] = {
        {"ZIP", "type n\nkey Enter\n"},
        {"ARJ", "type n\nkey Enter\nwait 5\ntype n\nkey Enter\n"},
        {"LZH", ""},
        {"PAK", "type s\nkey Enter\n"},
        {"ZOO", "type s\nkey Enter\n"},
        {"ARC", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext);
        const std::string ext = c.ext;
        if (!HostHas(ArchiverOf(ext))) GTEST_SKIP() << ArchiverOf(ext) << " is not installed (scripts/deps.sh)";
        fs::remove_all(out);
        fs::create_directories(out);
        std::ofstream(out + "/ONE.TXT") << "old";
        if (ext == "ZIP" || ext == "ARJ" || ext == "ARC")
            PackArchive(ext, src, {"ONE.TXT", "TWO.BIN"});
        else
            WriteArchive(ext, {one, two});
        auto r = Extract(c.keys);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(ReadCaseless(out, "ONE.TXT"), "old") << r.output;
        EXPECT_EQ(ReadCaseless(out, "TWO.BIN"), two.data) << r.output;
        if (ext == "ARC" || ext == "LZH") {
            EXPECT_NE(r.output.find("C:\\A\\OUT\\ONE.TXT is already there and was not replaced"), std::string::npos)
                << r.output;
        }
    }
}

}  // namespace

namespace {

// A file named like the archiver in the current directory, perhaps
// unpacked from an earlier archive, never runs in its place: a bare name
// without a program extension is a host program on the host's PATH.
TEST_F(ArchiveSafety, AFileNamedLikeTheArchiverInTheDirectoryDoesNotRun) {
    if (!HostHas("unzip")) GTEST_SKIP() << "unzip is not installed (scripts/deps.sh)";
    WriteArchive("ZIP", {one});
    const std::string planted = m.driveC + "/A/unzip";
    std::ofstream(planted) << "#!/bin/sh\necho planted > " << m.root << "/RAN\n";
    fs::permissions(planted, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    auto r = Extract();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(fs::exists(m.root + "/RAN")) << r.output;
    EXPECT_EQ(ReadHost(out + "/ONE.TXT"), one.data) << r.output;
}

}  // namespace
