// The poll of every wait: what it leaves behind for the drawing it interrupts.
#include <gtest/gtest.h>

#include "platform/graphics/graph.h"
#include "shell/core/globals.h"
#include "shell/ui/mouse.h"
#include "tests/shell/test_ui_support.h"

namespace {

TEST(CoreInput, ClockDrawLeavesTheUsualSolidFill) {
    // "99" in every field: the poll draws the whole clock line.
    for (const char* last : {"99", "98"}) {
        harness::TempMachine tm;
        tm.Install();
        int after = -1, clockBar = -1;
        uitest::RunWithScreen("wait 2", [&] {
            DateWindow = true;
            LastHour = LastMinute = LastSecond = last;
            gfx::SetFillStyle(gfx::SolidFill, 5);
            int x, y, b;
            PollMouse(x, y, b);
            clockBar = gfx::GetPixel(574, 453);
            gfx::Bar(10, 10, 12, 12);
            after = gfx::GetPixel(11, 11);
        });
        EXPECT_EQ(clockBar, 12) << last;
        EXPECT_EQ(after, 11) << last;
    }
}

}  // namespace
