// The archiver list editor of KOVCFG: the slots of KOV.PRG and the lines of
// KOV_ARCH.DAT, changed together.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/config/kovcfg_fixture.h"

namespace {

using cfgtest::DosLines;
using cfgtest::KovcfgTest;
using cfgtest::NumberedLines;
using cfgtest::SlotBytes;

// Both ends count from 1 and are included: Keep(k18, 4, 18) is L4 to L18. The range must lie
// within the lines.
std::vector<std::string> Keep(const std::vector<std::string>& lines, int from, int to) {
    return std::vector<std::string>(lines.begin() + from - 1, lines.begin() + to);
}

// The first list is taken by value, so the shared constants stay unchanged.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(KovcfgTest, ListNumbersTheSlotsFromZero) {
    // Answer 4 opens the archiver editor, 3 returns to the main menu and 9 ends the run. The other
    // tests here wrap their own answers in the same frame.
    const auto run = Run("4\n3\n9\n");
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.output.find("\n   Current Extensions :\n   0 : ARJ\n   1 : ZIP\n   2 : LZH\n   3 : PAK\n"
                              "   4 : ARC\n   5 : ZOO\n\n   1 : Delete an extension\n"
                              "   2 : Add an extension\n   3 : Go to main menu\n\n   Choice : 3\n"),
              std::string::npos)
        << run.output;
}

struct AddCase {
    const char* name;
    const char* answers;  // the answers to "Enter extension to be added"
    const char* slot;     // what slot 6 holds afterwards
};

// A slot is three characters, upper-cased and filled up with blanks. Longer answers are refused
// and asked for again, so the last answer of each case is the one taken; a dot counts as a
// character, which is why ".tar" fails and ".ta" passes.
const AddCase kAddCases[] = {
    {"OneLetter", "z\n", "Z  "},
    {"DigitAndLetter", "7z\n", "7Z "},
    {"TwoLetters", "gz\n", "GZ "},
    {"ThreeLettersUpperCased", "rAr\n", "RAR"},
    {"FourLettersRefusedThenTheNextTaken", "arj3\ntgz\n", "TGZ"},
    {"TwiceRefused", "tar.gz\n.tar\n.ta\n", ".TA"},
};

class AddExtension : public KovcfgTest, public ::testing::WithParamInterface<AddCase> {};

TEST_P(AddExtension, FillsTheFirstFreeSlotAndAppendsThreeLines) {
    const AddCase& c = GetParam();
    // An added extension is followed by one more empty line of input before the menu takes the 3.
    const auto run = Run(std::string("4\n2\n") + c.answers + "\n3\n9\n");
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(Slots(), SlotBytes(std::string(cfgtest::kShippedSlots) + c.slot));
    const std::string ext = c.slot;
    EXPECT_EQ(File("KOV_ARCH.DAT"),
              DosLines(Join(NumberedLines(18),
                            {"Enter path+file+options for extracting " + ext + " files (See KOVCFG.DOC for help)",
                             "Same for archiving " + ext + " files", ""})));
    EXPECT_NE(run.output.find("!!! use with extension \"" + ext + "\". (See KOVCFG.DOC for help, if needed)      !!!"),
              std::string::npos);
    EXPECT_NE(run.output.find("   6 : " + ext + "\n"), std::string::npos) << "the list shows it at once";
    // Each answer ends in a newline and the last is accepted, so refusals are the newlines less
    // one: three answers in "TwiceRefused" give 2.
    const int refused = static_cast<int>(std::count(c.answers, c.answers + std::strlen(c.answers), '\n')) - 1;
    int shown = 0;
    // The first search also demands the repeated prompt right after the message; the later ones
    // count the message alone.
    for (size_t at = run.output.find("   Extension invalid, Try again\n   Enter extension to be added : \n");
         at != std::string::npos; at = run.output.find("   Extension invalid, Try again", at + 1))
        ++shown;
    EXPECT_EQ(shown, refused);
}

INSTANTIATE_TEST_SUITE_P(Kovcfg, AddExtension, ::testing::ValuesIn(kAddCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(KovcfgTest, AddWithAnEmptyAnswerOrAFullListWritesNothing) {
    std::string full;
    // Builds "AA ", "AB " and so on up to "AT ", twenty slots of three characters that fill the 60
    // bytes without padding.
    for (int k = 0; k < 20; ++k) full += "A" + std::string(1, static_cast<char>('A' + k)) + " ";
    for (const std::string& slots : {std::string(cfgtest::kShippedSlots), full}) {
        Put("KOV.PRG", cfgtest::ShellFile(slots));
        const std::string prg = File("KOV.PRG"), arch = File("KOV_ARCH.DAT");
        const bool isFull = slots.size() == 60;
        // A full list is refused before the question is asked, so its script has one empty line
        // fewer: there is no answer to give.
        const auto run = Run(isFull ? "4\n2\n\n3\n9\n" : "4\n2\n\n\n3\n9\n");
        EXPECT_EQ(run.code, 0) << run.output;
        EXPECT_EQ(File("KOV.PRG"), prg);
        EXPECT_EQ(File("KOV_ARCH.DAT"), arch);
        EXPECT_NE(run.output.find(isFull ? "   All 20 places are in use" : "   No extension entered, nothing added"),
                  std::string::npos)
            << run.output;
        // The question must not appear at all when there is no room.
        if (isFull) {
            EXPECT_EQ(run.output.find("Enter extension to be added"), std::string::npos);
        }
    }
}

struct DeleteCase {
    const char* name;
    const char* number;
    int archLines;                    // lines of KOV_ARCH.DAT before
    const char* slots;                // used slots afterwards
    std::vector<std::string> lines;   // KOV_ARCH.DAT afterwards
};

// These lists have to be defined above kDeleteCases, which is initialized from them in order of
// definition.
const std::vector<std::string> k18 = NumberedLines(18);
const std::vector<std::string> k21 = NumberedLines(21);

const DeleteCase kDeleteCases[] = {
    {"Second", "1", 18, "ARJLZHPAKARCZOO", Join(Keep(k18, 1, 3), Keep(k18, 7, 18))},
    {"First", "0", 18, "ZIPLZHPAKARCZOO", Keep(k18, 4, 18)},
    {"LastListed", "5", 18, "ARJZIPLZHPAKARC", Keep(k18, 1, 15)},
    {"MoreLinesThanSlotsLosesTheRest", "0", 21, "ZIPLZHPAKARCZOO", Keep(k21, 4, 18)},
    {"ShortFileReadsMissingLinesAsEmpty", "1", 10, "ARJLZHPAKARCZOO",
     Join(Keep(k18, 1, 3), Join(Keep(k18, 7, 10), {"", "", "", "", "", "", "", ""}))},
    {"NumberFollowedByWords", "2 please", 18, "ARJZIPPAKARCZOO", Join(Keep(k18, 1, 6), Keep(k18, 10, 18))},
};

class DeleteExtension : public KovcfgTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteExtension, ClosesTheGapAndDropsItsThreeLines) {
    const DeleteCase& c = GetParam();
    // Replaces the 18 lines that SetUp wrote, since some cases start from a longer or shorter
    // file.
    Put("KOV_ARCH.DAT", DosLines(NumberedLines(c.archLines)));
    // Choice 9 afterwards does not undo it.
    const auto run = Run(std::string("4\n1\n") + c.number + "\n3\n9\n");
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(Slots(), SlotBytes(c.slots));
    EXPECT_EQ(File("KOV_ARCH.DAT"), DosLines(c.lines));
    // No work file may be left behind in the directory.
    EXPECT_FALSE(Exists("TMP.DAT"));
}

INSTANTIATE_TEST_SUITE_P(Kovcfg, DeleteExtension, ::testing::ValuesIn(kDeleteCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(KovcfgTest, DeleteOutsideTheListChangesNeitherFile) {
    const std::string prg = File("KOV.PRG"), arch = File("KOV_ARCH.DAT");
    // The six slots are numbered 0 to 5, so 6 is the first number past them and 20 lies past the
    // last place. The "x" must not be taken as 0, which would delete ARJ.
    for (const char* n : {"-1", "6", "20", "x"}) {
        const auto run = Run(std::string("4\n1\n") + n + "\n3\n9\n");
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(File("KOV.PRG"), prg) << n;
        EXPECT_EQ(File("KOV_ARCH.DAT"), arch) << n;
    }
}

TEST_F(KovcfgTest, AddAfterDeleteUsesTheFreedSlot) {
    // Deletes ZOO in slot 5 and adds BZ2 within one run, so the add has to see the list as the
    // deletion left it.
    const auto run = Run("4\n1\n5\n2\nbz2\n\n3\n9\n");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(Slots(), SlotBytes("ARJZIPLZHPAKARCBZ2"));
    const std::string arch = File("KOV_ARCH.DAT");
    EXPECT_EQ(arch.substr(0, DosLines(Keep(k18, 1, 15)).size()), DosLines(Keep(k18, 1, 15)));
    EXPECT_NE(arch.find("Same for archiving BZ2 files\r\n\r\n"), std::string::npos);
}

TEST_F(KovcfgTest, BinaryArchiverFileIsReadAsLines) {
    std::string binary;
    // The factor 37 is odd, so the bytes run through all 256 values before they repeat, CR, LF and
    // zero among them. The value 0x1A is replaced because DOS text reading takes it as the end of
    // the file.
    for (int k = 0; k < 600; ++k) binary += static_cast<char>((k * 37 + 11) % 256 == 0x1A ? 0 : (k * 37 + 11) % 256);
    Put("KOV_ARCH.DAT", binary);
    const auto run = Run("4\n1\n0\n3\n9\n");
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(Slots(), SlotBytes("ZIPLZHPAKARCZOO"));
    const std::string arch = File("KOV_ARCH.DAT");
    // Fifteen lines, each ended by CR LF and at most 255 characters long.
    int lines = 0;
    size_t from = 0;
    // Measures each line from the end of the last CR LF, so the 255 limit leaves out the line end
    // itself.
    for (size_t at = arch.find("\r\n"); at != std::string::npos; at = arch.find("\r\n", from)) {
        EXPECT_LE(at - from, 255u);
        from = at + 2;
        ++lines;
    }
    EXPECT_EQ(lines, 15);
    // Equal only if the file ends right after a CR LF, with no unfinished line behind it.
    EXPECT_EQ(from, arch.size());
}

}  // namespace
