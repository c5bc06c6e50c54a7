// The hand-over to the launcher: the command line split into the block, the
// shell's state beside it, and the marks that travel between two runs.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "common/launcher_block.h"
#include "common/options.h"
#include "platform/input/input.h"
#include "shell/core/globals.h"
#include "shell/core/launcher_if.h"
#include "shell/core/shell_main.h"
#include "shell/panel/entry_table.h"

namespace {

// A byte array stands in for the launcher's segment, and LauncherSeg points into it, so the tests
// can inspect what HandOver and SaveMarks write and plant what RestoreMarks reads. The array is
// filled with 0xAA first, which makes an untouched byte tell itself apart from a written zero.
// Tests that try several lines or table sizes refill or clear the part they check, since the
// segment keeps its contents between calls within one test.
class CoreLauncher : public ::testing::Test {
protected:
    void SetUp() override {
        ResetShellState();
        input::ResetInput();  // HandOver polls: no script of an earlier test
        segment.fill(0xAA);  // whatever was there before
        LauncherSeg = segment.data();
        LauncherPresent = true;
    }
    void TearDown() override { ResetShellState(); }

    std::string ProgPath() const {
        return reinterpret_cast<const char*>(segment.data() + lblock::kProgPath);
    }
    // The tail is counted, not zero-terminated: the first byte holds its length, and the CR behind
    // it is not included in that length.
    std::string Tail() const {
        const int n = segment[lblock::kCmdTail];
        return std::string(reinterpret_cast<const char*>(segment.data() + lblock::kCmdTail + 1), n);
    }
    uint8_t TailEnd() const { return segment[lblock::kCmdTail + 1 + segment[lblock::kCmdTail]]; }

    // Entries and Marks are used from index 1. MarkedCount is left alone, so a test that sets
    // marks by hand before a HandOver must set the count too.
    void Fill(int count, int32_t size) {
        Count = static_cast<uint16_t>(count);
        for (int i = 1; i <= count; ++i) {
            Entries[i] = DirEntry{};
            Entries[i].Name = "F" + std::to_string(i);
            Entries[i].Size = size;
            Marks[i] = 0;
        }
    }

    // The full 64 KB of a real-mode segment, so that any 16-bit offset stays inside the array.
    std::array<uint8_t, 65536> segment{};
};

TEST_F(CoreLauncher, SplitsTheCommandLineAtItsFirstBlank) {
    // The blank that splits the line stays at the head of the tail, and further blanks are kept:
    // "A  B" gives a tail of "  B".
    const struct { const char* line; const char* path; const char* tail; } cases[] = {
        {"C:\\UTILS\\V.COM README.TXT", "C:\\UTILS\\V.COM", " README.TXT"},
        {"C:\\BIN\\PROG.EXE", "C:\\BIN\\PROG.EXE", ""},
        {" DIR /W", "", " DIR /W"},
        {"A  B", "A", "  B"},
        {"", "", ""},
    };
    // The segment is not refilled between lines, so a short path must bring its own terminator:
    // the empty path of " DIR /W" follows a longer one.
    for (const auto& c : cases) {
        ASSERT_TRUE(HandOver(c.line)) << c.line;
        EXPECT_EQ(ProgPath(), c.path) << c.line;
        EXPECT_EQ(Tail(), c.tail) << c.line;
        EXPECT_EQ(TailEnd(), 0x0D) << c.line;
    }
}

TEST_F(CoreLauncher, ViewerLineGivesElevenCharacterTail) {
    ASSERT_TRUE(HandOver("C:\\UTILS\\V.COM LETTR1.TXT"));
    EXPECT_EQ(ProgPath(), "C:\\UTILS\\V.COM");
    // The blank and the ten characters of LETTR1.TXT make 11, which puts the CR at offset 1 + 11 =
    // 12 from the length byte.
    EXPECT_EQ(segment[lblock::kCmdTail], 11);
    EXPECT_EQ(segment[lblock::kCmdTail + 1], ' ');
    EXPECT_EQ(segment[lblock::kCmdTail + 12], 0x0D);
    EXPECT_EQ(segment[lblock::kProgPath + 14], 0);
}

TEST_F(CoreLauncher, LineWithoutBlankHasEmptyTail) {
    ASSERT_TRUE(HandOver("EDIT.COM"));
    EXPECT_EQ(segment[lblock::kCmdTail], 0);
    EXPECT_EQ(segment[lblock::kCmdTail + 1], 0x0D);
}

TEST_F(CoreLauncher, LeadingBlankGivesEmptyPath) {
    ASSERT_TRUE(HandOver(" /C DIR"));
    EXPECT_EQ(segment[lblock::kProgPath], 0);
    EXPECT_EQ(Tail(), " /C DIR");
}

TEST_F(CoreLauncher, AHandOverIsMarkedAsMadeAndARefusedOneIsNot) {
    // The launcher leaves CmdTail invalid before each start of the shell.
    segment[lblock::kCmdTail] = lblock::kNoHandOver;
    EXPECT_FALSE(lblock::HandOverMade(segment.data()));
    // A refusal has to leave the invalid mark standing, or the launcher's check would take the old
    // block for a new request.
    EXPECT_FALSE(HandOver("X.EXE " + std::string(200, 'A')));  // the tail does not fit
    EXPECT_FALSE(lblock::HandOverMade(segment.data()));
    EXPECT_FALSE(HandOver(std::string(128, 'P')));             // nor does the path
    EXPECT_FALSE(lblock::HandOverMade(segment.data()));
    const std::string lines[] = {"X.EXE", " /C DIR", "V.COM " + std::string(120, 'T')};
    for (const std::string& line : lines) {
        // The mark is put back for each line; otherwise the success of the line before would still
        // show.
        segment[lblock::kCmdTail] = lblock::kNoHandOver;
        ASSERT_TRUE(HandOver(line)) << line;
        EXPECT_TRUE(lblock::HandOverMade(segment.data())) << line;
    }
    // A length byte whose CR is missing is no hand-over either.
    segment[lblock::kCmdTail] = 3;
    // With length 3 the CR belongs at offset 1 + 3 = 4, so this byte alone makes the block
    // invalid.
    segment[lblock::kCmdTail + 4] = 'x';
    EXPECT_FALSE(lblock::HandOverMade(segment.data()));
}

TEST_F(CoreLauncher, StateBytesAndOptionsWithoutWaitBit) {
    OPTIONS = 0x80 | opt::kOneColumn | 3;
    OPTIONS2 = opt::kExplodeWindows;
    Fill(300, 10);
    TopIndex = 274;
    ASSERT_TRUE(HandOver("X.EXE"));
    EXPECT_EQ(segment[lblock::kOptions], opt::kOneColumn | 3);
    EXPECT_EQ(segment[lblock::kOptions2], opt::kExplodeWindows);
    // 274 & 0xFF is 18; together with the stored count of 300 that is enough for RestoreTopIndex
    // to find 274 again.
    EXPECT_EQ(segment[lblock::kBlockTop], 274 & 0xFF);
    EXPECT_EQ(lblock::Get16(segment.data(), lblock::kBlockCount), 300);
    EXPECT_EQ(lblock::Get16(segment.data(), lblock::kBlockMarked), 0);
    // No marks: the mark bits are left as they were.
    EXPECT_EQ(segment[lblock::kMarkBits], 0xAA);
}

TEST_F(CoreLauncher, TooLongLinesAreRefusedAndNothingIsWritten) {
    // Both limits come from 128 bytes: 127 path characters and a zero, or a length byte, 126 tail
    // characters and a CR. The blank counts in the tail, hence 125 letters here.
    const std::string path127(127, 'P'), tail126(125, 'T');
    const struct { std::string line; bool fits; } cases[] = {
        {path127, true},
        {path127 + "P", false},
        {"A " + tail126, true},          // the tail is the blank and 125 characters
        {"A " + tail126 + "T", false},
        {path127 + " " + tail126, true},
    };
    for (const auto& c : cases) {
        segment.fill(0xAA);
        EXPECT_EQ(HandOver(c.line), c.fits) << c.line.size();
        if (!c.fits) {
            // In "A " with 126 letters the path itself would fit, so this also shows that both
            // lengths are checked before the first byte is written. ASSERT stops at the first
            // changed byte.
            for (size_t i = 0; i < segment.size(); ++i)
                ASSERT_EQ(segment[i], 0xAA) << "byte " << i << " written";
        } else {
            EXPECT_EQ(TailEnd(), 0x0D);
        }
    }
    // The longest fitting line ends exactly at the end of the path field.
    segment.fill(0xAA);
    ASSERT_TRUE(HandOver(path127));
    EXPECT_EQ(segment[lblock::kProgPath + 127], 0);
    EXPECT_EQ(segment[lblock::kProgPath + 128], 0xAA);
}

TEST_F(CoreLauncher, HandOverWithoutLauncherWritesNothing) {
    // LauncherSeg still points at the segment, so the flag alone has to prevent the write.
    LauncherPresent = false;
    EXPECT_FALSE(HandOver("C:\\UTILS\\V.COM A.TXT"));
    for (size_t i = 0; i < segment.size(); ++i) ASSERT_EQ(segment[i], 0xAA) << i;
}

TEST_F(CoreLauncher, MarkBitsOfNineEntriesWithTheLastMarked) {
    Fill(9, 100);
    // Entry i is bit (i - 1) % 8 of byte (i - 1) / 8: entry 9 becomes bit 0 of byte 1, which gives
    // that byte the value 1.
    Marks[9] = 1;
    MarkedCount = 1;
    ASSERT_TRUE(HandOver("A.EXE"));
    EXPECT_EQ(segment[lblock::kMarkBits], 0);
    EXPECT_EQ(segment[lblock::kMarkBits + 1], 1);
    EXPECT_EQ(segment[lblock::kMarkBits + 2], 0xAA);  // beyond (Count - 1) div 8
    EXPECT_EQ(lblock::Get16(segment.data(), lblock::kBlockMarked), 1);
}

TEST_F(CoreLauncher, MarkBitsOfAFullTable) {
    Fill(512, 1);
    for (int i = 1; i <= 512; i += 3) Marks[i] = 1;
    // SaveMarks is called directly, and MarkedCount was not set, so the bits checked below can
    // come from Marks alone. 512 entries fill 64 bytes exactly.
    SaveMarks();
    for (int i = 1; i <= 512; ++i) {
        const bool bit = (segment[lblock::kMarkBits + (i - 1) / 8] >> ((i - 1) % 8)) & 1;
        ASSERT_EQ(bit, (i - 1) % 3 == 0) << "entry " << i;
    }
    EXPECT_EQ(segment[lblock::kMarkBits + 64], 0xAA);  // the 65th byte is spare
}

TEST_F(CoreLauncher, RestoreMarksCountsAndRoundsBytes) {
    const struct { const char* dir; int32_t perFile; } drives[] = {
        {"A:\\", 1024},  // 100 bytes in units of 1024
        {"C:\\DOS", 2048},
    };
    // The second round starts with MarkedCount still 3 from the first, so RestoreMarks must count
    // afresh and not add to the old totals.
    for (const auto& d : drives) {
        Fill(20, 100);
        CurrentDir = d.dir;
        std::memset(segment.data() + lblock::kMarkBits, 0, lblock::kMarkBitsSize);
        segment[lblock::kMarkBits] = 0x05;      // entries 1 and 3
        // Byte 2 holds entries 17 to 24, and its bit 3 is entry 20, the last one in the table.
        segment[lblock::kMarkBits + 2] = 0x08;  // entry 20
        segment[lblock::kMarkBits + 3] = 0xFF;  // beyond Count: ignored
        RestoreMarks();
        EXPECT_EQ(MarkedCount, 3);
        EXPECT_EQ(MarkedBytes, 3 * d.perFile) << d.dir;
        EXPECT_EQ(Marks[1], 1);
        EXPECT_EQ(Marks[2], 0);
        EXPECT_EQ(Marks[3], 1);
        EXPECT_EQ(Marks[20], 1);
    }
}

TEST_F(CoreLauncher, RestoredMarkedBytesStopAtTheLargestTotal) {
    // Sizes are rounded up to 2048 before adding, so even a single file of 2147483647 bytes would
    // pass the 32-bit limit. Three files of 1000000000 come to 3000004608 and are held at
    // 2147483647.
    const struct { int files; int32_t size; int32_t total; } cases[] = {
        {2, 2147483647, 2147483647},
        {3, 1000000000, 2147483647},
        {2, 1000000000, 2000003072},  // each rounded up to 1,000,001,536
    };
    for (const auto& c : cases) {
        Fill(c.files, c.size);
        CurrentDir = "C:\\";
        std::memset(segment.data() + lblock::kMarkBits, 0, lblock::kMarkBitsSize);
        // Sets the lowest bits, one per file: 3 files give binary 111, entries 1 to 3.
        segment[lblock::kMarkBits] = static_cast<uint8_t>((1 << c.files) - 1);
        RestoreMarks();
        EXPECT_EQ(MarkedCount, c.files);
        EXPECT_EQ(MarkedBytes, c.total) << c.files << " x " << c.size;
    }
}

TEST_F(CoreLauncher, MarksSurviveAHandOverRoundTrip) {
    Fill(70, 5000);
    CurrentDir = "C:\\";
    // The entries sit at byte borders: 8 is the last bit of byte 0 and 9 the first of byte 1, as
    // 64 and 65 are for bytes 7 and 8.
    for (int i : {2, 8, 9, 64, 65, 70}) Marks[i] = 1;
    MarkedCount = 6;
    ASSERT_TRUE(HandOver("P.EXE"));
    // With marks and count cleared, what comes back can only have been read from the segment. Each
    // 5000-byte file then counts as 3 * 2048 = 6144.
    for (auto& m : Marks) m = 0;
    MarkedCount = 0;
    RestoreMarks();
    EXPECT_EQ(MarkedCount, 6);
    EXPECT_EQ(MarkedBytes, 6 * 6144);
    for (int i = 1; i <= 70; ++i) EXPECT_EQ(Marks[i] != 0, i == 2 || i == 8 || i == 9 || i == 64 || i == 65 || i == 70) << i;
}

}  // namespace
