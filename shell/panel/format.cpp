// The texts of the file list: numbers with separators, attributes, the
// packed DOS date and time.
#include <cstdint>
#include <string>

#include "shell/core/globals.h"
#include "shell/panel/file_list.h"

namespace {

// Two digits with a leading zero below 10.
std::string TwoDigits(unsigned n) {
    std::string s = n > 9 ? "" : "0";
    s += std::to_string(n);
    return s;
}

}  // namespace

// Separators go in only for numbers of 4 to 9 digits, so the ten-digit ones
// stay bare. The sign stands in front of the grouped digits ("-1,234").
std::string FormatThousands(int32_t n) {
    const int64_t magnitude = n < 0 ? -static_cast<int64_t>(n) : n;
    const std::string digits = std::to_string(magnitude);
    const size_t len = digits.size();
    const bool grouped = len >= 4 && len <= 9;
    std::string s = n < 0 ? "-" : "";
    for (size_t k = 0; k < len; ++k) {
        if (grouped && k > 0 && (len - k) % 3 == 0) s += ',';
        s += digits[k];
    }
    return s;
}

std::string FormatAttr(uint8_t attr) {
    std::string s = "[";
    s += (attr & 0x01) ? 'R' : '.';
    s += (attr & 0x02) ? 'H' : '.';
    s += (attr & 0x04) ? 'S' : '.';
    s += (attr & 0x10) ? 'D' : '.';
    s += (attr & 0x20) ? 'A' : '.';
    return s + "]";
}

std::string FormatDate(uint32_t t) {
    const unsigned date = t >> 16;
    const unsigned year = 1980 + (date >> 9);
    const unsigned month = (date >> 5) & 0x0F;
    const unsigned day = date & 0x1F;
    const std::string yy = TwoDigits(year % 100);
    if (EuropeanDate) return TwoDigits(day) + "-" + TwoDigits(month) + "-" + yy;
    return TwoDigits(month) + "-" + TwoDigits(day) + "-" + yy;
}

std::string FormatTime(uint32_t t) {
    const unsigned time = t & 0xFFFF;
    return TwoDigits(time >> 11) + ":" + TwoDigits((time >> 5) & 0x3F) + ":" +
           TwoDigits((time & 0x1F) * 2);
}
