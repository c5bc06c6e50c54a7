// The title of kov's window, read from the X server with xdotool: the host
// name of the entry under the mouse beside its DOS name, and the progress of
// a long copy on a slow drive, with the title back afterwards.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/window_fixture.h"

namespace {

class WindowTitle : public e2e::window::ShellWindow {
protected:
    // The title once it differs from before, tried until the time is up.
    std::string TitleOtherThan(const std::string& before) {
        std::string t;
        for (int i = 0; i < 100; ++i) {
            t = Title();
            if (!t.empty() && t != before) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return t;
    }

    void MoveTo(int x, int y) {
        e2e::Run({xdotool_, "mousemove", "--window", wid_, std::to_string(x * scale_), std::to_string(y * scale_)},
                 env_, m_.root, 10);
    }
};

TEST_F(WindowTitle, TheEntryUnderTheMouseIsNamedAsTheHostNamesIt) {
    m_.Write("IMG_20230101_120001.jpg", "one");
    m_.Write("IMG_20230101_120002.jpg", "two");
    m_.Write("index.md", "# notes");
    m_.Write("A.TXT", "a");
    if (!Start()) GTEST_SKIP() << "Xvfb could not start here";
    ASSERT_TRUE(FindWindow());
    ASSERT_EQ(TextWhen(110, 11, "Directory of C:\\"), "Directory of C:\\");
    // C:\ lists UTILS, then A.TXT, COMMAND.COM, the two photos and INDEX.MD.
    std::vector<std::string> titles;
    std::string last = Title();
    for (int row = 0; row < 6; ++row) {
        MoveTo(100, 46 + 11 * row);
        last = TitleOtherThan(last);
        titles.push_back(last);
    }
    const std::set<std::string> seen(titles.begin(), titles.end());
    EXPECT_EQ(seen.size(), 6u) << "every entry gets a title of its own";
    EXPECT_TRUE(seen.count("KOV - C:\\UTILS"));
    EXPECT_TRUE(seen.count("KOV - C:\\A.TXT")) << "a host name that is its DOS name is not repeated";
    EXPECT_TRUE(seen.count("KOV - C:\\INDEX.MD = index.md"));
    const std::regex photo(R"(KOV - C:\\(IMG_20~[0-9]\.JPG) = IMG_20230101_12000([12])\.jpg)");
    std::set<std::string> aliases, photos;
    for (const std::string& t : titles) {
        std::smatch m;
        if (std::regex_match(t, m, photo)) {
            aliases.insert(m[1]);
            photos.insert(m[2]);
        }
    }
    EXPECT_EQ(aliases.size(), 2u) << "the two photos are told apart";
    EXPECT_EQ(photos, (std::set<std::string>{"1", "2"}));
    // Off the list the title is plain again.
    MoveTo(520, 300);
    EXPECT_EQ(TitleOtherThan(last), "KOV");
    QuitAndExpectTheLauncherToEnd();
}

TEST_F(WindowTitle, ALongCopyShowsItsProgressAndTheTitleComesBack) {
    constexpr size_t kSize = 40u << 20;
    {
        std::ofstream big(m_.driveC + "/BIG.ISO", std::ios::binary);
        std::string block(1 << 20, '\0');
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 13 + i / 4096);
        for (size_t n = 0; n < kSize; n += block.size()) big.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    m_.Write("DST\\KEEP.TXT", "k");
    // C:\ lists DST, UTILS, then BIG.ISO; the picker lists DST first.
    const std::string script = m_.root + "/copy.script";
    std::ofstream(script) << "wait 2\n"
                             "shift on\n"
                             "click 100 68\n"  // BIG.ISO
                             "shift off\n"
                             "click 40 130\n"  // Copy
                             "wait 2\n"
                             "click 100 46\n"  // DST
                             "wait 2\n"
                             "click 40 250\n"  // Go
                             "move 520 300\n"
                             "wait 200000\n"
                             "key Esc\n";
    extraEnv_ = {{"KOV_SCRIPT", script}, {"KOV_SLOW_DRIVES", "C:5"}};
    if (!Start()) GTEST_SKIP() << "Xvfb could not start here";
    ASSERT_TRUE(FindWindow());
    // Every title the window has while kov runs, in order, each once.
    std::vector<std::string> titles;
    std::vector<std::chrono::steady_clock::time_point> when;
    int code = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(kov_, &status, WNOHANG) == kov_) {
            code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            kov_ = -1;
            break;
        }
        const std::string t = Title();
        if (!t.empty() && (titles.empty() || titles.back() != t)) {
            titles.push_back(t);
            when.push_back(std::chrono::steady_clock::now());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(kov_, -1) << "kov did not end";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(std::filesystem::file_size(m_.driveC + "/DST/BIG.ISO"), kSize);

    const std::regex progress(R"(KOV - Copying 1 of 1: BIG\.ISO ([0-9]+)% \(([0-9]+\.[0-9]) of 40\.0 MiB\))");
    std::vector<int> percents;
    size_t first = titles.size(), lastProgress = 0;
    for (size_t i = 0; i < titles.size(); ++i) {
        std::smatch m;
        if (!std::regex_match(titles[i], m, progress)) continue;
        percents.push_back(std::stoi(m[1]));
        if (first == titles.size()) first = i;
        lastProgress = i;
    }
    std::string all;
    for (size_t i = 0; i < titles.size(); ++i)
        all += std::to_string(std::chrono::duration<double>(when[i] - when[0]).count()) + " " + titles[i] + "\n";
    ASSERT_GE(percents.size(), 2u) << "the title did not follow the copy:\n" << all;
    for (size_t i = 1; i < percents.size(); ++i) EXPECT_GT(percents[i], percents[i - 1]) << all;
    EXPECT_LT(percents.back(), 100);
    // At most a few changes a second.
    const double seconds = std::chrono::duration<double>(when[lastProgress] - when[first]).count();
    EXPECT_LE(static_cast<double>(percents.size()), seconds * 4 + 2) << all;
    // Afterwards the title is back: plain, with the mouse off the list.
    ASSERT_LT(lastProgress + 1, titles.size()) << all;
    EXPECT_EQ(titles.back(), "KOV") << all;
}

// The DOS name of an entry is in code page 437; the title shows its letters
// as the list does, never as bytes the title cannot show.
TEST_F(WindowTitle, AccentedLettersOfADosNameAreShownAsLetters) {
    std::filesystem::create_directories(m_.driveC + "/\xc3\x89t\xc3\xa9 2024");  // "Ete 2024" with its accents
    if (!Start()) GTEST_SKIP() << "Xvfb could not start here";
    ASSERT_TRUE(FindWindow());
    ASSERT_EQ(TextWhen(110, 11, "Directory of C:\\"), "Directory of C:\\");
    // C:\ lists UTILS, then the folder (its alias starts with the code page's E acute), COMMAND.COM.
    std::string last = Title();
    MoveTo(100, 57);
    last = TitleOtherThan(last);
    const std::regex named("KOV - C:\\\\(.+) = \xc3\x89t\xc3\xa9 2024");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(last, m, named)) << last;
    const std::string alias = m[1];
    EXPECT_EQ(alias.rfind("\xc3\x89T", 0), 0u) << alias;  // E acute, then T
    EXPECT_EQ(alias.find('?'), std::string::npos) << alias;
    EXPECT_NE(alias.find("~1"), std::string::npos) << alias;
    QuitAndExpectTheLauncherToEnd();
}

}  // namespace
