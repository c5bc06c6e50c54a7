// The date, time and volume label commands: the typed forms as the shell
// reads them, DOS's own refusals, the machine clock and the drive's label.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/input/input.h"
#include "platform/graphics/graph.h"
#include "shell/core/globals.h"
#include "shell/core/shell_main.h"
#include "shell/fileops/date_time_label.h"
#include "shell/panel/entry_table.h"
#include "shell/ui/mouse.h"
#include "shell/ui/panels.h"
#include "tests/harness/harness.h"
#include "tests/shell/fileops_test_support.h"
#include "tests/shell/test_tree_support.h"
#include "tests/shell/test_ui_support.h"

using namespace fileopstest;

namespace {

// True when text lies in the picture with its top between y1 and y2.
bool ShowsWithin(const uitest::Picture& p, const std::string& text, int y1, int y2) {
    // Both ends of the range count. x stops where the last 8-pixel character still fits in the
    // picture, and each place is tried in colours 0, 1 and 15, so the caller need not know the
    // box's exact position or text colour.
    for (int y = y1; y <= y2; ++y)
        for (int x = 0; x + 8 * static_cast<int>(text.size()) <= p.width; ++x)
            for (int fg : {0, 1, 15})
                if (uitest::TextDrawnAt(p, x, y, text, fg)) return true;
    return false;
}

// GoogleTest builds a new fixture for each test, but the cases looped over inside one test share
// machine_. Whatever a case leaves behind, such as a moved clock or a volume label, must be reset
// before the next.
class DateTimeLabel : public ::testing::Test {
protected:
    void SetUp() override { machine_.MakeDir("C:\\W"); }
    // Plays script as the user's input while body runs the command, and returns the screen run's
    // result, which the tests expect to be 0. The final Z is a sentinel: if the command reads too
    // few keys, ReadKey gets a left-over answer instead, and if it reads too many, Z is already
    // gone.
    int Run(const std::string& script, const std::function<void()>& body) {
        if (!machine_.installed) machine_.Install();
        // Zero stands for an untouched clock. The reset comes before the command only, so after
        // Run returns the tests can still read the offset the command left.
        machine_.M().state->clockOffsetSeconds = 0;
        return uitest::RunWithScreen(script + "wait 1\nkey Z\n", [&] {
            ASSERT_EQ(dos::ChDir("C:\\W"), dos::errOk);
            dos::GetDir(0, CurrentDir);
            body();
            // A zero counter means the command paired its hiding and showing of the mouse pointer.
            EXPECT_EQ(input::MouseShowCounter(), 0);
            EXPECT_EQ(input::ReadKey(), 'Z');  // every scripted answer was taken
            std::string here;
            dos::GetDir(0, here);
            EXPECT_EQ(here, "C:\\W");
        });
    }
    std::string Shot() const { return treetest::ShotPrefix() + "box.png"; }
    // Drive 2 is C: here: the FindFirst test sets a label on 2 and finds it under C:\.
    std::string Label() {
        std::string label;
        EXPECT_EQ(dos::GetVolumeLabel(2, label), dos::errOk);
        return label;
    }

    harness::TempMachine machine_;
};

// A year above 0 is the date expected, 0 means the clock must not move, and -1 accepts any year
// from 1980 to 2099. In the table a box at 120 goes with a bad first field and one at 220 with a
// bad second field; a refusal by DOS itself shows no box.
struct DateCase {
    bool european;
    std::string typed;
    int year, month, day;  // 0: the date stays
    int boxTop;            // 0: no message; else the top of "Invalid Date entered"
};

TEST_F(DateTimeLabel, TypedDatesAreReadAsTheShellReadsThemAndDosChecksThem) {
    const std::string digits(255, '7');
    // The typed year is added to 1900, so 105 gives 2005 and 199 gives 2099. Characters count as
    // their code less 48: in J1, J is 74 - 48 = 26, so the field is 26 * 10 + 1 = 261. Kept in a
    // byte that would become 5, a valid day or month, which is why it must be refused before it is
    // narrowed.
    const DateCase cases[] = {
        {true, "5:3:94", 1994, 3, 5, 0},
        {false, "5:3:94", 1994, 5, 3, 0},
        {false, "1:2:05", 0, 0, 0, 0},       // 1905: DOS refuses
        {false, "1:2:105", 2005, 1, 2, 0},
        {false, ":3:94", 0, 0, 0, 0},        // month 0
        {true, ":3:94", 0, 0, 0, 0},         // day 0
        {false, "2:29:96", 1996, 2, 29, 0},
        {false, "2:29:97", 0, 0, 0, 0},
        {false, "13:1:94", 0, 0, 0, 0},
        {false, "12:31:199", 2099, 12, 31, 0},
        {false, "1:1:200", 0, 0, 0, 0},      // 2100
        {false, "123:1:94", 0, 0, 0, 120},
        {false, "1994", 0, 0, 0, 120},
        {false, "1:123:94", 0, 0, 0, 220},
        {false, "1:2", 0, 0, 0, 220},
        {false, "1:2a:94", 0, 0, 0, 0},      // 'a' counts as 49: day 69
        {false, "257:1:94", 0, 0, 0, 120},
        {false, "1:J1:94", 0, 0, 0, 0},      // day 261 is beyond a byte: refused, never the 5th
        {false, "J1:1:94", 0, 0, 0, 0},      // month 261, never May
        {false, digits, 0, 0, 0, 120},
        {false, "1:1:" + digits.substr(0, 200), -1, 0, 0, 0},  // any answer, no crash
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.typed.substr(0, 20) + (c.european ? " european" : ""));
        // The previous case may have moved the clock, so it is reset before the reference date is
        // read, not just inside Run.
        machine_.M().state->clockOffsetSeconds = 0;
        const dos::Date before = dos::GetDate();
        std::string script = "type " + c.typed + "\nkey Enter\n";
        // The pointer goes to the bottom corner so that it can't cover the message in the shot.
        // The box then needs its own answer, or it would take the closing Z.
        if (c.boxTop) script += "move 600 470\nshot " + Shot() + "\n" + kDismiss;
        EXPECT_EQ(Run(script, [&] {
                      EuropeanDate = c.european;
                      DateWindow = true;
                      SetDateCommand();
                      // This holds for refused dates too: the window must show the machine's date,
                      // not the typed one.
                      if (c.boxTop == 0) {
                          // The window shows the date the machine has now.
                          EXPECT_TRUE(uitest::CentredTextAt(uitest::FromFramebuffer(), 542, 430,
                                                            DateText(dos::GetDate(), c.european), 0));
                      }
                  }),
                  0);
        const dos::Date d = dos::GetDate();
        if (c.year > 0) {
            EXPECT_EQ(d.year, c.year);
            EXPECT_EQ(d.month, c.month);
            EXPECT_EQ(d.day, c.day);
        } else if (c.year == 0) {
            // The offset is the strict check, since a refused date must not shift the clock at
            // all.
            EXPECT_EQ(machine_.M().state->clockOffsetSeconds, 0);
            EXPECT_EQ(d.year, before.year);
        } else {
            EXPECT_GE(d.year, 1980);
            EXPECT_LE(d.year, 2099);
        }
        if (c.boxTop) {
            const uitest::Picture p = uitest::ReadShot(uitest::Shot(Shot()));
            // The 50 rows of slack allow for the distance from the box's top to its text, yet keep
            // the boxes at 120 and 220 apart.
            EXPECT_TRUE(ShowsWithin(p, "Invalid Date entered", c.boxTop, c.boxTop + 50));
        }
    }
}

TEST_F(DateTimeLabel, ThePromptFollowsTheDateOrderAndAnEmptyAnswerChangesNothing) {
    for (bool european : {false, true}) {
        EXPECT_EQ(Run("move 600 470\nshot " + Shot() + "\nkey Esc\n", [&] {
                      EuropeanDate = european;
                      SetDateCommand();
                  }),
                  0);
        EXPECT_TRUE(ShotShowsAnyColour(uitest::ReadShot(uitest::Shot(Shot())),
                                       european ? "Set New Date DD:MM:YY" : "Set New Date MM:DD:YY"));
        EXPECT_EQ(machine_.M().state->clockOffsetSeconds, 0);
    }
    // Each command takes one Enter, so a prompt that ignored the empty answer would use up the
    // other's key.
    EXPECT_EQ(Run("key Enter\nkey Enter\n", [&] {
                  SetDateCommand();
                  SetTimeCommand();
              }),
              0);
    EXPECT_EQ(machine_.M().state->clockOffsetSeconds, 0);
}

// The table has two kinds of refusal: without a colon after at most two characters the shell shows
// its box, while 24:00 and 12:60 are well formed and are turned down without one. An empty hour or
// minute counts as 0.
struct TimeCase {
    std::string typed;
    int hour, minute;  // -1: the time stays
    bool box;          // "Invalid Time entered"
};

TEST_F(DateTimeLabel, TypedTimesSetHoursAndMinutesWithSecondsAtZero) {
    const TimeCase cases[] = {
        {"14:30", 14, 30, false}, {"0:5", 0, 5, false},    {":7", 0, 7, false},
        {"23:59", 23, 59, false}, {"1430", -1, -1, true},  {"123:4", -1, -1, true},
        {"24:00", -1, -1, false}, {"12:60", -1, -1, false}, {"12:", 12, 0, false},
        {std::string(255, '9'), -1, -1, true},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.typed.substr(0, 20));
        std::string script = "type " + c.typed + "\nkey Enter\n";
        if (c.box) script += "move 600 470\nshot " + Shot() + "\n" + kDismiss;
        // Run adds one more wait before Z, so this one is left for the PollMouse call in the body.
        script += "wait 1\n";  // the poll that shows the clock
        std::string clock;
        EXPECT_EQ(Run(script, [&] {
                      DateWindow = true;
                      SetTimeCommand();
                      int x, y, b;
                      PollMouse(x, y, b);  // the clock follows at the next poll
                      clock = harness::TextAt(510, 445, 8);
                  }),
                  0);
        const dos::Time t = dos::GetTime();
        if (c.hour >= 0) {
            EXPECT_EQ(t.hour, c.hour);
            EXPECT_EQ(t.minute, c.minute);
            // The seconds start at 0 but the clock runs on until it is read, hence the small
            // allowance.
            EXPECT_LE(t.second, 2);
            // Only the hour and minute with their colons are compared, as the seconds may have
            // moved. Both are padded to two digits: 0:5 shows as 00:05:.
            EXPECT_EQ(clock.substr(0, 6), NumStr2(static_cast<uint16_t>(c.hour)) + ":" +
                                              NumStr2(static_cast<uint16_t>(c.minute)) + ":");
        } else {
            EXPECT_EQ(machine_.M().state->clockOffsetSeconds, 0);
        }
        if (c.box) {
            const uitest::Picture p = uitest::ReadShot(uitest::Shot(Shot()));
            EXPECT_TRUE(ShowsWithin(p, "Invalid Time entered", 220, 270));
        }
    }
}

TEST_F(DateTimeLabel, ParseNumberAddsEveryCharacterAsADigitIn16Bits) {
    // Sums wrap at 65536, so 99999 gives 99999 - 65536 = 34463. The last case also shows that just
    // ten characters count: 1234567890 leaves 722, whereas the eleventh digit would have made it
    // 7221.
    const std::pair<std::string, uint16_t> cases[] = {
        {"", 0}, {"0", 0}, {"94", 94}, {"105", 105}, {"a", 49}, {"1a", 59},
        {"65535", 65535}, {"65536", 0}, {"99999", 34463}, {"12345678901", 722},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(ParseNumber(text), value) << text;
}

// SHOWN in the last field marks the cancelled case, where the panel checks are skipped and the
// drive's label alone is compared.
struct LabelCase {
    std::string before;  // the label the drive has
    std::string keys;    // what the user does
    std::string label;   // the drive's label afterwards
    std::string shown;   // the status panel
};

TEST_F(DateTimeLabel, LabelsAreCutUpperCasedRemovedOrLeftAlone) {
    // Labels hold at most 11 characters, so the 14 typed ones lose their last three. With a*b the
    // panel and the drive differ: the panel shows the typed name although the drive ends up
    // without a label.
    const LabelCase cases[] = {
        {"", "type mylabel\nkey Enter\n", "MYLABEL", "MYLABEL"},
        {"", "type abcdefghijklmn\nkey Enter\n", "ABCDEFGHIJK", "ABCDEFGHIJK"},
        {"OLDLABEL12", "type new\nkey Enter\n", "NEW", "NEW"},
        {"OLDLABEL123", "type NINE CHRS\nkey Enter\n", "NINE CHRS", "NINE CHRS"},
        {"OLD", "key Enter\n", "", "No Volume label"},
        {"OLDLABEL123", "key Enter\n", "", "No Volume label"},
        {"OLD", "key Esc\n", "OLD", "SHOWN"},
        {"OLD", "type a*b\nkey Enter\n", "", "A*B"},  // DOS refuses the name; the old one is gone
        {"OLD", "type " + std::string(255, 'x') + "\nkey Enter\n", "XXXXXXXXXXX", "XXXXXXXXXXX"},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.keys.substr(0, 24));
        if (!machine_.installed) machine_.Install();
        // Clears what the previous case set. The result is ignored because there may be no label
        // to delete.
        dos::DeleteVolumeLabel(2);
        if (!c.before.empty()) {
            ASSERT_EQ(dos::SetVolumeLabel(2, c.before), dos::errOk);
        }
        std::string shown;
        EXPECT_EQ(Run(c.keys, [&] {
                      VolumeLabel = "SHOWN";
                      gfx::SetFillStyle(gfx::SolidFill, 2);
                      // Paints over the label's place in the panel, so the text read there
                      // afterwards was drawn by the command.
                      gfx::Bar(471, 55, 609, 80);
                      SetVolumeLabel();
                      shown = harness::TextAt(485, 70, 20);
                      if (c.shown != "SHOWN") {
                          EXPECT_EQ(VolumeLabel, c.shown);
                      }
                  }),
                  0);
        EXPECT_EQ(Label(), c.label);
        if (c.shown != "SHOWN") {
            EXPECT_EQ(shown, c.shown);
        }
    }
}

// A label of 9 to 11 characters is found as NAME.EXT, the dot after the
// eighth character; a shorter one without a dot.
TEST_F(DateTimeLabel, FindFirstReportsALongLabelAsNameAndExtension) {
    machine_.Install();
    const std::pair<std::string, std::string> cases[] = {
        {"SHORT", "SHORT"}, {"EIGHTCHR", "EIGHTCHR"}, {"NINECHARS", "NINECHAR.S"}, {"ELEVENCHARS", "ELEVENCH.ARS"}};
    for (const auto& [label, found] : cases) {
        // Each label replaces the one before it, without a deletion in between.
        ASSERT_EQ(dos::SetVolumeLabel(2, label), dos::errOk);
        dos::SearchRec rec;
        ASSERT_EQ(dos::FindFirst("C:\\*.*", dos::faVolumeID, rec), dos::errOk) << label;
        EXPECT_EQ(rec.name, found);
        // Tests the one bit, so other attributes in the record don't matter.
        EXPECT_TRUE(rec.attr & dos::faVolumeID);
    }
}

}  // namespace
