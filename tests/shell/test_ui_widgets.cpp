// Buttons, windows and pop-ups at pixel level.
#include <gtest/gtest.h>

#include "platform/input/input.h"
#include "shell/core/globals.h"
#include "shell/ui/widgets.h"
#include "tests/shell/test_ui_support.h"

namespace {

using uitest::Picture;

// Both corner points belong to the button. The picture is copied inside the run, straight after
// the drawing, and its pixels are compared once the run is over.
TEST(UiWidgets, RaisedButtonEdges) {
    Picture p;
    uitest::RunWithScreen("wait 1", [&] {
        DrawButton(100, 100, 160, 130, "", 11, 15);
        p = uitest::FromFramebuffer();
    });
    // From the outside in: the outline at 100 and 160 across and at 100 and 130 down, two light
    // lines (14) at the left and top, two dark ones (10) at the right and bottom, then the face
    // from 103. Where light and dark meet, at (101, 129) and (159, 101), the dark line wins.
    const struct { int x, y, c; } px[] = {
        {100, 100, 0}, {160, 130, 0}, {130, 100, 0}, {100, 115, 0},  // outline
        {101, 101, 14}, {102, 102, 14}, {130, 101, 14}, {101, 115, 14}, {102, 115, 14},
        {101, 129, 10}, {130, 129, 10}, {130, 128, 10}, {159, 101, 10}, {159, 115, 10},
        {158, 115, 10}, {103, 103, 11}, {157, 127, 11},
    };
    for (const auto& e : px) EXPECT_EQ(p.At(e.x, e.y), e.c) << e.x << "," << e.y;
}

TEST(UiWidgets, PressedButtonHasOnePixelShadowTopLeftAndLabelMoved) {
    Picture raised, pressed, after;
    // The pointer is parked at (600, 400) so that it covers no pixel of the button. The shot comes
    // between down and up, while PressButton is still waiting for the release.
    uitest::RunWithScreen("move 600 400\ndown\nshot pressed.png\nup\nwait 1", [&] {
        DrawButton(200, 100, 260, 130, "Go", 11, 15);
        raised = uitest::FromFramebuffer();
        int x = 0, y = 0, b = 0;
        // These two polls use up the move and the press, so PressButton starts with the mouse
        // button held and the next script step is the shot.
        PollMouse(x, y, b);  // the move
        PollMouse(x, y, b);  // the press that the button shows
        PressButton(200, 100, 260, 130, "Go", 11, 15);
        after = uitest::FromFramebuffer();
    });
    pressed = uitest::ReadShot(uitest::Shot("pressed.png"));
    // ReadShot returns an empty picture when it fails, and At would then read past the end of it,
    // so the test stops here in that case.
    ASSERT_EQ(pressed.width, 640);
    // One dark line is left at the left and top, so the face starts at 202. It now reaches 259 and
    // 129, where the raised button has its dark lines.
    const struct { int x, y, c; } px[] = {
        {200, 100, 0}, {260, 130, 0}, {201, 101, 10}, {259, 101, 10}, {201, 129, 10},
        {202, 102, 11}, {259, 129, 11}, {259, 115, 11}, {230, 129, 11},
    };
    for (const auto& e : px) EXPECT_EQ(pressed.At(e.x, e.y), e.c) << e.x << "," << e.y;
    int rx = 0, ry = 0, px2 = 0, py2 = 0;
    // FindText accepts a label up to two pixels off the guess and reports where it really lies.
    // The shift is therefore measured between the two finds and not taken from the guesses.
    ASSERT_TRUE(uitest::FindText(raised, 222, 112, "Go", 15, rx, ry));
    ASSERT_TRUE(uitest::FindText(pressed, 223, 113, "Go", 15, px2, py2));
    EXPECT_EQ(px2, rx + 1);
    EXPECT_EQ(py2, ry + 1);
    // Back to the raised look once released.
    EXPECT_EQ(after.pixels, raised.pixels);
}

TEST(UiWidgets, PressButtonWithEscClearsItWithoutWaiting) {
    // Starts as true, so that a run which ends before the body reads EscHit fails the last check.
    bool esc = true;
    // No poll is left in the script: a wait for the release would end the run.
    const int code = uitest::RunWithScreen("", [&] {
        EscHit = true;
        PressButton(10, 10, 50, 40, "X", 11, 0);
        esc = EscHit;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(esc);
}

TEST(UiWidgets, LabelsAreCutToTwelveCharacters) {
    Picture p;
    uitest::RunWithScreen("wait 1", [&] {
        DrawButton(50, 100, 450, 130, "ABCDEFGHIJKLMNO", 11, 15);
        p = uitest::FromFramebuffer();
    });
    // Twelve characters centred on x 250: from 202 to 297.
    int x = 0, y = 0;
    // Twelve characters take 96 pixels, half of them left of x 250. With all fifteen the text
    // would start near 190, outside the reach of the search.
    ASSERT_TRUE(uitest::FindText(p, 202, 112, "ABCDEFGHIJKL", 15, x, y));
    // The 34 columns after the twelfth character have room for the three that were cut, 24 pixels
    // wide, and must show the plain face.
    for (int yy = 103; yy <= 127; ++yy)
        for (int xx = x + 96; xx < x + 130; ++xx) ASSERT_EQ(p.At(xx, yy), 11) << xx << "," << yy;
}

TEST(UiWidgets, WindowFrameCornerPiecesAndSides) {
    Picture p;
    int colorAfter = -1;
    uitest::RunWithScreen("wait 1", [&] {
        OpenWindow(100, 100, 300, 200, 5);
        // Read before anything else draws, as the colour that OpenWindow leaves set is part of
        // what is checked.
        colorAfter = gfx::GetColor();
        p = uitest::FromFramebuffer();
    });
    EXPECT_EQ(colorAfter, 1);
    // The window is symmetrical, so a point of the top-left corner has its mirror image at 400 - x
    // or 300 - y: (115, 105) becomes (285, 105) at the right and (115, 195) at the bottom.
    const struct { int x, y, c; } px[] = {
        // top-left corner piece, at the edge
        {100, 100, 0}, {115, 100, 0}, {115, 105, 0}, {110, 105, 0}, {105, 110, 0},
        {105, 115, 0}, {100, 115, 0}, {100, 108, 0}, {102, 102, 1}, {114, 103, 1},
        {103, 114, 1}, {106, 106, 5},
        // the outermost ring between the corners stays as it was
        {116, 100, 11}, {200, 100, 11}, {100, 116, 11}, {300, 150, 11}, {200, 200, 11},
        // sides: two lines one and four pixels in
        {150, 101, 0}, {150, 104, 0}, {150, 102, 1}, {150, 103, 1}, {150, 105, 5},
        {116, 101, 0}, {284, 101, 0}, {150, 199, 0}, {150, 196, 0}, {150, 198, 1},
        {101, 150, 0}, {104, 150, 0}, {299, 150, 0}, {296, 150, 0}, {297, 150, 1},
        // the mirrored corners
        {300, 100, 0}, {285, 100, 0}, {285, 105, 0}, {295, 110, 0}, {300, 115, 0},
        {100, 200, 0}, {115, 195, 0}, {105, 190, 0}, {300, 200, 0}, {285, 200, 0},
        {285, 195, 0}, {295, 195, 0}, {295, 185, 0}, {300, 185, 0}, {298, 198, 1},
        {294, 194, 5}, {200, 150, 5},
    };
    for (const auto& e : px) EXPECT_EQ(p.At(e.x, e.y), e.c) << e.x << "," << e.y;
}

TEST(UiWidgets, ExplodeStepsOfNarrowWindows) {
    // The numbers fit a step of a fortieth of each side, rounded down, to both sides of the
    // middle. A width of 300 gives 7, and 18 steps around 250 run from 124 to 376. A width of 30
    // gives 0, so the rectangle stays a line at 115.
    const struct { int x1, y1, x2, y2, k; int r[4]; } cases[] = {
        {100, 100, 130, 300, 1, {115, 195, 115, 205}},   // hx = 0: a vertical line
        {100, 100, 130, 300, 18, {115, 110, 115, 290}},
        {100, 100, 400, 120, 18, {124, 110, 376, 110}},  // hy = 0: a horizontal line
        {0, 0, 400, 200, 18, {20, 10, 380, 190}},        // 18/20 of the window
    };
    for (const auto& c : cases) {
        int r[4];
        ExplodeRect(c.x1, c.y1, c.x2, c.y2, c.k, r[0], r[1], r[2], r[3]);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(r[i], c.r[i]) << c.x1 << "," << c.y1 << " step " << c.k;
    }
}

TEST(UiWidgets, ExplodingPausesSpeedAfterEachOfEighteenSteps) {
    long long exploding = -1, plain = -1;
    uitest::RunWithScreen("wait 1", [&] {
        ExplodeWindows = true;
        // The pauses are taken as a difference, so those made before the window opens do not
        // count.
        const long long before = input::PausedMs();
        OpenWindow(100, 100, 130, 300, 3);
        exploding = input::PausedMs() - before;
        ExplodeWindows = false;
        const long long before2 = input::PausedMs();
        OpenWindow(100, 100, 130, 300, 3);
        plain = input::PausedMs() - before2;
    });
    EXPECT_EQ(exploding, 18 * 10);  // SPEED as shipped
    EXPECT_EQ(plain, 0);
}

TEST(UiWidgets, PopupLinesClickAndRestoredScreen) {
    int outX = -1, outY = -1;
    Picture before, after;
    uitest::RunWithScreen("shot popup.png\nclick 150 135\nwait 1", [&] {
        // The patch reaches beyond the pop-up on all four sides and differs from the screen's
        // colour 11, so a pop-up that merely painted plain background over itself would not pass
        // as restored.
        gfx::SetFillStyle(gfx::SolidFill, 6);
        gfx::Bar(90, 90, 320, 200);
        before = uitest::FromFramebuffer();
        // The # ends a line, so this text has three lines, the last one empty. The click at (150,
        // 135) closes the pop-up and comes back in outX and outY.
        PopupWindow(100, 100, 300, 190, 13, 1, "All#None#", outX, outY);
        after = uitest::FromFramebuffer();
    });
    EXPECT_EQ(outX, 150);
    EXPECT_EQ(outY, 135);
    EXPECT_EQ(after.pixels, before.pixels);
    const Picture shot = uitest::ReadShot(uitest::Shot("popup.png"));
    ASSERT_EQ(shot.width, 640);
    // The middle of 100 to 300 is 200, and lines follow each other at 15 pixels. The third would
    // start at 145, so the scan at y 148 would cross its letters.
    EXPECT_TRUE(uitest::CentredTextAt(shot, 200, 115, "All", 1));
    EXPECT_TRUE(uitest::CentredTextAt(shot, 200, 130, "None", 1));
    // The empty third line leaves the interior plain.
    for (int x = 120; x <= 280; ++x) EXPECT_EQ(shot.At(x, 148), 13) << x;
}

TEST(UiWidgets, PopupEscReturnsAtOnceWithScreenBack) {
    bool esc = false;
    Picture before, after;
    uitest::RunWithScreen("key Esc", [&] {
        before = uitest::FromFramebuffer();
        int x = 0, y = 0;
        PopupWindow(100, 100, 300, 190, 13, 1, "One line", x, y);
        esc = EscHit;
        after = uitest::FromFramebuffer();
    });
    EXPECT_TRUE(esc);
    EXPECT_EQ(after.pixels, before.pixels);
}

}  // namespace

namespace {

TEST(UiWidgets, DriveButtonsEdgesAndLetters) {
    Picture p;
    uitest::RunWithScreen("wait 1", [&] {
        LastDriveLetter = 'E';
        gfx::SetFillStyle(gfx::SolidFill, 5);
        // A ground in colour 5 tells the pixels that a drive button leaves alone from those it
        // paints.
        gfx::Bar(100, 20, 240, 40);
        DrawDriveButtons();
        p = uitest::FromFramebuffer();
    });
    // The third button, C:, at x 160: (x, y) relative to its corner (160, 23).
    const struct { int dx, dy, c; } px[] = {
        {0, 0, 0},   {25, 14, 0}, {12, 14, 0}, {0, 7, 0},                   // outline
        {1, 1, 14},  {23, 1, 14}, {1, 12, 14}, {2, 1, 14}, {2, 11, 14},     // light
        {1, 13, 10}, {24, 13, 10}, {24, 1, 10}, {23, 2, 10}, {23, 12, 10},  // dark
        {2, 12, 5},  {3, 2, 5},   {22, 11, 5},                              // not filled
    };
    for (const auto& e : px)
        EXPECT_EQ(p.At(160 + e.dx, 23 + e.dy), e.c) << e.dx << "," << e.dy;
    const char* const letters[5] = {"A:", "B:", "C:", "D:", "E:"};
    // Neighbours share an outline: button n starts at 110 + 25 * n, and its letter stands 6 pixels
    // further right. The place is checked exactly, without the tolerance of FindText.
    for (int n = 0; n < 5; ++n)
        EXPECT_TRUE(uitest::TextDrawnAt(p, 116 + 25 * n, 27, letters[n], 15)) << letters[n];
    // Five drives: the row ends with the outline of E: at x 235.
    EXPECT_EQ(p.At(235, 30), 0);
    // Untouched ground right of the outline shows that no sixth button follows.
    EXPECT_EQ(p.At(236, 30), 5);
    EXPECT_EQ(p.At(238, 23), 5);
}

}  // namespace
