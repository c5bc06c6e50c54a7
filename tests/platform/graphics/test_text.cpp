// Text with the 8 x 8 font and the stroked font.
#include <climits>
#include <string>

#include "tests/platform/graphics/graphics_fixture.h"

using namespace gfx;

namespace {

// True when the cell of 8 x 8 pixels at (x, y) shows glyph c: foreground
// pixels in fg, the others in bg.
bool CellShows(int x, int y, uint8_t c, int fg, int bg) {
    const uint8_t* g = Font8x8() + c * 8;
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col)
            if (GetPixel(x + col, y + row) != ((g[row] & (0x80 >> col)) ? fg : bg)) return false;
    return true;
}

struct Ink {
    int x1 = INT_MAX, y1 = INT_MAX, x2 = INT_MIN, y2 = INT_MIN;
    bool Empty() const { return x1 > x2; }
};
Ink InkOf(int c) {
    Ink ink;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (GetPixel(x, y) == c) {
                ink.x1 = std::min(ink.x1, x);
                ink.y1 = std::min(ink.y1, y);
                ink.x2 = std::max(ink.x2, x);
                ink.y2 = std::max(ink.y2, y);
            }
    return ink;
}

std::string Printable() {
    std::string s;
    for (int c = 32; c < 127; ++c) s += static_cast<char>(c);
    return s;
}

}  // namespace

TEST_F(Graphics, BitmapTextIsPixelExactWithTransparentBackground) {
    Fill(3);
    SetColor(5);
    OutTextXY(100, 50, "Ab\xC9");
    EXPECT_TRUE(CellShows(100, 50, 'A', 5, 3));
    EXPECT_TRUE(CellShows(108, 50, 'b', 5, 3));
    EXPECT_TRUE(CellShows(116, 50, 0xC9, 5, 3));
    EXPECT_EQ(Count(0, 0, kWidth - 1, kHeight - 1, 3) + Count(100, 50, 123, 57, 5), kWidth * kHeight);
}

TEST_F(Graphics, BitmapTextJustification) {
    EXPECT_EQ(TextWidth("KOV"), 24);
    EXPECT_EQ(TextHeight("KOV"), 8);
    struct Case {
        int h, v;
        int left, top;  // of the text "KOV" drawn at (200, 100)
    } cases[] = {
        {LeftText, TopText, 200, 100},      {CenterText, TopText, 188, 100},  {RightText, TopText, 176, 100},
        {LeftText, CenterText, 200, 96},    {LeftText, BottomText, 200, 92},  {CenterText, CenterText, 188, 96},
        {RightText, BottomText, 176, 92},
    };
    for (const Case& c : cases) {
        ClearDevice();
        SetColor(15);
        SetTextJustify(c.h, c.v);
        OutTextXY(200, 100, "KOV");
        EXPECT_TRUE(CellShows(c.left, c.top, 'K', 15, 0) && CellShows(c.left + 8, c.top, 'O', 15, 0) &&
                    CellShows(c.left + 16, c.top, 'V', 15, 0))
            << c.h << "/" << c.v;
        Ink ink = InkOf(15);
        EXPECT_GE(ink.x1, c.left);
        EXPECT_LE(ink.x2, c.left + 23);
    }
}

TEST_F(Graphics, BitmapTextCentresOddLengthsByHalfTheWidth) {
    SetTextJustify(CenterText, TopText);
    SetColor(2);
    OutTextXY(40, 9, "Quit");  // a button label: x - 32 / 2
    EXPECT_TRUE(CellShows(24, 9, 'Q', 2, 0));
    ClearDevice();
    OutTextXY(40, 9, "Del");  // 24 / 2
    EXPECT_TRUE(CellShows(28, 9, 'D', 2, 0));
}

TEST_F(Graphics, BitmapTextIsClipped) {
    SetColor(1);
    OutTextXY(636, 476, "\xDB\xDB");  // full blocks running off the corner
    EXPECT_EQ(CountAll(1), 4 * 4);
    OutTextXY(-1000, -1000, "far away");
    EXPECT_EQ(CountAll(1), 16);
}

TEST_F(Graphics, BitmapTextScalesWithTheSize) {
    SetTextStyle(DefaultFont, HorizDir, 2);
    EXPECT_EQ(TextWidth("AB"), 32);
    EXPECT_EQ(TextHeight("AB"), 16);
    SetColor(4);
    OutTextXY(0, 0, "\xDB");
    EXPECT_EQ(Count(0, 0, 15, 15, 4), 256);
    EXPECT_EQ(CountAll(4), 256);
}

TEST_F(Graphics, StrokedTextAtSizeFourIsAsTallAsTheBitmapFont) {
    SetTextStyle(SmallFont, HorizDir, 4);
    int h = TextHeight("H");
    EXPECT_GE(h, 6);
    EXPECT_LE(h, 8);
    SetColor(1);
    OutTextXY(100, 100, "H");
    Ink ink = InkOf(1);
    ASSERT_FALSE(ink.Empty());
    EXPECT_EQ(ink.y1, 100);          // top justification: the top of the capitals at y
    EXPECT_EQ(ink.y2, 100 + h - 1);  // and the baseline on the last row of the height
    EXPECT_GE(ink.x1, 100);
    EXPECT_LE(ink.x2, 100 + TextWidth("H") - 1);
}

TEST_F(Graphics, StrokedLinesTenPixelsApartNeverTouch) {
    SetTextStyle(SmallFont, HorizDir, 4);
    SetColor(1);
    OutTextXY(5, 100, Printable().substr(0, 60));
    SetColor(2);
    OutTextXY(5, 110, Printable().substr(0, 60));
    SetColor(3);
    OutTextXY(5, 120, Printable().substr(60));
    Ink a = InkOf(1), b = InkOf(2), c = InkOf(3);
    EXPECT_LT(a.y2 + 1, b.y1);  // a blank row between
    EXPECT_LE(a.y2 - a.y1 + 1, 9);
    EXPECT_LE(c.y2 - c.y1 + 1, 9);
    EXPECT_EQ(b.y1 - a.y1, 10);
}

TEST_F(Graphics, StrokedTextWidthFollowsSizeAndUserCharSize) {
    SetTextStyle(SmallFont, HorizDir, 4);
    std::string text = "KOV version 2.10";
    int w4 = TextWidth(text), h4 = TextHeight(text);
    EXPECT_GT(w4, 0);
    SetTextStyle(SmallFont, HorizDir, 7);  // twice the natural size
    int w7 = TextWidth(text), h7 = TextHeight(text);
    EXPECT_NEAR(w7, 2 * w4, 1);

    SetTextStyle(SmallFont, HorizDir, 4);
    SetUserCharSize(1, 1, 3, 2);  // replaces the size: the width of size 4, half again as tall
    EXPECT_EQ(TextWidth(text), w4);
    EXPECT_NEAR(TextHeight(text), h4 * 3 / 2, 1);
    SetUserCharSize(2, 1, 2, 1);
    EXPECT_EQ(TextWidth(text), w7);
    EXPECT_EQ(TextHeight(text), h7);
    SetTextStyle(SmallFont, HorizDir, 4);  // a size ends the user size
    EXPECT_EQ(TextWidth(text), w4);
    SetTextStyle(DefaultFont, HorizDir, 1);
    EXPECT_EQ(TextWidth(text), 8 * static_cast<int>(text.size()));
}

TEST_F(Graphics, StrokedTextJustification) {
    SetTextStyle(SmallFont, HorizDir, 4);
    std::string text = "Home/End";
    int w = TextWidth(text), h = TextHeight(text);
    struct Case {
        int hj, vj, left, top;  // the text box at (300, 200)
    } cases[] = {
        {LeftText, TopText, 300, 200},
        {CenterText, TopText, 300 - w / 2, 200},
        {RightText, BottomText, 300 - w, 200 - h},
        {CenterText, CenterText, 300 - w / 2, 200 - h / 2},
    };
    for (const Case& c : cases) {
        ClearDevice();
        SetColor(9);
        SetTextJustify(c.hj, c.vj);
        OutTextXY(300, 200, text);
        Ink ink = InkOf(9);
        ASSERT_FALSE(ink.Empty());
        EXPECT_GE(ink.x1, c.left) << c.hj << "/" << c.vj;
        EXPECT_LE(ink.x1, c.left + 3) << c.hj << "/" << c.vj;
        EXPECT_LE(ink.x2, c.left + w) << c.hj << "/" << c.vj;
        EXPECT_GE(ink.x2, c.left + w - 4) << c.hj << "/" << c.vj;
        EXPECT_EQ(ink.y1, c.top - 1) << c.hj << "/" << c.vj;  // the slash rises above the capitals
    }
}

TEST_F(Graphics, StrokedFontLacksDrawAsABlank) {
    SetTextStyle(SmallFont, HorizDir, 4);
    EXPECT_EQ(TextWidth("\xC9"), TextWidth(" "));
    EXPECT_GT(TextWidth(" "), 0);
    SetColor(7);
    OutTextXY(50, 50, "\xC9\xB0\x01");
    EXPECT_EQ(CountAll(7), 0);
    OutTextXY(50, 50, "\xC9" "A");
    Ink ink = InkOf(7);
    ASSERT_FALSE(ink.Empty());
    EXPECT_GE(ink.x1, 50 + TextWidth(" "));
}

TEST_F(Graphics, FontTableHoldsCodePage437) {
    const uint8_t* f = Font8x8();
    auto glyph = [&](int c) { return std::string(reinterpret_cast<const char*>(f + 8 * c), 8); };
    EXPECT_EQ(glyph(' '), std::string(8, '\0'));
    EXPECT_EQ(glyph(0xDB), std::string(8, '\xFF'));  // full block
    EXPECT_EQ(glyph(0xDC), std::string(4, '\0') + std::string(4, '\xFF'));  // lower half block
    EXPECT_EQ(glyph(0xDD), std::string(8, '\xF0'));  // left half block
    EXPECT_EQ(glyph(0xDE), std::string(8, '\x0F'));  // right half block
    // 'A': drawn, symmetric apart from at most one column, open at the bottom row.
    int lit = 0;
    for (int r = 0; r < 8; ++r) lit += __builtin_popcount(f[8 * 'A' + r]);
    EXPECT_GT(lit, 12);
    EXPECT_EQ(f[8 * 'A' + 7], 0);
    EXPECT_NE(glyph('A'), glyph('B'));
    EXPECT_NE(glyph('a'), glyph('A'));
    // The box-drawing and block characters 176..223 are all different.
    for (int a = 176; a <= 223; ++a)
        for (int b = a + 1; b <= 223; ++b) EXPECT_NE(glyph(a), glyph(b)) << a << " " << b;
    // The single vertical line is the same in every row; the horizontal one a full row.
    for (int r = 1; r < 8; ++r) EXPECT_EQ(f[8 * 0xB3 + r], f[8 * 0xB3]);
    bool fullRow = false;
    for (int r = 0; r < 8; ++r) fullRow |= f[8 * 0xC4 + r] == 0xFF;
    EXPECT_TRUE(fullRow);
    // The symbols of the control codes are drawn, each its own (arrows are no triangles).
    for (int c = 1; c < 32; ++c) EXPECT_NE(glyph(c), std::string(8, '\0')) << c;
    EXPECT_NE(glyph(127), std::string(8, '\0'));
    for (int a = 1; a < 32; ++a)
        for (int b = a + 1; b < 32; ++b)
            if (!(a == 16 && b == 26) && !(a == 17 && b == 27)) {
                EXPECT_NE(glyph(a), glyph(b)) << a << " " << b;
            }
}
