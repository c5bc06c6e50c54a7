// The subdirectories of a directory in one call, and the listing of an
// entry found by an earlier call.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/dos/find_dirs.h"
#include "tests/platform/dos/dos_fixture.h"

namespace dostest {
namespace {

class FindDirsTest : public DosTest {
protected:
    static std::string Names(const std::vector<dos::SubdirEntry>& found) {
        std::string out;
        for (const dos::SubdirEntry& e : found) out += e.name + (e.link ? "@ " : " ");
        return out;
    }
    std::error_code ec_;
};

TEST_F(FindDirsTest, ListsWhatFindFirstReportsOfTheSubdirectories) {
    fs::create_directories(C("Tools/bin"));
    fs::create_directories(C("Long directory name"));
    fs::create_directories(C("HID"));
    fs::create_directories(C("SYS"));
    Touch(C("FILE.TXT"));
    Touch(C("Tools/README"));
    fs::create_directory_symlink(C("Tools"), C("Tools/bin/BACK"));
    fs::create_directory_symlink("/", C("OUT"));  // leads out of the drive
    ASSERT_EQ(dos::SetFAttr("C:\\HID", dos::faHidden), dos::errOk);
    ASSERT_EQ(dos::SetFAttr("C:\\SYS", dos::faSysFile), dos::errOk);

    std::vector<dos::SubdirEntry> found;
    ASSERT_EQ(dos::FindSubdirectories("C:\\", dos::faDirectory, found), dos::errOk);
    EXPECT_EQ(Names(found), "LONGDI~1 TOOLS ");
    ASSERT_EQ(dos::FindSubdirectories("C:\\", dos::faDirectory | dos::faHidden, found), dos::errOk);
    EXPECT_EQ(Names(found), "HID LONGDI~1 TOOLS ");
    ASSERT_EQ(dos::FindSubdirectories("c:\\", dos::faDirectory | dos::faHidden | dos::faSysFile, found), dos::errOk);
    EXPECT_EQ(Names(found), "HID LONGDI~1 SYS TOOLS ");
    for (const dos::SubdirEntry& e : found) EXPECT_TRUE(e.attr & dos::faDirectory) << e.name;
    // The same names and attributes as find-first reports.
    std::vector<std::string> viaFind, viaDirs;
    dos::SearchRec rec;
    for (uint16_t err = dos::FindFirst("C:\\*.*", dos::faAnyFile, rec); err == dos::errOk; err = dos::FindNext(rec))
        if (rec.attr & dos::faDirectory) viaFind.push_back(rec.name + "/" + std::to_string(rec.attr));
    for (const dos::SubdirEntry& e : found) viaDirs.push_back(e.name + "/" + std::to_string(e.attr));
    std::sort(viaFind.begin(), viaFind.end());
    EXPECT_EQ(viaDirs, viaFind);

    // An entry found is listed in turn; a link is flagged and never listed.
    ASSERT_EQ(dos::FindSubdirectories("C:\\", dos::faDirectory, found), dos::errOk);
    const dos::SubdirEntry tools = found[1];
    ASSERT_EQ(dos::FindSubdirectories(tools, dos::faDirectory, found), dos::errOk);
    EXPECT_EQ(Names(found), "BIN ");
    const dos::SubdirEntry bin = found[0];
    ASSERT_EQ(dos::FindSubdirectories(bin, dos::faDirectory, found), dos::errOk);
    EXPECT_EQ(Names(found), "BACK@ ");
    const dos::SubdirEntry back = found[0];
    EXPECT_EQ(dos::FindSubdirectories(back, dos::faDirectory, found), dos::errAccessDenied);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(dos::FindSubdirectories("C:\\TOOLS\\BIN", dos::faDirectory, found), dos::errOk);
    EXPECT_EQ(Names(found), "BACK@ ");
}

TEST_F(FindDirsTest, DirectoryReplacedByALinkIsNotListed) {
    fs::create_directories(C("A/INNER"));
    fs::create_directories(C("B/SECRET"));
    std::vector<dos::SubdirEntry> found;
    ASSERT_EQ(dos::FindSubdirectories("C:\\", dos::faDirectory, found), dos::errOk);
    const dos::SubdirEntry a = found[0];
    fs::remove_all(C("A"));
    fs::create_directory_symlink(C("B"), C("A"));
    EXPECT_EQ(dos::FindSubdirectories(a, dos::faDirectory, found), dos::errAccessDenied);
    EXPECT_TRUE(found.empty());
}

// The subdirectories are named without naming the files around them, yet
// each gets the name a whole listing gives it, whichever of the two comes
// first: a file that takes a directory's name or sorts before it in the
// numbering of aliases, several names alike once upper-cased, an alias
// remembered from before. A name once shown stays after the folder changed.
struct NamingCase {
    const char* what;
    std::vector<std::string> dirs, files;
};

class SubdirNamingTest : public FindDirsTest {
protected:
    // DOS name -> host name of the subdirectories of C:\<dir>, by each way.
    std::map<std::string, std::string> ByScan(const std::string& dir) {
        std::vector<dos::SubdirEntry> found;
        EXPECT_EQ(dos::FindSubdirectories("C:\\" + dir, dos::faDirectory | dos::faHidden | dos::faSysFile, found),
                  dos::errOk);
        std::map<std::string, std::string> out;
        for (const dos::SubdirEntry& e : found) out[e.name] = e.hostPath.substr(e.hostPath.rfind('/') + 1);
        return out;
    }
    std::map<std::string, std::string> ByFind(const std::string& dir) {
        std::map<std::string, std::string> out;
        dos::SearchRec rec;
        for (uint16_t err = dos::FindFirst("C:\\" + dir + "\\*.*", dos::faAnyFile & ~dos::faVolumeID, rec);
             err == dos::errOk; err = dos::FindNext(rec)) {
            if (rec.name == "." || rec.name == ".." || !(rec.attr & dos::faDirectory)) continue;
            dos::ResolvedPath r;
            EXPECT_EQ(dos::Resolve("C:\\" + dir + "\\" + rec.name, r), dos::errOk) << rec.name;
            out[rec.name] = r.hostPath.substr(r.hostPath.rfind('/') + 1);
        }
        return out;
    }
    void Make(const std::string& dir, const NamingCase& c) {
        fs::create_directories(C(dir));
        for (const std::string& d : c.dirs) fs::create_directory(C(dir + "/" + d));
        for (const std::string& f : c.files) Touch(C(dir + "/" + f));
    }
};

class SubdirNaming : public SubdirNamingTest, public ::testing::WithParamInterface<NamingCase> {};

TEST_P(SubdirNaming, NamesAreThoseOfTheWholeListing) {
    const NamingCase& c = GetParam();
    Make("SCANFRST", c);
    Make("FINDFRST", c);
    const auto scanned = ByScan("SCANFRST");
    EXPECT_EQ(scanned.size(), c.dirs.size());
    EXPECT_EQ(ByFind("SCANFRST"), scanned);
    const auto found = ByFind("FINDFRST");
    EXPECT_EQ(ByScan("FINDFRST"), found);
    // Both ways gave the same names, whichever came first.
    EXPECT_EQ(scanned, found);

    // A file that sorts first with the same basis, and one gone: what was
    // shown stays, by both ways.
    for (const char* dir : {"SCANFRST", "FINDFRST"}) {
        Touch(C(std::string(dir) + "/" + "0 first of all"));
        Touch(C(std::string(dir) + "/" + c.dirs[0] + " file"));
        if (!c.files.empty()) fs::remove(C(std::string(dir) + "/" + c.files[0]));
        const auto again = ByScan(dir);
        for (const auto& [dosName, host] : scanned) EXPECT_EQ(again.at(dosName), host) << dir << " " << dosName;
        EXPECT_EQ(ByFind(dir), again) << dir;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SubdirNaming,
    ::testing::Values(
        NamingCase{"LongNames", {"component0", "component1", "component2"}, {"header_of_part_0.h", "README"}},
        NamingCase{"FileSortsFirstInTheBasis", {"componentB", "componentD"}, {"componentA", "componentC"}},
        NamingCase{"FileInDosFormTakesTheName", {"linux", "sys"}, {"LINUX", "sys.h"}},
        NamingCase{"AlikeOnceUpperCased", {"aBC", "Abc", "abd"}, {"ABD", "abC"}},
        NamingCase{"OwnNamesAmongLongFiles", {"BIN", "DOC", "Src"}, {"a long file name.txt", "BIN.TXT"}},
        NamingCase{"DirectoriesOnly", {"Program Files", "Program Data", "TEMP"}, {}}),
    [](const ::testing::TestParamInfo<NamingCase>& p) { return std::string(p.param.what); });

// A file alike with the directory once upper-cased takes the name when it
// sorts first, whichever of the two the directory read gives first (eight
// folders of one pair each, so that both orders come up).
TEST_F(SubdirNamingTest, AFileThatSortsFirstTakesTheNameWhereverTheReadPutsIt) {
    for (char k = 'a'; k <= 'h'; ++k) {
        const std::string dir = std::string("PAIR") + k, name = std::string("ab") + k;
        Make(dir, NamingCase{"", {name}, {"A" + name.substr(1)}});
        const auto scanned = ByScan(dir);
        EXPECT_EQ(scanned, (std::map<std::string, std::string>{{std::string("AB") + static_cast<char>(k - 'a' + 'A') + "~1", name}})) << dir;
        EXPECT_EQ(ByFind(dir), scanned) << dir;
    }
}

// A folder holding only files gives no subdirectories, and nothing is
// remembered for its files: their names are those a listing gives later.
TEST_F(FindDirsTest, FilesOfALeafAreNotNamedByTheScan) {
    fs::create_directories(C("LEAF"));
    for (int i = 0; i < 5; ++i) Touch(C("LEAF/header_of_part_" + std::to_string(i) + ".h"));
    std::vector<dos::SubdirEntry> found;
    ASSERT_EQ(dos::FindSubdirectories("C:\\", dos::faDirectory, found), dos::errOk);
    ASSERT_EQ(Names(found), "LEAF ");
    const dos::SubdirEntry leaf = found[0];
    ASSERT_EQ(dos::FindSubdirectories(leaf, dos::faDirectory, found), dos::errOk);
    EXPECT_TRUE(found.empty());
    const fs::path store = base_ + "/state/kov/names";
    size_t tables = 0;
    for (auto it = fs::directory_iterator(store, ec_); !ec_ && it != fs::directory_iterator(); ++it)
        tables += it->path().filename() != ".lock";
    EXPECT_EQ(tables, 0u);
    dos::SearchRec rec;
    ASSERT_EQ(dos::FindFirst("C:\\LEAF\\HEADER~5.H", dos::faAnyFile, rec), dos::errOk);
    dos::ResolvedPath r;
    ASSERT_EQ(dos::Resolve("C:\\LEAF\\HEADER~5.H", r), dos::errOk);
    EXPECT_EQ(r.hostPath, C("LEAF/header_of_part_4.h"));
}

TEST_F(FindDirsTest, Failures) {
    std::vector<dos::SubdirEntry> found{{"X", 0, false, "", ""}};
    EXPECT_EQ(dos::FindSubdirectories("C:\\NONE", dos::faDirectory, found), dos::errPathNotFound);
    EXPECT_TRUE(found.empty());
    Touch(C("FILE.TXT"));
    EXPECT_EQ(dos::FindSubdirectories("C:\\FILE.TXT", dos::faDirectory, found), dos::errPathNotFound);
    EXPECT_EQ(dos::FindSubdirectories("Q:\\", dos::faDirectory, found), dos::errInvalidDrive);
    fs::remove_all(D());
    EXPECT_EQ(dos::FindSubdirectories("D:\\", dos::faDirectory, found), dos::errNotReady);
}

}  // namespace
}  // namespace dostest
