// The keyboard shortcuts handed over by the mouse poll.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "common/options.h"
#include "platform/dos/dos.h"
#include "platform/graphics/graph.h"
#include "shell/core/globals.h"
#include "shell/panel/entry_table.h"
#include "shell/panel/read_directory.h"
#include "shell/ui/key_command.h"
#include "tests/shell/test_ui_support.h"

namespace {

// What a key left behind: the flags it may touch and whether it drew.
struct KeyResult {
    bool esc = false, oneColumn = false, drew = false;
    uint8_t options = 0;
    std::string dir;
    // TopIndex and Count as the key left them, read before the globals are put back.
    uint16_t top = 0, count = 0;
};

// The three flags in the middle row are set up before the key; the fields after them are what must
// hold once it has been handled. The table fills the fields by position, so their order here must
// match its rows.
struct KeyCase {
    const char* what;
    uint8_t ch, scan;
    bool oneColumnBefore, fullView, dirsOnly;
    bool esc, oneColumn, drew;
    const char* dir;  // the current directory afterwards
    int count;        // entries listed afterwards
};

class UiKeys : public ::testing::TestWithParam<KeyCase> {
protected:
    // The machine starts two levels below the root, so that a jump to the root changes both the
    // current directory and the list.
    void SetUp() override {
        tm_.MakeDir("C:\\SUB\\DEEP");
        tm_.MakeDir("C:\\OTHER");
        tm_.WriteFile("C:\\ROOT.TXT", "x");
        tm_.WriteFile("C:\\SUB\\DEEP\\A.TXT", "x");
        tm_.WriteFile("C:\\SUB\\DEEP\\B.TXT", "x");
        tm_.SetCurrent("C:\\SUB\\DEEP");
        tm_.Install();
    }
    harness::TempMachine tm_;
};

TEST_P(UiKeys, KeyCommand) {
    const KeyCase& c = GetParam();
    KeyResult r;
    uitest::RunWithScreen("wait 1", [&] {
        // The variable and its option bit start out in agreement, so a key that changes just one
        // of them fails the checks below.
        OneColumn = c.oneColumnBefore;
        OPTIONS = c.oneColumnBefore ? opt::kOneColumn : 0;
        DirsOnly = false;
        // The list is read with DirsOnly off and the case's own value is set only afterwards. A
        // count of 2 at the root therefore proves that the key read the directory again, while 3
        // during the full view, with DirsOnly on, fits a list left alone.
        ReadDirectory(false);
        TopIndex = 1;
        DirsOnly = c.dirsOnly;
        FullView = c.fullView;
        // Taken after the setup, so that only drawing done by the key itself counts.
        const uint64_t before = gfx::Generation();
        KeyCommand(c.ch, c.scan);
        r.drew = gfx::Generation() != before;
        r.esc = EscHit;
        r.oneColumn = OneColumn;
        r.options = OPTIONS;
        r.dir = CurrentDir;
        r.top = TopIndex;
        r.count = Count;
        // These globals outlive the case and are cleared for whatever runs next in the process.
        FullView = false;
        DirsOnly = false;
    });
    EXPECT_EQ(r.esc, c.esc);
    EXPECT_EQ(r.oneColumn, c.oneColumn);
    EXPECT_EQ((r.options & opt::kOneColumn) != 0, c.oneColumn);
    EXPECT_EQ(r.drew, c.drew);
    EXPECT_EQ(r.dir, c.dir);
    // No key in the table may move the top of the list away from 1, not even the one that changes
    // to the root.
    EXPECT_EQ(r.top, 1);
    EXPECT_EQ(r.count, c.count);
}

// In C:\SUB\DEEP the list holds "..", A.TXT and B.TXT; the root holds OTHER,
// SUB and ROOT.TXT, of which only the two directories when listing
// directories only.
INSTANTIATE_TEST_SUITE_P(
    Keys, UiKeys,
    ::testing::Values(
        KeyCase{"ESC", 27, 0, false, false, false, true, false, false, "C:\\SUB\\DEEP", 3},
        KeyCase{"1 in two columns", '1', 0, false, false, false, false, true, true,
                "C:\\SUB\\DEEP", 3},
        KeyCase{"1 in one column", '1', 0, true, false, false, false, true, false,
                "C:\\SUB\\DEEP", 3},
        KeyCase{"2 in one column", '2', 0, true, false, false, false, false, true,
                "C:\\SUB\\DEEP", 3},
        KeyCase{"2 in two columns", '2', 0, false, false, false, false, false, false,
                "C:\\SUB\\DEEP", 3},
        KeyCase{"backslash", '\\', 0, false, false, false, false, false, true, "C:\\", 3},
        KeyCase{"backslash listing directories only", '\\', 0, false, false, true, false,
                false, true, "C:\\", 2},
        KeyCase{"backslash during the full view", '\\', 0, false, true, true, false, false,
                false, "C:\\SUB\\DEEP", 3},
        KeyCase{"another character", 'x', 0, false, false, false, false, false, false,
                "C:\\SUB\\DEEP", 3},
        KeyCase{"the character of ESC as an extended key", 0, 27, false, false, false, false,
                false, false, "C:\\SUB\\DEEP", 3},
        KeyCase{"another extended key (Up)", 0, 72, false, false, false, false, false, false,
                "C:\\SUB\\DEEP", 3}),
    [](const ::testing::TestParamInfo<KeyCase>& param) {
        std::string name;
        // Test names may hold only letters, digits and underscores, so "1 in one column" becomes
        // "1_in_one_column". The cast keeps isalnum defined for characters that are negative as
        // plain char.
        for (const char* p = param.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

}  // namespace
