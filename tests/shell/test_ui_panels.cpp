// The clock of the poll, the date and time window and the static screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/dos/dos.h"
#include "shell/core/globals.h"
#include "shell/ui/panels.h"
#include "tests/shell/test_ui_support.h"

namespace {

using uitest::Picture;

// Puts the machine clock at hh:mm:ss (DOS keeps only the offset) and marks
// the clock line so that what the poll draws stands out.
void ClockAt(int h, int m, int s) {
    dos::SetTime(static_cast<uint8_t>(h), static_cast<uint8_t>(m), static_cast<uint8_t>(s), 0);
    gfx::SetFillStyle(gfx::SolidFill, 5);
    gfx::Bar(500, 440, 600, 460);
}

struct ClockCase {
    const char* lastHour;
    const char* lastMinute;
    int fromX;        // first pixel column the poll draws
    int chars;        // characters it writes there
};

TEST(UiPanels, ClockRedrawsOnlyTheFieldsThatChanged) {
    const ClockCase cases[] = {
        {"10", "20", 558, 2},   // only the second
        {"10", "19", 534, 5},   // the minute: minutes and seconds
        {"09", "59", 510, 8},   // the hour: all eight characters
        {"99", "99", 510, 8},
    };
    for (const auto& c : cases) {
        harness::TempMachine tm;
        tm.Install();
        Picture p;
        std::string expected;
        uitest::RunWithScreen("wait 3", [&] {
            DateWindow = true;
            ClockAt(10, 20, 30);
            LastHour = c.lastHour;
            LastMinute = c.lastMinute;
            LastSecond = "99";
            int x, y, b;
            PollMouse(x, y, b);
            const dos::Time t = dos::GetTime();  // the seconds may have moved on
            expected = (std::string("10:20:") + NumStr2(t.second)).substr(8 - c.chars);
            p = uitest::FromFramebuffer();
        });
        EXPECT_TRUE(uitest::TextDrawnAt(p, c.fromX, 445, expected, 0)) << c.fromX;
        for (int x = 500; x < c.fromX; ++x) EXPECT_EQ(p.At(x, 449), 5) << "x " << x;
        EXPECT_EQ(p.At(c.fromX, 453), 12);   // the bar under the text
        EXPECT_EQ(p.At(574, 445), 12);
        EXPECT_EQ(p.At(575, 445), 5);
        EXPECT_EQ(p.At(c.fromX, 454), 5);
    }
}

TEST(UiPanels, ClockDrawsNothingInTheSameSecondOrWithoutTheWindow) {
    harness::TempMachine tm;
    tm.Install();
    bool sameSecondUntouched = false, offUntouched = false;
    std::string lastAfterOff;
    uitest::RunWithScreen("wait 10", [&] {
        DateWindow = true;
        ClockAt(10, 20, 30);
        for (int attempt = 0; attempt < 3 && !sameSecondUntouched; ++attempt) {
            const dos::Time t = dos::GetTime();
            LastHour = "10";
            LastMinute = "20";
            LastSecond = NumStr2(t.second);
            const uint64_t gen = gfx::Generation();
            int x, y, b;
            PollMouse(x, y, b);
            if (dos::GetTime().second != t.second) continue;  // the second moved on: again
            sameSecondUntouched = gfx::Generation() == gen && harness::RectIs(500, 440, 600, 460, 5);
        }
        DateWindow = false;
        LastSecond = "99";
        int x, y, b;
        PollMouse(x, y, b);
        offUntouched = harness::RectIs(500, 440, 600, 460, 5);
        lastAfterOff = LastSecond;
    });
    EXPECT_TRUE(sameSecondUntouched);
    EXPECT_TRUE(offUntouched);
    EXPECT_EQ(lastAfterOff, "99");
}

TEST(UiPanels, DateTexts) {
    const dos::Date d{1994, 3, 5, 6};
    EXPECT_EQ(DateText(d, true), "05-03-1994");
    EXPECT_EQ(DateText(d, false), "03-05-1994");
    EXPECT_EQ(DateText(dos::Date{2009, 12, 31, 4}, true), "31-12-2009");
    const char* const days[7] = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(DayName(i), days[i]);
}

TEST(UiPanels, DateWindowOnFifthOfMarch1994) {
    for (bool european : {true, false}) {
        harness::TempMachine tm;
        tm.Install();
        Picture p;
        uitest::RunWithScreen("wait 1", [&] {
            ASSERT_EQ(dos::SetDate(1994, 3, 5), 0);
            DateWindow = true;
            EuropeanDate = european;
            ShowDateWindow();
            p = uitest::FromFramebuffer();
        });
        EXPECT_TRUE(uitest::CentredTextAt(p, 542, 415, "Saturday", 0));
        EXPECT_TRUE(uitest::CentredTextAt(p, 542, 430, european ? "05-03-1994" : "03-05-1994", 0));
        EXPECT_EQ(p.At(470, 450), 12);
        EXPECT_EQ(p.At(460, 400), 0);
    }
}

TEST(UiPanels, DateWindowOffClearsItsPlace) {
    harness::TempMachine tm;
    tm.Install();
    bool cleared = false;
    uitest::RunWithScreen("wait 1", [&] {
        gfx::SetFillStyle(gfx::SolidFill, 5);
        gfx::Bar(450, 390, 630, 470);
        DateWindow = false;
        ShowDateWindow();
        cleared = harness::RectIs(460, 400, 625, 465, 11) && harness::PixelAt(459, 400) == 5 &&
                  harness::PixelAt(626, 465) == 5;
    });
    EXPECT_TRUE(cleared);
}

TEST(UiPanels, StaticScreen) {
    harness::TempMachine tm;
    tm.Install();
    Picture p;
    uitest::RunWithScreen("wait 1", [&] {
        DateWindow = false;
        DrawScreen();
        p = uitest::FromFramebuffer();
    });
    // The frame: dark at the top and left, light at the bottom and right.
    const struct { int x, y, c; } px[] = {
        {0, 0, 11}, {3, 3, 0}, {636, 3, 0}, {4, 4, 0}, {3, 476, 0}, {4, 476, 1},
        {636, 476, 1}, {636, 4, 1}, {635, 5, 1}, {637, 240, 11},
        {465, 150, 2}, {480, 268, 4}, {600, 383, 3}, {542, 430, 11},
    };
    for (const auto& e : px) EXPECT_EQ(p.At(e.x, e.y), e.c) << e.x << "," << e.y;
    const char* const labels[14] = {"Quit", "Tree", "Mdir", "Copy", "Move", "Del",  "Ren",
                                    "Sort", "Attr", "Disp", "Arch", "Exec", "Mark", "Util"};
    for (int k = 0; k < 14; ++k) {
        const int y = 42 + 25 * k;
        EXPECT_TRUE(uitest::CentredTextAt(p, 40, y + 9, labels[k], 15)) << labels[k];
        EXPECT_EQ(p.At(19, y), 0);
        EXPECT_EQ(p.At(20, y + 1), 14);
        EXPECT_EQ(p.At(60, y + 24), 10);
    }
    EXPECT_TRUE(uitest::TextDrawnAt(p, 475, 57, "Volume is :", 1));
    EXPECT_TRUE(uitest::TextDrawnAt(p, 475, 90, "DIRECTORY :", 1));
    EXPECT_TRUE(uitest::TextDrawnAt(p, 475, 155, "MARKED :", 1));
    const struct { int y; const char* word; } right[] = {
        {105, "dirs"}, {115, "files"}, {125, "used"}, {135, "free"}, {170, "files"}, {180, "bytes"},
    };
    for (const auto& r : right) EXPECT_TRUE(uitest::TextDrawnAt(p, 570, r.y, r.word, 15)) << r.word;
}

}  // namespace

namespace {

// Whether any pixel of colour c lies in the rectangle.
bool AnyIn(const uitest::Picture& p, int x1, int y1, int x2, int y2, int c) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (p.At(x, y) == c) return true;
    return false;
}

TEST(UiPanels, HelpAndVersionLinesInTheStrokedFont) {
    uitest::Picture p;
    uitest::RunWithScreen("wait 1", [&] {
        ShowVersion();
        ShowHelp();
        p = uitest::FromFramebuffer();
    });
    EXPECT_EQ(p.At(500, 220), 4);
    EXPECT_EQ(p.At(470, 380), 3);
    // Nine help lines 10 pixels apart: each first character has its top at
    // y 292 + 10 k and starts at x 475.
    for (int k = 0; k < 9; ++k) {
        const int y = 292 + 10 * k;
        EXPECT_TRUE(AnyIn(p, 474, y, 480, y, 1)) << "line " << k;
        EXPECT_FALSE(AnyIn(p, 466, y - 1, 480, y - 1, 1)) << "line " << k;
        EXPECT_FALSE(AnyIn(p, 466, y, 473, y + 9, 1)) << "line " << k;
    }
    // The two version lines, centred on x 542 from y 225 and 245, half as
    // tall again as the help text.
    for (int y : {225, 245}) {
        EXPECT_FALSE(AnyIn(p, 466, y - 10, 619, y - 1, 1)) << y;
        int left = 999, right = -1;
        for (int yy = y; yy < y + 10; ++yy)
            for (int x = 466; x <= 619; ++x)
                if (p.At(x, yy) == 1) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(right, 0) << y;
        EXPECT_LE(std::abs((left + right) - 2 * 542), 2) << y;
    }
    // "KOV version 2.10" and "\    Go To Root" have no descenders: their
    // heights compare as 3 to 2.
    int versionRows = 0, helpRows = 0;
    for (int y = 215; y < 245; ++y) versionRows += AnyIn(p, 466, y, 619, y, 1);
    for (int y = 370; y < 385; ++y) helpRows += AnyIn(p, 466, y, 619, y, 1);
    EXPECT_GE(3 * versionRows, 4 * helpRows) << versionRows << " " << helpRows;
}

}  // namespace
