// V.COM in a real terminal (a tmux pane of 80 x 24) and as a process whose
// output goes to a pipe: paging both ways, huge files, control characters
// from files, and its messages.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <linux/capability.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/launcher/process_util.h"

namespace {

namespace fs = std::filesystem;
using testutil::DiskMachine;
using testutil::Lines;

// Walks PATH entry by entry and returns the first path that passes the execute check, or an empty
// string when none does. With "/usr/bin:/bin" the loop cuts at index 8, goes on from 9, takes the
// rest up to 13 and then stops, because start is 14. An unset PATH falls back to the two usual
// directories.
std::string OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find(':', start);
        if (end == std::string::npos) end = rest.size();
        const std::string candidate = rest.substr(start, end - start) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

// A tmux server of its own (its own socket) with one pane running V.COM.
// The pane stays after the viewer ends, so that its last screen and its exit
// status can be read.
class Pane {
public:
    // Keeps a reference to the machine and puts the socket and the configuration under its root,
    // so the machine must outlive the pane; the tests declare it first for that reason. Turning
    // the status line off leaves all 24 rows to the viewer, which the row checks below count on.
    explicit Pane(const DiskMachine& m) : m_(m), tmux_(OnPath("tmux")), socket_(m.root + "/tmux.sock") {
        m.WriteFile(m.root + "/tmux.conf", "set -g remain-on-exit on\nset -g status off\n");
    }
    ~Pane() {
        // Without a Start there is no server on this socket to stop. A test that ends early
        // through a failed ASSERT also comes through here, so its server does not linger.
        if (started_) Tmux({"kill-server"});
    }
    bool Available() const { return !tmux_.empty(); }

    void Start(const std::string& viewer, const std::string& file) {
        // Set before tmux runs, so that the destructor cleans up even when the session comes up
        // only in part.
        started_ = true;
        Tmux({"-f", m_.root + "/tmux.conf", "new-session", "-d", "-x", "80", "-y", "24", "-e",
              "KOV_MACHINE=" + m_.machineFile, viewer, file});
    }
    // Takes the visible rows as plain text, counted from 0: a full page has its text in rows 0 to
    // 22 and the prompt in row 23.
    std::vector<std::string> Screen() { return Lines(Tmux({"capture-pane", "-p"})); }
    // Asks tmux to expand a format about the pane. The newline that tmux adds is cut off, so that
    // callers can compare the value exactly.
    std::string Show(const std::string& format) {
        std::string s = Tmux({"display-message", "-p", format});
        while (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }
    // The key is a tmux key name such as "Space" or "PageUp", or a plain character. The call does
    // not wait for the viewer to react; follow it with one of the waiting methods before reading
    // the screen.
    void Keys(const std::string& key) { Tmux({"send-keys", key}); }
    bool Dead() { return Show("#{pane_dead}") == "1"; }

    // Waits until the screen satisfies the test (at most 10 s).
    bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& test) {
        // The steady clock keeps the limit right when the system time is changed during a run.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            // The test is free to ignore the screen it is given and ask the pane something else,
            // as the waits for the viewer's end do with Dead.
            if (test(Screen())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    bool WaitForPrompt() {
        // Looks for the prompt in the bottom row, so it fits only a viewer that fills the whole
        // terminal. The test with lines=5 has its prompt in row 5 and needs a condition of its
        // own.
        return WaitFor([](const std::vector<std::string>& s) { return s.size() == 24 && s[23] == "-- more --"; });
    }
    // Sends a key and waits for the screen to show `firstRow` in its first row.
    bool Page(const std::string& key, const std::string& firstRow) {
        // The row asked for must differ from the one already on top. Otherwise the old screen
        // could satisfy the wait before the key has been handled.
        Keys(key);
        return WaitFor([&](const std::vector<std::string>& s) {
            return s.size() == 24 && s[0] == firstRow && s[23] == "-- more --";
        });
    }

private:
    std::string Tmux(std::vector<std::string> args) {
        // Naming the socket in each call keeps these commands away from a tmux server that the
        // user may be running.
        args.insert(args.begin(), {tmux_, "-S", socket_});
        return testutil::Run(args, {}).output;
    }
    const DiskMachine& m_;
    std::string tmux_, socket_;
    bool started_ = false;
};

// Builds numbered lines with DOS line ends, counted from 1 so that a row's text tells its place in
// the file. A count of 0 gives an empty text.
std::string Numbered(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\r\n";
    return text;
}

TEST(ViewerTerminal, PagesForwardsAndBackwards) {
    DiskMachine m;
    Pane pane(m);
    if (!pane.Available()) GTEST_SKIP() << "tmux is not installed (scripts/deps.sh installs it)";
    m.WriteFile(m.OnC("NUM.TXT"), Numbered(100));
    pane.Start(KOV_VIEWER_COM, "NUM.TXT");
    ASSERT_TRUE(pane.WaitForPrompt());
    auto screen = pane.Screen();
    EXPECT_EQ(screen[0], "line 1");
    EXPECT_EQ(screen[22], "line 23");
    ASSERT_TRUE(pane.Page("Space", "line 24"));
    EXPECT_EQ(pane.Screen()[22], "line 46");
    ASSERT_TRUE(pane.Page("b", "line 1"));
    EXPECT_EQ(pane.Screen()[22], "line 23");
    ASSERT_TRUE(pane.Page("PageDown", "line 24"));
    // The letter x has no meaning of its own here and pages forward like Space.
    ASSERT_TRUE(pane.Page("x", "line 47"));
    ASSERT_TRUE(pane.Page("PageUp", "line 24"));
    // Up, Enter and Down move by a single row: 24 to 23, back to 24, then to 25. The bottom text
    // row after that is 25 + 22 = 47.
    ASSERT_TRUE(pane.Page("Up", "line 23"));
    ASSERT_TRUE(pane.Page("Enter", "line 24"));
    ASSERT_TRUE(pane.Page("Down", "line 25"));
    EXPECT_EQ(pane.Screen()[22], "line 47");
    pane.Keys("q");
    ASSERT_TRUE(pane.WaitFor([&](const std::vector<std::string>&) { return pane.Dead(); }));
}

// The last page, and a file of one page or less, stay with a line saying so
// until a key; b still pages back from there.
TEST(ViewerTerminal, TheLastPageStaysUntilAKey) {
    struct Case {
        int lines;
        std::vector<std::string> keysToEnd;  // from the first page to the end
        std::string lastRow;
    };
    // 30 lines need a second page, which holds 24 to 30. 23 lines fill one page exactly and must
    // reach the end line without a "-- more --" before it. One line and an empty file cover the
    // short end, where the empty one has no last row to look for.
    for (const Case& c : {Case{30, {"Space"}, "line 30"}, Case{23, {}, "line 23"}, Case{1, {}, "line 1"},
                          Case{0, {}, ""}}) {
        SCOPED_TRACE(c.lines);
        DiskMachine m;
        Pane pane(m);
        if (!pane.Available()) GTEST_SKIP() << "tmux is not installed (scripts/deps.sh installs it)";
        m.WriteFile(m.OnC("NUM.TXT"), Numbered(c.lines));
        pane.Start(KOV_VIEWER_COM, "NUM.TXT");
        for (const std::string& key : c.keysToEnd) {
            ASSERT_TRUE(pane.WaitForPrompt());
            pane.Keys(key);
        }
        // Searches all rows instead of a fixed one, because the end line moves up when the last
        // page is not full.
        auto atEnd = [&](const std::vector<std::string>& s) {
            return std::find(s.begin(), s.end(), "-- end: press a key --") != s.end() &&
                   (c.lastRow.empty() || std::find(s.begin(), s.end(), c.lastRow) != s.end());
        };
        ASSERT_TRUE(pane.WaitFor(atEnd)) << testing::PrintToString(pane.Screen());
        // The pane keeps its screen after the process ends, so seeing the end line does not prove
        // that the viewer is still waiting. The pause gives a viewer that quits by itself time to
        // do so before Dead is asked.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(pane.Dead()) << "the viewer ended without a key";
        EXPECT_TRUE(atEnd(pane.Screen()));
        // Only this case has an earlier page to go back to. Going forward again must bring the end
        // line back.
        if (c.lines == 30) {
            ASSERT_TRUE(pane.Page("b", "line 1"));  // back from the end
            pane.Keys("Space");
            ASSERT_TRUE(pane.WaitFor(atEnd));
        }
        // At the end, a key that does not page back finishes the viewer, here the same x that
        // pages forward elsewhere.
        pane.Keys("x");
        ASSERT_TRUE(pane.WaitFor([&](const std::vector<std::string>&) { return pane.Dead(); }));
        const auto last = pane.Screen();
        EXPECT_EQ(std::find(last.begin(), last.end(), "-- more --"), last.end());
    }
}

// Every key that pages back does so from the last page too; the reader
// keeps their place.
TEST(ViewerTerminal, TheBackKeysPageBackFromTheLastPage) {
    struct Case {
        const char* key;
        const char* firstRow;  // of the page shown after it
    };
    // 46 lines: the second page is the last, lines 24 to 46.
    for (const Case& c : {Case{"b", "line 1"}, Case{"PageUp", "line 1"}, Case{"Up", "line 23"}}) {
        SCOPED_TRACE(c.key);
        DiskMachine m;
        Pane pane(m);
        if (!pane.Available()) GTEST_SKIP() << "tmux is not installed (scripts/deps.sh installs it)";
        m.WriteFile(m.OnC("NUM.TXT"), Numbered(46));
        pane.Start(KOV_VIEWER_COM, "NUM.TXT");
        ASSERT_TRUE(pane.WaitForPrompt());
        pane.Keys("Space");
        ASSERT_TRUE(pane.WaitFor([](const std::vector<std::string>& s) {
            return s.size() == 24 && s[0] == "line 24" && s[22] == "line 46" && s[23] == "-- end: press a key --";
        })) << testing::PrintToString(pane.Screen());
        ASSERT_TRUE(pane.Page(c.key, c.firstRow)) << testing::PrintToString(pane.Screen());
        EXPECT_FALSE(pane.Dead());
        pane.Keys("q");
        ASSERT_TRUE(pane.WaitFor([&](const std::vector<std::string>&) { return pane.Dead(); }));
    }
}

TEST(ViewerTerminal, LongLinesTakeRowsOfTheTerminalAndPageBackTheSame) {
    DiskMachine m;
    Pane pane(m);
    if (!pane.Available()) GTEST_SKIP() << "tmux is not installed (scripts/deps.sh installs it)";
    std::string text;
    // Each line has 3 digits and 167 signs, 170 columns, then a tab and a bar. On 80 columns that
    // is 80 + 80 + 10, so a line takes three rows and the file 120.
    for (int i = 0; i < 40; ++i) text += std::to_string(100 + i) + std::string(167, '=') + "\t|\n";
    m.WriteFile(m.OnC("WIDE.TXT"), text);
    pane.Start(KOV_VIEWER_COM, "WIDE.TXT");
    ASSERT_TRUE(pane.WaitForPrompt());
    const auto first = pane.Screen();
    EXPECT_EQ(first[0], "100" + std::string(77, '='));
    EXPECT_EQ(first[1], std::string(80, '='));
    EXPECT_EQ(first[2], std::string(10, '=') + "      |");  // the tab runs to column 16 of its row
    EXPECT_EQ(first[3], "101" + std::string(77, '='));
    // A page of 23 rows: the second starts with the last row of line 107,
    // the third with the middle row of line 115.
    ASSERT_TRUE(pane.Page("Space", std::string(10, '=') + "      |"));
    ASSERT_TRUE(pane.Page("Space", std::string(80, '=')));
    EXPECT_EQ(pane.Screen()[1], std::string(10, '=') + "      |");
    ASSERT_TRUE(pane.Page("b", std::string(10, '=') + "      |"));
    EXPECT_EQ(pane.Screen()[1], "108" + std::string(77, '='));
    ASSERT_TRUE(pane.Page("b", first[0]));
    EXPECT_EQ(pane.Screen(), first);
}

TEST(ViewerTerminal, AHugeSparseFileShowsItsFirstPageAtOnce) {
    DiskMachine m;
    Pane pane(m);
    if (!pane.Available()) GTEST_SKIP() << "tmux is not installed (scripts/deps.sh installs it)";
    m.WriteFile(m.OnC("HUGE.BIN"), "");
    // Makes a file of 5 GiB without writing its data. The size lies above 4 GiB, so it does not
    // fit in 32 bits, and reading it all before the first page would run into the time limit of
    // the wait.
    ASSERT_EQ(::truncate(m.OnC("HUGE.BIN").c_str(), 5LL << 30), 0);
    pane.Start(KOV_VIEWER_COM, "HUGE.BIN");
    ASSERT_TRUE(pane.WaitForPrompt());
    const std::string zeros = " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  |................|";
    EXPECT_EQ(pane.Screen()[0], "00000000 " + zeros);
    // A row shows 16 bytes, so 23 rows cover 368 bytes, which is 170 in hexadecimal.
    ASSERT_TRUE(pane.Page("Space", "00000170 " + zeros));
    ASSERT_TRUE(pane.Page("b", "00000000 " + zeros));
    pane.Keys("q");
    ASSERT_TRUE(pane.WaitFor([&](const std::vector<std::string>&) { return pane.Dead(); }));
}

TEST(ViewerTerminal, FileContentsNeitherRetitleNorClearTheTerminal) {
    DiskMachine m;
    Pane pane(m);
    if (!pane.Available()) GTEST_SKIP() << "tmux is not installed (scripts/deps.sh installs it)";
    m.WriteFile(m.OnC("ESC.TXT"), "first\r\n\x1B]0;RETITLED\x07 after the title\r\n\x1B[2J\x1B[H after the clear\r\n" +
                                      Numbered(40));
    pane.Start(KOV_VIEWER_COM, "ESC.TXT");
    ASSERT_TRUE(pane.WaitForPrompt());
    auto screen = pane.Screen();
    EXPECT_EQ(screen[0], "first");
    // ESC and BEL must appear as the code page 437 pictures for 1B and 07, an arrow and a bullet.
    // Had the sequences been carried out, the title text would be missing here and the clear would
    // have wiped the rows above.
    EXPECT_EQ(screen[1], "\u2190]0;RETITLED\u2022 after the title");
    EXPECT_EQ(screen[2], "\u2190[2J\u2190[H after the clear");
    // tmux takes a title sequence from the program as the pane's title, so this catches one that
    // got through even if the screen looks right.
    EXPECT_EQ(pane.Show("#{pane_title}").find("RETITLED"), std::string::npos);
    pane.Keys("q");
}

TEST(ViewerTerminal, SettingsOfViewCfgBesideTheViewer) {
    DiskMachine m;
    Pane pane(m);
    if (!pane.Available()) GTEST_SKIP() << "tmux is not installed (scripts/deps.sh installs it)";
    m.CopyExecutable(KOV_VIEWER_COM, m.OnC("UTILS/V.COM"));
    m.WriteFile(m.OnC("UTILS/VIEW.CFG"), "lines=5\nhexwidth=4\n");
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end. 4 bytes and 26 letters make 30, which is eight rows of 4 and so more than one page of
    // 5.
    m.WriteFile(m.OnC("DATA.BIN"), std::string("\0\1\2\3ABCDEFGHIJKLMNOPQRSTUVWXYZ", 30));
    pane.Start(m.OnC("UTILS/V.COM"), "DATA.BIN");
    ASSERT_TRUE(pane.WaitFor([](const std::vector<std::string>& s) { return s.size() > 5 && s[5] == "-- more --"; }));
    auto screen = pane.Screen();
    EXPECT_EQ(screen[0], "00000000  00 01 02 03  |....|");
    // Row 4 starts at byte 4 * 4 = 16, hexadecimal 10. The letters start at byte 4, so this is the
    // 13th letter, M, or 4D.
    EXPECT_EQ(screen[4], "00000010  4D 4E 4F 50  |MNOP|");
    pane.Keys("q");
}

// Runs V.COM with its output on a pipe. As root, the viewer runs without the
// capabilities that pass over file permissions, so that a file of mode 000
// is as unreadable to it as to any user.
testutil::ProcResult RunWithPermissions(const DiskMachine& m, const std::string& file) {
    int out[2];
    if (::pipe(out) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::close(out[0]);
        ::close(out[1]);
        // Taking the capabilities out of the bounding set works through the exec that follows: a
        // root process gets its capabilities anew there, limited by that set. Exit code 125 marks
        // a failure to drop them, 127 a failed exec, so neither looks like the viewer's own 1.
        if (::geteuid() == 0) {
            if (::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
                ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0)
                ::_exit(125);
        }
        ::setenv("KOV_MACHINE", m.machineFile.c_str(), 1);
        ::execl(KOV_VIEWER_COM, KOV_VIEWER_COM, file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    testutil::ProcResult r;
    char buf[4096];
    ssize_t got;
    while ((got = ::read(out[0], buf, sizeof buf)) > 0) r.output.append(buf, static_cast<size_t>(got));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A viewer killed by a signal gives 128 plus the signal number, as a shell reports it, so a
    // crash cannot pass for exit code 1.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

TEST(ViewerMessages, EachFailureNamesItsOwnCause) {
    DiskMachine m;
    m.WriteFile(m.OnC("SECRET.TXT"), "secret");
    fs::permissions(m.OnC("SECRET.TXT"), fs::perms::none);
    fs::create_directories(m.OnC("DIR"));
    // NONE.TXT lacks only the file, NODIR\A.TXT already the directory, and Q: the drive; each has
    // to give its own message. The name is repeated as it was typed.
    struct Case {
        std::string file, output;
    } cases[] = {
        {"SECRET.TXT", "Access denied - SECRET.TXT\n"},
        {"DIR", "Access denied - DIR\n"},
        {"NONE.TXT", "File not found - NONE.TXT\n"},
        {"NODIR\\A.TXT", "Path not found - NODIR\\A.TXT\n"},
        {"Q:A.TXT", "Invalid drive - Q:A.TXT\n"},
    };
    for (const auto& c : cases) {
        auto r = RunWithPermissions(m, c.file);
        EXPECT_EQ(r.exitCode, 1) << c.file;
        EXPECT_EQ(r.output, c.output);
    }
}

TEST(ViewerMessages, ANameIsQuotedShortAndWithoutControlCharacters) {
    DiskMachine m;
    const std::string name = "\x1B]0;RETITLED\x07" + std::string(100000, 'N');
    auto r = RunWithPermissions(m, name);
    EXPECT_EQ(r.exitCode, 1);
    const size_t dash = r.output.find(" - ");
    ASSERT_NE(dash, std::string::npos) << r.output;
    // The quoted name stops after 80 characters: the escape sequence counts 13, so 67 of the
    // letters remain before the dots.
    EXPECT_EQ(r.output.substr(dash), " - \u2190]0;RETITLED\u2022" + std::string(67, 'N') + "...\n");
}

TEST(ViewerMessages, OutputToAPipeCarriesNoControlCharacters) {
    DiskMachine m;
    m.WriteFile(m.OnC("ESC.TXT"), "a\x1B[2J\x1B]0;T\x07 line of text with\x0E a few control characters\r\n");
    auto r = RunWithPermissions(m, "ESC.TXT");
    EXPECT_EQ(r.exitCode, 0);
    // Output to a pipe gets the same pictures as the terminal, and the DOS line end becomes a
    // plain newline.
    EXPECT_EQ(r.output, "a\u2190[2J\u2190]0;T\u2022 line of text with\u266B a few control characters\n");
}

}  // namespace
