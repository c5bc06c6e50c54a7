// Random and mutated input for the path resolver, the wildcard matcher, the
// host-name aliases and the machine file parser (fixed seeds).
#include <random>
#include <set>

#include "platform/dos/dos_internal.h"
#include "tests/platform/dos/dos_fixture.h"

namespace dostest {
namespace {

// Drive C gets three links: one straight to the folder above the drives' files, one that climbs
// two levels from DOS and so ends just above C's root, and one that stays inside the drive. Random
// paths can thus run into links that lead out as well as one that does not.
class FuzzTest : public DosTest {
protected:
    void SetUp() override {
        DosTest::SetUp();
        fs::create_directories(C("DOS/SUB"));
        fs::create_directories(C("long folder name"));
        Touch(C("FILE.TXT"));
        Touch(base_ + "/OUTSIDE.TXT");
        fs::create_symlink(base_, C("out"));
        fs::create_symlink("../..", C("DOS/up"));
        fs::create_symlink(C("DOS"), C("indos"));
    }

    // Judges the path as text only and follows no links, which is why the resolver test also asks
    // Confined about paths that exist. The slash added to the root keeps a sibling out: with root
    // "/t/C", the path "/t/C2/F" is compared by its first five characters, "/t/C2", against
    // "/t/C/" and fails.
    bool Inside(const std::string& host) const {
        const std::string root = C();
        const std::string rootD = D();
        auto under = [&](const std::string& r) {
            return host == r || (host.compare(0, r.size() + 1, r + "/") == 0);
        };
        if (!under(root) && !under(rootD)) return false;
        // A path such as "/t/C/../X" starts with the root and would pass the prefix check, so dot
        // parts in the middle are refused separately.
        return host.find("/../") == std::string::npos && host.find("/./") == std::string::npos;
    }
};

// Joins 0 to 12 pieces, so the result may be empty. About one piece in ten is a raw byte, zero
// included, and about half are followed by a backslash, which lets tokens run together into odd
// names.
std::string RandomPath(std::mt19937& rng) {
    static const char* tokens[] = {"..", ".", "\\", "/", "C:", "D:", "A:", "E:", "Z:", "DOS", "SUB", "OUT",
                                   "UP", "INDOS", "FILE.TXT", "*", "?", "*.*", "LONGFO~1", "...",
                                   "OUTSIDE.TXT", "\\\\", "a.b.c", " ", "LONGFILENAMEXYZ.TEXT",
                                   "NUL", "con.txt", "PRN"};
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(tokens)) - 1);
    std::uniform_int_distribution<int> len(0, 12), byte(0, 255), coin(0, 9);
    std::string p;
    const int n = len(rng);
    for (int i = 0; i < n; ++i) {
        if (coin(rng) == 0) p += static_cast<char>(byte(rng));
        else p += tokens[pick(rng)];
        if (coin(rng) < 5) p += '\\';
    }
    return p;
}

// The current directory wanders during the loop, so a path without a leading backslash is resolved
// from changing places, and a failure may depend on the iterations before it.
TEST_F(FuzzTest, ResolverNeverLeavesTheDrive) {
    std::mt19937 rng(20240601);
    std::uniform_int_distribution<int> coin(0, 99);
    int resolved = 0, devices = 0;
    for (int i = 0; i < 200000; ++i) {
        const std::string path = RandomPath(rng);
        if (coin(rng) == 0) {
            // Now and then move the current directory around too.
            dos::ChDir(path);
        }
        dos::ResolvedPath r;
        const uint16_t err = dos::Resolve(path, r);
        if (err != dos::errOk) continue;
        ++resolved;
        if (r.device) {
            // Only the devices themselves stand outside the drive.
            ASSERT_TRUE(r.hostPath == "/dev/null" || r.hostPath == "/dev/tty" || r.hostPath.empty())
                << path << " -> " << r.hostPath;
            ++devices;
            continue;
        }
        ASSERT_TRUE(Inside(r.hostPath)) << path << " -> " << r.hostPath;
        // Skips the drive letter and checks the two characters after it: "C:\DOS" gives ":\".
        ASSERT_EQ(r.dosPath.substr(1, 2), ":\\") << path;
        if (r.exists) {
            // Drives count from 0 for A here, so 2 is C; anything else is taken as D, the other
            // root that Inside accepts.
            ASSERT_TRUE(dos::detail::Confined(r.hostPath, r.drive == 2 ? C() : D())) << path;
            ASSERT_NE(r.hostPath, base_ + "/OUTSIDE.TXT");
        }
        // Only about two in a hundred resolved paths are also used for a search. OUTSIDE.TXT lies
        // above both drives, so finding that name would mean the search went through a link.
        if (coin(rng) < 2) {
            dos::SearchRec rec;
            for (uint16_t e = dos::FindFirst(path, dos::faAnyFile, rec); e == 0; e = dos::FindNext(rec))
                ASSERT_NE(rec.name, "OUTSIDE.TXT") << path;
        }
    }
    // These floors keep the test from passing emptily: if nearly all paths were refused, the
    // checks in the loop would hardly run.
    EXPECT_GT(resolved, 1000);
    EXPECT_GT(devices, 100);
}

// Gives 0 to 14 characters, about one in twenty being any byte from 1 to 255 in place of one from
// the alphabet.
std::string RandomName(std::mt19937& rng, bool withWildcards) {
    static const std::string alphabet = withWildcards ? "AB*?.xy1_~" : "AB.xy1_~-";
    std::uniform_int_distribution<int> len(0, 14), pick(0, static_cast<int>(alphabet.size()) - 1),
        byte(1, 255), coin(0, 19);
    std::string s;
    const int n = len(rng);
    for (int i = 0; i < n; ++i) s += coin(rng) == 0 ? static_cast<char>(byte(rng)) : alphabet[pick(rng)];
    return s;
}

TEST(WildcardFuzz, MatcherInvariants) {
    std::mt19937 rng(77);
    for (int i = 0; i < 300000; ++i) {
        const std::string pattern = RandomName(rng, true);
        std::string name;
        if (!dos::detail::NormalizeComponent(RandomName(rng, false), false, name)) {
            // Garbage on both sides: must simply answer.
            (void)dos::WildcardMatch(pattern, RandomName(rng, false));
            continue;
        }
        ASSERT_TRUE(dos::WildcardMatch("*.*", name)) << name;
        ASSERT_TRUE(dos::WildcardMatch(name, name)) << name;
        // The case of the pattern must not matter: the raw pattern and its upper-case form have to
        // give the same answer, whichever it is.
        ASSERT_EQ(dos::WildcardMatch(pattern, name), dos::WildcardMatch(dos::detail::UpperName(pattern), name))
            << pattern << " " << name;
        // A pattern without an extension takes only names without one: "AB" matches both "*" and
        // "*.", while "AB.XY" matches neither, though "*.*" takes both.
        const bool hasExt = name.find('.') != std::string::npos;
        ASSERT_EQ(dos::WildcardMatch("*", name), !hasExt) << name;
        ASSERT_EQ(dos::WildcardMatch("*.", name), !hasExt) << name;
    }
}

TEST_F(FuzzTest, HostNamesGetUniqueValidDosNames) {
    std::mt19937 rng(4242);
    std::uniform_int_distribution<int> len(1, 20), byte(1, 255), coin(0, 3);
    static const std::string common = "abcXYZ. ~-_+";
    std::uniform_int_distribution<int> pick(0, static_cast<int>(common.size()) - 1);
    fs::create_directories(C("RND"));
    std::set<std::string> hostNames;
    while (hostNames.size() < 300) {
        std::string n;
        const int l = len(rng);
        for (int i = 0; i < l; ++i) {
            char c = coin(rng) == 0 ? static_cast<char>(byte(rng)) : common[pick(rng)];
            // A slash would make the name a path into another folder.
            if (c == '/') c = '_';
            n += c;
        }
        if (n == "." || n == "..") continue;
        Touch(C("RND/") + n);
        // Only names the host really stored are counted, so one it refuses is replaced by another
        // try and the final count stays exact.
        if (fs::exists(C("RND/") + n)) hostNames.insert(n);
    }
    std::set<std::string> dosNames;
    dos::SearchRec rec;
    int count = 0;
    for (uint16_t e = dos::FindFirst("C:\\RND\\*.*", dos::faAnyFile, rec); e == 0; e = dos::FindNext(rec)) {
        if (rec.name == "." || rec.name == "..") continue;
        ++count;
        ASSERT_TRUE(dos::IsValidShortName(rec.name)) << rec.name;
        // insert reports false for a name already in the set, which would mean two host files
        // share one DOS name.
        ASSERT_TRUE(dosNames.insert(rec.name).second) << rec.name;
        dos::ResolvedPath r;
        ASSERT_EQ(dos::Resolve("C:\\RND\\" + rec.name, r), 0) << rec.name;
        ASSERT_TRUE(r.exists) << rec.name;
        // Cuts the folder from the host path and looks for the rest among the names made, so each
        // DOS name must lead back to a real file.
        ASSERT_TRUE(hostNames.count(r.hostPath.substr(C("RND/").size()))) << rec.name;
    }
    EXPECT_EQ(count, static_cast<int>(hostNames.size()));
}

// Any exception other than MachineFileError escapes the catch and fails the test.
TEST(MachineFuzz, RandomTextGivesAMachineOrAClearError) {
    std::mt19937 rng(99);
    static const char* lines[] = {"drive C /x", "drive A /f removable readonly", "lastdrive E", "current C:\\",
                                  "launcher C:\\K.COM", "env A=B", "# c", "", "drive", "env", "lastdrive Q:"};
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(lines)) - 1), n(0, 8),
        byte(0, 255), coin(0, 9);
    int errors = 0;
    for (int i = 0; i < 30000; ++i) {
        std::string text;
        const int count = n(rng);
        for (int k = 0; k < count; ++k) {
            std::string line = lines[pick(rng)];
            // The modulo keeps the position within the line; the empty line is left out because it
            // would divide by zero.
            if (coin(rng) < 3 && !line.empty()) line[static_cast<size_t>(byte(rng)) % line.size()] = static_cast<char>(byte(rng));
            if (coin(rng) == 0) line += static_cast<char>(byte(rng));
            text += line + (coin(rng) == 0 ? "\r\n" : "\n");
        }
        try {
            machine::ParseMachineText(text, "fuzz");
        } catch (const machine::MachineFileError& e) {
            ++errors;
            // rfind with position 0 tests only the start of the text: the message must open with
            // the source name passed to ParseMachineText.
            ASSERT_EQ(std::string(e.what()).rfind("fuzz:", 0), 0u);
        }
    }
    EXPECT_GT(errors, 100);
}

}  // namespace
}  // namespace dostest
