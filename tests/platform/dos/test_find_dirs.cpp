// The subdirectories of a directory in one call, and the listing of an
// entry found by an earlier call.
#include <algorithm>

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
