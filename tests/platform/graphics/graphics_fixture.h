// A fresh graphics screen on the headless display for every test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/display/display.h"
#include "platform/graphics/graph.h"

class Graphics : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("KOV_DISPLAY", "headless", 1);
        int driver = gfx::Detect, mode = 0;
        gfx::InitGraph(driver, mode, "");
        ASSERT_EQ(gfx::GraphResult(), gfx::grOk);
    }
    void TearDown() override { gfx::CloseGraph(); }

    static int Px(int x, int y) { return gfx::GetPixel(x, y); }
    // Pixels of colour c in the rectangle (corners included, clipped).
    static int Count(int x1, int y1, int x2, int y2, int c) {
        int n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                if (x >= 0 && y >= 0 && x < gfx::kWidth && y < gfx::kHeight && gfx::GetPixel(x, y) == c) ++n;
        return n;
    }
    static int CountAll(int c) { return Count(0, 0, gfx::kWidth - 1, gfx::kHeight - 1, c); }
    static void Fill(int c) {
        gfx::SetFillStyle(gfx::SolidFill, c);
        gfx::Bar(0, 0, gfx::kWidth - 1, gfx::kHeight - 1);
    }
};
