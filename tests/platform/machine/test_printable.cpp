#include <gtest/gtest.h>

#include <string>

#include "platform/process/printable.h"

namespace {

TEST(Printable, ControlBytesAreEscapedAndTextStays) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"C:\\UTILS\\KOV.PRG", "C:\\UTILS\\KOV.PRG"},
        {"\x1B]0;owned\x07", "\\x1B]0;owned\\x07"},          // a terminal title sequence
        {"\x1B[2J", "\\x1B[2J"},                             // clear screen
        {std::string("a\0b", 3), "a\\x00b"},
        {"tab\there\r\n", "tab\\x09here\\x0D\\x0A"},
        {"\x7F", "\\x7F"},
        {"\x9B" "2J", "\\x9B2J"},                            // 8-bit CSI, no valid UTF-8
        {"\xC2\x9B" "2J", "\\xC2\\x9B2J"},                   // the same as a UTF-8 C1 control
        {"\xC3\x96l.txt \xE2\x82\xAC", "\xC3\x96l.txt \xE2\x82\xAC"},  // Öl.txt €
        {"\x9A" "BER", "\\x9ABER"},                          // CP437 byte: not UTF-8
        {"\xE2\x82", "\\xE2\\x82"},                          // cut sequence
        {"\xC0\xAF", "\\xC0\\xAF"},                          // overlong form of '/'
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},                 // surrogate
    };
    for (const auto& c : cases) EXPECT_EQ(proc::Printable(c.in), c.out) << c.out;
}

TEST(Printable, LongTextIsCutAfterEightyCharacters) {
    const std::string line(1 << 20, 'A');
    const std::string shown = proc::Printable(line);
    EXPECT_EQ(shown, std::string(80, 'A') + "...");
    EXPECT_EQ(proc::Printable(std::string(80, 'B')), std::string(80, 'B'));
    // Characters are counted, not bytes: 80 two-byte letters fit.
    std::string umlauts;
    for (int i = 0; i < 81; ++i) umlauts += "\xC3\xBC";
    EXPECT_EQ(proc::Printable(umlauts), umlauts.substr(0, 160) + "...");
    EXPECT_EQ(proc::Printable("abcdef", 3), "abc...");
}

}  // namespace
