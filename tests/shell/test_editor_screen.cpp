// The line editor on the screen: scripted keys into the real EditLine, the
// input line, the cursor mark and the mode line read back, the result, and
// the screen under the window restored exactly.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/graphics/graph.h"
#include "platform/input/input.h"
#include "shell/core/globals.h"
#include "shell/core/shell_main.h"
#include "shell/ui/edit_line.h"
#include "shell/ui/widgets.h"
#include "tests/harness/harness.h"
#include "tests/shell/editor_test_keys.h"

namespace {

using editor_test::Key;
using editor_test::Letters;
using editor_test::ParseKeys;
using editor_test::ScriptFor;

// Returns a copy, because the framebuffer is drawn over by whatever runs next; one byte per pixel,
// row after row, so (x, y) is at y * kWidth + x.
std::vector<uint8_t> Frame() {
    const uint8_t* fb = gfx::Framebuffer();
    return std::vector<uint8_t>(fb, fb + gfx::kWidth * gfx::kHeight);
}

// A picture in every colour, so that a pixel not put back shows.
void DrawBackdrop() {
    // The colour changes every 3 pixels across and by 7 from row to row, so a piece put back one
    // pixel off would also differ.
    for (int y = 0; y < gfx::kHeight; y++)
        for (int x = 0; x < gfx::kWidth; x++) gfx::PutPixel(x, y, (x / 3 + y * 7) % 16);
}

struct Editing {
    int x = 130, y = 300, width = 150;  // W = 15
    std::string prompt = "Search pattern :";
    std::string initial;
};

// Fields filled after EditLine keep these starting values when the script runs out during the
// editing, because the code behind the call is then not reached; code -1 and the result "old" are
// not what a finished editing gives.
struct Outcome {
    int code = -1;
    std::string result = "old";
    bool emptyConfirmed = true;
    int colorAfter = -1;
    int showCounterBefore = 0, showCounterAfter = 0;
    std::vector<uint8_t> before, after;
};

// Runs one editing with the keys of the script. Without Enter or Esc the
// script runs out during the editing (code 3) and the screen shows it.
Outcome RunEditor(const Editing& e, const std::string& script) {
    Outcome o;
    EmptyConfirmed = true;
    o.code = harness::RunProgram(
        [&] {
            int driver = gfx::Detect, mode = 0;
            gfx::InitGraph(driver, mode, "");
            DrawBackdrop();
            input::MouseShow();
            o.before = Frame();
            o.showCounterBefore = input::MouseShowCounter();
            EditLine(e.x, e.y, e.width, e.prompt, e.initial, o.result);
            o.emptyConfirmed = EmptyConfirmed;
            o.colorAfter = gfx::GetColor();
            o.showCounterAfter = input::MouseShowCounter();
            o.after = Frame();
            return 0;
        },
        script);
    return o;
}

// Columns whose cell shows the cursor mark.
std::vector<int> MarkColumns(const Editing& e) {
    const uint8_t* glyph = gfx::Font8x8() + '_' * 8;
    int w = (e.width - 28) / 8;
    std::vector<int> cols;
    // Looks at W + 1 cells and collects every match, so a mark left behind in an old column shows
    // up as a second entry.
    for (int k = 0; k <= w; k++) {
        bool all = true, any = false;
        for (int r = 0; r < 8; r++) {
            if (glyph[r] == 0) continue;
            for (int c = 0; c < 8; c++) {
                // The mark is drawn 3 pixels below the top of the input line and overlaps its
                // letters; therefore only pixels that belong to the underscore are compared, and
                // the others may have any colour.
                if (!(glyph[r] & (0x80 >> c))) continue;
                any = true;
                all = all && harness::PixelAt(e.x + 13 + 8 * k + c, e.y + 33 + r) == 1;
            }
        }
        if (any && all) cols.push_back(k);
    }
    return cols;
}

std::string InputRow(const Editing& e) {
    return harness::TextAt(e.x + 13, e.y + 30, (e.width - 28) / 8 + 1);
}

std::string ModeLine(const Editing& e) { return harness::TextAt(e.x + 13, e.y + 50, 20); }

// The editor's own model of the same keys.
EditState Model(const Editing& e, bool insert, const std::vector<Key>& keys) {
    EditState s = EditStart(e.width, e.initial, insert);
    std::vector<EditOp> ops;
    for (Key k : keys)
        if (EditKey(s, k.ch, k.scan, ops) != EditEnd::None) break;
    return s;
}

std::string ModelView(const EditState& s) {
    int len = static_cast<int>(s.text.size());
    // Ctrl+End in a scrolled line can leave the view starting past the text, and substr would
    // throw for a start beyond the size. For 40 letters with the view at 27 and W = 15, min(15,
    // 14) takes letters 27 to 40.
    if (s.viewStart > len) return "";
    std::string view = s.text.substr(s.viewStart - 1, std::min(s.W, len - s.viewStart + 1));
    while (!view.empty() && view.back() == ' ') view.pop_back();
    return view;
}

// The window as a fresh drawing of the state shows it: what every key's
// partial redraw must add up to.
std::vector<uint8_t> FreshWindow(const Editing& e, const EditState& s) {
    // Runs as a program of its own and draws over the framebuffer, so the picture to compare with
    // must be copied out before this is called.
    std::vector<uint8_t> window;
    harness::RunProgram(
        [&] {
            int driver = gfx::Detect, mode = 0;
            gfx::InitGraph(driver, mode, "");
            DrawBackdrop();
            // The window spans width + 1 by 71 pixels, both edges included, which is why the
            // copies take e.width + 1 bytes from each row up to y + 70.
            OpenWindow(e.x, e.y, e.x + e.width, e.y + 70, 8);
            gfx::SetColor(1);
            gfx::OutTextXY(e.x + 13, e.y + 12, e.prompt.substr(0, 50));
            gfx::OutTextXY(e.x + 13, e.y + 30, ModelView(s));
            gfx::OutTextXY(e.x + 13 + 8 * (s.cursor - s.viewStart), e.y + 33, "_");
            gfx::SetColor(0);
            gfx::OutTextXY(e.x + 13, e.y + 50, s.insert ? "Insert Mode" : "Overwrite Mode");
            return 0;
        },
        "");
    const uint8_t* fb = gfx::Framebuffer();
    for (int y = e.y; y <= e.y + 70; y++)
        window.insert(window.end(), fb + y * gfx::kWidth + e.x, fb + y * gfx::kWidth + e.x + e.width + 1);
    return window;
}

std::vector<uint8_t> WindowOf(const Editing& e, const std::vector<uint8_t>& frame) {
    std::vector<uint8_t> window;
    for (int y = e.y; y <= e.y + 70; y++)
        window.insert(window.end(), frame.begin() + y * gfx::kWidth + e.x,
                      frame.begin() + y * gfx::kWidth + e.x + e.width + 1);
    return window;
}

class EditorScreen : public ::testing::Test {
protected:
    void SetUp() override {
        m.Install();
        ResetShellState();
    }
    // Bit 0x80 of the shift flags is the Insert toggle; it outlives a single editing, so a test
    // cannot assume the mode it starts in.
    bool InsertToggle() { return (input::ShiftFlags() & 0x80) != 0; }
    // Keys that start in the wanted mode, whatever the machine's toggle.
    std::string InMode(bool insert, const std::string& keys) {
        // Puts an Ins press in front only when the toggle is in the other state, so the keys that
        // follow meet the wanted mode. The string has to be built right before the run, as a run
        // can flip the toggle.
        return (InsertToggle() != insert ? "{Ins}" : "") + keys;
    }
    harness::TempMachine m;
};

struct ScreenCase {
    const char* what;
    int width;
    std::string initial;
    bool insert;
    std::string keys;
    std::string row;  // the input line as shown
    int mark;         // the cursor's column
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.what; }

// EditorScreen already derives from Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in Test a second time.
class EditorScreenRows : public EditorScreen, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(EditorScreenRows, ShowsTheLineAndTheMark) {
    const ScreenCase& c = GetParam();
    Editing e;
    e.width = c.width;
    e.initial = c.initial;
    // The keys hold no Enter, so the script runs out with the window open and code 3, and the
    // screen can be read as the editor left it.
    Outcome o = RunEditor(e, ScriptFor(ParseKeys(InMode(c.insert, c.keys))));
    ASSERT_EQ(o.code, 3);
    EXPECT_EQ(InputRow(e), c.row);
    EXPECT_EQ(MarkColumns(e), std::vector<int>{c.mark});
    EXPECT_EQ(ModeLine(e), c.insert ? "Insert Mode" : "Overwrite Mode");
    EXPECT_EQ(harness::TextAt(e.x + 13, e.y + 12), e.prompt);
}

// In the scrolled Del case 20 letters put the view at 7 and Left three times the cursor at 18,
// column 11. Del takes letter 18, leaving letters 7 to 17 and then 19 and 20 on the line.
INSTANTIATE_TEST_SUITE_P(
    Table, EditorScreenRows,
    ::testing::Values(
        ScreenCase{"fourteen fill columns 0-13", 150, "", true, Letters(14), Letters(14), 14},
        ScreenCase{"the fifteenth scrolls", 150, "", true, Letters(15), Letters(15).substr(1), 14},
        ScreenCase{"thirty then backspace", 150, "", true, Letters(30) + "{BS}",
                   Letters(29).substr(15), 14},
        ScreenCase{"end on forty shows 27 to 40", 150, Letters(40), true, "{End}",
                   Letters(40).substr(26), 14},
        ScreenCase{"ctrl-left from 7", 150, Letters(10), true, "{Right*6}{CtrlLeft}", Letters(10), 0},
        ScreenCase{"ctrl-right from 1 of 5", 150, "ABCDE", true, "{CtrlRight}", "ABCDE", 5},
        ScreenCase{"tab is shown as a character", 150, "", true, "a{Tab}b", "a\tb", 3},
        ScreenCase{"mask, insert", 350, "*.*", true, "a", "a*.*", 1},
        ScreenCase{"mask, overwrite", 350, "*.*", false, "a", "a.*", 1},
        ScreenCase{"ctrl-c is not typed", 150, "", true, "ab{^C}c", "abc", 3},
        ScreenCase{"home pulls the view back", 150, "", true, Letters(20) + "{Home}",
                   Letters(15), 0},
        ScreenCase{"del in a scrolled line", 150, "", true, Letters(20) + "{Left*3}{Del}",
                   Letters(20).substr(6, 11) + Letters(20).substr(18), 11},
        ScreenCase{"ctrl-end cuts the rest", 150, "ABCDEF", true, "{Right*2}{CtrlEnd}", "AB", 2}));

TEST_F(EditorScreen, PromptIsCutToFifty) {
    Editing e;
    e.x = 20;
    // The window is wide enough for all 60 letters, 480 pixels, so a shorter prompt comes from the
    // limit of 50 and not from lack of room.
    e.width = 600;
    e.prompt = Letters(60);
    ASSERT_EQ(RunEditor(e, "key a\n").code, 3);
    EXPECT_EQ(harness::TextAt(e.x + 13, e.y + 12, 80), Letters(50));
}

struct EndCase {
    const char* what;
    std::string initial;
    std::string keys;
    std::string result;
    bool emptyConfirmed;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.what; }

class EditorScreenEnd : public EditorScreen, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EditorScreenEnd, ResultFlagAndTheScreenPutBack) {
    const EndCase& c = GetParam();
    Editing e;
    e.initial = c.initial;
    Outcome o = RunEditor(e, ScriptFor(ParseKeys(c.keys)));
    ASSERT_EQ(o.code, 0);
    EXPECT_EQ(o.result, c.result);
    // Esc and Enter on an empty line both give an empty result; the flag is true only for Enter,
    // which lets a caller tell a cancel from an empty answer.
    EXPECT_EQ(o.emptyConfirmed, c.emptyConfirmed);
    EXPECT_TRUE(o.after == o.before) << "the screen under the window was not put back";
    EXPECT_EQ(o.colorAfter, 1);
    EXPECT_EQ(o.showCounterAfter, o.showCounterBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EditorScreenEnd,
    ::testing::Values(EndCase{"esc after typing", "", "abc{Esc}", "", false},
                      EndCase{"esc on the mask", "*.*", "{Esc}", "", false},
                      EndCase{"enter on empty", "", "{Enter}", "", true},
                      EndCase{"enter on emptied text", "ab", "{Del*2}{Enter}", "", true},
                      EndCase{"enter at once on the mask", "*.*", "{Enter}", "*.*", false},
                      EndCase{"typed text", "", "a b{Enter}", "a b", false}));

// The result variable may also be the initial text.
TEST_F(EditorScreen, ResultMayBeTheInitialText) {
    std::string line = "abc";
    int code = harness::RunProgram(
        [&] {
            int driver = gfx::Detect, mode = 0;
            gfx::InitGraph(driver, mode, "");
            // If the result were cleared before the initial text had been read, the outcome would
            // be "d" instead of "abcd".
            EditLine(130, 300, 150, "Search pattern :", line, line);
            return 0;
        },
        ScriptFor(ParseKeys("{End}d{Enter}")));
    ASSERT_EQ(code, 0);
    EXPECT_EQ(line, "abcd");
}

// Keys typed before the window opens are thrown away; the editing starts
// with an empty keyboard buffer.
TEST_F(EditorScreen, KeysWaitingBeforeTheOpeningAreDiscarded) {
    std::string line = "old";
    int code = harness::RunProgram(
        [&] {
            int driver = gfx::Detect, mode = 0;
            gfx::InitGraph(driver, mode, "");
            // These go straight into the input queue before EditLine starts. The Enter among them
            // would end the editing at once with "xy" if the queue were kept.
            for (Key k : ParseKeys("xy{End}{Enter}")) {
                display::RawEvent ev;
                ev.kind = display::RawEvent::Key;
                ev.ch = k.ch;
                ev.scan = k.scan;
                input::Inject(ev);
            }
            EditLine(130, 300, 150, "Search pattern :", "", line);
            return 0;
        },
        ScriptFor(ParseKeys("ab{Enter}")));
    ASSERT_EQ(code, 0);
    EXPECT_EQ(line, "ab");
}

// On return the fill style is solid in colour 11, whatever the window used.
TEST_F(EditorScreen, ClosingLeavesTheFillInColour11) {
    int filled = -1;
    int code = harness::RunProgram(
        [&] {
            int driver = gfx::Detect, mode = 0;
            gfx::InitGraph(driver, mode, "");
            gfx::SetFillStyle(gfx::SolidFill, 4);
            std::string line;
            EditLine(130, 300, 150, "Search pattern :", "", line);
            gfx::Bar(10, 10, 20, 20);
            filled = gfx::GetPixel(15, 15);
            return 0;
        },
        ScriptFor(ParseKeys("a{Enter}")));
    ASSERT_EQ(code, 0);
    EXPECT_EQ(filled, 11);
}

TEST_F(EditorScreen, InsCarriesOverToTheNextEditing) {
    Editing e;
    bool before = InsertToggle();
    ASSERT_EQ(RunEditor(e, "key Ins\nkey Enter\n").code, 0);
    EXPECT_NE(InsertToggle(), before);
    e.initial = "*.*";
    ASSERT_EQ(RunEditor(e, "key a\n").code, 3);
    // Starting from insert, the first run flips to overwrite and the typed letter replaces the
    // first star, giving "a.*"; from overwrite it flips to insert, giving "a*.*".
    EXPECT_EQ(ModeLine(e), before ? "Overwrite Mode" : "Insert Mode");
    EXPECT_EQ(InputRow(e), before ? "a.*" : "a*.*");
}

// The mouse is neither shown nor read while the editor waits for keys.
TEST_F(EditorScreen, ClicksDuringEditingDoNothing) {
    Editing e;
    // MouseX and MouseY get values that none of the scripted clicks and moves would produce, so a
    // mouse read during the editing would show in them.
    MouseX = 11;
    MouseY = 22;
    Buttons = 0;
    Outcome o = RunEditor(e, "type ab\nclick 140 335\nmove 300 100\ndown right\nup\ntype c\nkey Enter\n");
    ASSERT_EQ(o.code, 0);
    EXPECT_EQ(o.result, "abc");
    EXPECT_EQ(MouseX, 11);
    EXPECT_EQ(MouseY, 22);
    EXPECT_EQ(Buttons, 0);
    EXPECT_TRUE(o.after == o.before);
}

TEST_F(EditorScreen, MouseIsHiddenWhileEditing) {
    Editing e;
    Outcome o = RunEditor(e, "type ab\n");
    ASSERT_EQ(o.code, 3);
    EXPECT_EQ(o.showCounterBefore, 0);
    EXPECT_FALSE(input::CurrentCursor().visible);
}

// Random keys: the screen always shows what the key logic holds, the text
// never passes 255 characters, and the screen comes back.
TEST_F(EditorScreen, RandomKeysMatchTheModel) {
    const char* named[] = {"Home", "Left", "Right", "End", "Ins", "Del", "CtrlLeft",
                           "CtrlRight", "CtrlEnd", "Up", "BS"};
    std::mt19937 rng(7);
    for (int round = 0; round < 12; round++) {
        Editing e;
        // Widths from 150 to 449 give W from 15 to 52 and keep the right edge at 579 or less, on
        // the screen. Initial texts reach 269 letters, so some get cut to 255.
        e.width = 150 + static_cast<int>(rng() % 300);
        e.initial = Letters(static_cast<int>(rng() % 270));
        // Even rounds stop with the window open and compare the screen; odd rounds end with Enter
        // and compare the result and the restored background.
        bool screenRound = round % 2 == 0;
        std::string keys;
        for (int i = 0; i < 80; i++) {
            if (rng() % 3 == 0) {
                keys += std::string("{") + named[rng() % (sizeof named / sizeof *named)] + "}";
            } else if (screenRound) {
                keys += static_cast<char>('a' + rng() % 26);  // glyphs that read back unambiguously
            } else {
                unsigned char c = static_cast<unsigned char>(1 + rng() % 255);
                // Enter and Esc would end the editing early and an opening brace starts a key name
                // in ParseKeys; backspace comes in by its name.
                if (c == 8 || c == 13 || c == 27 || c == '{') c = 'z';
                keys += static_cast<char>(c);
            }
        }
        // Read before the run, because random Ins keys flip the toggle and the model must start in
        // the same mode as the editor.
        bool insert = InsertToggle();
        std::vector<Key> parsed = ParseKeys(keys);
        EditState model = Model(e, insert, parsed);
        // Added after the model has run; without it EditLine would not return and there would be
        // no result to compare.
        if (!screenRound) parsed.push_back({13, 0});
        Outcome o = RunEditor(e, ScriptFor(parsed));
        ASSERT_LE(model.text.size(), 255u);
        if (screenRound) {
            ASSERT_EQ(o.code, 3) << "round " << round;
            EXPECT_EQ(InputRow(e), ModelView(model)) << "round " << round;
            EXPECT_EQ(MarkColumns(e), std::vector<int>{model.cursor - model.viewStart})
                << "round " << round;
            EXPECT_EQ(ModeLine(e), model.insert ? "Insert Mode" : "Overwrite Mode");
            std::vector<uint8_t> shown = WindowOf(e, Frame());
            EXPECT_TRUE(shown == FreshWindow(e, model)) << "round " << round;
        } else {
            ASSERT_EQ(o.code, 0) << "round " << round;
            EXPECT_EQ(o.result, model.text) << "round " << round;
            EXPECT_TRUE(o.after == o.before) << "round " << round;
        }
    }
}

}  // namespace
