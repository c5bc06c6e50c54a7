// Directories whose host permissions forbid reading or searching them,
// looked at as an ordinary user.
#include "tests/platform/dos/dos_fixture.h"
#include "tests/platform/dos/unprivileged.h"

namespace dostest {
namespace {

class PermissionTest : public DosTest {
protected:
    void SetUp() override {
        DosTest::SetUp();
        fs::create_directories(C("WORK"));
        fs::create_directories(C("LOCKED"));
        Touch(C("LOCKED/IN.TXT"), "in");
        fs::create_directories(C("NAMES/SUB"));
        Touch(C("NAMES/A.TXT"), "a");
        Touch(C("NAMES/long name.txt"), "b");
        fs::create_directories(C("PASS"));
        Touch(C("PASS/OPEN.TXT"), "open");
    }
    // Locks the directories after the files are in place.
    void Lock() {
        ::chmod(C("LOCKED").c_str(), 0);
        ::chmod(C("NAMES").c_str(), 0444);
        ::chmod(C("PASS").c_str(), 0111);
    }

    std::string AsOrdinaryUser(const std::function<std::string()>& body) {
        Lock();
        return testutil::AsOrdinaryUser(base_, body);
    }
};

std::string Listing(const std::string& pattern, uint8_t attr) {
    std::string out;
    dos::SearchRec rec;
    uint16_t rc = dos::FindFirst(pattern, attr, rec);
    for (; rc == dos::errOk; rc = dos::FindNext(rec))
        out += rec.name + "/" + std::to_string(rec.attr) + "/" + std::to_string(rec.size) + " ";
    return out + "end " + std::to_string(rc);
}

TEST_F(PermissionTest, ADirectoryThatCannotBeReadIsNotEntered) {
    ASSERT_EQ(dos::ChDir("C:\\WORK"), dos::errOk);
    const std::string report = AsOrdinaryUser([] {
        std::string out;
        for (const char* dir : {"C:\\LOCKED", "\\PASS", "..\\LOCKED"}) {
            out += std::string(dir) + " " + std::to_string(dos::ChDir(dir));
            std::string cur;
            dos::GetDir(0, cur);
            out += " " + cur + "\n";
        }
        // Listing it is refused the same way, not shown as an empty directory.
        out += Listing("C:\\LOCKED\\*.*", dos::faAnyFile) + "\n";
        // A directory that can be read is entered.
        out += "NAMES " + std::to_string(dos::ChDir("C:\\NAMES")) + "\n";
        return out;
    });
    EXPECT_EQ(report,
              "C:\\LOCKED 5 C:\\WORK\n"
              "\\PASS 5 C:\\WORK\n"
              "..\\LOCKED 5 C:\\WORK\n"
              "end 5\n"
              "NAMES 0\n");
}

// A directory that may be read but not searched gives its names and nothing
// more: every entry is listed, with what can be known of it, and opening one
// is refused as access denied rather than reported missing.
TEST_F(PermissionTest, EntriesThatCannotBeExaminedAreStillListed) {
    const std::string report = AsOrdinaryUser([] {
        std::string out = Listing("C:\\NAMES\\*.*", dos::faAnyFile) + "\n";
        out += Listing("C:\\NAMES\\*.*", 0) + "\n";
        int h = -1;
        out += "open " + std::to_string(dos::Open("C:\\NAMES\\A.TXT", dos::omRead, h)) + "\n";
        // Through a directory that may be searched but not read, a known
        // name still opens.
        out += "pass " + std::to_string(dos::Open("C:\\PASS\\OPEN.TXT", dos::omRead, h)) + "\n";
        if (h >= 0) dos::Close(h);
        return out;
    });
    const std::string dirAttr = std::to_string(dos::faDirectory), fileAttr = std::to_string(dos::faArchive);
    EXPECT_EQ(report, "./" + dirAttr + "/0 ../" + dirAttr + "/0 A.TXT/" + fileAttr + "/0 LONGNA~1.TXT/" + fileAttr +
                          "/0 SUB/" + dirAttr + "/0 end 18\n"
                          "A.TXT/" + fileAttr + "/0 LONGNA~1.TXT/" + fileAttr + "/0 end 18\n"
                          "open 5\n"
                          "pass 0\n");
}

}  // namespace
}  // namespace dostest
