// The list geometry under the mouse and the four paging moves.
#include <gtest/gtest.h>

#include <string>

#include "shell/core/globals.h"
#include "shell/panel/entry_table.h"
#include "shell/panel/file_list.h"
#include "tests/harness/harness.h"

namespace {

// Checks how the four paging calls move TopIndex, the entry shown first, and which entry index a
// mouse position maps to. Everything runs on globals: SetUp puts the layout, the top and the
// counts in a known state, a test then sets up its case, calls the function and compares the
// result. gtest builds a new fixture for every test but the globals outlive it, so TearDown puts
// the layout, the top and the count back.
class PanelPaging : public ::testing::Test {
protected:
    void SetUp() override {
        machine_.Install();
        OneColumn = false;
        TopIndex = 1;
        Count = 0;
        DirCount = 0;
    }
    void TearDown() override {
        OneColumn = false;
        TopIndex = 1;
        Count = 0;
    }
    // The table is 1-based: entry i sits at index i and slot 0 is not touched. A smaller refill
    // only lowers Count, so after 79 and then 78 entries the old entry 79 is still stored, past
    // the end.
    void FillTable(int n) {
        Count = static_cast<uint16_t>(n);
        for (int i = 1; i <= n; ++i) {
            Entries[i] = DirEntry{"F" + std::to_string(i), ".TXT", i, 0x20, 0};
            Marks[i] = 0;
        }
    }
    harness::TempMachine machine_;
};

enum class Move { Up, Down, First, Last };

struct PagingCase {
    const char* what;
    bool oneColumn;
    int count;
    int top;
    Move move;
    int expectedTop;
};

class PanelPagingMoves : public PanelPaging, public ::testing::WithParamInterface<PagingCase> {};

TEST_P(PanelPagingMoves, MovesTopIndex) {
    const PagingCase& c = GetParam();
    OneColumn = c.oneColumn;
    FillTable(c.count);
    TopIndex = static_cast<uint16_t>(c.top);
    switch (c.move) {
        case Move::Up: PageUp(); break;
        case Move::Down: PageDown(); break;
        case Move::First: PageFirst(); break;
        case Move::Last: PageLast(); break;
    }
    EXPECT_EQ(TopIndex, c.expectedTop) << c.what;
}

// A column holds 39 entries, and a page shifts the top by 39 in either layout. Paging down needs
// an entry beyond the visible ones: from 40 two columns show 40 to 117, so 117 entries stop it and
// 118 allow 79. The end move picks the first of 1, 40, 79 and so on whose view reaches the last
// entry: for 512 that is 469 in two columns and 508 in one.
INSTANTIATE_TEST_SUITE_P(
    Moves, PanelPagingMoves,
    ::testing::Values(
        PagingCase{"one column, 39 entries: no page down", true, 39, 1, Move::Down, 1},
        PagingCase{"one column, 40 entries: page down to 40", true, 40, 1, Move::Down, 40},
        PagingCase{"one column, 78 entries from 1", true, 78, 1, Move::Down, 40},
        PagingCase{"one column, 78 entries from 40: no further", true, 78, 40, Move::Down, 40},
        PagingCase{"two columns, 78 entries: no page down", false, 78, 1, Move::Down, 1},
        PagingCase{"two columns, 79 entries: page down to 40", false, 79, 1, Move::Down, 40},
        PagingCase{"two columns, 117 entries from 40: no further", false, 117, 40, Move::Down,
                   40},
        PagingCase{"two columns, 118 entries from 40", false, 118, 40, Move::Down, 79},
        PagingCase{"page up at 39 does nothing", true, 100, 39, Move::Up, 39},
        PagingCase{"page up at 40 goes to 1", true, 100, 40, Move::Up, 1},
        PagingCase{"page up at 1 does nothing", false, 100, 1, Move::Up, 1},
        PagingCase{"page up at 79 in two columns", false, 100, 79, Move::Up, 40},
        PagingCase{"home at 1 does nothing", true, 100, 1, Move::First, 1},
        PagingCase{"home from 79", false, 100, 79, Move::First, 1},
        PagingCase{"end, 100 entries, one column", true, 100, 1, Move::Last, 79},
        PagingCase{"end, 100 entries, two columns", false, 100, 1, Move::Last, 40},
        PagingCase{"end, 39 entries, two columns: nothing", false, 39, 1, Move::Last, 1},
        PagingCase{"end, 10 entries, two columns: nothing", false, 10, 1, Move::Last, 1},
        PagingCase{"end, 40 entries, two columns stays on 1", false, 40, 1, Move::Last, 1},
        PagingCase{"end, 40 entries, one column", true, 40, 1, Move::Last, 40},
        PagingCase{"end, 39 entries, one column stays on 1", true, 39, 1, Move::Last, 1},
        PagingCase{"end, empty table: nothing", true, 0, 1, Move::Last, 1},
        PagingCase{"end, 78 entries, one column", true, 78, 1, Move::Last, 40},
        PagingCase{"end, 512 entries, two columns", false, 512, 1, Move::Last, 469},
        PagingCase{"end, 512 entries, one column", true, 512, 1, Move::Last, 508}));

// The same 78 entries exactly fill two columns but overflow one, so the layout alone turns the
// answer.
TEST_F(PanelPaging, CanPageDownFollowsTheLayout) {
    FillTable(79);
    OneColumn = false;
    EXPECT_TRUE(CanPageDown());
    FillTable(78);
    EXPECT_FALSE(CanPageDown());
    OneColumn = true;
    EXPECT_TRUE(CanPageDown());
}

// Rows are 11 units high from y 40, so y 468 is 38 rows below the top entry. In two columns an x
// of 256 or more adds 39: top 40 at 455,468 gives 40 + 38 + 39 = 117. One column ignores that
// border. Count is 0 here, so the index is plain geometry and may lie past the listed entries.
TEST_F(PanelPaging, EntryAtRowsAndColumns) {
    const struct {
        bool oneColumn;
        int top, x, y, index;
    } cases[] = {
        {false, 1, 100, 40, 1},   {false, 1, 100, 50, 1},  {false, 1, 100, 51, 2},
        {false, 1, 255, 468, 39}, {false, 1, 256, 468, 78}, {false, 1, 256, 40, 40},
        {false, 40, 255, 40, 40}, {false, 40, 256, 40, 79}, {false, 40, 455, 468, 117},
        {true, 1, 255, 40, 1},    {true, 1, 256, 40, 1},   {true, 1, 455, 468, 39},
        {true, 79, 300, 62, 81},
    };
    for (const auto& c : cases) {
        OneColumn = c.oneColumn;
        TopIndex = static_cast<uint16_t>(c.top);
        EXPECT_EQ(EntryAt(c.x, c.y), c.index)
            << "one column " << c.oneColumn << " top " << c.top << " at " << c.x << "," << c.y;
    }
}

}  // namespace
