/*
 * Feeds script text to ParseScript and checks the steps or the ScriptError that come back; no step
 * is played. Good lines come from two tables, one for key names and one for the other steps, and
 * each row is parsed alone through ParseOne. Bad lines come from a third table, which fixes the
 * file name and line number at the front of the message. The remaining tests cover whole scripts:
 * line numbering, odd bytes, quoting limits and random text.
 */
#include <gtest/gtest.h>

#include <random>

#include "platform/input/script.h"

using input::ParseScript;
using input::ScriptError;
using input::ScriptStep;

namespace {

// Parses a one-line script with /base as its folder, so that relative shot and drop paths have
// something to be resolved against. The size check does not stop the test, so an empty result
// yields a default step instead of an index past the end.
ScriptStep ParseOne(const std::string& line) {
    const auto steps = ParseScript(line, "s.kov", "/base");
    EXPECT_EQ(steps.size(), 1u) << line;
    return steps.empty() ? ScriptStep{} : steps[0];
}

// One line of input and the step it should give. A row fills every field, but the test compares
// those its kind uses: the buttons value 1 in a move row is filler.
struct StepCase {
    const char* line;
    ScriptStep::Kind kind;
    // Buttons form a bit mask: left 1, right 2, middle 4, so both is 1 + 2 = 3. A down or click
    // that names no button means left.
    int x, y, buttons;
    const char* text;
    bool on;
    // Polls to wait, or the wheel's direction: 1 for down, -1 for up.
    int count;
};

// A # opens a comment at the start of a word but not inside one: take#2.png keeps its name, while
// "my #2.png #x" is cut to my. For type, one space ends the command and the rest is text, so two
// spaces before x give " x". Its UTF-8 is turned into one byte a character, C3 A9 becoming 82.
const StepCase kStepCases[] = {
    {"move 10 20", ScriptStep::Move, 10, 20, 1, "", false, 0},
    {"move -5 700", ScriptStep::Move, -5, 700, 1, "", false, 0},
    {"  move\t3   4  ", ScriptStep::Move, 3, 4, 1, "", false, 0},
    {"move 1 2 # to the corner", ScriptStep::Move, 1, 2, 1, "", false, 0},
    {"down", ScriptStep::Down, 0, 0, 1, "", false, 0},
    {"down left", ScriptStep::Down, 0, 0, 1, "", false, 0},
    {"down right", ScriptStep::Down, 0, 0, 2, "", false, 0},
    {"down middle", ScriptStep::Down, 0, 0, 4, "", false, 0},
    {"down both", ScriptStep::Down, 0, 0, 3, "", false, 0},
    {"up", ScriptStep::Up, 0, 0, 0, "", false, 0},
    {"click 100 200", ScriptStep::Click, 100, 200, 1, "", false, 0},
    {"click 1 2 right", ScriptStep::Click, 1, 2, 2, "", false, 0},
    {"click 1 2 middle", ScriptStep::Click, 1, 2, 4, "", false, 0},
    {"click 1 2 both # both buttons", ScriptStep::Click, 1, 2, 3, "", false, 0},
    {"type hello world", ScriptStep::Type, 0, 0, 1, "hello world", false, 0},
    {"type a#b", ScriptStep::Type, 0, 0, 1, "a#b", false, 0},
    {"type  x", ScriptStep::Type, 0, 0, 1, " x", false, 0},
    {"type \xC3\xA9\xE2\x96\x88", ScriptStep::Type, 0, 0, 1, "\x82\xDB", false, 0},  // é and a full block
    {"shift on", ScriptStep::Shift, 0, 0, 1, "", true, 0},
    {"shift off", ScriptStep::Shift, 0, 0, 1, "", false, 0},
    {"wait 5", ScriptStep::Wait, 0, 0, 1, "", false, 5},
    {"wait 0", ScriptStep::Wait, 0, 0, 1, "", false, 0},
    {"shot a.png", ScriptStep::Shot, 0, 0, 1, "/base/a.png", false, 0},
    {"shot sub/my shot.png  ", ScriptStep::Shot, 0, 0, 1, "/base/sub/my shot.png", false, 0},
    {"shot /abs/b.png", ScriptStep::Shot, 0, 0, 1, "/abs/b.png", false, 0},
    {"shot a.png      # beside the script", ScriptStep::Shot, 0, 0, 1, "/base/a.png", false, 0},
    {"shot my #2.png #x", ScriptStep::Shot, 0, 0, 1, "/base/my", false, 0},
    {"shot take#2.png", ScriptStep::Shot, 0, 0, 1, "/base/take#2.png", false, 0},
    {"wheel down", ScriptStep::Wheel, 0, 0, 1, "", false, 1},
    {"drop /home/u/My Files/a b.txt", ScriptStep::Drop, 0, 0, 1, "/home/u/My Files/a b.txt", false, 0},
    {"drop here.txt # beside the script", ScriptStep::Drop, 0, 0, 1, "/base/here.txt", false, 0},
    {"Wheel UP # a page back", ScriptStep::Wheel, 0, 0, 1, "", false, -1},
};

class StepLine : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepLine, ParsesIntoItsStep) {
    const StepCase& c = GetParam();
    const ScriptStep s = ParseOne(c.line);
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.line, 1);
    // Fields that the kind does not use stay unchecked, so the parser may leave any value in them.
    switch (c.kind) {
    case ScriptStep::Move:
    case ScriptStep::Click:
        EXPECT_EQ(s.x, c.x);
        EXPECT_EQ(s.y, c.y);
        if (c.kind == ScriptStep::Click) {
            EXPECT_EQ(s.buttons, c.buttons);
        }
        break;
    case ScriptStep::Down:
        EXPECT_EQ(s.buttons, c.buttons);
        break;
    case ScriptStep::Type:
    case ScriptStep::Shot:
    case ScriptStep::Drop:
        EXPECT_EQ(s.text, c.text);
        break;
    case ScriptStep::Shift:
        EXPECT_EQ(s.on, c.on);
        break;
    case ScriptStep::Wait:
    case ScriptStep::Wheel:
        EXPECT_EQ(s.count, c.count);
        break;
    // Up takes no operand, so its kind and line are enough.
    default:
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Script, StepLine, ::testing::ValuesIn(kStepCases));

// A key's name and the codes it gives. An extended key such as Home has ch 0 and its code, 71, in
// scan; a plain key has its character in ch and 0 in scan.
struct KeyCase {
    const char* name;
    unsigned char ch, scan;
};

// Key names match in either case, esc as well as Esc, but a single character keeps its own: a and
// Z come back as written. The # row shows that a # after key is the key itself and not a comment.
const KeyCase kKeyCases[] = {
    {"Esc", 27, 0},       {"Enter", 13, 0},      {"Backspace", 8, 0},   {"Tab", 9, 0},
    {"Home", 0, 71},      {"End", 0, 79},        {"PgUp", 0, 73},       {"PgDn", 0, 81},
    {"Left", 0, 75},      {"Right", 0, 77},      {"Up", 0, 72},         {"Down", 0, 80},
    {"Ins", 0, 82},       {"Del", 0, 83},        {"CtrlLeft", 0, 115},  {"CtrlRight", 0, 116},
    {"CtrlEnd", 0, 117},  {"a", 'a', 0},         {"Z", 'Z', 0},         {"#", '#', 0},
    {"1", '1', 0},        {"esc", 27, 0},        {"\xC3\xBC", 0x81, 0},  // ü
};

class KeyLine : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyLine, NamesItsCodes) {
    const KeyCase& c = GetParam();
    const ScriptStep s = ParseOne(std::string("key ") + c.name);
    EXPECT_EQ(s.kind, ScriptStep::Key);
    EXPECT_EQ(s.ch, c.ch);
    EXPECT_EQ(s.scan, c.scan);
    // Checked for every row, so Ins must set the flag and the other keys must not. Comparing two
    // char pointers would compare addresses, hence the string.
    EXPECT_EQ(s.insertKey, std::string(c.name) == "Ins");
}

INSTANTIATE_TEST_SUITE_P(Script, KeyLine, ::testing::ValuesIn(kKeyCases));

TEST(Script, CommentsAndBlankLinesKeepTheLineNumbers) {
    const auto steps = ParseScript("# a script\n\n   \nmove 1 2\r\n  # indented comment\nup\n", "s", "");
    // Stops here on a wrong count, since the checks below index both steps.
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].kind, ScriptStep::Move);
    EXPECT_EQ(steps[0].line, 4);
    EXPECT_EQ(steps[1].kind, ScriptStep::Up);
    EXPECT_EQ(steps[1].line, 6);
}

TEST(Script, AnEmptyScriptHasNoSteps) {
    EXPECT_TRUE(ParseScript("", "s", "").empty());
    EXPECT_TRUE(ParseScript("# only\n\n", "s", "").empty());
}

struct BadCase {
    const char* text;
    const char* message;  // "FILE:LINE: ..." prefix expected
};

const BadCase kBadCases[] = {
    {"jump 1 2", "bad.kov:1: "},
    {"move 1", "bad.kov:1: "},
    {"move", "bad.kov:1: "},
    {"move x 2", "bad.kov:1: "},
    {"move 1 2 3", "bad.kov:1: "},
    {"move 99999999999 1", "bad.kov:1: "},
    {"\nmove 1 2\ndown sideways", "bad.kov:3: "},
    {"up now", "bad.kov:1: "},
    {"click 1", "bad.kov:1: "},
    {"click 1 2 nose", "bad.kov:1: "},
    {"# ok\nkey", "bad.kov:2: "},
    {"key Escape", "bad.kov:1: "},
    {"key ab", "bad.kov:1: "},
    {"key a b", "bad.kov:1: "},
    {"type", "bad.kov:1: "},
    {"type ", "bad.kov:1: "},
    {"shift", "bad.kov:1: "},
    {"shift maybe", "bad.kov:1: "},
    {"wait", "bad.kov:1: "},
    {"wait -1", "bad.kov:1: "},
    {"wait 2x", "bad.kov:1: "},
    {"shot", "bad.kov:1: "},
    {"shot   ", "bad.kov:1: "},
    {"shot # no file", "bad.kov:1: "},
    {"type \xFF\xFE", "bad.kov:1: "},
    {"wheel", "bad.kov:1: "},
    {"drop", "bad.kov:1: "},
    {"wheel left", "bad.kov:1: "},
    {"wheel up 3", "bad.kov:1: "},
};

class BadLine : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadLine, FailsNamingFileAndLine) {
    const BadCase& c = GetParam();
    try {
        ParseScript(c.text, "bad.kov", "");
        // Reached when nothing was thrown. An exception of another type is not caught here and
        // fails the test through the framework.
        ADD_FAILURE() << "accepted: " << c.text;
    } catch (const ScriptError& e) {
        // With position 0, rfind matches at the very front and does not search further.
        EXPECT_EQ(e.message.rfind(c.message, 0), 0u) << e.message;
        EXPECT_GT(e.message.size(), std::string(c.message).size()) << "no reason given";
    }
}

INSTANTIATE_TEST_SUITE_P(Script, BadLine, ::testing::ValuesIn(kBadCases));

TEST(Script, ANulByteIsABadLine) {
    // The length is given because a plain C string would end at the NUL: 9 characters for the
    // first line and 6 for the second make 15.
    const std::string text("move 1 2\nkey \0\n", 15);
    try {
        ParseScript(text, "bad.kov", "");
        ADD_FAILURE() << "accepted a NUL";
    } catch (const ScriptError& e) {
        EXPECT_EQ(e.message.rfind("bad.kov:2: ", 0), 0u) << e.message;
    }
}

TEST(Script, BinaryAndHugeWordsAreQuotedShortAndEscaped) {
    struct Case {
        // Some literals are split after a hex escape because it swallows every hex digit that
        // follows: \x9B31 in one piece would be read as a single number.
        std::string text, quoted;  // quoted: what the message must hold
    } cases[] = {
        {"\x1B]0;owned\x07\n", "'\\x1B]0;owned\\x07'"},
        {"wait \x1B[2J\n", "'\\x1B[2J'"},
        {"move 1 2 \x9B" "31m\n", "'\\x9B31m'"},
        {"key \x1B[H\n", "'\\x1B[H'"},
        {"click 1 2 \x07\n", "'\\x07'"},
        {"shift \x1B" "c\n", "'\\x1B" "c'"},
        {std::string(1 << 20, 'x') + "\n", "'" + std::string(80, 'x') + "...'"},
    };
    for (const auto& c : cases) {
        try {
            // The script's name holds an ESC too, and it must be escaped in the prefix just as the
            // quoted words are.
            ParseScript(c.text, "bad\x1B.kov", "");
            ADD_FAILURE() << "accepted: " << c.quoted;
        } catch (const ScriptError& e) {
            // Cut for the log, in case a message quotes the whole megabyte of the last case.
            EXPECT_EQ(e.message.rfind("bad\\x1B.kov:1: ", 0), 0u) << e.message.substr(0, 200);
            EXPECT_NE(e.message.find(c.quoted), std::string::npos) << e.message.substr(0, 200);
            EXPECT_LT(e.message.size(), 200u);
            for (unsigned char ch : e.message) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << int(ch);
        }
    }
}

TEST(Script, TheWholeScriptIsCheckedAtOnce) {
    // A bad last line fails the parse even though the first steps are fine.
    EXPECT_THROW(ParseScript("move 1 2\nclick 3 4\nwait 2\nbogus\n", "s", ""), ScriptError);
}

// Random bytes, and random mixes of the script's own words, either parse or
// fail with a ScriptError; nothing else may happen.
TEST(Script, RandomTextIsAnErrorNeverACrash) {
    std::mt19937 rng(20240611);
    // Some words are almost right: 2147483648 is one past the largest 32-bit int, and C3 starts a
    // two-byte character that is not finished.
    const char* words[] = {"move", "down", "up", "click", "key", "type", "shift", "wait", "shot",
                           "on", "off", "left", "right", "both", "Esc", "Ins", "#", "-1",
                           "0", "640", "2147483648", "x", "\xC3", "\t", "\r", "\n", " "};
    int errors = 0, parsed = 0;
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const int len = static_cast<int>(rng() % 200);
        // Even rounds are raw bytes; odd rounds string together up to 49 words, with a line break
        // after about a third of them.
        if (round % 2 == 0) {
            for (int i = 0; i < len; ++i) text += static_cast<char>(rng() % 256);
        } else {
            for (int i = 0; i < len / 4; ++i) {
                text += words[rng() % (sizeof(words) / sizeof(words[0]))];
                text += (rng() % 3 == 0) ? "\n" : " ";
            }
        }
        try {
            const auto steps = ParseScript(text, "fuzz", "/tmp");
            for (const ScriptStep& s : steps) {
                EXPECT_GE(s.line, 1);
                // A type without text is a bad line, so one that parsed must have something to
                // type.
                if (s.kind == ScriptStep::Type) {
                    EXPECT_FALSE(s.text.empty());
                }
            }
            ++parsed;
        } catch (const ScriptError& e) {
            EXPECT_EQ(e.message.rfind("fuzz:", 0), 0u) << e.message;
            ++errors;
        }
    }
    // Both outcomes were exercised.
    EXPECT_GT(errors, 0);
    EXPECT_GT(parsed, 0);
}

}  // namespace
