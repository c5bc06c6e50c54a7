// Sorting the entry table: the four orders, the partitioning order of equal
// keys, and marks that travel with their entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/panel/entry_table.h"
#include "shell/panel/read_directory.h"

namespace {

struct E {
    std::string name, ext;
    int32_t size;
    uint32_t time;
};

void Fill(const std::vector<E>& list) {
    Count = 0;
    for (const E& e : list) {
        ++Count;
        Entries[Count] = DirEntry{e.name, e.ext, e.size, 0x20, e.time};
        Marks[Count] = 0;
    }
}

std::string Order() {
    std::string s;
    for (int i = 1; i <= Count; ++i) s += (i > 1 ? " " : "") + Entries[i].Name + Entries[i].Ext;
    return s;
}

struct SortCase {
    const char* what;
    int order;
    std::vector<E> input;
    const char* expected;
};

class PanelSortTest : public ::testing::TestWithParam<SortCase> {};

TEST_P(PanelSortTest, SortsIntoTheExpectedOrder) {
    const SortCase& c = GetParam();
    Fill(c.input);
    SortEntries(1, Count, c.order);
    EXPECT_EQ(Order(), c.expected) << c.what;
}

// Expected orders of equal keys were worked out by hand from the middle
// pivot and the two scanning indices.
INSTANTIATE_TEST_SUITE_P(
    Orders, PanelSortTest,
    ::testing::Values(
        SortCase{"name, then extension", 1,
                 {{"B", ".TXT", 1, 0}, {"A", ".Z", 1, 0}, {"A", "", 1, 0}, {"AB", ".A", 1, 0},
                  {"A", ".B", 1, 0}},
                 "A A.B A.Z AB.A B.TXT"},
        SortCase{"extension (none first), then name", 2,
                 {{"B", ".TXT", 1, 0}, {"C", "", 1, 0}, {"A", ".TXT", 1, 0}, {"Z", ".BAT", 1, 0},
                  {"A", "", 1, 0}},
                 "A C Z.BAT A.TXT B.TXT"},
        SortCase{"size: largest first, equal sizes by name descending", 3,
                 {{"A", "", 500, 0}, {"B", "", 700, 0}, {"C", "", 500, 0}},
                 "B C A"},
        SortCase{"time: newest first, equal times by name descending", 4,
                 {{"OLD", "", 1, 100}, {"NEW", "", 1, 900}, {"MID", "", 1, 500},
                  {"MIDB", "", 1, 500}},
                 "NEW MIDB MID OLD"},
        SortCase{"time compares as a signed number", 4,
                 {{"LOW", "", 1, 0x10000000u}, {"HIGH", "", 1, 0x90000000u}},
                 "LOW HIGH"},
        SortCase{"names compare by character code, bytes above 127 last", 1,
                 {{"\x82X", "", 1, 0}, {"ZZ", "", 1, 0}, {"_A", "", 1, 0}},
                 "ZZ _A \x82X"},
        // Three equal keys: the first exchange swaps the ends, so they come
        // out reversed.
        SortCase{"equal size and name end up as the partitioning leaves them", 3,
                 {{"A", ".1", 500, 0}, {"A", ".2", 500, 0}, {"A", ".3", 500, 0}},
                 "A.3 A.2 A.1"},
        // Pivot X.B: X.A<->X.C, then Y passes, X.B<->Z; then (Z Y X.C)
        // swaps its ends and (X.B X.A) its two.
        SortCase{"equal keys among others", 3,
                 {{"X", ".A", 100, 0}, {"Y", "", 300, 0}, {"X", ".B", 100, 0},
                  {"Z", "", 300, 0}, {"X", ".C", 100, 0}},
                 "Z Y X.C X.A X.B"},
        // Ends and middle swap (T.4 T.3 T.2 T.1), then each half swaps.
        SortCase{"equal times and names", 4,
                 {{"T", ".1", 1, 7}, {"T", ".2", 1, 7}, {"T", ".3", 1, 7}, {"T", ".4", 1, 7}},
                 "T.3 T.4 T.1 T.2"}));

TEST(PanelSortMarks, MarksMoveWithTheirEntries) {
    Fill({{"X", ".A", 100, 0}, {"Y", "", 300, 0}, {"X", ".B", 100, 0}, {"Z", "", 300, 0},
          {"X", ".C", 100, 0}});
    Marks[3] = 1;  // X.B
    Marks[4] = 1;  // Z
    SortEntries(1, Count, 3);
    ASSERT_EQ(Order(), "Z Y X.C X.A X.B");
    const std::vector<int> expected{1, 0, 0, 0, 1};
    for (int i = 1; i <= Count; ++i) EXPECT_EQ(Marks[i], expected[i - 1]) << Order() << " at " << i;
}

TEST(PanelSortMarks, SortsOnlyTheGivenRange) {
    Fill({{"D", "", 1, 0}, {"C", "", 1, 0}, {"B", "", 1, 0}, {"A", "", 1, 0}});
    SortEntries(2, 3, 1);
    EXPECT_EQ(Order(), "D B C A");
}

TEST(PanelSortMarks, EmptyAndSingleRangesLeaveTheTableAlone) {
    Fill({{"B", "", 1, 0}, {"A", "", 1, 0}});
    SortEntries(1, 0, 1);
    SortEntries(2, 2, 1);
    SortEntries(3, 2, 1);
    EXPECT_EQ(Order(), "B A");
}

// Orders outside 1 to 4 (a sort field of 0, 6 or 7 in the option byte, or
// 5, not sorted) leave every entry and its mark where it was.
TEST(PanelSortMarks, OrdersWithoutAKeyMoveNothing) {
    for (int order : {0, 5, 6, 7, -1}) {
        Fill({{"C", "", 3, 0}, {"A", "", 1, 0}, {"B", "", 2, 0}, {"E", "", 5, 0},
              {"D", "", 4, 0}});
        Marks[2] = 1;
        SortEntries(1, Count, order);
        EXPECT_EQ(Order(), "C A B E D") << "order " << order;
        EXPECT_EQ(Marks[2], 1) << "order " << order;
        EXPECT_EQ(Marks[1] + Marks[3] + Marks[4] + Marks[5], 0) << "order " << order;
    }
}

TEST(PanelSortMarks, SwapEntriesLeavesTheMarks) {
    Fill({{"A", ".X", 1, 0}, {"B", "", 2, 0}});
    Marks[1] = 1;
    SwapEntries(1, 2);
    EXPECT_EQ(Order(), "B A.X");
    EXPECT_EQ(Marks[1], 1);
    EXPECT_EQ(Marks[2], 0);
}

TEST(PanelSortMarks, LargeTableSortsCompletely) {
    std::vector<E> list;
    for (int k = 0; k < kMaxEntries; ++k)
        list.push_back({"F" + std::to_string((k * 7919) % 1000), "", (k * 37) % 101, 0});
    Fill(list);
    SortEntries(1, Count, 3);
    for (int i = 2; i <= Count; ++i) {
        const DirEntry& a = Entries[i - 1];
        const DirEntry& b = Entries[i];
        EXPECT_TRUE(a.Size > b.Size || (a.Size == b.Size && a.Name >= b.Name)) << "at " << i;
    }
}

}  // namespace
