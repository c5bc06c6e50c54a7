// A rename never replaces an existing entry, and removing a directory never
// reaches through a link: what a link points to stays.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/dos/dos.h"
#include "tests/platform/dos/dos_fixture.h"

namespace fs = std::filesystem;

namespace {

class NoReplaceTest : public dostest::DosTest {};

struct ExistingTarget {
    const char* hostName;  // what already stands on the host
    bool directory;
    const char* dosTarget; // the name the rename asks for; "" for the alias DOS lists
};

// The DOS name under which the host entry other than NEW.TXT is listed.
std::string ListedName() {
    dos::SearchRec rec;
    for (uint16_t e = dos::FindFirst("C:\\*.*", dos::faAnyFile, rec); e == 0; e = dos::FindNext(rec))
        if (rec.name != "NEW.TXT") return "C:\\" + rec.name;
    return "";
}

TEST_F(NoReplaceTest, ARenameOntoAnyExistingEntryIsRefusedAndBothStay) {
    const ExistingTarget cases[] = {
        {"OLD.TXT", false, "C:\\OLD.TXT"},
        {"OLD", true, "C:\\OLD"},
        {"old.txt", false, "C:\\OLD.TXT"},          // differs only in case
        {"old", true, "C:\\OLD"},
        {"Old.Txt", false, "c:\\old.txt"},
        {"A long name.txt", false, ""},  // the alias of the host name
        {"A long folder", true, ""},
    };
    for (const ExistingTarget& c : cases) {
        SCOPED_TRACE(c.hostName);
        fs::remove_all(C());
        fs::create_directories(C());
        Touch(C("NEW.TXT"), "new");
        if (c.directory) {
            fs::create_directories(C(c.hostName));
            Touch(C(c.hostName) + "/IN.TXT", "inside");
        } else {
            Touch(C(c.hostName), "old");
        }
        const std::string target = *c.dosTarget ? std::string(c.dosTarget) : ListedName();
        if (!*c.dosTarget) {
            EXPECT_NE(target.find('~'), std::string::npos) << target;
        }
        EXPECT_EQ(dos::Rename("C:\\NEW.TXT", target), dos::errAccessDenied);
        EXPECT_EQ(Slurp(C("NEW.TXT")), "new");
        if (c.directory)
            EXPECT_EQ(Slurp(C(c.hostName) + "/IN.TXT"), "inside");
        else
            EXPECT_EQ(Slurp(C(c.hostName)), "old");
        // A directory is not renamed onto the existing entry either.
        fs::create_directories(C("MINE"));
        EXPECT_EQ(dos::Rename("C:\\MINE", target), dos::errAccessDenied);
        EXPECT_TRUE(fs::is_directory(C("MINE")));
    }
}

TEST_F(NoReplaceTest, RemovingADirectoryTakesAlongOnlyTheLinksDosDoesNotList) {
    // Outside every drive: a folder with files that a link inside C: names.
    fs::create_directories(base_ + "/outside");
    Touch(base_ + "/outside/KEEP.TXT", "keep");
    fs::create_directories(C("GONE"));
    fs::create_directory_symlink(base_ + "/outside", C("GONE/OUT"));
    fs::create_symlink(base_ + "/nowhere", C("GONE/DANGLING"));
    EXPECT_EQ(dos::RmDir("C:\\GONE"), dos::errOk);
    EXPECT_FALSE(fs::exists(fs::symlink_status(C("GONE"))));
    EXPECT_EQ(Slurp(base_ + "/outside/KEEP.TXT"), "keep");

    // A file that DOS lists keeps the directory.
    fs::create_directories(C("FULL"));
    fs::create_directory_symlink(base_ + "/outside", C("FULL/OUT"));
    Touch(C("FULL/F.TXT"), "f");
    EXPECT_EQ(dos::RmDir("C:\\FULL"), dos::errAccessDenied);
    EXPECT_TRUE(fs::exists(fs::symlink_status(C("FULL/OUT"))));
    EXPECT_EQ(Slurp(C("FULL/F.TXT")), "f");

    // A link DOS lists (it stays inside the drive) keeps it too.
    fs::create_directories(C("LISTED"));
    fs::create_directories(C("TARGET"));
    fs::create_directory_symlink(C("TARGET"), C("LISTED/IN"));
    EXPECT_EQ(dos::RmDir("C:\\LISTED"), dos::errAccessDenied);
    EXPECT_TRUE(fs::is_directory(C("TARGET")));
}

TEST_F(NoReplaceTest, RemoveLinkTakesTheLinkAndNeverItsTarget) {
    Touch(C("TARGET.TXT"), "target");
    ASSERT_EQ(::chmod(C("TARGET.TXT").c_str(), 0444), 0);
    fs::create_symlink(C("TARGET.TXT"), C("LINK.TXT"));
    // The target is read-only, so erasing the name it is listed as is refused.
    EXPECT_EQ(dos::Erase("C:\\LINK.TXT"), dos::errAccessDenied);
    EXPECT_EQ(dos::RemoveLink("C:\\LINK.TXT"), dos::errOk);
    EXPECT_FALSE(fs::exists(fs::symlink_status(C("LINK.TXT"))));
    EXPECT_EQ(Slurp(C("TARGET.TXT")), "target");
    struct stat st;
    ASSERT_EQ(::stat(C("TARGET.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(dos::RemoveLink("C:\\TARGET.TXT"), dos::errAccessDenied);
    EXPECT_FALSE(dos::IsSharedFile("C:\\TARGET.TXT"));
    // A second name of the same file goes as a name; the file keeps its mode.
    fs::create_hard_link(C("TARGET.TXT"), C("SECOND.TXT"));
    EXPECT_TRUE(dos::IsSharedFile("C:\\SECOND.TXT"));
    EXPECT_TRUE(dos::IsSharedFile("C:\\TARGET.TXT"));
    EXPECT_EQ(dos::RemoveLink("C:\\SECOND.TXT"), dos::errOk);
    EXPECT_FALSE(fs::exists(C("SECOND.TXT")));
    EXPECT_EQ(Slurp(C("TARGET.TXT")), "target");
    EXPECT_FALSE(dos::IsSharedFile("C:\\TARGET.TXT"));
    EXPECT_EQ(dos::RemoveLink("C:\\NONE.TXT"), dos::errFileNotFound);
    machine::Current().config.drives[2].readonly = true;
    fs::create_symlink(C("TARGET.TXT"), C("LINK2.TXT"));
    EXPECT_EQ(dos::RemoveLink("C:\\LINK2.TXT"), dos::errWriteProtect);
}

}  // namespace
