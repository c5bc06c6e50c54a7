// The viewer's settings and its text or hex decision.
#include <gtest/gtest.h>

#include "tools/viewer/viewer.h"

namespace {

// Checks the viewer's pure functions on strings in memory, with no disk or process: settings
// parsing, the choice between text and hex, and the layout of hex rows.
TEST(ViewerSettings, ReadsKnownKeysAndIgnoresTheRest) {
    auto s = viewer::ParseSettings("# comment\r\nlines=30\r\nHexWidth = 8\r\nbogus=1\r\ntab=x\r\n");
    EXPECT_EQ(s.lines, 30);
    EXPECT_EQ(s.hexWidth, 8);
    // A value that is not a number leaves the default of 8.
    EXPECT_EQ(s.tab, 8);
    auto bad = viewer::ParseSettings("hexwidth=0\nlines=-3\n");
    EXPECT_EQ(bad.hexWidth, 16);
    EXPECT_EQ(bad.lines, 0);
}

TEST(ViewerDetect, NulOrManyControlCharactersMeanBinary) {
    struct Case {
        std::string data;
        bool binary;
    } cases[] = {
        {"plain text\r\n", false},
        {"tabs\tand\fform feeds\x1A", false},
        {std::string("a\0b", 3), true},
        {"\x01\x02\x03 abc", true},
        {"one \x07 bell in a longer line of text", false},
        {"", false},
    };
    // Three control bytes out of 7 make binary, one bell in 35 does not, and a single NUL is
    // enough.
    for (const auto& c : cases) EXPECT_EQ(viewer::LooksBinary(c.data), c.binary) << c.data;
}

TEST(ViewerHex, WidthFromTheSettings) {
    // Ten bytes at width 4 give rows at offsets 0, 4 and 8.
    auto lines = viewer::HexLines("ABCDEFGHIJ", 4);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "00000000  41 42 43 44  |ABCD|");
    EXPECT_EQ(lines[2], "00000008  49 4A        |IJ|");
}

}  // namespace
