// The viewer's rows read from real files through the DOS layer: rows cut at
// the width of the terminal, paging back by seeking, files larger than the
// window, the messages of a failed open.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "tests/launcher/process_util.h"
#include "tools/viewer/rows.h"
#include "tools/viewer/viewer.h"

namespace {

namespace fs = std::filesystem;

struct ViewerRows : ::testing::Test {
    testutil::DiskMachine m;
    viewer::View v;

    void SetUp() override {
        // The view opens files by DOS name, so the temporary folder must be C: and its root
        // current before F.TXT can be found.
        machine::Install(machine::ParseMachineText("drive C " + m.c + "\ncurrent C:\\\n", "test"));
    }
    void TearDown() override {
        viewer::CloseWindow(v.file);
        machine::Reset();
    }
    // Replaces the file behind v, so a test can call it repeatedly. A failed ASSERT leaves only
    // this helper; the calling test runs on.
    void Open(const std::string& content, int columns, int tab = 8) {
        m.WriteFile(m.OnC("F.TXT"), content);
        viewer::CloseWindow(v.file);
        ASSERT_EQ(viewer::OpenView("F.TXT", 16, tab, columns, v), 0);
    }
    // Every row from the top: its start and its text.
    std::vector<std::pair<int64_t, std::string>> AllRows() {
        std::vector<std::pair<int64_t, std::string>> rows;
        int64_t at = 0, next = 0;
        std::string text;
        // RowAt sets next to the start of the following row and returns false at the end of the
        // text. The walk ends only if each row starts after the one before.
        while (viewer::RowAt(v, at, &text, next)) {
            rows.emplace_back(at, text);
            EXPECT_GT(next, at);
            at = next;
        }
        return rows;
    }
    // Going back from every row by 1, 2, 3 and 7 rows lands on the row that
    // many rows above it, as the walk from the top found it.
    void ExpectBackMatchesForward() {
        const auto rows = AllRows();
        for (size_t i = 0; i < rows.size(); ++i)
            for (int count : {1, 2, 3, 7}) {
                // Stops at the top: 3 back from row 5 is row 2, 7 back from row 2 is row 0.
                const size_t want = i >= static_cast<size_t>(count) ? i - static_cast<size_t>(count) : 0;
                ASSERT_EQ(viewer::RowsBefore(v, rows[i].first, count), rows[want].first)
                    << "row " << i << " back " << count;
            }
    }
    std::string Written() {
        char* data = nullptr;
        size_t size = 0;
        std::FILE* out = ::open_memstream(&data, &size);
        EXPECT_EQ(viewer::WriteAll(v, out), 0);
        // Closing the stream brings data and size up to date; the buffer then belongs to the
        // caller, who must free it.
        std::fclose(out);
        std::string s(data, size);
        std::free(data);
        return s;
    }
};

TEST_F(ViewerRows, TextRowsAreCutAtTheWidthAndEndAtLineFeeds) {
    // In "a\tb" the tab fills columns 2 to 8, seven blanks; in "ab\tc" the row of 4 leaves it two,
    // and c starts the next row. \x1A ends the text, and a lone carriage return at the end makes
    // no row.
    struct Case {
        std::string content;
        int columns;
        std::vector<std::string> rows;
    } cases[] = {
        {"abc\r\nde\n", 80, {"abc", "de"}},
        {"abcdefgh\nij", 4, {"abcd", "efgh", "ij"}},     // a full row takes its line feed
        {"abcdefghi\n", 4, {"abcd", "efgh", "i"}},
        {"\n\r\n\n", 10, {"", "", ""}},
        {"a\tb\n", 80, {"a       b"}},
        {"ab\tc\n", 4, {"ab  ", "c"}},                   // a tab ends at the end of its row
        {"top\x1A" "hidden\n", 80, {"top"}},
        {"last\r", 80, {"last"}},
        {"\r", 80, {}},
    };
    for (const auto& c : cases) {
        Open(c.content, c.columns);
        std::vector<std::string> texts;
        for (const auto& row : AllRows()) texts.push_back(row.second);
        EXPECT_EQ(texts, c.rows) << testing::PrintToString(c.content);
        ExpectBackMatchesForward();
    }
}

TEST_F(ViewerRows, PagingBackFindsTheSameRowsInRandomText) {
    std::mt19937 random(7);
    const char alphabet[] = {'a', 'b', ' ', '\t', '\n', '\r', '\n', 'x', 'y', 'z'};
    for (int round = 0; round < 40; ++round) {
        std::string text;
        const size_t length = random() % 400;
        for (size_t i = 0; i < length; ++i) text += alphabet[random() % sizeof alphabet];
        // Widths run from 3 to 14 and tabs from 1 to 8, so a tab can be wider than its row.
        Open(text, 3 + static_cast<int>(random() % 12), 1 + static_cast<int>(random() % 8));
        ExpectBackMatchesForward();
    }
}

TEST_F(ViewerRows, LinesLongerThanTheWindowPageBothWays) {
    // Lines longer than the window, so that the search for a line start and
    // the walk forwards both move the window.
    const std::string longLine(3 * viewer::kWindowBytes + 11, 'q');
    Open("first\n" + longLine + "\nshort\n" + longLine + "x\nend\n", 80);
    const auto rows = AllRows();
    // The two long lines hold over six windows of text. A walk that stopped after the first would
    // have rows for only about three, and fail here.
    ASSERT_GT(rows.size(), 4 * static_cast<size_t>(viewer::kWindowBytes) / 80);
    EXPECT_EQ(rows.back().second, "end");
    EXPECT_LE(v.file.bytes.size(), static_cast<size_t>(viewer::kWindowBytes));
    // The cuts of a line count from its start, so going back from deep inside a long line means
    // finding a start more than a window away.
    for (size_t i : {rows.size() - 1, rows.size() - 2, rows.size() / 2, size_t{1}})
        for (int count : {1, 23, 1000})
            EXPECT_EQ(viewer::RowsBefore(v, rows[i].first, count),
                      rows[i >= static_cast<size_t>(count) ? i - static_cast<size_t>(count) : 0].first);
}

TEST_F(ViewerRows, WrittenWholeLinesKeepTheirTabsAcrossPieces) {
    // A line far longer than one piece of output, with tabs all along it.
    std::string line, expanded;
    // Tab stops are 3 apart: w takes 2 blanks to reach 3, ww takes 1 to reach 6, and www, ending
    // on the stop at 9, takes a full 3 to reach 12.
    for (int i = 0; i < 3000; ++i) {
        const std::string word(static_cast<size_t>(i % 5 + 1), 'w');
        line += word + "\t";
        expanded += word;
        expanded.append(static_cast<size_t>(3 - expanded.size() % 3), ' ');
    }
    // The width of 80 cuts nothing in the written output. The last line gains a line feed the file
    // does not have, and the text after \x1A is left out.
    Open(line + "\r\nnext\x1A" "gone", 80, 3);
    EXPECT_EQ(Written(), expanded + "\nnext\n");
}

TEST_F(ViewerRows, ControlCharactersReachTheTerminalAsSymbols) {
    Open("\x1B]0;title\x07 \x1B[2J\x7F\x01\x9B in a line of text\n", 80);
    ASSERT_FALSE(v.hex);
    const std::string out = Written();
    EXPECT_EQ(out, "\u2190]0;title\u2022 \u2190[2J\u2302\u263A\u00A2 in a line of text\n");
    // A symbol can be several bytes of UTF-8, so each byte is checked: none may be an ASCII
    // control character.
    for (int c = 0; c < 256; ++c)
        for (char ch : viewer::Glyph(static_cast<uint8_t>(c))) {
            const auto b = static_cast<unsigned char>(ch);
            EXPECT_TRUE(b >= 0x20 && b != 0x7F) << "byte " << c;
        }
}

TEST_F(ViewerRows, TextOrHexIsDecidedOnTheFirstBytes) {
    // The zeros lie just past the sample and do not count. Their length is given because a string
    // built from "\0\0" alone would be empty.
    Open(std::string(viewer::kSampleBytes, 'a') + std::string("\0\0", 2), 80);
    EXPECT_FALSE(v.hex);
    Open(std::string("\0", 1) + std::string(100, 'a'), 80);
    EXPECT_TRUE(v.hex);
}

TEST_F(ViewerRows, HexOfAHugeSparseFileSeeksToAnyRow) {
    // Offsets in 5 GiB need more than 32 bits: the last row starts at 0x13FFFFFF0. truncate
    // lengthens the file without writing data, and the gap reads as zeros.
    const int64_t size = 5LL << 30;
    m.WriteFile(m.OnC("BIG.BIN"), "");
    ASSERT_EQ(::truncate(m.OnC("BIG.BIN").c_str(), size), 0);
    {
        // Mode r+b keeps the file's length, where w would empty it. Closing the file puts END on
        // disk before the view opens it.
        std::FILE* f = std::fopen(m.OnC("BIG.BIN").c_str(), "r+b");
        ASSERT_TRUE(f);
        std::fseek(f, size - 3, SEEK_SET);
        std::fputs("END", f);
        std::fclose(f);
    }
    ASSERT_EQ(viewer::OpenView("BIG.BIN", 16, 8, 80, v), 0);
    ASSERT_TRUE(v.hex);
    std::string text;
    int64_t next = 0;
    ASSERT_TRUE(viewer::RowAt(v, size - 16, &text, next));
    EXPECT_EQ(text, "13FFFFFF0  00 00 00 00 00 00 00 00 00 00 00 00 00 45 4E 44  |.............END|");
    EXPECT_FALSE(viewer::RowAt(v, next, nullptr, next));
    // Hex rows are 16 bytes, so two rows back is 32 bytes; five rows back from 32 stops at 0.
    EXPECT_EQ(viewer::RowsBefore(v, size - 16, 2), size - 48);
    EXPECT_EQ(viewer::RowsBefore(v, 32, 5), 0);
    EXPECT_LE(v.file.bytes.size(), static_cast<size_t>(viewer::kWindowBytes));
}

TEST_F(ViewerRows, AFailedOpenOrReadGivesItsOwnCause) {
    fs::create_directories(m.OnC("DIR"));
    m.WriteFile(m.OnC("DIR/A.TXT"), "text");
    struct Case {
        std::string path;
        uint16_t code;
        std::string text;
    } cases[] = {
        {"NONE.TXT", 2, "File not found"},
        {"NODIR\\A.TXT", 3, "Path not found"},
        {"DIR", 5, "Access denied"},
        {"Q:\\A.TXT", 15, "Invalid drive"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(viewer::OpenView(c.path, 16, 8, 80, v), c.code) << c.path;
        EXPECT_EQ(viewer::ErrorText(c.code), c.text);
    }
    // Entry 2 is drive C:. The file exists, but OpenView already reads from it, so the read fault
    // shows at the open.
    machine::Current().faults[2].failReads = true;
    EXPECT_EQ(viewer::OpenView("DIR\\A.TXT", 16, 8, 80, v), 30);
    EXPECT_EQ(viewer::ErrorText(30), "Read fault error");
    machine::Current().faults[2].failReads = false;
    machine::Current().faults[2].notReady = true;
    EXPECT_EQ(viewer::OpenView("DIR\\A.TXT", 16, 8, 80, v), 21);
    EXPECT_EQ(viewer::ErrorText(21), "Drive not ready");
}

TEST(ViewerNames, QuotedNamesAreCutAndShowTheirControlCharactersAsSymbols) {
    EXPECT_EQ(viewer::QuotedName("A.TXT"), "A.TXT");
    EXPECT_EQ(viewer::QuotedName("\x1B[2J.TXT"), "\u2190[2J.TXT");
    EXPECT_EQ(viewer::QuotedName(std::string(80, 'N')), std::string(80, 'N'));
    EXPECT_EQ(viewer::QuotedName(std::string(81, 'N')), std::string(80, 'N') + "...");
    // The limit counts characters of the name, not bytes of output: 80 symbols of 3 bytes and 3
    // dots make 243.
    EXPECT_EQ(viewer::QuotedName(std::string(100000, '\x07')).size(), 80 * std::string("\u2022").size() + 3);
}

// A file that is valid UTF-8 with characters beyond ASCII shows them: those
// the code page has as its glyphs, the others as a marked stand-in, one
// column each. A DOS text file (no valid UTF-8) is shown byte for byte.
TEST_F(ViewerRows, Utf8TextShowsItsCharactersAndDosTextItsBytes) {
    // Reverse video around a question mark: ten bytes that take up one column.
    const std::string standIn = "\x1b[7m?\x1b[27m";
    const struct {
        const char* what;
        std::string content;
        std::vector<std::string> rows;  // cut at 8 columns
    } cases[] = {
        {"UTF-8", "\xc3\x89t\xc3\xa9 20\xe2\x82\xac \xe2\x98\xba\n",
         {"\xc3\x89t\xc3\xa9 20" + standIn + " ", "\xe2\x98\xba"}},
        {"code page 437", "\x90t\x82 20\x9b \x01\n", {"\xc3\x89t\xc3\xa9 20\xc2\xa2 ", "\xe2\x98\xba"}},
        {"no valid UTF-8", "caf\xe9 \xc3\xa9\n", {"caf\xce\x98 \xe2\x94\x9c\xe2\x8c\x90"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Open(c.content, 8);
        std::vector<std::string> rows;
        for (const auto& row : AllRows()) rows.push_back(row.second);
        EXPECT_EQ(rows, c.rows);
        ExpectBackMatchesForward();
    }
}

}  // namespace
