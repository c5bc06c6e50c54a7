// Programs the shell hands over run on kov's text screen: with the headless
// display a script's keys reach them and its shots show what they printed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/e2e_util.h"

namespace fs = std::filesystem;

namespace {

class TextScreenE2e : public e2e::ShellEndToEnd {
protected:
    // The rows of a text screen shot that hold text.
    static std::vector<std::string> Rows(const e2e::Screen& s) {
        std::vector<std::string> rows;
        for (int r = 0; r < 25; ++r) rows.push_back(s.TextRow(r));
        return rows;
    }

    static bool HasRowStarting(const std::vector<std::string>& rows, const std::string& start) {
        for (const auto& r : rows)
            if (r.rfind(start, 0) == 0) return true;
        return false;
    }
};

TEST_F(TextScreenE2e, TheInterpretersDirIsSeenOnTheTextScreenAndTheShellComesBack) {
    m.Write("HELLO.TXT", "hi\r\n");
    m.Write("NOTES.TXT", "some notes\r\n");
    // C:\ lists UTILS, then COMMAND.COM, HELLO.TXT, NOTES.TXT.
    auto r = RunScript(
        "wait 2\n"
        "shot list.png\n"
        "click 100 57\n"      // COMMAND.COM: the arguments dialog
        "wait 1\n"
        "click 277 260\n"     // No: the interpreter reads command lines
        "wait 3\n"            // the shell hands over; the rest waits for the prompt
        "type dir\n"
        "key Enter\n"
        "shot dir.png\n"
        "type exit\n"
        "key Enter\n"
        "wait 3\n"
        "shot back.png\n"
        "key Esc\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Shot("list.png").TextAt(80, 53, 8), "COMMAND") << "the list is not as this test expects";
    const auto rows = Rows(Shot("dir.png"));
    std::string all;
    for (const auto& row : rows) all += row + "\n";
    EXPECT_TRUE(HasRowStarting(rows, "C:\\>dir")) << all;
    EXPECT_TRUE(HasRowStarting(rows, "HELLO    TXT")) << all;
    EXPECT_TRUE(HasRowStarting(rows, "NOTES    TXT")) << all;
    EXPECT_TRUE(HasRowStarting(rows, "UTILS        <DIR>")) << all;
    EXPECT_EQ(Shot("back.png").TextAt(110, 11, 40), "Directory of C:\\");
}

TEST_F(TextScreenE2e, KeysGoToTheProgramOnlyWhenItWaitsForThem) {
    // The shell's steps after a program that reads nothing stay for the shell.
    m.Write("A.BAT", "@echo off\r\necho one\r\necho two\r\n");
    // C:\ lists UTILS, then A.BAT.
    auto r = RunScript(
        "wait 2\n"
        "click 100 57\n"      // A.BAT: the arguments dialog
        "wait 1\n"
        "click 277 260\n"     // No
        "wait 3\n"
        "shot back.png\n"
        "key Esc\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("one"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("two"), std::string::npos) << r.output;
    EXPECT_EQ(Shot("back.png").TextAt(110, 11, 40), "Directory of C:\\");
}

TEST_F(TextScreenE2e, AFullScreenHostProgramDrawsItsScreenAndTakesItsKeys) {
    if (!fs::exists("/usr/bin/less")) GTEST_SKIP() << "needs less";
    std::string text;
    for (int i = 1; i <= 60; ++i) text += "line " + std::to_string(100 + i) + "\n";
    m.Write("LONG.TXT", text);
    m.Write("UTILS\\PAGE.BAT", "@echo off\r\nless %1\r\n");
    auto r = RunScript(
        "wait 2\n"
        "click 40 330\n"      // Exec
        "wait 1\n"
        "type page long.txt\n"
        "key Enter\n"
        "wait 3\n"           // the shell hands over; less shows its first page
        "shot first.png\n"
        "key PgDn\n"
        "shot second.png\n"
        "key q\n"
        "wait 3\n"
        "shot back.png\n"
        "key Esc\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto first = Rows(Shot("first.png"));
    EXPECT_EQ(first[0], "line 101");
    EXPECT_EQ(first[23], "line 124");
    const auto second = Rows(Shot("second.png"));
    std::string all;
    for (const auto& row : second) all += row + "\n";
    EXPECT_EQ(second[0], "line 125") << all;  // the next page
    EXPECT_EQ(second[23], "line 148") << all;
    EXPECT_FALSE(HasRowStarting(second, "line 101")) << all;
    EXPECT_EQ(Shot("back.png").TextAt(110, 11, 40), "Directory of C:\\");
}

TEST_F(TextScreenE2e, AProgramThatFloodsItsTerminalWithQueriesGetsEveryAnswerAndKovGoesOn) {
    // It asks for the cursor position 20,000 times without reading, then
    // reads the answers and writes how many came.
    fs::copy_file(KOV_UNRULY_PROGRAM, m.driveC + "/FLOOD.COM");
    // C:\ lists UTILS, then COMMAND.COM, FLOOD.COM.
    auto r = RunScript(
        "wait 2\n"
        "click 100 68\n"      // FLOOD.COM: the arguments dialog
        "wait 1\n"
        "click 277 260\n"     // No
        "wait 3\n"
        "shot back.png\n"
        "key Esc\n");
    ASSERT_EQ(r.exitCode, 0) << r.output.substr(0, 2000);
    std::string count;
    std::ifstream(m.driveC + "/FLOOD.LOG") >> count;
    EXPECT_EQ(count, "20000");
    EXPECT_EQ(Shot("back.png").TextAt(110, 11, 40), "Directory of C:\\");
}

}  // namespace

namespace {

// A host program typed at Exec, with no batch file for it: found on the host
// PATH and run with its drive paths as host paths; a name found nowhere is
// named in the message.
TEST_F(TextScreenE2e, ExecRunsAHostProgramOfTheHostPath) {
    if (!e2e::HostHas("uname") || !e2e::HostHas("ls")) GTEST_SKIP() << "needs uname and ls";
    m.Write("DOCS\\Readme.txt", "read me\r\n");
    std::filesystem::rename(m.driveC + "/DOCS/Readme.txt", m.driveC + "/DOCS/notes of mine.txt");
    auto r = RunScript(
        "wait 2\n"
        "click 40 330\n"      // Exec
        "wait 1\n"
        "type uname -s\n"
        "key Enter\n"
        "wait 3\n"
        "click 40 330\n"      // Exec
        "wait 1\n"
        "type ls -1 c:\\docs\n"
        "key Enter\n"
        "wait 3\n"
        "click 40 330\n"      // Exec
        "wait 1\n"
        "type nosuchprogram-kov -x\n"
        "key Enter\n"
        "wait 1\n"
        "shot missing.png\n"
        "click 300 225\n"
        "wait 1\n"
        "key Esc\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Linux"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("notes of mine.txt"), std::string::npos) << r.output;
    const std::string missing = "File not found: nosuchprogram-kov";
    EXPECT_EQ(Shot("missing.png").TextAt(300 - 4 * static_cast<int>(missing.size()), 215, 40), missing);
}

}  // namespace

namespace {

// The viewer on kov's text screen: a UTF-8 file shows its characters in the
// PC font, one the code page lacks as a stand-in in reversed colours; a DOS
// text file shows its bytes.
TEST_F(TextScreenE2e, TheViewerShowsUtf8AsItsCharactersAndDosTextAsItsBytes) {
    m.Write("NOTES.TXT", "\xc3\x89t\xc3\xa9 20\xe2\x82\xac \xc3\xb1\n");
    m.Write("OLD.TXT", "\x90t\x82 20\x9b \xa4\r\n");
    // C:\ lists UTILS, then COMMAND.COM, NOTES.TXT, OLD.TXT.
    auto r = RunScript(
        "wait 2\n"
        "click 100 68 right\n"   // NOTES.TXT in the viewer
        "wait 3\n"
        "shot notes.png\n"
        "key q\n"
        "wait 3\n"
        "click 100 79 right\n"   // OLD.TXT
        "wait 3\n"
        "shot old.png\n"
        "key q\n"
        "wait 3\n"
        "key Esc\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const e2e::Screen notes = Shot("notes.png");
    EXPECT_EQ(notes.TextRow(0), "\x90t\x82 20? \xa4");
    // The stand-in's cell is marked: its background is another colour.
    EXPECT_NE(notes.Pixel(6 * 8, 40), notes.Pixel(3 * 8, 40));
    const e2e::Screen old = Shot("old.png");
    EXPECT_EQ(old.TextRow(0), "\x90t\x82 20\x9b \xa4");
    EXPECT_EQ(old.Pixel(6 * 8, 40), old.Pixel(3 * 8, 40));
}

}  // namespace
