// Short aliases of long host names: their form, that they never move to
// another file, and that copies and moves keep the user's host names.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "platform/dos/alias_store.h"
#include "platform/dos/host_files.h"
#include "tests/platform/dos/dos_fixture.h"

namespace dostest {
namespace {

class AliasTest : public DosTest {
protected:
    // DOS name -> host name of every entry of a directory (. and .. left out).
    std::map<std::string, std::string> Names(const std::string& dosDir) {
        std::map<std::string, std::string> out;
        dos::SearchRec rec;
        for (uint16_t err = dos::FindFirst(dosDir + "\\*.*", dos::faAnyFile & ~dos::faVolumeID, rec);
             err == dos::errOk; err = dos::FindNext(rec)) {
            if (rec.name == "." || rec.name == "..") continue;
            dos::ResolvedPath r;
            EXPECT_EQ(dos::Resolve(dosDir + "\\" + rec.name, r), dos::errOk) << rec.name;
            out[rec.name] = r.hostPath.substr(r.hostPath.rfind('/') + 1);
        }
        return out;
    }
    // Makes the listing kept for a directory stale, as a change would.
    void Unsettle(const std::string& hostDir) {
        Touch(hostDir + "/.probe");
        fs::remove(hostDir + "/.probe");
    }
};

// The rule of FAT file systems: spaces and all periods but the last dropped,
// characters a short name cannot hold to '_', upper case through the code
// page's own table, six characters and ~N, three of the last extension.
TEST_F(AliasTest, LongNamesGetTheAliasOfTheFatRule) {
    const std::pair<const char*, const char*> cases[] = {
        {"Long File Name 1.txt", "LONGFI~1.TXT"},
        {"My Document", "MYDOCU~1"},
        {"a.b.c.d", "ABC~1.D"},
        {"x.y z", "X~1.YZ"},
        {"IMG_20230101_120001.jpg", "IMG_20~1.JPG"},
        {".bashrc", "BASHRC~1"},
        {"archive.tar.gz", "ARCHIV~1.GZ"},
        {"a+b=c[1];d,e.txt", "A_B_C_~1.TXT"},
        {"page.html", "PAGE~1.HTM"},
        {"naïve café.md", "NAIVEC~1.MD"},
        {"résumé.doc", "R\x90SUM\x90.DOC"},  // capitals of its own: the real name, upper-cased
        {"Ärger.txt", "\x8ERGER.TXT"},
        {"à la carte.txt", "ALACAR~1.TXT"},
        {"日本.txt", "__~1.TXT"},
        {"   .txt", "TXT~1"},
    };
    for (const auto& [host, alias] : cases) {
        SCOPED_TRACE(host);
        fs::create_directories(C("R"));
        Touch(C("R/") + host, host);
        const auto names = Names("C:\\R");
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names.begin()->first, alias);
        EXPECT_EQ(names.begin()->second, host);
        // The alias reads back as the file, typed in either case.
        int h = -1;
        std::string small = alias;
        std::transform(small.begin(), small.end(), small.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
        ASSERT_EQ(dos::Open("C:\\R\\" + small, dos::omRead, h), dos::errOk);
        dos::Close(h);
        fs::remove_all(C("R"));
    }
}

TEST_F(AliasTest, TheTenthAliasOfABasisStaysEightCharacters) {
    fs::create_directories(C("P"));
    for (int i = 1; i <= 11; ++i) Touch(C("P/photograph" + std::to_string(i) + ".jpeg"), std::to_string(i));
    const auto names = Names("C:\\P");
    ASSERT_EQ(names.size(), 11u);
    EXPECT_EQ(names.count("PHOTOG~9.JPE"), 1u);
    EXPECT_EQ(names.count("PHOTO~10.JPE"), 1u);
    EXPECT_EQ(names.count("PHOTO~11.JPE"), 1u);
    for (const auto& [dosName, host] : names) {
        EXPECT_TRUE(dos::IsValidShortName(dosName)) << dosName;
        EXPECT_EQ(Slurp(C("P/") + host), host.substr(10, host.size() - 15)) << dosName;
    }
}

// An alias names its file for as long as the file keeps its host name:
// other files coming and going, renamed on the host, or a new start of the
// layer never hand it to another file.
TEST_F(AliasTest, AnAliasNeverMovesToAnotherFile) {
    fs::create_directories(C("L"));
    for (int i = 1; i <= 3; ++i) Touch(C("L/Long File Name " + std::to_string(i) + ".txt"));
    const auto first = Names("C:\\L");
    EXPECT_EQ(first.at("LONGFI~1.TXT"), "Long File Name 1.txt");
    EXPECT_EQ(first.at("LONGFI~3.TXT"), "Long File Name 3.txt");

    // A name that sorts first takes the lowest free number, not ~1.
    Touch(C("L/Long File Name 0.txt"));
    auto names = Names("C:\\L");
    EXPECT_EQ(names.at("LONGFI~1.TXT"), "Long File Name 1.txt");
    EXPECT_EQ(names.at("LONGFI~4.TXT"), "Long File Name 0.txt");

    // The first goes: the others keep theirs, and ~1 is free for a new one.
    fs::remove(C("L/Long File Name 1.txt"));
    names = Names("C:\\L");
    EXPECT_EQ(names.count("LONGFI~1.TXT"), 0u);
    EXPECT_EQ(names.at("LONGFI~2.TXT"), "Long File Name 2.txt");
    EXPECT_EQ(names.at("LONGFI~4.TXT"), "Long File Name 0.txt");
    fs::rename(C("L/Long File Name 3.txt"), C("L/Long File Name 9.txt"));
    names = Names("C:\\L");
    EXPECT_EQ(names.at("LONGFI~1.TXT"), "Long File Name 9.txt");
    EXPECT_EQ(names.at("LONGFI~2.TXT"), "Long File Name 2.txt");

    // A new start of the layer, as another program or the next run sees it.
    machine::Reset();
    machine::Install(config_);
    Unsettle(C("L"));
    EXPECT_EQ(Names("C:\\L"), names);
}

TEST_F(AliasTest, ARemovedAliasStaysFreeOfTheFileItNamedUntilNeeded) {
    // The Del of a marked alias must not leave the next one naming another
    // file: the names of the remaining files are those they had.
    fs::create_directories(C("PH"));
    for (int i = 1; i <= 6; ++i) Touch(C("PH/IMG_20230101_12000" + std::to_string(i) + ".jpg"), std::to_string(i));
    const auto before = Names("C:\\PH");
    for (const char* marked : {"IMG_20~1.JPG", "IMG_20~2.JPG", "IMG_20~3.JPG"})
        ASSERT_EQ(dos::Erase(std::string("C:\\PH\\") + marked), dos::errOk) << marked;
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(fs::exists(C("PH/IMG_20230101_12000" + std::to_string(i) + ".jpg")), i > 3) << i;
    auto after = Names("C:\\PH");
    for (const auto& [dosName, host] : after) EXPECT_EQ(before.at(dosName), host);
}

TEST_F(AliasTest, AReadOnlyDriveKeepsItsAliasesToo) {
    fs::create_directories(D("R"));
    Touch(D("R/Quarterly Report.txt"));
    config_.drives[3].readonly = true;
    machine::Install(config_);
    EXPECT_EQ(Names("D:\\R").at("QUARTE~1.TXT"), "Quarterly Report.txt");
    Touch(D("R/Quarterly Plan.txt"));  // sorts first
    const auto names = Names("D:\\R");
    EXPECT_EQ(names.at("QUARTE~1.TXT"), "Quarterly Report.txt");
    EXPECT_EQ(names.at("QUARTE~2.TXT"), "Quarterly Plan.txt");
}

TEST_F(AliasTest, WithoutAStateFolderTheAliasesStillFollowTheRule) {
    Touch(base_ + "/notafolder");
    ::setenv("XDG_STATE_HOME", (base_ + "/notafolder").c_str(), 1);
    fs::create_directories(C("N"));
    Touch(C("N/Long File Name 1.txt"));
    Touch(C("N/Long File Name 2.txt"));
    const auto names = Names("C:\\N");
    EXPECT_EQ(names.at("LONGFI~1.TXT"), "Long File Name 1.txt");
    EXPECT_EQ(names.at("LONGFI~2.TXT"), "Long File Name 2.txt");
}

// A table left by a removed folder is not taken for the new folder that
// gets its inode.
TEST_F(AliasTest, ANewFolderDoesNotInheritARemovedFoldersNames) {
    fs::create_directories(C("OLD"));
    Touch(C("OLD/Long File Name 2.txt"));
    Touch(C("OLD/Long File Name 3.txt"));
    EXPECT_EQ(Names("C:\\OLD").at("LONGFI~1.TXT"), "Long File Name 2.txt");
    fs::remove_all(C("OLD"));
    for (int i = 0; i < 20; ++i) {
        fs::create_directories(C("NEW"));
        Touch(C("NEW/Long File Name 3.txt"));
        EXPECT_EQ(Names("C:\\NEW").at("LONGFI~1.TXT"), "Long File Name 3.txt");
        fs::remove_all(C("NEW"));
    }
}

// The creation time of a folder in nanoseconds; -1 where the file system
// keeps none.
int64_t BornNs(const std::string& dir) {
    struct statx sx;
    EXPECT_EQ(::statx(AT_FDCWD, dir.c_str(), 0, STATX_BTIME, &sx), 0) << dir;
    if (!(sx.stx_mask & STATX_BTIME)) return -1;
    return int64_t{sx.stx_btime.tv_sec} * 1000000000 + sx.stx_btime.tv_nsec;
}

// The file of a folder's alias table in the store.
std::string TableFile(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << dir;
    dos::detail::StoreKey key;
    EXPECT_TRUE(dos::detail::StoreKeyOf(fd, "names", key));
    ::close(fd);
    return key.file;
}

dos::detail::AliasTable TableOf(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << dir;
    dos::detail::AliasTable table = dos::detail::LoadAliases(fd);
    ::close(fd);
    return table;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// A table of another folder put where a new folder's table belongs (as an
// inode taken over would leave it) is not the new folder's: neither its
// names nor a name given since count for the new folder.
TEST_F(AliasTest, ATableOfAnotherFolderUnderANewFoldersKeyIsNotItsOwn) {
    fs::create_directories(C("OLD"));
    Touch(C("OLD/Long File Name 2.txt"));
    Touch(C("OLD/Long File Name 3.txt"));
    ASSERT_EQ(Names("C:\\OLD").at("LONGFI~2.TXT"), "Long File Name 3.txt");
    const std::string oldTable = TableFile(C("OLD"));
    ASSERT_TRUE(fs::exists(oldTable));
    // The new folder is made well after the old one, so that their
    // creation times differ on any file system that keeps them.
    const int64_t oldBorn = BornNs(C("OLD"));
    if (oldBorn < 0) GTEST_SKIP() << "the file system keeps no creation times to tell folders apart";
    fs::create_directories(C("NEW"));
    while (BornNs(C("NEW")) - oldBorn < 20000000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        fs::remove(C("NEW"));
        fs::create_directories(C("NEW"));
    }
    Touch(C("NEW/Long File Name 3.txt"));
    fs::copy_file(oldTable, TableFile(C("NEW")), fs::copy_options::overwrite_existing);
    EXPECT_EQ(Names("C:\\NEW"), (std::map<std::string, std::string>{{"LONGFI~1.TXT", "Long File Name 3.txt"}}));

    fs::copy_file(oldTable, TableFile(C("NEW")), fs::copy_options::overwrite_existing);
    dos::detail::RememberAlias(C("NEW"), "Long File Name 3.txt", "LONGFI~7.TXT");
    EXPECT_EQ(TableOf(C("NEW")).names, (Pairs{{"Long File Name 3.txt", "LONGFI~7.TXT"}}));
}

// A name given to a folder whose table file is damaged (cut inside a field
// or inside a pair, or not a table at all) is kept, and so is every whole
// pair before the damage; no name merges into another or swaps its sides.
TEST_F(AliasTest, ANameGivenToADamagedTableIsKeptWithTheWholePairs) {
    fs::create_directories(C("L"));
    Touch(C("L/Long File Name 1.txt"));
    Touch(C("L/Long File Name 2.txt"));
    Touch(C("L/Long File Name 3.txt"));
    dos::detail::RememberAlias(C("L"), "Long File Name 1.txt", "LONGFI~1.TXT");
    const std::string file = TableFile(C("L"));
    const std::string whole = Slurp(file);
    ASSERT_EQ(whole.back(), '\0');
    const std::string pair2 = std::string("LONGFI~2.TXT") + '\0' + "Long File Name 2.txt" + '\0';
    struct Case {
        const char* what;
        std::string data;
        Pairs kept;
    } cases[] = {
        {"the last field without its end", whole + pair2.substr(0, pair2.size() - 1),
         {{"Long File Name 1.txt", "LONGFI~1.TXT"}}},
        {"a pair without its host name", whole + "LONGFI~2.TXT" + '\0', {{"Long File Name 1.txt", "LONGFI~1.TXT"}}},
        {"a pair cut inside its DOS name", whole + "LONG", {{"Long File Name 1.txt", "LONGFI~1.TXT"}}},
        {"whole pairs, then one without its host name", whole + pair2 + "LONGFI~4.TXT" + '\0',
         {{"Long File Name 1.txt", "LONGFI~1.TXT"}, {"Long File Name 2.txt", "LONGFI~2.TXT"}}},
        {"no table", "garbage", {}},
        {"a header cut short", whole.substr(0, 12), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteHostFile(file, c.data);
        dos::detail::RememberAlias(C("L"), "Long File Name 3.txt", "LONGFI~9.TXT");
        Pairs expected = c.kept;
        expected.emplace_back("Long File Name 3.txt", "LONGFI~9.TXT");
        EXPECT_EQ(TableOf(C("L")).names, expected);
        // What follows goes on the mended table as a pair of its own.
        dos::detail::RememberAlias(C("L"), "Long File Name 2.txt", "LONGFI~8.TXT");
        auto given = std::find_if(expected.begin(), expected.end(),
                                  [](const auto& p) { return p.first == "Long File Name 2.txt"; });
        if (given != expected.end())
            given->second = "LONGFI~8.TXT";
        else
            expected.emplace_back("Long File Name 2.txt", "LONGFI~8.TXT");
        EXPECT_EQ(TableOf(C("L")).names, expected);
    }
}

struct CarryCase {
    const char* sourceHost;  // below C:\SRC
    bool directory;
    const char* targetHost;  // expected host name below D:\DST
};

// Copies and moves under the original's DOS name keep the host name, and the
// DOS side sees the same 8.3 name in the target.
TEST_F(AliasTest, CopiesAndMovesKeepTheHostName) {
    const CarryCase cases[] = {
        {"index.md", false, "index.md"},
        {"My Report 2024.txt", false, "My Report 2024.txt"},
        {"Holiday Photos", true, "Holiday Photos"},
        {"README.TXT", false, "README.TXT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sourceHost);
        fs::create_directories(C("SRC"));
        fs::create_directories(D("DST"));
        if (c.directory)
            fs::create_directories(C("SRC/") + c.sourceHost);
        else
            Touch(C("SRC/") + c.sourceHost, "data");
        const auto src = Names("C:\\SRC");
        ASSERT_EQ(src.size(), 1u);
        const std::string dosName = src.begin()->first;
        const std::string from = "C:\\SRC\\" + dosName, to = "D:\\DST\\" + dosName;
        if (c.directory) {
            ASSERT_EQ(dos::MkDirLike(to, from), dos::errOk);
        } else {
            int h = -1;
            ASSERT_EQ(dos::CreateNewLike(to, from, dos::faArchive, h), dos::errOk);
            dos::Close(h);
        }
        EXPECT_EQ(Names("D:\\DST"), (std::map<std::string, std::string>{{dosName, c.targetHost}}));
        // A move within the drive: the rename keeps the host name too.
        fs::create_directories(C("MOVED"));
        ASSERT_EQ(dos::Rename(from, "C:\\MOVED\\" + dosName), dos::errOk);
        EXPECT_EQ(Names("C:\\MOVED"), (std::map<std::string, std::string>{{dosName, c.sourceHost}}));
        fs::remove_all(C("SRC"));
        fs::remove_all(C("MOVED"));
        fs::remove_all(D("DST"));
    }
}

TEST_F(AliasTest, ACarriedAliasKeepsItsNumberWhereTheTargetWouldGiveAnother) {
    fs::create_directories(C("SRC"));
    fs::create_directories(D("DST"));
    Touch(C("SRC/Long File Name 1.txt"));
    Touch(C("SRC/Long File Name 2.txt"));
    ASSERT_EQ(Names("C:\\SRC").at("LONGFI~2.TXT"), "Long File Name 2.txt");
    int h = -1;
    ASSERT_EQ(dos::CreateNewLike("D:\\DST\\LONGFI~2.TXT", "C:\\SRC\\LONGFI~2.TXT", dos::faArchive, h), dos::errOk);
    dos::Close(h);
    EXPECT_EQ(Names("D:\\DST"), (std::map<std::string, std::string>{{"LONGFI~2.TXT", "Long File Name 2.txt"}}));
    machine::Reset();
    machine::Install(config_);
    Unsettle(D("DST"));
    EXPECT_EQ(Names("D:\\DST").count("LONGFI~2.TXT"), 1u);
}

// A file renamed into another folder under its own DOS name keeps the
// number of its alias there, as its copy would.
TEST_F(AliasTest, ARenamedAliasKeepsItsNumberInAnotherFolder) {
    struct Case {
        const char* what;
        const char* target;  // the folder moved into
        std::string host;    // its host folder
        uint16_t (*move)(std::string_view, std::string_view);
    };
    const Case cases[] = {
        {"a rename on the drive", "C:\\DST", C("DST"), dos::Rename},
        {"a move to another drive", "D:\\DST", D("DST"), dos::MoveWhole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(C("SRC"));
        fs::create_directories(c.host);
        Touch(C("SRC/Long File Name 1.txt"));
        Touch(C("SRC/Long File Name 2.txt"), "two");
        ASSERT_EQ(Names("C:\\SRC").at("LONGFI~2.TXT"), "Long File Name 2.txt");
        ASSERT_EQ(c.move("C:\\SRC\\LONGFI~2.TXT", std::string(c.target) + "\\LONGFI~2.TXT"), dos::errOk);
        const std::map<std::string, std::string> moved{{"LONGFI~2.TXT", "Long File Name 2.txt"}};
        EXPECT_EQ(Names(c.target), moved);
        // And at the next start.
        machine::Reset();
        machine::Install(config_);
        Unsettle(c.host);
        EXPECT_EQ(Names(c.target), moved);
        EXPECT_EQ(Slurp(c.host + "/Long File Name 2.txt"), "two");
        fs::remove_all(C("SRC"));
        fs::remove_all(c.host);
    }
}

// A move takes nothing off a write-protected drive, nor onto one.
TEST_F(AliasTest, NothingMovesOffOrOntoAWriteProtectedDrive) {
    fs::create_directories(C("TREE/SUB"));
    Touch(C("TREE/SUB/IN.TXT"), "in");
    Touch(C("FILE.TXT"), "file");
    for (const int readonly : {2, 3}) {
        SCOPED_TRACE(readonly);
        config_.drives[readonly].readonly = true;
        machine::Install(config_);
        EXPECT_EQ(dos::MoveWhole("C:\\TREE", "D:\\TREE"), dos::errWriteProtect);
        EXPECT_EQ(dos::MoveWhole("C:\\FILE.TXT", "D:\\FILE.TXT"), dos::errWriteProtect);
        EXPECT_EQ(Slurp(C("TREE/SUB/IN.TXT")), "in");
        EXPECT_EQ(Slurp(C("FILE.TXT")), "file");
        EXPECT_TRUE(fs::is_empty(D()));
        config_.drives[readonly].readonly = false;
    }
}

TEST_F(AliasTest, ANameTypedForTheCopyOrAClashingHostNameIsMadeInDosForm) {
    fs::create_directories(C("SRC"));
    fs::create_directories(D("DST"));
    Touch(C("SRC/notes.txt"), "new");
    Touch(C("SRC/NOTES.TXT"), "dos");  // notes.txt becomes NOTES~1.TXT
    Touch(D("DST/notes.txt"), "old");  // listed as NOTES.TXT there
    ASSERT_EQ(Names("C:\\SRC").at("NOTES~1.TXT"), "notes.txt");
    int h = -1;
    ASSERT_EQ(dos::CreateNewLike("D:\\DST\\NOTES~1.TXT", "C:\\SRC\\NOTES~1.TXT", dos::faArchive, h), dos::errOk);
    dos::Close(h);
    EXPECT_EQ(Slurp(D("DST/notes.txt")), "old") << "an existing host file is never taken over";
    EXPECT_TRUE(fs::exists(D("DST/NOTES~1.TXT")));
    // A typed name differs from the original's: made as typed.
    ASSERT_EQ(dos::CreateNewLike("D:\\DST\\OTHER.TXT", "C:\\SRC\\NOTES~1.TXT", dos::faArchive, h), dos::errOk);
    dos::Close(h);
    EXPECT_TRUE(fs::exists(D("DST/OTHER.TXT")));
    EXPECT_EQ(dos::CreateNewLike("D:\\DST\\OTHER.TXT", "C:\\SRC\\NOTES~1.TXT", dos::faArchive, h),
              dos::errFileExists);
}

// A tree moved in one step, to another drive on the same host file system:
// what it holds keeps its host names, its aliases and its links.
TEST_F(AliasTest, ATreeMovedWholeKeepsItsNamesAliasesAndLinks) {
    fs::create_directories(C("TREE/Sub Folder"));
    Touch(C("TREE/Sub Folder/Long File Name 2.txt"), "two");
    Touch(C("TREE/Sub Folder/Long File Name 3.txt"), "three");
    Touch(base_ + "/outside.txt", "outside");
    fs::create_symlink(base_ + "/outside.txt", C("TREE/out.lnk"));
    const auto inside = Names("C:\\TREE\\SUBFOL~1");
    Touch(C("TREE/Sub Folder/Long File Name 1.txt"), "one");  // sorts first, comes last
    ASSERT_EQ(Names("C:\\TREE\\SUBFOL~1").at("LONGFI~3.TXT"), "Long File Name 1.txt");
    fs::create_directories(D("DST"));
    ASSERT_EQ(dos::MoveWhole("C:\\TREE", "D:\\DST\\TREE"), dos::errOk);
    EXPECT_FALSE(fs::exists(C("TREE")));
    EXPECT_TRUE(fs::is_symlink(D("DST/TREE/out.lnk")));
    auto moved = Names("D:\\DST\\TREE\\SUBFOL~1");
    for (const auto& [dosName, host] : inside) EXPECT_EQ(moved.at(dosName), host);
    EXPECT_EQ(moved.at("LONGFI~3.TXT"), "Long File Name 1.txt");
    // Onto an existing name nothing moves.
    fs::create_directories(C("TREE"));
    EXPECT_EQ(dos::MoveWhole("D:\\DST\\TREE", "C:\\TREE"), dos::errAccessDenied);
    EXPECT_TRUE(fs::exists(D("DST/TREE/Sub Folder/Long File Name 1.txt")));
    // Another host file system: nothing moves, the caller copies instead.
    char tmpl[] = "/dev/shm/kov-move-XXXXXX";
    if (struct stat a, b; ::mkdtemp(tmpl) && ::stat(tmpl, &a) == 0 && ::stat(base_.c_str(), &b) == 0 &&
                          a.st_dev != b.st_dev) {
        config_.drives[4] = {true, tmpl, false, false};
        machine::Install(config_);
        EXPECT_EQ(dos::MoveWhole("D:\\DST\\TREE", "E:\\TREE"), dos::errNotSameDevice);
        EXPECT_TRUE(fs::exists(D("DST/TREE/Sub Folder/Long File Name 1.txt")));
    }
    fs::remove_all(tmpl);
}

}  // namespace
}  // namespace dostest
