// The main menu and the six setting dialogues of KOVCFG.
#include <gtest/gtest.h>

#include "tests/config/kovcfg_fixture.h"

namespace {

using cfgtest::KovcfgTest;

// Feeds scripted answers, one per line, to the configuration program and checks the menu text, the
// number of prompts and the bytes it saves. One table goes from stored option bits to the
// displayed values, the other from typed answers to the stored bytes. The remaining tests cover
// leaving without a save, by choice 9 or because the input ends. Files are put in place and
// snapshots taken before the run, since the checks compare against that state.
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

struct CurrentCase {
    uint8_t options;
    const char* columns;
    const char* date;
    const char* window;
    const char* sort;
};

// The low three bits select the sort order, bit 3 the European date, bit 4 the date window and bit
// 5 a single column. So 0x3A, binary 00111010, reads as order 2 (Extension), European, window on,
// one column. 0xC7 shows that bits 6 and 7 do not affect the display, and that an order outside 1
// to 5 is printed as undefined.
const CurrentCase kCurrentCases[] = {
    {0x25, "1 columns", "American", "No", "Not sorted"},
    {0x11, "2 columns", "American", "Yes", "Name"},
    {0x3A, "1 columns", "European", "Yes", "Extension"},
    {0x0B, "2 columns", "European", "No", "Size"},
    {0x04, "2 columns", "American", "No", "Time"},
    {0x00, "2 columns", "American", "No", "an undefined order (0)"},
    {0xC7, "2 columns", "American", "No", "an undefined order (7)"},
};

class CurrentValues : public KovcfgTest, public ::testing::WithParamInterface<CurrentCase> {};

TEST_P(CurrentValues, FollowTheOptionBits) {
    const CurrentCase& c = GetParam();
    Put("KOV.COM", cfgtest::LauncherFile(c.options, 0));
    const auto run = Run("9\n");
    EXPECT_EQ(run.code, 0);
    const std::string& out = run.output;
    // Each pattern runs on into the number of the next menu line, which ties the value to its own
    // setting; a bare "No" or "Yes" could match elsewhere.
    EXPECT_NE(out.find(std::string("\n       Current : ") + c.columns + "\n   2 : "), std::string::npos) << out;
    EXPECT_NE(out.find(std::string("\n       Current : ") + c.date + "\n   3 : "), std::string::npos) << out;
    EXPECT_NE(out.find(std::string("\n       Current : ") + c.window + "\n   4 : "), std::string::npos) << out;
    EXPECT_NE(out.find(std::string("\n       Current : Sort by ") + c.sort + "\n   6 : "), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Kovcfg, CurrentValues, ::testing::ValuesIn(kCurrentCases));

TEST_F(KovcfgTest, MainMenuShowsEveryLineInOrder) {
    const auto run = Run("9\n");
    EXPECT_EQ(run.code, 0);
    // The final 9 is the typed answer, which the program's output repeats.
    EXPECT_EQ(run.output,
              "\n"
              "   Welcome to the KOV configuration program\n"
              "\n"
              "   Options :\n"
              "\n"
              "   1 : Set startup number of columns to display (1 or 2)\n"
              "       Current : 2 columns\n"
              "   2 : Set Date format European(DD-MM-YY) or American(MM-DD-YY)\n"
              "       Current : American\n"
              "   3 : Set Date-Time-window present at startup (Yes or No)\n"
              "       Current : Yes\n"
              "   4 : Add or Delete Archivers\n"
              "   5 : Set Sort order at startup\n"
              "       Current : Sort by Name\n"
              "   6 : Set mouse jumps (Yes or No), Default = Yes\n"
              "   7 : Set Exploding Windows (Yes or No), Default = No\n"
              "   8 : QUIT and SAVE\n"
              "   9 : QUIT without save\n"
              "\n"
              "   Enter your choice : 9\n");
}

// Each case starts from OPTIONS C1h and OPTIONS2 FDh (bits 6 and 7, and bits
// 2 to 7, which the program never changes) and ends with QUIT and SAVE.
struct SaveCase {
    const char* name;
    const char* input;
    uint8_t options, options2, speed;
};

// Expected bytes follow from the start values: one column sets bit 5 (C1h to E1h), European sets
// bit 3 (C9h), the date window sets bit 4 (D1h), and a sort choice replaces the low three bits
// (C3h for 3). In OPTIONS2, jumps off clears bit 0 (FDh to FCh) and exploding windows set bit 1
// (FFh). Answers count by their first character in places, so 12 passes as 1 and Never as no.
// Refused answers take up an input line and the same prompt returns.
const SaveCase kSaveCases[] = {
    {"NothingChangedStillWritesSpeed10", "8\n", 0xC1, 0xFD, 10},
    {"OneColumn", "1\n1\n8\n", 0xE1, 0xFD, 10},
    {"TwelveCountsAsOne", "1\n12\n8\n", 0xE1, 0xFD, 10},
    {"ThreeAskedAgainThenTwoColumns", "1\n1\n1\n3\n\n2\n8\n", 0xC1, 0xFD, 10},
    {"EuropeanDate", "2\n2\n8\n", 0xC9, 0xFD, 10},
    {"AmericanDate", "2\n2\n2\n1\n8\n", 0xC1, 0xFD, 10},
    {"NoDateWindow", "3\n1\n8\n", 0xC1, 0xFD, 10},
    {"DateWindow", "3\nx\n2\n8\n", 0xD1, 0xFD, 10},
    {"SortBySize", "5\n3\n8\n", 0xC3, 0xFD, 10},
    {"SortSixLeavesTheOrder", "5\n6\n8\n", 0xC1, 0xFD, 10},
    {"SortEmptyLeavesTheOrder", "5\n\n8\n", 0xC1, 0xFD, 10},
    {"NotSorted", "5\n5\n8\n", 0xC5, 0xFD, 10},
    {"JumpsOffWithNo", "6\nno\n8\n", 0xC1, 0xFC, 10},
    {"JumpsOffWithCapitalN", "6\nNever\n8\n", 0xC1, 0xFC, 10},
    {"JumpsOnWithAnEmptyAnswer", "6\nno\n6\n\n8\n", 0xC1, 0xFD, 10},
    {"ExplodeOffWithYes", "7\nyes\n8\n", 0xC1, 0xFD, 10},
    {"ExplodeOnWithDelay255After300", "7\ny\n300\n255\n8\n", 0xC1, 0xFF, 255},
    {"ExplodeOnWithDelay0", "7\nY\n0\n8\n", 0xC1, 0xFF, 0},
    {"DelayNotANumberAskedAgain", "7\ny\nfast\n-1\n40\n8\n", 0xC1, 0xFF, 40},
    {"ExplodeOffAgainKeepsTheDelay", "7\ny\n33\n7\nn\n8\n", 0xC1, 0xFD, 33},
    {"MenuNotANumberAskedAgain", "one\n\n42\n1\n1\n8\n", 0xE1, 0xFD, 10},
};

class SaveChoice : public KovcfgTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveChoice, WritesTheOptionBytesAndSpeed) {
    const SaveCase& c = GetParam();
    Put("KOV.COM", cfgtest::LauncherFile(0xC1, 0xFD));
    // No case expects a speed of 77, so even the case without changes proves that the save wrote
    // the speed.
    Put("KOV.PRG", cfgtest::ShellFile(cfgtest::kShippedSlots, 77));
    const std::string prgBefore = File("KOV.PRG");
    const auto run = Run(c.input);
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(Options(), c.options) << run.output;
    EXPECT_EQ(Options2(), c.options2) << run.output;
    EXPECT_EQ(Speed(), c.speed);
    // Nothing else of either file changed.
    std::string prg = File("KOV.PRG");
    // The size has to match before a byte is indexed in both strings, so a mismatch ends the test
    // here.
    ASSERT_EQ(prg.size(), prgBefore.size());
    // Putting the old speed byte back lets one comparison cover the rest of the shell file.
    prg[cfgtest::kArjofs + 107] = prgBefore[cfgtest::kArjofs + 107];
    EXPECT_EQ(prg, prgBefore);
    std::string com = File("KOV.COM");
    // Both option bytes lie within the first five bytes, so the remainder must equal a freshly
    // built launcher file whatever its options.
    EXPECT_EQ(com.substr(5), cfgtest::LauncherFile(0, 0).substr(5));
}

INSTANTIATE_TEST_SUITE_P(Kovcfg, SaveChoice, ::testing::ValuesIn(kSaveCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(KovcfgTest, QuitWithoutSaveLeavesBothFilesAsTheyWere) {
    const std::string com = File("KOV.COM"), prg = File("KOV.PRG");
    const auto run = Run("1\n1\n2\n2\n3\n1\n5\n4\n6\nn\n7\ny\n99\n9\n");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(File("KOV.COM"), com);
    EXPECT_EQ(File("KOV.PRG"), prg);
    // The changes were made in memory: the last menu showed them.
    const std::string last = run.output.substr(run.output.rfind("Welcome"));
    // Only the text after the last "Welcome" is searched, because the first menu was printed
    // before the changes.
    EXPECT_NE(last.find("Current : 1 columns"), std::string::npos);
    EXPECT_NE(last.find("Current : European"), std::string::npos);
    EXPECT_NE(last.find("Current : Sort by Time"), std::string::npos);
}

TEST_F(KovcfgTest, DialoguesRepeatUntilTheAnswerFits) {
    // In the columns dialogue 3, 0 and the empty line are refused and 2 is accepted, which makes
    // four prompts. In the delay dialogue 300 and 256 are refused and 10 is accepted, which makes
    // three.
    const auto run = Run("1\n3\n0\n\n2\n7\ny\n300\n256\n10\n9\n");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(Count(run.output, "   Number of Columns : "), 4);
    EXPECT_EQ(Count(run.output, "   Enter value (between 0 and 255) : "), 3);
}

TEST_F(KovcfgTest, SettingDialoguesShowTheirTexts) {
    // The empty line answers the jumping question with Yes, and the expected texts include the
    // repeated answers, such as the 5 after the delay prompt.
    const auto run = Run("6\n\n7\ny\n5\n5\n1\n9\n");
    const std::string& out = run.output;
    EXPECT_NE(out.find("   covers precisely your screen, then you can turn this \"jumping\" off.\n"
                       "   Type 'n' or 'N' for No Jumping, any other key for Yes.\n\n"
                       "   NOTE : You can toggle this option from inside KOV, under the \"Disp\"-button.\n\n"
                       "   Jumping : \n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("   If you want the windows in KOV to explode to your screen choose \"Yes\",\n"
                       "   otherwise choose \"No\".\n"),
              std::string::npos);
    EXPECT_NE(out.find("   The suggested value for a 33 MHz 80386 is 10, for a 16 MHz 80386(SX) is 5.\n"
                       "   Other processortypes and speeds will have to experiment with this.\n\n"
                       "   Enter value (between 0 and 255) : 5\n"),
              std::string::npos);
    EXPECT_NE(out.find("   5 : Not Sorted, i.e. displayed in the order they were written onto disk\n\n"
                       "   Choice : 1\n"),
              std::string::npos);
}

// The input ends at each prompt in turn: the program leaves as by choice 9,
// with exit code 0, and writes nothing.
class EndOfInput : public KovcfgTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EndOfInput, LeavesWithoutSaving) {
    const std::string com = File("KOV.COM"), prg = File("KOV.PRG"), arch = File("KOV_ARCH.DAT");
    const auto run = Run(GetParam());
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(File("KOV.COM"), com);
    EXPECT_EQ(File("KOV.PRG"), prg);
    EXPECT_EQ(File("KOV_ARCH.DAT"), arch);
}

// Some inputs stop after an accepted change, such as "1\n1\n", to show that a change held in
// memory is dropped too. The last one stops after the refused delay 300, so the end is met at a
// repeated prompt.
INSTANTIATE_TEST_SUITE_P(Kovcfg, EndOfInput,
                         ::testing::Values("", "1\n", "1\n1\n", "2\n", "3\n", "4\n", "4\n1\n", "4\n2\n",
                                           "5\n", "6\n", "7\n", "7\ny\n", "7\ny\n300\n"));

}  // namespace
