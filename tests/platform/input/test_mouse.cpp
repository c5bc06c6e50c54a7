/*
 * Checks the mouse model: the show counter, the ranges that confine the pointer, the button bits
 * and the cursor shape. Tests change it through the mouse calls, injected events or a script, then
 * read it back through CurrentCursor or a poll. Both routes must agree, since they look at the
 * same pointer.
 */
#include <gtest/gtest.h>

#include "input_fixture.h"

namespace {

using MouseModel = InputTest;

TEST_F(MouseModel, ResetGivesThreeButtonsCentredAndHidden) {
    // Moved and shown first, so that the reset has something to undo.
    input::MouseSetPos(5, 5);
    input::MouseShow();
    EXPECT_EQ(input::MouseReset(), 3);
    const display::CursorImage c = input::CurrentCursor();
    EXPECT_EQ(c.x, 320);
    EXPECT_EQ(c.y, 240);
    EXPECT_FALSE(c.visible);
    EXPECT_EQ(input::MouseShowCounter(), -1);
    EXPECT_TRUE(c.driverDefault);
}

TEST_F(MouseModel, ShowNeverRaisesTheCounterAboveZero) {
    input::MouseReset();
    input::MouseShow();
    input::MouseShow();
    // The second show is not counted. If it were, a single hide would leave the pointer visible.
    EXPECT_EQ(input::MouseShowCounter(), 0);
    EXPECT_TRUE(input::CurrentCursor().visible);
    input::MouseHide();
    input::MouseHide();
    EXPECT_EQ(input::MouseShowCounter(), -2);
    input::MouseShow();
    EXPECT_FALSE(input::CurrentCursor().visible) << "two hides need two shows";
    input::MouseShow();
    EXPECT_TRUE(input::CurrentCursor().visible);
}

struct RangeCase {
    int minX, maxX, minY, maxY;
    int setX, setY;
    int wantX, wantY;
};

const RangeCase kRangeCases[] = {
    {0, 630, 0, 470, 639, 479, 630, 470},   // the shell's limits
    {0, 630, 0, 470, -10, -1, 0, 0},
    {100, 200, 50, 60, 150, 55, 150, 55},
    {100, 200, 50, 60, 0, 479, 100, 60},
    {200, 100, 60, 50, 500, 0, 200, 50},    // minimum above maximum: swapped
};

// InputTest is already a gtest fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class MouseRange : public InputTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(MouseRange, KeepsThePositionInside) {
    const RangeCase& c = GetParam();
    input::MouseReset();
    // With 200, 100 the range becomes 100 to 200, so a wanted x of 500 ends at 200.
    input::MouseSetXRange(c.minX, c.maxX);
    input::MouseSetYRange(c.minY, c.maxY);
    input::MouseSetPos(c.setX, c.setY);
    EXPECT_EQ(input::CurrentCursor().x, c.wantX);
    EXPECT_EQ(input::CurrentCursor().y, c.wantY);
    // Moves of the pointer (here scripted) are kept inside too.
    Script("move " + std::to_string(c.setX) + " " + std::to_string(c.setY) + "\n");
    const Mouse m = Poll();
    EXPECT_EQ(m.x, c.wantX);
    EXPECT_EQ(m.y, c.wantY);
}

INSTANTIATE_TEST_SUITE_P(Mouse, MouseRange, ::testing::ValuesIn(kRangeCases));

TEST_F(MouseModel, SettingARangeBringsThePointerInside) {
    input::MouseReset();
    input::MouseSetPos(600, 400);
    input::MouseSetXRange(0, 300);
    input::MouseSetYRange(0, 100);
    // No new position is given: setting the ranges alone pulls 600, 400 back to 300, 100.
    EXPECT_EQ(input::CurrentCursor().x, 300);
    EXPECT_EQ(input::CurrentCursor().y, 100);
}

TEST_F(MouseModel, ButtonsFromTheWindowKeepTheirBits) {
    input::MouseReset();
    input::Inject({display::RawEvent::ButtonDown, 0, 0, 1});
    input::Inject({display::RawEvent::ButtonDown, 0, 0, 4});
    input::Inject({display::RawEvent::MouseMove, 700, 12});
    Script("wait 1\n");
    Mouse m = Poll();
    // Held buttons combine as bits, 1 | 4 = 5, and x 700 is cut to 639.
    EXPECT_EQ(m.buttons, 5);
    EXPECT_EQ(m.x, 639);
    EXPECT_EQ(m.y, 12);
    input::Inject({display::RawEvent::ButtonUp, 0, 0, 1});
    // The button event holds 0, 0, but that is not taken as a position.
    EXPECT_EQ(input::CurrentCursor().x, 639);
    Script("wait 1\n");
    EXPECT_EQ(Poll().buttons, 4);
}

TEST_F(MouseModel, TheShapeReachesTheCursorImage) {
    uint16_t masks[32];
    // The halves differ at each index, such as 0x1112 at 1 and 0x1122 at 17, so swapped masks
    // would show.
    for (int i = 0; i < 32; ++i) masks[i] = static_cast<uint16_t>(0x1111 * (i % 16) + i);
    input::MouseReset();
    input::MouseSetShape(7, 1, masks);
    input::MouseSetPos(40, 50);
    const display::CursorImage c = input::CurrentCursor();
    EXPECT_FALSE(c.driverDefault);
    EXPECT_EQ(c.hotX, 7);
    EXPECT_EQ(c.hotY, 1);
    EXPECT_EQ(c.x, 40);
    EXPECT_EQ(c.y, 50);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(c.screenMask[i], masks[i]);
        EXPECT_EQ(c.cursorMask[i], masks[16 + i]);
    }
}

}  // namespace
