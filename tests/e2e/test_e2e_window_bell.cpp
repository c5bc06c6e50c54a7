// The bell in the real window: a bell character that a program writes on
// the text screen sounds, or without sound flashes the window's border; the
// window counts its flashes in its property _KOV_BELL_FLASHES.
#include "tests/e2e/window_fixture.h"

namespace fs = std::filesystem;
using e2e::window::ShellWindow;

namespace {

constexpr const char* kXprop = "/usr/bin/xprop";

class BellWindow : public ShellWindow {
protected:
    // The window's count of flashes; -1 while it has none.
    int Flashes() {
        const auto r = e2e::Run({kXprop, "-id", wid_, "_KOV_BELL_FLASHES"}, env_, m_.root, 10);
        const size_t eq = r.output.find("= ");
        return eq == std::string::npos ? -1 : std::atoi(r.output.c_str() + eq + 2);
    }
    int FlashesWhen(int want) {
        int n = Flashes();
        for (int i = 0; i < 100 && n != want; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            n = Flashes();
        }
        return n;
    }
};

TEST_F(BellWindow, ABellOnTheTextScreenFlashesTheBorderWhereThereIsNoSound) {
    if (::access(kXprop, X_OK) != 0) GTEST_SKIP() << "needs xprop";
    extraEnv_["SDL_AUDIODRIVER"] = "none";  // no sound device: the border flashes
    // A host program that writes a bell between its letters.
    m_.Write("UTILS\\RING.BAT", "@echo off\r\nprintf ab\\acd\r\n");
    if (!Start()) GTEST_SKIP() << "Xvfb could not start here";
    ASSERT_TRUE(FindWindow());
    ASSERT_EQ(TextWhen(110, 11, "Directory of C:\\"), "Directory of C:\\");
    EXPECT_EQ(Flashes(), -1) << "no bell yet";
    Click(40, 330);  // Exec
    ASSERT_EQ(TextWhen(63, 212, "Enter program + arguments :"), "Enter program + arguments :");
    Keys({"type", "--delay", "30", "ring"});
    ASSERT_EQ(TextWhen(63, 230, "ring"), "ring");
    Keys({"key", "Return"});
    EXPECT_EQ(FlashesWhen(1), 1);
    // The bell leaves no mark among the letters (read once the flash, which
    // covers the first column, is over).
    std::string rows;
    EXPECT_TRUE(TextScreenShows("abcd", &rows)) << rows;
    EXPECT_TRUE(TextScreenShows("*****  Press any Button  *****", &rows)) << rows;
    Click(320, 240);
    EXPECT_EQ(TextWhen(110, 11, "Directory of C:\\"), "Directory of C:\\");
    EXPECT_EQ(Flashes(), 1) << "the shell's screen rings nothing";
    QuitAndExpectTheLauncherToEnd();
}

}  // namespace
