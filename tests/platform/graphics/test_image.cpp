// Saved screen pieces and the palette.
#include <vector>

#include "tests/platform/graphics/graphics_fixture.h"

using namespace gfx;

namespace {

// A small pattern of all sixteen colours at (x, y), 7 x 5 pixels.
void Pattern(int x, int y) {
    // Colours run on from row to row, so the pixel below differs by 7 and a copy with the wrong
    // row length shows up. The 35 pixels use each colour at least twice.
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 7; ++c) PutPixel(x + c, y + r, (r * 7 + c) % 16);
}

}  // namespace

TEST_F(Graphics, ImageSizeHoldsHeaderAndPixels) {
    // Corners are inclusive: equal corners are one pixel, stored as one byte after a four-byte
    // header.
    EXPECT_EQ(ImageSize(0, 0, 0, 0), 4u + 1);
    EXPECT_EQ(ImageSize(10, 20, 16, 24), 4u + 7 * 5);
    // The corners may come in either order.
    EXPECT_EQ(ImageSize(16, 24, 10, 20), 4u + 7 * 5);
    EXPECT_EQ(ImageSize(0, 0, 639, 479), 4u + 640 * 480);
}

TEST_F(Graphics, GetImageThenPutImageCopiesThePiece) {
    Pattern(10, 20);
    std::vector<uint8_t> image(ImageSize(10, 20, 16, 24));
    GetImage(10, 20, 16, 24, image.data());
    // The header holds two 16-bit numbers, low byte first.
    EXPECT_EQ(image[0] | image[1] << 8, 6);  // width - 1
    EXPECT_EQ(image[2] | image[3] << 8, 4);  // height - 1
    // Overwrites the source, so the pixels checked below can only come from the buffer.
    Fill(11);
    PutImage(300, 200, image.data(), NormalPut);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 7; ++c) EXPECT_EQ(Px(300 + c, 200 + r), (r * 7 + c) % 16) << c << "," << r;
    EXPECT_EQ(Px(299, 200), 11);
    EXPECT_EQ(Px(307, 204), 11);
    EXPECT_EQ(Px(300, 205), 11);
    // The pattern has colour 11 itself, at steps 11 and 27, so those two pixels are added back to
    // the background count.
    EXPECT_EQ(CountAll(11), kWidth * kHeight - 35 + Count(300, 200, 306, 204, 11));
}

TEST_F(Graphics, PutImageOperations) {
    // XOR gives 6 ^ 3 = 5. NotPut ignores the destination and inverts the source within four bits:
    // 15 - 3 = 12.
    struct Case {
        int op;
        int expect;  // destination 0b0110 with source 0b0011
    } cases[] = {{NormalPut, 3}, {XORPut, 5}, {OrPut, 7}, {AndPut, 2}, {NotPut, 12}};
    std::vector<uint8_t> image(ImageSize(0, 0, 1, 1));
    for (const Case& c : cases) {
        SetFillStyle(SolidFill, 3);
        Bar(0, 0, 1, 1);
        GetImage(0, 0, 1, 1, image.data());
        // The destination is drawn anew each round, because the previous operation changed it.
        SetFillStyle(SolidFill, 6);
        Bar(100, 100, 101, 101);
        PutImage(100, 100, image.data(), c.op);
        EXPECT_EQ(Count(100, 100, 101, 101, c.expect), 4) << c.op;
    }
}

TEST_F(Graphics, ImagesAreClippedAtTheEdges) {
    Pattern(0, 0);
    std::vector<uint8_t> image(ImageSize(0, 0, 6, 4));
    GetImage(0, 0, 6, 4, image.data());
    ClearDevice();
    PutImage(636, 477, image.data(), NormalPut);  // 4 x 3 of it shows
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(Px(636 + c, 477 + r), (r * 7 + c) % 16);
    // Three columns and two rows fall off the top left, so the screen's corner shows column 3 of
    // row 2: 17 % 16 = 1.
    PutImage(-3, -2, image.data(), NormalPut);
    EXPECT_EQ(Px(0, 0), (2 * 7 + 3) % 16);
    // Off the screen a piece reads as colour 0.
    std::vector<uint8_t> edge(ImageSize(638, 0, 641, 0));
    Fill(9);
    GetImage(638, 0, 641, 0, edge.data());
    // Pixels start at byte 4: columns 638 and 639 are on the screen, 640 and 641 beyond it.
    EXPECT_EQ(edge[4], 9);
    EXPECT_EQ(edge[5], 9);
    EXPECT_EQ(edge[6], 0);
    EXPECT_EQ(edge[7], 0);
}

TEST_F(Graphics, DefaultPaletteAndDac) {
    // The palette maps a colour to a DAC register, not to a shade: colour 6 uses register 20,
    // colours 8 to 15 use 56 to 63.
    const int mapping[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(GetPaletteEntry(i), mapping[i]);
    struct Case {
        int index;
        uint8_t r, g, b;  // the 16 colours of the PC
    } cases[] = {{0, 0, 0, 0},        {1, 0, 0, 170},      {2, 0, 170, 0},     {4, 170, 0, 0},
                 {6, 170, 85, 0},     {7, 170, 170, 170},  {8, 85, 85, 85},    {9, 85, 85, 255},
                 {14, 255, 255, 85},  {15, 255, 255, 255}};
    for (const Case& c : cases) {
        uint8_t r, g, b;
        IndexToRGB(c.index, r, g, b);
        EXPECT_EQ(r, c.r) << c.index;
        EXPECT_EQ(g, c.g) << c.index;
        EXPECT_EQ(b, c.b) << c.index;
    }
}

TEST_F(Graphics, DacBlockReachesColoursThroughThePalette) {
    // Three bytes for each of 256 registers; those not set below become black.
    std::vector<uint8_t> table(768, 0);
    auto set = [&](int reg, int r, int g, int b) {
        table[3 * reg] = static_cast<uint8_t>(r);
        table[3 * reg + 1] = static_cast<uint8_t>(g);
        table[3 * reg + 2] = static_cast<uint8_t>(b);
    };
    set(20, 0, 0, 60);   // colour 6
    set(59, 44, 44, 44); // colour 11
    set(63, 60, 60, 0);  // colour 15
    SetDACBlock(0, 256, table.data());
    uint8_t r, g, b;
    // GetDAC returns the component as stored, 60, while IndexToRGB scales it from 0..63 to 0..255,
    // rounding down: 60 * 255 / 63 = 242.
    GetDAC(20, r, g, b);
    EXPECT_EQ(b, 60);
    IndexToRGB(6, r, g, b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{0, 0, 60 * 255 / 63}));
    IndexToRGB(11, r, g, b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{44 * 255 / 63, 44 * 255 / 63, 44 * 255 / 63}));
    IndexToRGB(15, r, g, b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{60 * 255 / 63, 60 * 255 / 63, 0}));
    SetPalette(6, 63);  // colour 6 now shows register 63
    IndexToRGB(6, r, g, b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{60 * 255 / 63, 60 * 255 / 63, 0}));
    // The reset restores the registers too: with the mapping alone, colour 6 would show the blue
    // put in register 20.
    ResetPalette();
    IndexToRGB(6, r, g, b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{170, 85, 0}));
}
