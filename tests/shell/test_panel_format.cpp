// The texts of the file list: thousands separators, attributes, the packed
// DOS date and time, the size column.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/dos/dos.h"
#include "shell/core/globals.h"
#include "shell/panel/file_list.h"

namespace {

struct ThousandsCase {
    int32_t n;
    const char* text;
};

class PanelFormatThousands : public ::testing::TestWithParam<ThousandsCase> {};

TEST_P(PanelFormatThousands, GroupsDigits) {
    EXPECT_EQ(FormatThousands(GetParam().n), GetParam().text);
}

// The values sit on both sides of the edges: 999 has no comma and 1000 gets the first one,
// 999999999 is still grouped and 1000000000 is bare. The smallest int32_t is written as
// -2147483647 - 1 because 2147483648, to which a minus sign would be applied, does not fit a
// 32-bit int.
INSTANTIATE_TEST_SUITE_P(
    Numbers, PanelFormatThousands,
    ::testing::Values(ThousandsCase{0, "0"}, ThousandsCase{7, "7"}, ThousandsCase{999, "999"},
                      ThousandsCase{1000, "1,000"}, ThousandsCase{1234, "1,234"},
                      ThousandsCase{123456, "123,456"}, ThousandsCase{1234567, "1,234,567"},
                      ThousandsCase{123456789, "123,456,789"},
                      ThousandsCase{999999999, "999,999,999"},
                      // Ten digits stay bare.
                      ThousandsCase{1000000000, "1000000000"},
                      ThousandsCase{1234567890, "1234567890"},
                      ThousandsCase{2147483647, "2147483647"},
                      // The sign stands in front of the grouped digits.
                      ThousandsCase{-1, "-1"}, ThousandsCase{-999, "-999"},
                      ThousandsCase{-1000, "-1,000"}, ThousandsCase{-123456, "-123,456"},
                      ThousandsCase{-1234567, "-1,234,567"},
                      ThousandsCase{-123456789, "-123,456,789"},
                      ThousandsCase{-2147483647 - 1, "-2147483648"}));

TEST(PanelFormatAttr, OneLetterPerBit) {
    const struct {
        uint8_t attr;
        const char* text;
    } cases[] = {
        {0x00, "[.....]"}, {0x20, "[....A]"}, {0x10, "[...D.]"}, {0x01, "[R....]"},
        {0x02, "[.H...]"}, {0x04, "[..S..]"}, {0x27, "[RHS.A]"}, {0x3F, "[RHSDA]"},
        {0x08, "[.....]"},  // the volume bit has no letter
    };
    // The cast makes a failure print the attribute as a number; a uint8_t would be streamed as a
    // character.
    for (const auto& c : cases) EXPECT_EQ(FormatAttr(c.attr), c.text) << int(c.attr);
}

// Builds the DOS stamp without dos::PackTime: the date in the upper 16 bits, the time in the lower
// 16. For 31 December 1995 the date is 15 << 9 | 12 << 5 | 31 = 0x1F9F, so midnight gives
// 0x1F9F0000. Halving drops odd seconds: 59 is stored as 29 and reads back as 58. Years before
// 1980 do not fit.
uint32_t Packed(int year, int month, int day, int hour, int minute, int second) {
    const uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day);
    const uint32_t time = static_cast<uint32_t>((hour << 11) | (minute << 5) | (second / 2));
    return date << 16 | time;
}

TEST(PanelFormatDate, EuropeanAndAmerican) {
    // The text shows the year's last two digits, so 2000 must give 00. 2107 is the last year the
    // seven year bits can hold, 1980 + 127.
    const struct {
        uint32_t t;
        const char* european;
        const char* american;
    } cases[] = {
        {Packed(1995, 12, 31, 0, 0, 0), "31-12-95", "12-31-95"},
        {Packed(1980, 1, 1, 0, 0, 0), "01-01-80", "01-01-80"},
        {Packed(2000, 2, 29, 0, 0, 0), "29-02-00", "02-29-00"},
        {Packed(2009, 7, 4, 23, 59, 58), "04-07-09", "07-04-09"},
        {Packed(2107, 10, 9, 0, 0, 0), "09-10-07", "10-09-07"},
    };
    for (const auto& c : cases) {
        // FormatDate takes its order from this global, so it is set before each call. The loop
        // ends with false, which leaves the American order for the tests that follow.
        EuropeanDate = true;
        EXPECT_EQ(FormatDate(c.t), c.european);
        EuropeanDate = false;
        EXPECT_EQ(FormatDate(c.t), c.american);
    }
}

TEST(PanelFormatDate, AgreesWithTheDosPacking) {
    EuropeanDate = true;
    EXPECT_EQ(FormatDate(dos::PackTime(1994, 3, 5, 13, 7, 42)), "05-03-94");
    EXPECT_EQ(FormatTime(dos::PackTime(1994, 3, 5, 13, 7, 42)), "13:07:42");
    EuropeanDate = false;
}

TEST(PanelFormatTime, TwoDigitsEachAndEvenSeconds) {
    const struct {
        uint32_t t;
        const char* text;
    } cases[] = {
        {Packed(1995, 12, 31, 0, 0, 0), "00:00:00"},
        {Packed(1995, 12, 31, 9, 5, 8), "09:05:08"},
        {Packed(1995, 12, 31, 23, 59, 58), "23:59:58"},
        {Packed(1995, 12, 31, 12, 30, 59), "12:30:58"},  // DOS keeps seconds halved
    };
    for (const auto& c : cases) EXPECT_EQ(FormatTime(c.t), c.text);
}

TEST(PanelSizeText, DirectoriesMegabytesAndPlainSizes) {
    // The directory bit decides before size and left do. With left set, 10000000 and up turn into
    // megabytes of 1048576 bytes: 10000000 / 1048576 is 9.54, shown as 10. Half a megabyte is
    // 524288, so the last two rows lie one byte apart around the rounding point.
    const struct {
        int32_t size;
        uint8_t attr;
        bool left;
        const char* text;
    } cases[] = {
        {0, 0x10, true, "<DIR>"},
        {0, 0x10, false, "<DIR>"},
        {0, 0x20, true, "0"},
        {9999999, 0x20, true, "9999999"},
        {10000000, 0x20, true, "10 Mb"},
        {10000000, 0x20, false, "10000000"},
        {2147483647, 0x20, false, "2147483647"},
        {2147483647, 0x20, true, "2048 Mb"},
        // Rounded to the nearest megabyte, halves up.
        {10 * 1048576 + 524287, 0x20, true, "10 Mb"},
        {10 * 1048576 + 524288, 0x20, true, "11 Mb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SizeText(c.size, c.attr, c.left), c.text) << c.size << " left " << c.left;
}

}  // namespace
