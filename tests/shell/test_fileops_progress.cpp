// The texts of the window's title: the progress of a file command and the
// entry under the mouse.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "shell/fileops/progress.h"
#include "shell/ui/window_title.h"

namespace {

constexpr int64_t kMiB = int64_t{1} << 20, kGiB = int64_t{1} << 30;

TEST(TitleTexts, ProgressOfTheFileAtWork) {
    struct Case {
        const char* verb;
        int current, total;
        const char* name;
        int64_t done, size;
        const char* expected;
    };
    const Case cases[] = {
        {"Copying", 3, 12, "BIG.ISO", kGiB * 13 / 10 + kMiB, kGiB * 3, "Copying 3 of 12: BIG.ISO 43% (1.3 of 3.0 GiB)"},
        {"Copying", 1, 1, "BIG.ISO", 0, kGiB * 3, "Copying 1 of 1: BIG.ISO 0% (0.0 of 3.0 GiB)"},
        {"Moving", 2, 5, "DISK.IMG", 5 * kMiB, 40 * kMiB, "Moving 2 of 5: DISK.IMG 12% (5.0 of 40.0 MiB)"},
        // Never past the whole, though a file may grow while it is copied.
        {"Copying", 1, 1, "LOG.TXT", 50 * kMiB, 40 * kMiB, "Copying 1 of 1: LOG.TXT 100% (40.0 of 40.0 MiB)"},
        // Small files and files without bytes to move show their names alone.
        {"Copying", 7, 9, "README.TXT", 100, 5000, "Copying 7 of 9: README.TXT"},
        {"Deleting", 4, 10000, "F1.TXT", 0, -1, "Deleting 4 of 10000: F1.TXT"},
        {"Setting attributes", 1, 2, "DIR", 0, -1, "Setting attributes 1 of 2: DIR"},
        // A DOS name is in code page 437; the title is UTF-8.
        {"Copying", 1, 2, "\x90T\x90" "202~1", 0, -1, "Copying 1 of 2: \xc3\x89T\xc3\x89" "202~1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(ProgressText(c.verb, c.current, c.total, c.name, c.done, c.size), c.expected);
    }
}

TEST(TitleTexts, EntryWithItsHostName) {
    EXPECT_EQ(EntryTitle("C:\\PHOTOS", "IMG_20~1.JPG", "IMG_20230101_120001.jpg"),
              "C:\\PHOTOS\\IMG_20~1.JPG = IMG_20230101_120001.jpg");
    EXPECT_EQ(EntryTitle("C:\\", "INDEX.MD", "index.md"), "C:\\INDEX.MD = index.md");
    EXPECT_EQ(EntryTitle("C:\\", "A.TXT", "A.TXT"), "C:\\A.TXT");
    EXPECT_EQ(EntryTitle("D:\\X", "NUL", ""), "D:\\X\\NUL");
    // The DOS path is in code page 437, the host name UTF-8 already.
    EXPECT_EQ(EntryTitle("D:\\\x84T\x82", "\x90T\x90" "202~1", "\xc3\x89t\xc3\xa9 2024"),
              "D:\\\xc3\xa4T\xc3\xa9\\\xc3\x89T\xc3\x89" "202~1 = \xc3\x89t\xc3\xa9 2024");
    EXPECT_EQ(EntryTitle("C:\\", "\x81" "BER.TXT", ""), "C:\\\xc3\xbc" "BER.TXT");
}

}  // namespace
