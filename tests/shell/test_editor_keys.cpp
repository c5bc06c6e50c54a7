// The line editor's key logic: key sequences against the resulting text,
// cursor, view and what each key redraws.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "shell/ui/edit_line.h"
#include "tests/shell/editor_test_keys.h"

namespace {

using editor_test::Key;
using editor_test::Letters;
using editor_test::ParseKeys;

// Result of one key sequence: the final editor state, how the editing ended and the redraws asked
// for by the last key alone.
struct Edited {
    EditState s;
    EditEnd end = EditEnd::None;
    std::vector<EditOp> lastOps;
};

// Feeds the keys straight to EditKey with no screen. It stops at the first key that ends the
// editing, so keys after Esc or Enter in a sequence have no effect.
Edited Apply(int width, const std::string& initial, bool insert, const std::string& keys) {
    Edited r{EditStart(width, initial, insert), EditEnd::None, {}};
    for (Key k : ParseKeys(keys)) {
        // Emptied before every key, so that the redraw tests see the last key's operations and not
        // those of the whole sequence.
        r.lastOps.clear();
        r.end = EditKey(r.s, k.ch, k.scan, r.lastOps);
        if (r.end != EditEnd::None) break;
    }
    return r;
}

// Cursor and viewStart count from 1, and the cursor may stand one past the text. After 30 letters
// with W = 15 the cursor is 31 and the view starts at 17, column 14; Backspace gives 30 and 16, so
// the column stays and the text moves.
struct KeyCase {
    const char* what;
    int width;
    std::string initial;
    bool insert;
    std::string keys;
    std::string text;
    int cursor, viewStart;
};

// GoogleTest calls this to print a parameter, so a failing case is reported by its description.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.what; }

class EditorKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(EditorKeys, TextCursorAndView) {
    const KeyCase& c = GetParam();
    Edited r = Apply(c.width, c.initial, c.insert, c.keys);
    EXPECT_EQ(r.s.text, c.text);
    EXPECT_EQ(r.s.cursor, c.cursor);
    EXPECT_EQ(r.s.viewStart, c.viewStart);
    // The view covers exactly W characters, even where the text is shorter, so viewEnd may lie
    // past the end of the text.
    EXPECT_EQ(r.s.viewEnd, r.s.viewStart + r.s.W - 1);
}

// Width 150 gives W = 15, width 540 gives W = 64.
INSTANTIATE_TEST_SUITE_P(
    Table, EditorKeys,
    ::testing::Values(
        KeyCase{"fourteen fill columns 0-13", 150, "", true, Letters(14), Letters(14), 15, 1},
        KeyCase{"the fifteenth scrolls", 150, "", true, Letters(15), Letters(15), 16, 2},
        KeyCase{"thirty then backspace", 150, "", true, Letters(30) + "{BS}", Letters(29), 30, 16},
        KeyCase{"end on forty", 150, Letters(40), true, "{End}", Letters(40), 41, 27},
        KeyCase{"end on a short text", 150, "abc", true, "{End}", "abc", 4, 1},
        KeyCase{"ctrl-left from 7", 150, Letters(10), true, "{Right*6}{CtrlLeft}", Letters(10), 1, 1},
        KeyCase{"ctrl-right from 1 of 5", 150, "abcde", true, "{CtrlRight}", "abcde", 6, 1},
        KeyCase{"ctrl-right at the end", 150, "abcde", true, "{End}{CtrlRight}", "abcde", 6, 1},
        KeyCase{"ctrl-right inside a long view", 150, Letters(40), true, "{CtrlRight}", Letters(40), 11, 1},
        KeyCase{"ctrl-right scrolls by ten", 150, Letters(40), true, "{CtrlRight*2}", Letters(40), 21, 11},
        KeyCase{"ctrl-right to the end", 150, Letters(40), true, "{CtrlRight*4}", Letters(40), 41, 27},
        KeyCase{"ctrl-left scrolls by ten", 150, "", true, Letters(30) + "{CtrlLeft}", Letters(30), 21, 7},
        KeyCase{"ctrl-left back to the start", 150, "", true, Letters(30) + "{CtrlLeft*2}", Letters(30), 11, 1},
        KeyCase{"tab is a character", 150, "", true, "a{Tab}b", "a\tb", 4, 1},
        KeyCase{"mask, insert", 350, "*.*", true, "a", "a*.*", 2, 1},
        KeyCase{"mask, overwrite", 350, "*.*", false, "a", "a.*", 2, 1},
        KeyCase{"overwrite at the end appends", 150, "ab", false, "{End}c", "abc", 4, 1},
        KeyCase{"ctrl-c is ignored", 150, "", true, "ab{^C}c", "abc", 4, 1},
        KeyCase{"other extended keys are ignored", 150, "abc", true, "{Up}{PgDn}", "abc", 1, 1},
        KeyCase{"backspace at the start", 150, "abc", true, "{BS}", "abc", 1, 1},
        KeyCase{"backspace in an unscrolled line", 150, "abcdef", true, "{Right*3}{BS}", "abdef", 3, 1},
        KeyCase{"left at the start", 150, "abc", true, "{Left}", "abc", 1, 1},
        KeyCase{"right at the end", 150, "ab", true, "{Right*5}", "ab", 3, 1},
        KeyCase{"right at the last column scrolls", 150, Letters(20), true, "{Right*15}", Letters(20), 16, 2},
        KeyCase{"left at column 0 scrolls back", 150, "", true, Letters(20) + "{Left*15}", Letters(20), 6, 6},
        KeyCase{"home in a scrolled line", 150, "", true, Letters(20) + "{Home}", Letters(20), 1, 1},
        KeyCase{"del in the middle", 150, "abcdef", true, "{Right*2}{Del}", "abdef", 3, 1},
        KeyCase{"del at the end", 150, "abc", true, "{End}{Del}", "abc", 4, 1},
        KeyCase{"ctrl-end cuts the rest", 150, "abcdef", true, "{Right*2}{CtrlEnd}", "ab", 3, 1},
        KeyCase{"insert at the last column scrolls", 150, Letters(20), true, "{Right*14}x",
                Letters(14) + "x" + Letters(20).substr(14), 16, 2},
        KeyCase{"overwrite at the last column scrolls", 150, Letters(20), false, "{Right*14}x",
                Letters(14) + "x" + Letters(20).substr(15), 16, 2},
        KeyCase{"ins toggles to overwrite", 150, "abc", true, "{Ins}x", "xbc", 2, 1},
        KeyCase{"full text: appending changes nothing", 540, Letters(255), true, "{End}x",
                Letters(255), 256, 193},
        KeyCase{"full text: inserting drops the last", 540, Letters(255), true, "x",
                "x" + Letters(254), 2, 1},
        KeyCase{"initial text over 255 is cut", 540, Letters(300), true, "", Letters(255), 1, 1},
        // After Ctrl+End in a scrolled line the view reaches past the text; the
        // jump to the right still ends at the end of the text.
        KeyCase{"ctrl-right never passes the end", 150, "", true,
                Letters(30) + "{Left*14}{CtrlEnd}{CtrlRight}", Letters(16), 17, 17}));

TEST(EditorKeysEnd, EscEmptiesAndEnterKeeps) {
    // Esc empties the line even though it held the initial mask and two typed letters; the caller
    // has to look at the end value, since Enter can also leave an empty text.
    Edited esc = Apply(150, "*.*", true, "ab{Esc}");
    EXPECT_EQ(esc.end, EditEnd::Esc);
    EXPECT_EQ(esc.s.text, "");
    Edited enter = Apply(150, "*.*", true, "{Enter}");
    EXPECT_EQ(enter.end, EditEnd::Enter);
    EXPECT_EQ(enter.s.text, "*.*");
    Edited empty = Apply(150, "", true, "a{BS}{Enter}");
    EXPECT_EQ(empty.end, EditEnd::Enter);
    EXPECT_EQ(empty.s.text, "");
}

TEST(EditorKeysEnd, InsFlipsTheMode) {
    // One press flips the mode from either side, and two presses bring the starting mode back.
    EXPECT_FALSE(Apply(150, "", true, "{Ins}").s.insert);
    EXPECT_TRUE(Apply(150, "", true, "{Ins}{Ins}").s.insert);
    EXPECT_TRUE(Apply(150, "", false, "{Ins}").s.insert);
}

// What the last key of a sequence redraws.
struct RedrawCase {
    const char* what;
    std::string initial;
    std::string keys;
    // For DrawChars the four values are kind, column, first and last position in the text, counted
    // from 1; the other kinds are given by kind and column, and their positions are not compared.
    std::vector<EditOp> ops;
};

void PrintTo(const RedrawCase& c, std::ostream* os) { *os << c.what; }

class EditorRedraw : public ::testing::TestWithParam<RedrawCase> {};

TEST_P(EditorRedraw, OnlyWhatChanged) {
    const RedrawCase& c = GetParam();
    Edited r = Apply(150, c.initial, true, c.keys);
    // Must stop the test on a mismatch, since the loop indexes lastOps by the size of the expected
    // list.
    ASSERT_EQ(r.lastOps.size(), c.ops.size());
    for (size_t i = 0; i < c.ops.size(); i++) {
        EXPECT_EQ(r.lastOps[i].kind, c.ops[i].kind) << "op " << i;
        EXPECT_EQ(r.lastOps[i].col, c.ops[i].col) << "op " << i;
        if (c.ops[i].kind == EditOp::DrawChars) {
            EXPECT_EQ(r.lastOps[i].first, c.ops[i].first) << "op " << i;
            EXPECT_EQ(r.lastOps[i].last, c.ops[i].last) << "op " << i;
        }
    }
}

using O = EditOp;
// Width 150 gives 15 columns. In the scrolling case the fifteenth character puts the cursor at 16
// and the view at 2, so characters 2 to 15 are drawn from column 0 and the mark at 14. In the
// scrolled backspace the mark stays in column 14, so no mark operation is expected.
INSTANTIATE_TEST_SUITE_P(
    Table, EditorRedraw,
    ::testing::Values(
        RedrawCase{"right moves the mark", "abc", "{Right}", {{O::EraseMark, 0}, {O::DrawMark, 1}}},
        RedrawCase{"typing at the end draws one cell", "", "ab",
                   {{O::EraseCell, 1}, {O::DrawChars, 1, 2, 2}, {O::DrawMark, 2}}},
        RedrawCase{"inserting redraws from the cursor", "abc", "{Right}x",
                   {{O::EraseInputCursorRowsFrom, 1}, {O::DrawChars, 1, 2, 4}, {O::DrawMark, 2}}},
        RedrawCase{"scrolling redraws the whole line", Letters(14), "{End}x",
                   {{O::EraseInputCursorRowsFrom, 0}, {O::DrawChars, 0, 2, 15}, {O::DrawMark, 14}}},
        RedrawCase{"del redraws from the cursor", "abcd", "{Right}{Del}",
                   {{O::EraseInputRowFrom, 1}, {O::DrawChars, 1, 2, 3}}},
        RedrawCase{"ctrl-end erases from the cursor", "abcd", "{Right*2}{CtrlEnd}",
                   {{O::EraseInputRowFrom, 2}}},
        RedrawCase{"scrolled backspace redraws left of the cursor", Letters(20), "{End}{BS}",
                   {{O::EraseInputRowLeftOf, 14}, {O::DrawChars, 0, 6, 19}}},
        RedrawCase{"ins redraws the mode line only", "abc", "{Ins}",
                   {{O::EraseModeLine, 0}, {O::DrawModeText, 0}}},
        RedrawCase{"a key without meaning draws nothing", "abc", "{Up}", {}}));

// Random keys never break the editor's invariants.
TEST(EditorKeysFuzz, RandomKeysKeepTheInvariants) {
    // Scan codes for keys that come with character 0: the cursor and editing keys and their Ctrl
    // forms lie from 71 to 117; 1 and 255 are outside that range.
    const unsigned char scans[] = {71, 72, 75, 77, 79, 80, 82, 83, 115, 116, 117, 1, 255};
    std::mt19937 rng(20240601);
    for (int round = 0; round < 200; round++) {
        // Widths from 60 to 559 give W from (60 - 28) / 8 = 4 up to 66. Initial texts run to 299
        // letters, so some are over the limit and have to be cut.
        int width = 60 + static_cast<int>(rng() % 500);
        EditState s = EditStart(width, Letters(static_cast<int>(rng() % 300)), rng() % 2 == 0);
        std::vector<EditOp> ops;
        for (int i = 0; i < 600; i++) {
            unsigned char ch, scan = 0;
            unsigned r = rng() % 10;
            // Four keys in ten are extended, one is a backspace and five are characters; character
            // 0 is kept out of the last group because it marks an extended key.
            if (r < 4) {
                ch = 0;
                scan = scans[rng() % (sizeof scans)];
            } else if (r < 5) {
                ch = 8;
            } else {
                ch = static_cast<unsigned char>(1 + rng() % 255);
                // 13 and 27 are Enter and Esc, which would end the editing and fail the check for
                // EditEnd::None below.
                if (ch == 13 || ch == 27) ch = 'x';
            }
            ops.clear();
            ASSERT_EQ(EditKey(s, ch, scan, ops), EditEnd::None);
            int len = static_cast<int>(s.text.size());
            ASSERT_LE(len, kEditMaxLen);
            ASSERT_GE(s.cursor, 1);
            ASSERT_LE(s.cursor, len + 1);
            ASSERT_GE(s.viewStart, 1);
            ASSERT_EQ(s.viewEnd, s.viewStart + s.W - 1);
            ASSERT_GE(s.cursor - s.viewStart, 0);
            // Column W, one to the right of the last character column W - 1, is still accepted for
            // the cursor.
            ASSERT_LE(s.cursor - s.viewStart, s.W);
            for (const EditOp& op : ops) {
                ASSERT_GE(op.col, 0);
                ASSERT_LE(op.col, s.W);
                // A range with first above last draws nothing and has no valid positions to check.
                if (op.kind == EditOp::DrawChars && op.first <= op.last) {
                    ASSERT_GE(op.first, 1);
                    ASSERT_LE(op.last, len);
                    // The last character drawn must stay inside the view: with col 0, first 2,
                    // last 15 and W = 15 it lands in column 13, within the limit of 14.
                    ASSERT_LE(op.col + op.last - op.first, s.W - 1);
                }
            }
        }
    }
}

}  // namespace
