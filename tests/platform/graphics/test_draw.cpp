// Bars, lines, rectangles and pixels.
#include <algorithm>
#include <string>

#include "tests/platform/graphics/graphics_fixture.h"

using namespace gfx;

TEST_F(Graphics, InitGraphClearsAndSetsDefaults) {
    EXPECT_TRUE(GraphActive());
    // Every pixel must be 0, which the other tests rely on when they count a colour over the whole
    // screen.
    EXPECT_EQ(CountAll(0), kWidth * kHeight);
    EXPECT_EQ(GetColor(), 15);
    ASSERT_NE(display::Current(), nullptr);
    EXPECT_STREQ(display::Current()->Name(), "headless");
}

TEST_F(Graphics, BarIncludesBothCornersAndIsClipped) {
    struct Case {
        int x1, y1, x2, y2;      // as given
        int cx1, cy1, cx2, cy2;  // what shows on the screen
    } cases[] = {
        {10, 20, 30, 25, 10, 20, 30, 25},
        {30, 25, 10, 20, 10, 20, 30, 25},        // corners in either order
        {5, 5, 5, 5, 5, 5, 5, 5},                // a single pixel
        {-10, -4, 3, 2, 0, 0, 3, 2},             // off the top left
        {630, 470, 700, 900, 630, 470, 639, 479},  // off the bottom right
    };
    for (const Case& c : cases) {
        // Cleared for each case so that the counts belong to this bar alone.
        ClearDevice();
        SetFillStyle(SolidFill, 9);
        Bar(c.x1, c.y1, c.x2, c.y2);
        // Corners are inclusive, hence the + 1: the first case is 21 x 6 = 126 pixels, and the one
        // off the top left keeps 4 x 3 = 12.
        int area = (c.cx2 - c.cx1 + 1) * (c.cy2 - c.cy1 + 1);
        EXPECT_EQ(Count(c.cx1, c.cy1, c.cx2, c.cy2, 9), area) << c.x1 << "," << c.y1;
        // The count inside the rectangle shows that it is filled; the same count over the whole
        // screen shows that nothing was painted outside it.
        EXPECT_EQ(CountAll(9), area) << c.x1 << "," << c.y1;
    }
}

TEST_F(Graphics, BarIsFillOnlyAndEmptyFillPaintsBackground) {
    Fill(7);
    SetColor(4);
    SetFillStyle(SolidFill, 2);
    Bar(100, 100, 120, 110);
    EXPECT_EQ(Count(100, 100, 120, 110, 2), 21 * 11);
    EXPECT_EQ(CountAll(4), 0);  // no outline in the drawing colour
    // An empty fill ignores the colour passed with it: the four pixels become 0, not 2.
    SetFillStyle(EmptyFill, 2);
    Bar(100, 100, 101, 101);
    EXPECT_EQ(Count(100, 100, 101, 101, 0), 4);
}

TEST_F(Graphics, BarEntirelyOffScreenDrawsNothing) {
    SetFillStyle(SolidFill, 3);
    // One bar beyond the top left corner, one beyond the right edge and one below. 640 and 480 are
    // the first coordinates off the screen.
    Bar(-20, -20, -1, -1);
    Bar(640, 0, 700, 10);
    Bar(0, 480, 10, 500);
    EXPECT_EQ(CountAll(3), 0);
}

TEST_F(Graphics, LinesIncludeBothEnds) {
    // The expected count is the longer of the two distances plus one: from (10, 10) to (30, 15)
    // that is 20 + 1 = 21, with no gap and no pixel doubled along the major axis.
    struct Case {
        int x1, y1, x2, y2, pixels;
    } cases[] = {
        {10, 10, 20, 10, 11}, {20, 10, 10, 10, 11}, {10, 10, 10, 30, 21}, {10, 10, 20, 20, 11}, {50, 50, 50, 50, 1},
        {10, 10, 30, 15, 21},  // x major: one pixel a column
        {10, 10, 15, 30, 21},  // y major: one pixel a row
    };
    for (const Case& c : cases) {
        ClearDevice();
        SetColor(5);
        Line(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(Px(c.x1, c.y1), 5);
        EXPECT_EQ(Px(c.x2, c.y2), 5);
        EXPECT_EQ(CountAll(5), c.pixels) << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
    }
}

TEST_F(Graphics, ThickLinesAreThreePixelsAcrossTheMajorAxis) {
    SetColor(6);
    SetLineStyle(SolidLn, 0, ThickWidth);
    Line(255, 40, 255, 467);  // the divider of the two-column list
    // Rows 40 to 467 are 428 rows with three pixels each. The next check places them in columns
    // 254 to 256, so the extra width lies evenly on both sides of the line.
    EXPECT_EQ(CountAll(6), 3 * 428);
    EXPECT_EQ(Count(254, 40, 256, 467, 6), 3 * 428);
    ClearDevice();
    Line(100, 200, 140, 210);  // x major: a column of three
    EXPECT_EQ(CountAll(6), 3 * 41);
    // The total alone could hide a column of two beside a column of four, so each of the 41
    // columns is checked by itself.
    for (int x = 100; x <= 140; ++x) EXPECT_EQ(Count(x, 0, x, kHeight - 1, 6), 3) << x;
    ClearDevice();
    Line(300, 100, 310, 140);  // y major: a row of three
    EXPECT_EQ(CountAll(6), 3 * 41);
    for (int y = 100; y <= 140; ++y) EXPECT_EQ(Count(0, y, kWidth - 1, y, 6), 3) << y;
    // The width stays set until it is changed, so it is put back to show the same line at 41
    // pixels and not 123.
    SetLineStyle(SolidLn, 0, NormWidth);
    ClearDevice();
    Line(300, 100, 310, 140);
    EXPECT_EQ(CountAll(6), 41);
}

TEST_F(Graphics, LinesAreClippedToTheScreen) {
    SetColor(3);
    Line(-100, 10, 100, 10);
    // Columns 0 to 100 remain of the line, which is 101 pixels.
    EXPECT_EQ(CountAll(3), 101);
    ClearDevice();
    SetLineStyle(SolidLn, 0, ThickWidth);
    // Three pixels across at y = 0 would cover rows -1 to 1, so two full rows of 640 remain.
    Line(0, 0, 639, 0);  // the row above the screen is cut off
    EXPECT_EQ(CountAll(3), 2 * 640);
    ClearDevice();
    Line(-50, -50, -10, -10);
    Line(700, 500, 2000, 900);
    EXPECT_EQ(CountAll(3), 0);
}

TEST_F(Graphics, RectangleIsTheOutline) {
    SetColor(12);
    Rectangle(10, 20, 40, 30);
    // The outline is 31 wide and 11 high. The top and bottom rows have 31 pixels each, and the
    // sides add 9 each because the corners are already counted: 80 in all.
    EXPECT_EQ(CountAll(12), 2 * 31 + 2 * 9);
    EXPECT_EQ(Count(11, 21, 39, 29, 12), 0);
    for (int x : {10, 40})
        for (int y : {20, 30}) EXPECT_EQ(Px(x, y), 12);
}

TEST_F(Graphics, PixelsAreClippedAndMasked) {
    PutPixel(-1, 0, 5);
    PutPixel(640, 0, 5);
    PutPixel(0, 480, 5);
    EXPECT_EQ(CountAll(5), 0);
    // Reading outside the screen gives 0 and is not an error.
    EXPECT_EQ(GetPixel(-1, -1), 0);
    // Only the low four bits of a colour are stored: 0x1A becomes 0x0A.
    PutPixel(639, 479, 0x1A);
    EXPECT_EQ(GetPixel(639, 479), 0x0A);
}

TEST_F(Graphics, GenerationChangesWithEveryDrawing) {
    uint64_t g = Generation();
    Bar(0, 0, 1, 1);
    EXPECT_NE(Generation(), g);
    g = Generation();
    // A palette change writes no pixel but alters what is seen, so it has to count as a change
    // too.
    SetPalette(3, 9);
    EXPECT_NE(Generation(), g);
    g = Generation();
    (void)GetPixel(0, 0);
    // Reading must leave the number alone, or a display would take every GetPixel for new content.
    EXPECT_EQ(Generation(), g);
}

TEST_F(Graphics, ResultCodesAndTexts) {
    EXPECT_EQ(GraphResult(), grOk);
    SetLineStyle(SolidLn, 0, 2);  // only 1 and 3 exist
    EXPECT_EQ(GraphResult(), grError);
    EXPECT_EQ(GraphResult(), grOk);  // read once, then cleared
    EXPECT_EQ(GraphErrorMsg(grOk), "No error");
    EXPECT_EQ(GraphErrorMsg(grNotDetected), "Graphics hardware not detected");
    std::vector<std::string> texts;
    // The error codes lie below grOk, so counting up from grInvalidFontNum visits each code in
    // between.
    for (int code = grInvalidFontNum; code <= grOk; ++code) texts.push_back(GraphErrorMsg(code));
    std::sort(texts.begin(), texts.end());
    // std::unique finds only neighbours that are equal, which is why the texts are sorted first.
    // Getting the end back means that no two codes share a text.
    EXPECT_EQ(std::unique(texts.begin(), texts.end()), texts.end());
}

TEST_F(Graphics, InvalidDriverIsRefused) {
    // SetUp has already started graphics, so it is closed first to show that a refused driver
    // leaves nothing active.
    CloseGraph();
    EXPECT_EQ(display::Current(), nullptr);
    int driver = 4, mode = 0;
    InitGraph(driver, mode, "");
    EXPECT_EQ(GraphResult(), grInvalidDriver);
    EXPECT_FALSE(GraphActive());
    driver = Detect;
    InitGraph(driver, mode, "");
    EXPECT_EQ(GraphResult(), grOk);
    // Detect is replaced through the reference by the driver that was chosen, and the mode is
    // filled in the same way.
    EXPECT_EQ(driver, VGA);
    EXPECT_EQ(mode, VGAHi);
}

// What a display asks for to show only the rows that changed: every way of
// drawing names the rows it wrote, and a change of the colours none.
TEST_F(Graphics, EveryDrawingNamesTheRowsItWrote) {
    // The first four bytes are two words, low byte first, holding width - 1 and height - 1: 2 and
    // 1 stand for 3 x 2, followed by one byte a pixel. It is static so that the lambda below can
    // use it without a capture, which a plain function pointer does not allow.
    static const uint8_t kImage[4 + 3 * 2] = {2, 0, 1, 0, 1, 2, 3, 4, 5, 6};  // 3 x 2
    // any tells whether rows are reported at all; top and bottom are inclusive and already clipped
    // to the screen, and are not looked at when any is false.
    struct Case {
        const char* what;
        void (*draw)();
        bool any;
        int top, bottom;
    } cases[] = {
        {"bar", [] { Bar(5, 40, 60, 44); }, true, 40, 44},
        {"bar off the bottom", [] { Bar(5, 470, 60, 900); }, true, 470, 479},
        {"bar off the screen", [] { Bar(5, 500, 60, 900); }, false, 0, 0},
        {"pixel", [] { PutPixel(3, 77, 5); }, true, 77, 77},
        {"line", [] { Line(0, 90, 300, 120); }, true, 90, 120},
        {"thick line", [] {
             SetLineStyle(SolidLn, 0, ThickWidth);
             Line(0, 200, 300, 200);
         }, true, 199, 201},
        {"rectangle", [] { Rectangle(10, 300, 50, 330); }, true, 300, 330},
        {"bitmap text", [] { OutTextXY(100, 150, "AB"); }, true, 150, 157},
        {"stroked text", [] {
             SetTextStyle(SmallFont, HorizDir, 4);
             OutTextXY(100, 250, "A");
         }, true, 250, 250 + TextHeight("A") - 1},
        {"image", [] { PutImage(7, 401, kImage, NormalPut); }, true, 401, 402},
        {"clear", [] { ClearDevice(); }, true, 0, kHeight - 1},
        {"palette", [] { SetPalette(3, 20); }, false, 0, 0},
    };
    for (const Case& c : cases) {
        // The thick line and the stroked text leave their styles set, so both are put back before
        // each case; otherwise the rectangle would come out thick and cover rows 299 to 331.
        SetLineStyle(SolidLn, 0, NormWidth);
        SetTextStyle(DefaultFont, HorizDir, 1);
        // Taken after the styles are set and just before drawing, so the rows reported belong to
        // this one call.
        const uint64_t before = Generation();
        c.draw();
        int top = -1, bottom = -1;
        EXPECT_EQ(RowsChangedSince(before, top, bottom), c.any) << c.what;
        if (c.any) {
            // A stroked glyph need not touch the top and bottom of its box.
            if (std::string(c.what) == "stroked text") {
                EXPECT_GE(top, c.top) << c.what;
                EXPECT_LE(bottom, c.bottom) << c.what;
            } else {
                EXPECT_EQ(top, c.top) << c.what;
                EXPECT_EQ(bottom, c.bottom) << c.what;
            }
        }
        // Every change is a new generation (a bar wholly off the screen is none).
        if (c.any || std::string(c.what) == "palette") {
            EXPECT_GT(Generation(), before) << c.what;
        }
        // Asked from the newest generation there is nothing to show, so a display that is up to
        // date has no rows to repaint.
        EXPECT_FALSE(RowsChangedSince(Generation(), top, bottom)) << c.what;
    }
    // Rows written at different times add up since an older generation.
    const uint64_t start = Generation();
    Bar(0, 10, 5, 12);
    Bar(0, 300, 5, 301);
    int top = -1, bottom = -1;
    // The answer is one span and not a list: rows 10 to 12 and 300 to 301 come back as 10 to 301,
    // with the untouched rows between them included.
    ASSERT_TRUE(RowsChangedSince(start, top, bottom));
    EXPECT_EQ(top, 10);
    EXPECT_EQ(bottom, 301);
}
