// DOS path resolution, current directories, names and aliases.
#include <cstring>
#include <set>

#include "tests/platform/dos/dos_fixture.h"

namespace dostest {
namespace {

class PathTest : public DosTest {
protected:
    void SetUp() override {
        DosTest::SetUp();
        fs::create_directories(C("DOS/SUB"));
        Touch(C("FILE.TXT"), "x");
        Touch(C("longfilename.txt"));
        Touch(C("Mixed.Txt"));
        Touch(C("DOS/TOOL.EXE"));
    }
};

struct ResolveCase {
    const char* path;
    uint16_t error;
    const char* dosPath;  // expected full DOS path when error is 0
    bool exists;
    const char* hostRel;  // host path below the C: folder ("" = not checked)
};

TEST_F(PathTest, ResolvesAgainstDrivesAndCurrentDirectories) {
    ASSERT_EQ(dos::ChDir("C:\\DOS"), dos::errOk);
    ASSERT_EQ(dos::ChDir("D:\\"), dos::errOk);
    ASSERT_EQ(dos::ChDir("C:"), dos::errOk);  // back to C:, still in \DOS
    const ResolveCase cases[] = {
        {"TOOL.EXE", 0, "C:\\DOS\\TOOL.EXE", true, "DOS/TOOL.EXE"},
        {"tool.exe", 0, "C:\\DOS\\TOOL.EXE", true, "DOS/TOOL.EXE"},
        {"NEW.TXT", 0, "C:\\DOS\\NEW.TXT", false, "DOS/NEW.TXT"},
        {"\\FILE.TXT", 0, "C:\\FILE.TXT", true, "FILE.TXT"},
        {"..\\FILE.TXT", 0, "C:\\FILE.TXT", true, "FILE.TXT"},
        {"..\\..\\..\\..\\FILE.TXT", 0, "C:\\FILE.TXT", true, "FILE.TXT"},
        {"\\..\\..", 0, "C:\\", true, ""},
        {"\\", 0, "C:\\", true, ""},
        {"C:", 0, "C:\\DOS", true, "DOS"},
        {"D:", 0, "D:\\", true, ""},
        {"D:X.TXT", 0, "D:\\X.TXT", false, ""},
        {"SUB", 0, "C:\\DOS\\SUB", true, "DOS/SUB"},
        {"sub\\..\\.\\SUB\\", 0, "C:\\DOS\\SUB", true, "DOS/SUB"},
        {"c:/dos/sub", 0, "C:\\DOS\\SUB", true, "DOS/SUB"},
        {"\\LONGFI~1.TXT", 0, "C:\\LONGFI~1.TXT", true, "longfilename.txt"},
        {"\\mixed.txt", 0, "C:\\MIXED.TXT", true, "Mixed.Txt"},
        {"\\LONGNAME.TXT", 0, "C:\\LONGNAME.TXT", false, "LONGNAME.TXT"},
        {"\\LONGFILENAME.TEXT", 0, "C:\\LONGFILE.TEX", false, "LONGFILE.TEX"},
        {"\\*.TXT", 0, "C:\\*.TXT", false, ""},
        {"\\NOPE\\X", dos::errPathNotFound, "", false, ""},
        {"\\FILE.TXT\\X", dos::errPathNotFound, "", false, ""},
        {"\\A.B.C", dos::errPathNotFound, "", false, ""},
        {"\\...", dos::errPathNotFound, "", false, ""},
        {"\\A|B", dos::errPathNotFound, "", false, ""},
        {"\\D*S\\X", dos::errPathNotFound, "", false, ""},
        {"", dos::errPathNotFound, "", false, ""},
        {"E:\\X", dos::errNotReady, "", false, ""},   // unmapped, within LASTDRIVE
        {"A:", dos::errNotReady, "", false, ""},      // removable, no folder
        {"F:\\X", dos::errInvalidDrive, "", false, ""},
        {"1:\\X", dos::errInvalidDrive, "", false, ""},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.path);
        dos::ResolvedPath r;
        ASSERT_EQ(dos::Resolve(c.path, r), c.error);
        if (c.error) continue;
        EXPECT_EQ(r.dosPath, c.dosPath);
        EXPECT_EQ(r.exists, c.exists);
        if (*c.hostRel) {
            EXPECT_EQ(r.hostPath, (r.drive == 2 ? C(c.hostRel) : D(c.hostRel)));
        }
    }
}

TEST_F(PathTest, MissingDriveFolderIsNotReady) {
    fs::remove_all(D());
    dos::ResolvedPath r;
    EXPECT_EQ(dos::Resolve("D:\\X", r), dos::errNotReady);
    std::string dir;
    EXPECT_EQ(dos::GetCurDir(4, dir), dos::errNotReady);
    EXPECT_EQ(dos::DiskFree(4), -1);
}

TEST_F(PathTest, DroppedOutDriveIsNotReady) {
    machine::Current().faults[2].notReady = true;
    dos::ResolvedPath r;
    EXPECT_EQ(dos::Resolve("C:\\FILE.TXT", r), dos::errNotReady);
    uint8_t attr = 0;
    EXPECT_EQ(dos::GetFAttr("C:\\FILE.TXT", attr), dos::errNotReady);
}

TEST_F(PathTest, CurrentDirectoryPerDrive) {
    fs::create_directories(D("WORK"));
    EXPECT_EQ(dos::ChDir("D:\\WORK"), dos::errOk);
    EXPECT_EQ(dos::GetCurrentDrive(), 3);
    EXPECT_EQ(dos::ChDir("C:\\DOS\\SUB"), dos::errOk);
    std::string dir;
    EXPECT_EQ(dos::GetDir(0, dir), dos::errOk);
    EXPECT_EQ(dir, "C:\\DOS\\SUB");
    EXPECT_EQ(dos::GetCurDir(4, dir), dos::errOk);
    EXPECT_EQ(dir, "WORK");
    EXPECT_EQ(dos::ChDir("D:"), dos::errOk);
    EXPECT_EQ(dos::GetDir(0, dir), dos::errOk);
    EXPECT_EQ(dir, "D:\\WORK");
    EXPECT_EQ(dos::ChDir(".."), dos::errOk);
    EXPECT_EQ(dos::GetDir(0, dir), dos::errOk);
    EXPECT_EQ(dir, "D:\\");
    // The directories are kept in the machine's state.
    EXPECT_STREQ(machine::Current().state->curDir[2], "DOS\\SUB");
    EXPECT_EQ(machine::Current().state->currentDrive, 3);
    EXPECT_EQ(dos::ChDir("C:\\NOPE"), dos::errPathNotFound);
    EXPECT_EQ(dos::ChDir("C:\\FILE.TXT"), dos::errPathNotFound);
    EXPECT_EQ(dos::ChDir("A:"), dos::errNotReady);
    EXPECT_EQ(dos::GetCurrentDrive(), 3);
    EXPECT_EQ(dos::SetCurrentDrive(25), dos::errInvalidDrive);
    EXPECT_EQ(dos::GetDir(27, dir), dos::errInvalidDrive);
    EXPECT_EQ(dos::GetCurDir(7, dir), dos::errInvalidDrive);  // G: is beyond LASTDRIVE
    // Selecting a drive that is not there is allowed; asking it then fails.
    ASSERT_EQ(dos::SetCurrentDrive(0), dos::errOk);
    EXPECT_EQ(dos::GetCurDir(0, dir), dos::errNotReady);
}

TEST_F(PathTest, VanishedCurrentDirectoryFallsBackToRoot) {
    ASSERT_EQ(dos::ChDir("C:\\DOS\\SUB"), dos::errOk);
    fs::remove_all(C("DOS/SUB"));
    std::string dir = "?";
    EXPECT_EQ(dos::GetCurDir(3, dir), dos::errOk);
    EXPECT_EQ(dir, "");
}

TEST_F(PathTest, FullPathExpandsLikeFExpand) {
    ASSERT_EQ(dos::ChDir("C:\\DOS\\SUB"), dos::errOk);
    EXPECT_EQ(dos::FullPath("..\\x.txt"), "C:\\DOS\\X.TXT");
    EXPECT_EQ(dos::FullPath("D:\\A\\..\\B"), "D:\\B");
    EXPECT_EQ(dos::FullPath("\\"), "C:\\");
    EXPECT_EQ(dos::FullPath("Q:\\NOWHERE\\F"), "Q:\\NOWHERE\\F");
}

TEST_F(PathTest, NoSpellingLeadsOutOfTheDriveFolder) {
    Touch(base_ + "/secret.txt", "secret");
    fs::create_symlink(base_, C("out"));           // a link that leaves the drive
    fs::create_symlink(base_ + "/secret.txt", C("leak.txt"));
    fs::create_symlink(C("DOS"), C("indos"));        // a link that stays inside
    fs::create_symlink(C("gone"), C("dangling"));
    const char* escapes[] = {"C:\\OUT\\SECRET.TXT", "C:\\OUT", "C:\\LEAK.TXT", "C:\\..\\SECRET.TXT",
                             "C:..\\..\\SECRET.TXT", "C:\\DANGLING", "C:/../secret.txt"};
    for (const char* path : escapes) {
        SCOPED_TRACE(path);
        dos::ResolvedPath r;
        const uint16_t err = dos::Resolve(path, r);
        if (err == dos::errOk) {
            EXPECT_FALSE(r.exists);
            EXPECT_EQ(r.hostPath.compare(0, C().size() + 1, C() + "/"), 0);
        }
        int h = -1;
        EXPECT_NE(dos::Open(path, dos::omRead, h), dos::errOk);
    }
    dos::ResolvedPath r;
    ASSERT_EQ(dos::Resolve("C:\\INDOS\\TOOL.EXE", r), dos::errOk);
    EXPECT_TRUE(r.exists);
    uint8_t attr = 0;
    ASSERT_EQ(dos::GetFAttr("C:\\INDOS", attr), dos::errOk);
    EXPECT_TRUE(attr & dos::faDirectory);
    EXPECT_TRUE(dos::IsLink("C:\\INDOS"));
    EXPECT_FALSE(dos::IsLink("C:\\DOS"));
}

// A current directory comes from the machine file or from the shared state,
// which any program may write: whatever it holds, paths resolved against it
// stay inside the drive, and it reads back as a directory of the drive.
TEST_F(PathTest, AWrittenCurrentDirectoryNeverLeadsOutOfTheDrive) {
    Touch(base_ + "/secret.txt", "secret");
    const std::pair<const char*, const char*> cases[] = {
        {"..", ""},           {"..\\..", ""},     {"DOS\\..\\..", ""},
        {"DOS\\SUB\\..", "DOS"}, {".\\DOS", "DOS"}, {"DOS\\*", ""},
        {"DOS\\a:b", ""},     {"../..", ""},
    };
    for (const auto& [written, seen] : cases) {
        SCOPED_TRACE(written);
        char* cur = machine::Current().state->curDir[2];
        std::memset(cur, 0, sizeof(machine::Current().state->curDir[2]));
        std::memcpy(cur, written, std::strlen(written));
        dos::ResolvedPath r;
        ASSERT_EQ(dos::Resolve("..\\secret.txt", r), dos::errOk);
        EXPECT_FALSE(r.exists);
        EXPECT_EQ(r.hostPath.compare(0, C().size() + 1, C() + "/"), 0) << r.hostPath;
        int h = -1;
        EXPECT_NE(dos::Open("..\\SECRET.TXT", dos::omRead, h), dos::errOk);
        std::string dir;
        ASSERT_EQ(dos::GetDir(3, dir), dos::errOk);
        EXPECT_EQ(dir, std::string("C:\\") + seen);
    }
}

// A link whose host name is already the DOS name, leading out of the drive or
// nowhere, must not be written through: creating that name is refused and the
// file outside stays as it was.
TEST_F(PathTest, NoWriteThroughALinkThatLeavesTheDrive) {
    Touch(base_ + "/secret.txt", "secret");
    fs::create_symlink(base_ + "/secret.txt", C("LEAK.TXT"));
    fs::create_symlink(base_ + "/made.txt", C("NEW.TXT"));
    fs::create_directories(base_ + "/outdir");
    fs::create_symlink(base_ + "/outdir", C("OUTDIR"));
    for (const char* path : {"C:\\LEAK.TXT", "C:\\NEW.TXT", "C:\\OUTDIR"}) {
        SCOPED_TRACE(path);
        dos::ResolvedPath r;
        EXPECT_EQ(dos::Resolve(path, r), dos::errAccessDenied);
        int h = -1;
        EXPECT_EQ(dos::Create(path, 0, h), dos::errAccessDenied);
        if (h >= 0) dos::Close(h);
        EXPECT_NE(dos::MkDir(path), dos::errOk);
    }
    EXPECT_EQ(Slurp(base_ + "/secret.txt"), "secret");
    EXPECT_FALSE(fs::exists(base_ + "/made.txt"));
    EXPECT_TRUE(fs::is_empty(base_ + "/outdir"));
    EXPECT_EQ(dos::Rename("C:\\FILE.TXT", "C:\\LEAK.TXT"), dos::errAccessDenied);
    EXPECT_EQ(Slurp(base_ + "/secret.txt"), "secret");
    EXPECT_TRUE(fs::exists(C("FILE.TXT")));
}

TEST_F(PathTest, RmDirOfALinkRemovesOnlyTheLink) {
    fs::create_symlink(C("DOS"), C("indos"));
    ASSERT_EQ(dos::RmDir("C:\\INDOS"), dos::errOk);
    EXPECT_FALSE(fs::exists(fs::symlink_status(C("indos"))));
    EXPECT_TRUE(fs::exists(C("DOS/TOOL.EXE")));
}

// The DOS names of a directory's host names.
std::vector<std::string> DosNames(const std::string& pattern) {
    std::vector<std::string> names;
    dos::SearchRec rec;
    for (uint16_t e = dos::FindFirst(pattern, dos::faAnyFile, rec); e == 0; e = dos::FindNext(rec))
        names.push_back(rec.name);
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(PathTest, AliasesAreStableNumberedAndNeverARealName) {
    fs::create_directories(C("AL"));
    for (const char* n : {"longername.txt", "longernamf.txt", "LONGER~1.TXT", "lower.txt", "a.txt", "A.TXT", ".bashrc",
                          "my file.tar.gz", "\xE6\x97\xA5\xE6\x9C\xAC.txt", "caf\xC3\xA9.txt", "x.html"})
        Touch(C("AL/") + n);
    const std::vector<std::string> expected = {
        ".", "..", "A.TXT", "A~1.TXT", "BASHRC~1", "CAF\x90.TXT", "LONGER~1.TXT", "LONGER~2.TXT",
        "LONGER~3.TXT", "LOWER.TXT", "MYFILE~1.GZ", "X~1.HTM", "__~1.TXT"};
    std::vector<std::string> names = DosNames("C:\\AL\\*.*");
    std::sort(names.begin(), names.end());
    std::vector<std::string> want = expected;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names, want);
    EXPECT_EQ(DosNames("C:\\AL\\*.*"), DosNames("C:\\AL\\*.*"));
    // Each alias names the host entry it was made for.
    dos::ResolvedPath r;
    ASSERT_EQ(dos::Resolve("C:\\AL\\LONGER~2.TXT", r), dos::errOk);
    EXPECT_EQ(r.hostPath, C("AL/longername.txt"));
    ASSERT_EQ(dos::Resolve("C:\\AL\\LONGER~3.TXT", r), dos::errOk);
    EXPECT_EQ(r.hostPath, C("AL/longernamf.txt"));
    ASSERT_EQ(dos::Resolve("C:\\AL\\LONGER~1.TXT", r), dos::errOk);
    EXPECT_EQ(r.hostPath, C("AL/LONGER~1.TXT"));
    ASSERT_EQ(dos::Resolve("C:\\AL\\LOWER.TXT", r), dos::errOk);
    EXPECT_EQ(r.hostPath, C("AL/lower.txt"));
    ASSERT_EQ(dos::Resolve("C:\\AL\\A~1.TXT", r), dos::errOk);
    EXPECT_EQ(r.hostPath, C("AL/a.txt"));
    ASSERT_EQ(dos::Resolve("C:\\AL\\__~1.TXT", r), dos::errOk);
    EXPECT_EQ(r.hostPath, C("AL/\xE6\x97\xA5\xE6\x9C\xAC.txt"));
}

TEST_F(PathTest, CreatedNamesAreUpperCaseOnTheHost) {
    int h = -1;
    ASSERT_EQ(dos::Create("c:\\dos\\new.txt", 0, h), dos::errOk);
    dos::Close(h);
    EXPECT_TRUE(fs::exists(C("DOS/NEW.TXT")));
    ASSERT_EQ(dos::MkDir("c:\\newdir"), dos::errOk);
    EXPECT_TRUE(fs::is_directory(C("NEWDIR")));
    ASSERT_EQ(dos::Rename("C:\\DOS\\NEW.TXT", "c:\\newdir\\moved.txt"), dos::errOk);
    EXPECT_TRUE(fs::exists(C("NEWDIR/MOVED.TXT")));
}

// Host names in UTF-8; the DOS names they get through the code page's case
// pairs (u-umlaut 81h becomes 9Ah, like a-z). A letter without a capital of
// its own in the code page loses its accent in DOS's upper case (a-grave to
// A), so its name gets an alias that can be typed back.
TEST_F(PathTest, NamesAreUpperCasedThroughTheCodePagesCasePairs) {
    fs::create_directories(C("CP"));
    const std::pair<const char*, const char*> cases[] = {
        {"\xC3\xBC" "ber.txt", "\x9A" "BER.TXT"},       // \u00FCber.txt
        {"\xC3\x96" "l.txt", "\x99" "L.TXT"},           // \u00D6l.txt
        {"\xC3\xA9" "t\xC3\xA9.doc", "\x90" "T\x90.DOC"},  // \u00E9t\u00E9.doc
        {"\xC3\xB1" "u", "\xA5" "U"},                   // \u00F1u
        {"\xC3\xA7" "a.\xC3\xA6", "\x80" "A.\x92"},       // \u00E7a.\u00E6
        {"\xC3\xA0" "la.txt", "ALA~1.TXT"},           // \u00E0la.txt: no capital in the code page
        {"na\xC3\xAFve caf\xC3\xA9.md", "NAIVEC~1.MD"},   // na\u00EFve caf\u00E9.md
    };
    std::vector<std::string> want = {".", ".."};
    for (const auto& [host, dosName] : cases) {
        Touch(C("CP/") + host);
        want.push_back(dosName);
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(DosNames("C:\\CP\\*.*"), want);
    for (const auto& [host, dosName] : cases) {
        SCOPED_TRACE(dosName);
        // Found by its DOS name, and by the small letters typed for it.
        std::string small;
        for (char ch : std::string(dosName)) {
            const auto u = static_cast<unsigned char>(ch);
            const std::pair<unsigned char, unsigned char> pairs[] = {
                {0x9A, 0x81}, {0x99, 0x94}, {0x90, 0x82}, {0xA5, 0xA4}, {0x80, 0x87}, {0x92, 0x91}};
            char low = (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
            for (const auto& [up, lo] : pairs)
                if (u == up) low = static_cast<char>(lo);
            small += low;
        }
        for (const std::string& spelling : {std::string(dosName), small}) {
            dos::ResolvedPath r;
            ASSERT_EQ(dos::Resolve("C:\\CP\\" + spelling, r), dos::errOk);
            EXPECT_TRUE(r.exists);
            EXPECT_EQ(r.dosPath, "C:\\CP\\" + std::string(dosName));
            EXPECT_EQ(r.hostPath, C("CP/") + host);
        }
        EXPECT_TRUE(dos::WildcardMatch(small.substr(0, 1) + "*.*", dosName));
    }
}

// A host name already in its DOS form keeps it; the one that only differs by
// the case of an accented letter gets an alias, and each leads to its own file.
TEST_F(PathTest, AccentedCaseTwinsStayApart) {
    fs::create_directories(C("TW"));
    Touch(C("TW/\xC3\x9C" "BER.TXT"), "capital");  // \u00DCBER.TXT
    Touch(C("TW/\xC3\xBC" "ber.txt"), "small");    // \u00FCber.txt
    EXPECT_EQ(DosNames("C:\\TW\\*.*"),
              (std::vector<std::string>{".", "..", "\x9A" "BER.TXT", "\x9A" "BER~1.TXT"}));
    dos::ResolvedPath r;
    ASSERT_EQ(dos::Resolve("C:\\TW\\\x81" "ber.txt", r), dos::errOk);
    EXPECT_EQ(r.hostPath, C("TW/\xC3\x9C" "BER.TXT"));
    ASSERT_EQ(dos::Resolve("C:\\TW\\\x9A" "BER~1.TXT", r), dos::errOk);
    EXPECT_EQ(r.hostPath, C("TW/\xC3\xBC" "ber.txt"));
    // A name made through the layer is made in its upper-case form.
    int h = -1;
    ASSERT_EQ(dos::Create("C:\\TW\\\x94" "l.txt", 0, h), dos::errOk);
    dos::Close(h);
    EXPECT_TRUE(fs::exists(C("TW/\xC3\x96" "L.TXT")));
}

TEST(ShortName, Validity) {
    const std::pair<const char*, bool> cases[] = {
        {"FILE.TXT", true}, {"A", true}, {"12345678.123", true}, {"README", true}, {"CAF\x90.TXT", true},
        {"CAF\x82.TXT", false},
        {"file.txt", false}, {"123456789", false}, {"A.1234", false}, {"A.B.C", false}, {".TXT", false},
        {"MY FILE", false}, {"A+B", false}, {"A*", false}, {"", false}, {".", false}, {"..", false},
        {"NAME.", false}, {"A\x01", false},
    };
    for (const auto& [name, valid] : cases) EXPECT_EQ(dos::IsValidShortName(name), valid) << name;
}

}  // namespace
}  // namespace dostest
