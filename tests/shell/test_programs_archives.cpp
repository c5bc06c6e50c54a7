// Archives: the lines of KOV_ARCH.DAT and their keywords, the archiver menu,
// and the two actions through to the line in the launcher block, the list
// file and the batch file.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "common/launcher_block.h"
#include "platform/dos/dos.h"
#include "platform/graphics/graph.h"
#include "shell/core/globals.h"
#include "shell/panel/entry_table.h"
#include "shell/panel/read_directory.h"
#include "shell/programs/archives.h"
#include "tests/harness/harness.h"
#include "tests/shell/test_ui_support.h"

namespace {

// Checks the archive support in layers: first the functions that turn a raw line and an archive
// name into a command, then the reading of numbered lines, then both actions played through with
// scripted input. The extract and pack tables need no machine, while the ArchFile and
// ArchiveActions tests build a fresh TempMachine in SetUp and reach this path through InstallDir.
// An action is judged by the result of its run, the files it wrote, the pixels it left and the
// launcher segment, which is filled with 0xEE beforehand so that an untouched block can be
// recognised.
const char* const kArchDat = "C:\\UTILS\\KOV_ARCH.DAT";

// ---- Keywords -------------------------------------------------------------

struct ExtractCase {
    const char* what;
    std::string raw, archive, dest;
    bool ok;
    // Left empty when ok is false, since the output string is then expected to keep its old text.
    std::string line;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ExtractCase. A failing row is then named by its text instead of a dump of bytes.
void PrintTo(const ExtractCase& c, std::ostream* os) { *os << c.what; }

class ExtractLine : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractLine, IsBuilt) {
    const ExtractCase& c = GetParam();
    // The preset text shows that a failed build leaves the caller's string alone, neither cleared
    // nor half filled.
    std::string line = "untouched";
    EXPECT_EQ(BuildExtractLine(c.raw, c.archive, c.dest, line), c.ok);
    EXPECT_EQ(line, c.ok ? c.line : "untouched");
}

// Leaves eight of the 128 kept characters free. Eight blanks push ARCH out of reach, while ARCH
// directly after the x's takes places 121 to 124 and still counts.
const std::string k120(120, 'x');

// The archive name goes in before the directory, and each keyword is replaced once, at its first
// place. With DEST.ZIP the line u ARCH DEST becomes u DEST.ZIP DEST, so the second search hits the
// letters in the name. ARCH must be present, DEST may be missing. The limit applies to the raw
// line and again to the result: 120 x's, a blank and ABCDEFGH.ZIP make 133 characters, so the name
// loses its last five.
INSTANTIATE_TEST_SUITE_P(
    Table, ExtractLine,
    ::testing::Values(
        ExtractCase{"both keywords", "UNPACK -x ARCH DEST", "DATA.ZIP", "C:\\TMP\\", true,
                    "UNPACK -x DATA.ZIP C:\\TMP\\"},
        ExtractCase{"dest before arch", "un -o DEST ARCH", "A.ZIP", "D:\\X\\", true, "un -o D:\\X\\ A.ZIP"},
        ExtractCase{"no dest", "arc x ARCH", "A.ARC", "C:\\", true, "arc x A.ARC"},
        ExtractCase{"only the first arch", "x ARCH ARCH", "A.ZIP", "C:\\", true, "x A.ZIP ARCH"},
        ExtractCase{"letters DEST in the archive name come first", "u ARCH DEST", "DEST.ZIP", "C:\\T\\",
                    true, "u C:\\T\\.ZIP DEST"},
        ExtractCase{"keywords are case-sensitive", "unzip arch -d dest", "A.ZIP", "C:\\", false, ""},
        ExtractCase{"an empty line", "", "A.ZIP", "C:\\", false, ""},
        ExtractCase{"the template of a new archiver",
                    "Enter path+file+options for extracting GZ  files (See KOVCFG.DOC for help)",
                    "A.GZ", "C:\\", false, ""},
        ExtractCase{"arch beyond the kept 128 characters", k120 + "        ARCH", "A.ZIP", "C:\\",
                    false, ""},
        ExtractCase{"arch cut by the kept length", k120 + "ARCH", "A.ZIP", "C:\\", true,
                    k120 + "A.ZIP"},
        ExtractCase{"cut to 128 after the replacement", k120 + " ARCH DEST", "ABCDEFGH.ZIP",
                    "C:\\T\\", true, (k120 + " ABCDEFGH.ZIP").substr(0, 128)},
        ExtractCase{"host shell characters stay plain text", "unzip ARCH -d DEST", "$(X).ZIP",
                    "C:\\A;B\\", true, "unzip $(X).ZIP -d C:\\A;B\\"}));

struct PackCase {
    const char* what;
    std::string raw, name;
    bool ok;
    // True for the single command, where line is filled and before and after stay empty. False for
    // the batch form, where an entry's name goes between before and after.
    bool listFile;
    std::string line, before, after;
};

void PrintTo(const PackCase& c, std::ostream* os) { *os << c.what; }

class PackLine : public ::testing::TestWithParam<PackCase> {};

TEST_P(PackLine, IsPlanned) {
    const PackCase& c = GetParam();
    PackPlan plan;
    ASSERT_EQ(BuildPackPlan(c.raw, c.name, plan), c.ok);
    // The table makes no promise about plan after a refusal, so its fields are compared only on
    // success.
    if (!c.ok) return;
    EXPECT_EQ(plan.listFile, c.listFile);
    EXPECT_EQ(plan.line, c.line);
    EXPECT_EQ(plan.before, c.before);
    EXPECT_EQ(plan.after, c.after);
}

// Long enough to push a keyword past the 70 kept characters: zip ARCH and its blank take 9, the
// y's 60 and the next blank 1, so FILE would start at character 71.
const std::string k60(60, 'y');

// ARCH is replaced before FILE is looked for, so a typed FILES.ZIP gives zip FILES.ZIP FILE and
// the split falls inside the name. The exact text C:\KOV.DAT selects list file mode, with either @
// or ! before it. In the last row the text up to FILE takes 23 characters and FILE four, so 70 -
// 27 = 43 remain for after: a blank and 42 y's.
INSTANTIATE_TEST_SUITE_P(
    Table, PackLine,
    ::testing::Values(
        PackCase{"list file", "PACK -a ARCH @C:\\KOV.DAT", "NEW.ZIP", true, true,
                 "PACK -a NEW.ZIP @C:\\KOV.DAT", "", ""},
        PackCase{"list file with another prefix", "arj a ARCH !C:\\KOV.DAT", "D:\\OUT\\A", true, true,
                 "arj a D:\\OUT\\A !C:\\KOV.DAT", "", ""},
        PackCase{"batch", "PACK -a ARCH FILE", "NEW.ZIP", true, false, "", "PACK -a NEW.ZIP ", ""},
        PackCase{"batch with text after FILE", "p FILE -to ARCH -q", "X", true, false, "", "p ", " -to X -q"},
        PackCase{"a typed FILES moves the split", "zip ARCH FILE", "FILES.ZIP", true, false, "", "zip ",
                 "S.ZIP FILE"},
        PackCase{"the list file name is case-sensitive", "p ARCH @c:\\kov.dat FILE", "X", true, false, "",
                 "p X @c:\\kov.dat ", ""},
        PackCase{"batch without FILE", "zip ARCH", "X", false, false, "", "", ""},
        PackCase{"no ARCH", "zip arch FILE", "X", false, false, "", "", ""},
        PackCase{"the template of a new archiver", "Same for archiving GZ  files", "X", false, false, "",
                 "", ""},
        PackCase{"FILE beyond the kept 70 characters", "zip ARCH " + k60 + " FILE", "X", false, false, "",
                 "", ""},
        PackCase{"cut to 70 after the replacement", "zip ARCH FILE " + k60, "C:\\LONGER\\NAME.ZIP", true,
                 false, "", "zip C:\\LONGER\\NAME.ZIP ", (" " + k60).substr(0, 70 - 27)}));

// Rows are 15 pixels high and the last ends at y 392, so six of them start at 393 - 6 * 15 = 303,
// and y 318 falls in slot (318 - 303) / 15 = 1. The points sit on both sides of the outer edges; x
// 176 and 274 are the first and last columns that count.
TEST(ArchiverMenu, RowsOfSixSlots) {
    struct Case { int x, y, slot; };
    const Case cases[] = {
        {230, 303, 0}, {230, 317, 0}, {230, 318, 1}, {230, 378, 5}, {230, 392, 5},
        {230, 290, -1}, {230, 302, -1}, {230, 393, -1}, {230, 400, -1},
        {175, 310, -1}, {176, 310, 0}, {274, 310, 0}, {275, 310, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(ArchiverMenuChoice(c.x, c.y, 6), c.slot) << c.x << "," << c.y;
    // With fewer slots the lower end stays and the top moves down: a single row starts at 393 - 15
    // = 378.
    EXPECT_EQ(ArchiverMenuChoice(230, 378, 1), 0);
    EXPECT_EQ(ArchiverMenuChoice(230, 377, 1), -1);
}

// The order matters, because a slot's position selects its lines in the file. Moving a name would
// pair it with another archiver's commands.
TEST(ArchiverMenu, ShippedSlots) {
    EXPECT_EQ(ArchiverSlots(), (std::vector<std::string>{"ARJ", "ZIP", "LZH", "PAK", "ARC", "ZOO"}));
}

// ---- Reading the lines ------------------------------------------------------

class ArchFile : public ::testing::Test {
protected:
    void SetUp() override {
        m.MakeDir("C:\\UTILS");
        m.Install();
        InstallDir = "C:\\UTILS\\";
    }
    // Lines count from 1. The default limit is the 128 characters of extract lines; pack lines
    // pass kPackKeep, which is 70. A failed read is recorded with its line number and the test
    // goes on.
    std::string Line(int n, size_t keep = kExtractKeep) {
        std::string line = "unset";
        EXPECT_TRUE(ReadArchLine(n, keep, line)) << n;
        return line;
    }
    harness::TempMachine m;
};

// A missing file gives false, unlike a line past the end, which succeeds with empty text.
TEST_F(ArchFile, MissingFile) {
    std::string line;
    EXPECT_FALSE(ReadArchLine(1, kExtractKeep, line));
}

// CR followed by LF is one line end, but LF followed by CR is two. The last text therefore has an
// empty third line and d as its fourth, like the others.
TEST_F(ArchFile, EveryLineEndCountsOnce) {
    for (const char* text : {"a\r\nb\r\n\r\nd\r\n", "a\nb\n\nd\n", "a\rb\r\rd\r", "a\r\nb\n\rd"}) {
        m.WriteFile(kArchDat, text);
        EXPECT_EQ(Line(1), "a");
        EXPECT_EQ(Line(2), "b");
        EXPECT_EQ(Line(3), "");
        EXPECT_EQ(Line(4), "d");
        EXPECT_EQ(Line(5), "") << "beyond the end";
        EXPECT_EQ(Line(16), "");
    }
}

TEST_F(ArchFile, LongLinesKeepTheirStartAndDoNotShiftTheNext) {
    m.WriteFile(kArchDat, std::string(1000, 'a') + "\r\nsecond\r\n" + std::string(1000, 'b') + "\r\n");
    EXPECT_EQ(Line(1), std::string(128, 'a'));
    EXPECT_EQ(Line(2, kPackKeep), "second");
    EXPECT_EQ(Line(3, kPackKeep), std::string(70, 'b'));
}

TEST_F(ArchFile, BinaryBytesArePlainCharactersAndCtrlZEndsTheFile) {
    // The length is passed because the text holds a zero byte, at which a plain C string would
    // end; 25 bytes reach to the end of the word more. The literal is split after \x1a because the
    // a and f of after are hex digits and would join the escape.
    m.WriteFile(kArchDat, std::string("x\x01\xff\x00y ARCH\r\nz\x1a" "after\r\nmore\r\n", 25));
    EXPECT_EQ(Line(1), std::string("x\x01\xff\x00y ARCH", 10));
    EXPECT_EQ(Line(2), "z");
    EXPECT_EQ(Line(3), "");
}

// ---- The actions ----------------------------------------------------------

class ArchiveActions : public ::testing::Test {
protected:
    void SetUp() override {
        m.SetEnv("COMSPEC", "C:\\COMMAND.COM");
        m.MakeDir("C:\\UTILS");
        m.MakeDir("C:\\WORK\\SUB");
        m.WriteFile("C:\\WORK\\ONE.TXT", "1");
        m.WriteFile("C:\\WORK\\TWO.TXT", "2");
        m.WriteFile("C:\\WORK\\DATA.ZIP", "z");
        m.WriteFile(kArchDat, kShipped);
        m.SetCurrent("C:\\WORK");
        m.Install();
        segment.fill(0xEE);
    }

    // Runs body on the panel of C:\WORK with the given entries marked.
    int Run(const std::string& script, const std::vector<std::string>& marked,
            const std::function<void()>& body) {
        // The result is 0 when body comes back, kExitProgram when a program was handed over, and 3
        // in the tests whose script runs out while a prompt or message box is still open.
        return uitest::RunWithScreen(script, [&] {
            InstallDir = "C:\\UTILS\\";
            LauncherSeg = segment.data();
            LauncherPresent = true;
            ReadDirectory(false);
            for (int i = 1; i <= Count; ++i)
                for (const auto& name : marked)
                    if (Entries[i].Name + Entries[i].Ext == name) {
                        // Marks and MarkedCount are separate globals, so both are raised together
                        // to stay in step. A name that is not in the table is passed over without
                        // a failure.
                        Marks[i] = 1;
                        ++MarkedCount;
                    }
            body();
            // Stays false when the action does not come back, which is how a test tells a return
            // from an ended run.
            returned = true;
        });
    }
    // The order of the names has no effect: Run walks the table, so the directory SUB comes before
    // ONE.TXT in the files written.
    int Pack(const std::string& script, const std::vector<std::string>& marked = {"ONE.TXT", "SUB", "TWO.TXT"}) {
        return Run(script, marked, [] { PackArchive(); });
    }
    // Recreates the state of an opened archive. ClickedIndex has to be found first, because
    // ArcName is read through it; ArcName holds the name without its extension.
    int Extract(const std::string& name, uint16_t slot, const std::string& script) {
        return Run(script, {}, [&] {
            for (int i = 1; i <= Count; ++i)
                if (Entries[i].Name + Entries[i].Ext == name) ClickedIndex = i;
            ArcOpened = true;
            ArcName = Entries[ClickedIndex].Name;
            ExtractArchive(slot);
        });
    }

    std::string ProgPath() const {
        return reinterpret_cast<const char*>(segment.data() + lblock::kProgPath);
    }
    std::string CmdTail() const {
        // The first byte of the tail is its length, so the text starts one byte later and is not
        // read up to a terminator.
        int n = segment[lblock::kCmdTail];
        return std::string(reinterpret_cast<const char*>(segment.data() + lblock::kCmdTail + 1), n);
    }
    // Holds only if the segment was filled with 0xEE after the last handover, since an earlier
    // path would still be there.
    bool NothingHandedOver() const { return segment[lblock::kProgPath] == 0xEE; }
    bool Exists(const std::string& dosPath) const { return std::filesystem::exists(m.HostPath(dosPath)); }
    // Whether the message box (200,200)-(450,x2) shows text, its line
    // centred at x 325, y 215. A text as wide as the box runs into its
    // frame, so the row is compared inside the frame only, against the same
    // text drawn afresh on the box colour.
    static bool CentredAt(const std::string& text, int cx, int y) {
        // Six pixels inside the box on either side. All 239 columns of the 8 rows are compared, so
        // stray pixels beside the text count as a difference too.
        const int x1 = 206, x2 = 444;
        std::vector<int> shown;
        for (int yy = y; yy < y + 8; ++yy)
            for (int x = x1; x <= x2; ++x) shown.push_back(harness::PixelAt(x, yy));
        // The run has closed graphics: open them again to draw the reference.
        int driver = gfx::Detect, mode = 0;
        // Starts a new screen, so the pixels left by the run must already be in shown.
        gfx::InitGraph(driver, mode, "");
        gfx::SetFillStyle(gfx::SolidFill, 13);
        gfx::Bar(x1, y, x2, y + 7);
        gfx::SetColor(1);
        gfx::SetTextJustify(gfx::CenterText, gfx::TopText);
        gfx::OutTextXY(cx, y, text);
        gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
        size_t i = 0;
        bool same = true;
        for (int yy = y; yy < y + 8; ++yy)
            for (int x = x1; x <= x2; ++x) same = same && shown[i++] == harness::PixelAt(x, yy);
        gfx::CloseGraph();
        return same;
    }

    // Slot 0 list file mode, slot 1 batch mode, slot 2 a broken extract
    // line, slot 3 a batch line without FILE, slots 4 and 5 unedited templates.
    static constexpr const char* kShipped =
        "arj x -y ARCH DEST\r\narj a ARCH !C:\\KOV.DAT\r\n\r\n"
        "unzip -o ARCH -d DEST\r\nzip -r ARCH FILE\r\n\r\n"
        "lha x ARC\r\n\r\n\r\n"
        "x ARCH\r\npak a ARCH\r\n\r\n"
        "Enter path+file+options for extracting ARC files (See KOVCFG.DOC for help)\r\n"
        "Same for archiving ARC files\r\n\r\n";

    harness::TempMachine m;
    std::array<uint8_t, 65536> segment{};
    bool returned = false;
};

// The menu of six rows spans y 290 to 400; the prompt comes at y 300.
TEST_F(ArchiveActions, ListFileModeRunsTheLineOnce) {
    // y 310 lies in slot 0, whose pack line names C:\KOV.DAT. The command is divided at its first
    // blank: arj becomes the program path, and the rest, blank included, the tail.
    ASSERT_EQ(Pack("click 230 310\nwait 1\ntype NEW.ARJ\nkey Enter\nwait 1\n"), lblock::kExitProgram);
    EXPECT_EQ(ProgPath(), "arj");
    EXPECT_EQ(CmdTail(), " a NEW.ARJ !C:\\KOV.DAT");
    EXPECT_EQ(m.ReadFile("C:\\KOV.DAT"), "SUB\r\nONE.TXT\r\nTWO.TXT\r\n");
    EXPECT_FALSE(Exists("C:\\WORK\\KOV$$$$$.BAT"));
}

TEST_F(ArchiveActions, BatchModeRunsALinePerEntryThroughTheInterpreter) {
    ASSERT_EQ(Pack("click 230 325\nwait 1\ntype C:\\OUT.ZIP\nkey Enter\nwait 1\n"), lblock::kExitProgram);
    EXPECT_EQ(ProgPath(), "C:\\COMMAND.COM");
    EXPECT_EQ(CmdTail(), " /C KOV$$$$$.BAT");
    // For zip -r ARCH FILE the part before FILE is zip -r C:\OUT.ZIP with a blank and the part
    // after it is empty, so each marked entry yields one line. The file lies in the current
    // directory, which is why the tail can name it without a path.
    EXPECT_EQ(m.ReadFile("C:\\WORK\\KOV$$$$$.BAT"),
              "@echo off\r\nzip -r C:\\OUT.ZIP SUB\r\nzip -r C:\\OUT.ZIP ONE.TXT\r\nzip -r C:\\OUT.ZIP TWO.TXT\r\n");
    EXPECT_FALSE(Exists("C:\\KOV.DAT"));
}

TEST_F(ArchiveActions, MenuShowsTheSlotsAndThePromptTheChosenOne) {
    ASSERT_EQ(Pack("wait 1\nshot menu.png\nclick 230 325\nwait 1\n"), 3);
    // The prompt of slot ZIP is on the screen now; the menu is gone.
    auto menu = uitest::ReadShot(harness::OutputDir() + "/menu.png");
    ASSERT_GT(menu.width, 0);
    EXPECT_EQ(menu.At(181 + 2, 290 + 2), 1) << "window (180,290)-(280,400)";
    EXPECT_EQ(menu.At(179, 300), 11);
    // Only the rows down to 299 can be checked, because the prompt covers the screen from y 300.
    EXPECT_TRUE(harness::RectIs(180, 290, 280, 299, 11)) << "the menu is put back";
}

TEST_F(ArchiveActions, PressBesideTheMenuOrEscChoosesNothing) {
    // The first three points lie just outside the rows, which span x 176 to 274 and y 303 to 392.
    // Two of them are still within the drawn window.
    for (const char* press : {"click 230 300\n", "click 230 395\n", "click 175 310\n", "key Esc\n"}) {
        segment.fill(0xEE);
        // One fixture serves all four presses, so the segment and this flag are reset, or an
        // earlier pass would answer for a later one.
        returned = false;
        ASSERT_EQ(Pack(std::string("wait 1\n") + press + "wait 1\n"), 0) << press;
        EXPECT_TRUE(returned) << press;
        EXPECT_TRUE(NothingHandedOver()) << press;
        EXPECT_FALSE(EscHit) << press;
    }
}

TEST_F(ArchiveActions, EmptyNameOrEscInThePromptRunsNothing) {
    // Esc must discard what was typed, since X.ZIP would otherwise be a usable name.
    for (const char* answer : {"key Enter\n", "type X.ZIP\nkey Esc\n"}) {
        segment.fill(0xEE);
        ASSERT_EQ(Pack(std::string("click 230 325\nwait 1\n") + answer + "wait 1\n"), 0) << answer;
        EXPECT_TRUE(NothingHandedOver()) << answer;
        EXPECT_FALSE(Exists("C:\\WORK\\KOV$$$$$.BAT")) << answer;
    }
}

// Lines 5 (slot 1) and 14, 17 (slots 4 and 5) and the message box
// (200,200)-(450,275) with its text centred at x 325, y 215.
TEST_F(ArchiveActions, PackLineErrorsNameTheirLine) {
    struct Case { int y; const char* text; };
    const Case cases[] = {{355, "KOV_ARCH.DAT : Error in line 11"},   // slot 3: batch without FILE
                          {370, "KOV_ARCH.DAT : Error in line 14"},   // slot 4: template
                          {385, "KOV_ARCH.DAT : Error in line 17"}};  // slot 5: beyond the end
    for (const Case& c : cases) {
        segment.fill(0xEE);
        ASSERT_EQ(Pack("click 230 " + std::to_string(c.y) + "\nwait 1\ntype X\nkey Enter\nwait 1\n"), 3) << c.y;
        EXPECT_TRUE(CentredAt(c.text, 325, 215)) << c.text;
        EXPECT_TRUE(NothingHandedOver());
    }
}

TEST_F(ArchiveActions, MissingArchFileIsReported) {
    std::filesystem::remove(m.HostPath(kArchDat));
    // Menu and prompt work without the file; its absence shows once a name has been entered.
    ASSERT_EQ(Pack("click 230 325\nwait 1\ntype X\nkey Enter\nwait 1\n"), 3);
    EXPECT_TRUE(CentredAt("File KOV_ARCH.DAT not found", 325, 215));
    EXPECT_TRUE(NothingHandedOver());
}

TEST_F(ArchiveActions, ListFileThatCannotBeWrittenRunsNothing) {
    // Index 2 is drive C. The fault is set after SetUp has written its own files there.
    m.M().faults[2].failWritesAfter = 3;
    // The script goes on with a click after the failure, so the action returns and the run gives 0
    // instead of 3.
    ASSERT_EQ(Pack("click 230 310\nwait 1\ntype NEW.ARJ\nkey Enter\nwait 1\nclick 200 230\nwait 1\n"), 0);
    m.M().faults[2].failWritesAfter = -1;
    EXPECT_TRUE(NothingHandedOver());
    EXPECT_TRUE(returned);
}

TEST_F(ArchiveActions, BatchFileOnAWriteProtectedDiskOffersARetry) {
    machine::Current().config.drives[2].readonly = true;
    // The retry box (150,200)-(400,300): No at (300,250)-(350,285).
    ASSERT_EQ(Pack("click 230 325\nwait 1\ntype X.ZIP\nkey Enter\nwait 1\nclick 320 270\nwait 1\n"), 0);
    machine::Current().config.drives[2].readonly = false;
    EXPECT_TRUE(returned);
    EXPECT_TRUE(NothingHandedOver());
}

// The Go button of the picker: (19,117)-(61,392).
TEST_F(ArchiveActions, ExtractHandsTheLineOverWithThePickedDirectory) {
    // The picker lists C:\WORK's directories: "SUB" is its first row.
    ASSERT_EQ(Extract("DATA.ZIP", 1, "wait 1\nclick 100 56\nwait 1\nclick 40 250\nwait 1\n"),
              lblock::kExitProgram);
    EXPECT_EQ(ProgPath(), "unzip");
    EXPECT_EQ(CmdTail(), " -o DATA.ZIP -d C:\\WORK\\SUB\\");
    EXPECT_FALSE(ArcOpened);
}

TEST_F(ArchiveActions, ExtractIntoTheRootGetsOneBackslash) {
    // The backslash key moves the picker to the root, whose path already ends in one, so none is
    // added.
    ASSERT_EQ(Extract("DATA.ZIP", 0, "wait 1\nkey \\\nwait 1\nclick 40 250\nwait 1\n"), lblock::kExitProgram);
    EXPECT_EQ(CmdTail(), " x -y DATA.ZIP C:\\");
}

TEST_F(ArchiveActions, MKeyMakesTheArchiveDirectory) {
    // The new directory is named DATA after ArcName and becomes the destination without a further
    // pick.
    ASSERT_EQ(Extract("DATA.ZIP", 1, "wait 1\nkey m\nwait 1\nclick 40 250\nwait 1\n"), lblock::kExitProgram);
    EXPECT_EQ(CmdTail(), " -o DATA.ZIP -d C:\\WORK\\DATA\\");
    EXPECT_TRUE(std::filesystem::is_directory(m.HostPath("C:\\WORK\\DATA")));
}

TEST_F(ArchiveActions, ExtractCancelledOrBrokenRunsNothing) {
    ASSERT_EQ(Extract("DATA.ZIP", 1, "wait 1\nkey Esc\nwait 1\n"), 0);
    EXPECT_TRUE(returned);
    EXPECT_TRUE(NothingHandedOver());
    EXPECT_FALSE(ArcOpened);

    returned = false;
    ASSERT_EQ(Extract("DATA.ZIP", 2, "wait 1\nclick 40 250\nwait 1\n"), 3);
    EXPECT_TRUE(CentredAt("KOV_ARCH.DAT : Error in line 7", 325, 215));
    EXPECT_TRUE(NothingHandedOver());

    ASSERT_EQ(Extract("DATA.ZIP", 5, "wait 1\nclick 40 250\nwait 1\n"), 3);
    EXPECT_TRUE(CentredAt("KOV_ARCH.DAT : Error in line 16", 325, 215));

    // Removed last, because the cases above need the file.
    std::filesystem::remove(m.HostPath(kArchDat));
    ASSERT_EQ(Extract("DATA.ZIP", 1, "wait 1\nclick 40 250\nwait 1\n"), 3);
    EXPECT_TRUE(CentredAt("File KOV_ARCH.DAT not found", 325, 215));
    // The segment is not refilled between the runs, so this check covers all four of them.
    EXPECT_TRUE(NothingHandedOver());
}

}  // namespace
