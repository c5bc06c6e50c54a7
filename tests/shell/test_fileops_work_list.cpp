// The work list of the file commands: collecting the marked entries, the
// three-column display, the progress letters and the paging rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics/graph.h"
#include "shell/core/globals.h"
#include "shell/fileops/work_list.h"
#include "shell/panel/entry_table.h"
#include "tests/harness/harness.h"
#include "tests/shell/test_ui_support.h"

using harness::PixelAt;
using harness::RectIs;
using harness::TextAt;

namespace {

class WorkListTest : public ::testing::Test {
protected:
    void SetUp() override { machine_.Install(); }
    void TearDown() override {
        Count = 0;
        MarkedCount = 0;
    }
    // n entries N1..Nn with extension .E<k mod 10>, every one marked
    // (inside a run: the run starts from a fresh shell state).
    static void MarkedItems(int n) {
        Count = static_cast<uint16_t>(n);
        for (int i = 1; i <= n; ++i) {
            Entries[i] = DirEntry{"N" + std::to_string(i), ".E" + std::to_string(i % 10), i, 0x20, 0};
            Marks[i] = 1;
        }
        MarkedCount = static_cast<uint16_t>(n);
        CollectMarked();
    }
    harness::TempMachine machine_;
};

TEST_F(WorkListTest, CollectsTheMarkedEntriesInTableOrder) {
    ResetShellState();
    Count = 5;
    Entries[1] = DirEntry{"..", "", 0, 0x10, 0};
    Entries[2] = DirEntry{"DIR1", "", 0, 0x10, 0};
    Entries[3] = DirEntry{"A", ".TXT", 10, 0x20, 0};
    Entries[4] = DirEntry{"B", ".COM", 20, 0x21, 0};
    Entries[5] = DirEntry{"C", "", 30, 0x00, 0};
    Marks[2] = Marks[4] = Marks[5] = 1;
    MarkedCount = 3;
    CollectMarked();
    const struct {
        const char *name, *ext;
        uint8_t attr;
    } want[] = {{"DIR1", "", 0x10}, {"B", ".COM", 0x21}, {"C", "", 0x00}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(WorkList[k + 1].Name, want[k].name) << k;
        EXPECT_EQ(WorkList[k + 1].Ext, want[k].ext) << k;
        EXPECT_EQ(WorkList[k + 1].Attr, want[k].attr) << k;
    }
}

// Where item k of a page that starts at first is drawn: name and extension.
struct Place {
    int nameX, extX, y;
};
Place PlaceOf(int k, int first) {
    const int p = k - first;
    static const int nameX[3] = {80, 215, 350}, extX[3] = {153, 288, 423};
    return {nameX[p / 39], extX[p / 39], 42 + 11 * (p % 39)};
}

struct PageCase {
    int items, first;
    int lastShown;      // the last item on the page
    bool divider1, divider2;
};

class WorkListPage : public WorkListTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(WorkListPage, ShowsOnePageInUpToThreeColumns) {
    const PageCase& c = GetParam();
    uitest::RunWithScreen("wait 1", [&] {
        MarkedItems(c.items);
        gfx::SetFillStyle(gfx::SolidFill, 6);
        gfx::Bar(65, 8, 459, 470);
        ShowWorkList(c.first);
    });
    for (int k = c.first; k <= c.lastShown; ++k) {
        const Place at = PlaceOf(k, c.first);
        EXPECT_EQ(TextAt(at.nameX, at.y, 8), "N" + std::to_string(k)) << k;
        EXPECT_EQ(TextAt(at.extX, at.y, 3), "E" + std::to_string(k % 10)) << k;
    }
    // Nothing after the last item of the page.
    if (c.lastShown - c.first + 1 < 117) {
        const Place next = PlaceOf(c.lastShown + 1, c.first);
        EXPECT_EQ(TextAt(next.nameX, next.y, 8), "");
    }
    EXPECT_EQ(PixelAt(195, 300) == 0, c.divider1);
    EXPECT_EQ(PixelAt(330, 300) == 0, c.divider2);
    if (c.divider1) {
        for (int x : {194, 195, 196}) EXPECT_EQ(PixelAt(x, 40), 0) << x;
        EXPECT_EQ(PixelAt(195, 468), 11);
    }
    // The old list is gone: the whole area is background or text.
    EXPECT_EQ(PixelAt(65, 8), 11);
    EXPECT_EQ(PixelAt(459, 470), 11);
    EXPECT_EQ(gfx::GetColor(), 1);
}

INSTANTIATE_TEST_SUITE_P(Pages, WorkListPage,
                         ::testing::Values(PageCase{3, 1, 3, false, false},
                                           PageCase{39, 1, 39, false, false},
                                           PageCase{40, 1, 40, true, false},
                                           PageCase{78, 1, 78, true, false},
                                           PageCase{79, 1, 79, true, true},
                                           PageCase{117, 1, 117, true, true},
                                           PageCase{118, 1, 117, true, true},
                                           PageCase{118, 79, 118, true, false},
                                           PageCase{300, 157, 273, true, true}));

TEST_F(WorkListTest, AFirstItemBeyondTheListOnlyClears) {
    uitest::RunWithScreen("wait 1", [&] {
        MarkedItems(5);
        gfx::SetFillStyle(gfx::SolidFill, 6);
        gfx::Bar(0, 0, 639, 479);
        ShowWorkList(6);
    });
    EXPECT_TRUE(RectIs(65, 8, 459, 470, 11));
    EXPECT_EQ(PixelAt(64, 8), 6);
    EXPECT_EQ(PixelAt(460, 470), 6);
}

TEST_F(WorkListTest, ProgressLettersInFrontOfTheirItems) {
    const struct {
        char letter;
        int position, x, y;
    } cases[] = {{'C', 0, 67, 42}, {'M', 38, 67, 460}, {'D', 39, 202, 42},
                 {'R', 40, 202, 53}, {'A', 78, 337, 42}, {'.', 116, 337, 460}};
    for (const auto& c : cases) {
        uitest::RunWithScreen("wait 1", [&] {
            MarkedItems(117);
            ShowWorkList(1);
            gfx::SetFillStyle(gfx::SolidFill, 4);
            gfx::Bar(c.x, c.y, c.x + 10, c.y + 10);
            gfx::SetFillStyle(gfx::SolidFill, 11);
            MarkProgress(c.letter, c.position);
        });
        EXPECT_EQ(TextAt(c.x, c.y, 1), std::string(1, c.letter)) << c.position;
        EXPECT_FALSE(RectIs(c.x, c.y, c.x + 10, c.y + 10, 11)) << c.position;
        // The old content of the cell is gone; the letter is in colour 1.
        bool sawLetter = false;
        for (int y = c.y; y <= c.y + 10; ++y)
            for (int x = c.x; x <= c.x + 10; ++x) {
                const int p = PixelAt(x, y);
                EXPECT_TRUE(p == 11 || p == 1) << x << "," << y;
                sawLetter |= p == 1;
            }
        EXPECT_TRUE(sawLetter);
    }
}

// The paging rule over a whole command: the first item of each page shown
// and the position of every item.
struct StepCase {
    int items;
    std::vector<int> pageStarts;  // first items of the pages after the first
};

class WorkListPaging : public WorkListTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(WorkListPaging, TurnsThePageAfterThe78thItem) {
    const StepCase& c = GetParam();
    std::vector<int> starts;
    std::vector<int> positions;
    uitest::RunWithScreen("wait 1", [&] {
        MarkedItems(c.items);
        ShowWorkList(1);
        int position = 0, remaining = MarkedCount;
        for (int item = 1; item <= c.items; ++item) {
            positions.push_back(position);
            const int before = remaining;
            WorkListStep(position, remaining);
            if (remaining != before) {
                const int first = MarkedCount - remaining + 1;
                starts.push_back(first);
                // The new page shows its first item at the top of column 1,
                // and no letter in front of it yet.
                EXPECT_EQ(TextAt(80, 42, 8), "N" + std::to_string(first));
                EXPECT_TRUE(RectIs(67, 42, 74, 52, 11));
                EXPECT_EQ(position, 0);
            }
        }
    });
    EXPECT_EQ(starts, c.pageStarts);
    // Every item sits where its position says on the page that shows it.
    int first = 1;
    size_t next = 0;
    for (int item = 1; item <= c.items; ++item) {
        EXPECT_EQ(positions[item - 1], item - first) << item;
        if (item - first + 1 == 78 && next < c.pageStarts.size()) first = c.pageStarts[next++];
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, WorkListPaging,
                         ::testing::Values(StepCase{1, {}}, StepCase{117, {}},
                                           StepCase{118, {79}}, StepCase{195, {79}},
                                           StepCase{196, {79, 157}},
                                           StepCase{400, {79, 157, 235, 313}}));

}  // namespace
