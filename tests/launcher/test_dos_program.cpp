// The pieces of running a DOS program in DOSBox that need no DOSBox: which
// files are DOS programs, the generated configuration and batch, the exit
// code read back, the screen dump.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "launcher/dos_program.h"
#include "launcher/dos_run_folder.h"
#include "launcher/dos_screen.h"
#include "launcher/dosbox_config.h"
#include "platform/machine/machine.h"
#include "tests/launcher/process_util.h"

namespace fs = std::filesystem;

namespace {

// Checks the text and bytes that go into and come out of a DOS run by comparing them with
// hand-made expectations. SampleRun supplies one run description for both the configuration and
// the batch tests, and tests that need a variant change their own copy. RunSearch is a small batch
// interpreter that executes the generated exit code search, while Dump and Put build screen images
// cell by cell for the text conversion. The last test installs a machine for the whole process and
// has to reset it before the next case.
struct FileCase {
    const char* name;
    std::string bytes;
    bool dos;
};

TEST(DosProgram, TellsDosProgramsFromHostExecutables) {
    const fs::path dir = fs::temp_directory_path() / ("kov-dosprog-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The first bytes decide for MZ and ZM, whatever the extension, as OVERLAY.DAT shows. Without
    // them only a .COM name, in either case, can make a program, and then the content must not be
    // empty, text, a script or ELF. Explicit lengths keep the zero bytes that a plain literal
    // would end at.
    const FileCase cases[] = {
        {"A.EXE", std::string("MZ\x20\x00", 4), true},
        {"B.EXE", std::string("ZM\x20\x00", 4), true},
        {"OVERLAY.DAT", "MZ rest", true},
        {"HELLO.COM", std::string("\xb4\x09\xba\x08\x01", 5), true},
        {"lower.com", std::string("\xcd\x20", 2), true},
        {"HOST.COM", std::string("\x7f" "ELF\x02\x01", 6), false},
        {"SCRIPT.COM", "#!/bin/sh\necho\n", false},
        {"TEXT.COM", "touch PWNED\r\n", false},
        {"EMPTY.COM", "", false},
        {"HOST.EXE", std::string("\x7f" "ELF\x02\x01", 6), false},
        {"TEXT.EXE", "plain text", false},
        {"README.TXT", std::string("\xcd\x20", 2), false},
    };
    for (const auto& c : cases) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before IsDosProgram opens the file.
        std::ofstream(dir / c.name, std::ios::binary) << c.bytes;
        EXPECT_EQ(runner::IsDosProgram((dir / c.name).string()), c.dos) << c.name;
    }
    EXPECT_FALSE(runner::IsDosProgram((dir / "MISSING.COM").string()));
    fs::remove_all(dir);
}

TEST(DosProgram, JoinsArgumentsIntoATail) {
    EXPECT_EQ(runner::JoinTail({}), "");
    EXPECT_EQ(runner::JoinTail({"A.TXT", "-x", "C:\\B"}), "A.TXT -x C:\\B");
}

// Runs the part of a batch that the exit code search uses (labels, "if
// errorlevel N goto L", "goto L", "echo N>FILE") for one errorlevel and
// returns what it echoes into the file.
std::string RunSearch(const std::string& batch, int errorlevel) {
    std::vector<std::string> lines;
    std::istringstream in(batch);
    // getline takes off only the '\n'. A '\r' would stay in the labels and in the returned text.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::map<std::string, size_t> labels;
    // Labels are collected before anything runs, because a goto may lead forward to a line not yet
    // reached.
    for (size_t i = 0; i < lines.size(); ++i)
        if (!lines[i].empty() && lines[i][0] == ':') labels[lines[i].substr(1)] = i;
    size_t pc = 0;
    // The step limit turns a search that loops forever into the result "no end" instead of a
    // hanging test.
    for (int steps = 0; pc < lines.size() && steps < 10000; ++steps) {
        const std::string& l = lines[pc++];
        std::string target;
        if (l.rfind("if errorlevel ", 0) == 0) {
            std::istringstream words(l.substr(14));
            int n = 0;
            std::string go;
            words >> n >> go >> target;
            // DOS takes the branch when the code is N or higher. With code 7, "if errorlevel 8"
            // falls through to the next line and "if errorlevel 7" jumps.
            if (errorlevel < n) continue;
        } else if (l.rfind("goto ", 0) == 0) {
            target = l.substr(5);
        } else if (l.rfind("echo ", 0) == 0) {
            return l.substr(5);
        } else {
            continue;
        }
        if (target == "done") return "done without a code";
        if (!labels.count(target)) return "no label " + target;
        // DOS tells labels apart by their first eight characters only, so a longer one could lead
        // to the wrong place.
        EXPECT_LE(target.size(), 8u) << target;
        pc = labels[target] + 1;
    }
    return "no end";
}

TEST(DosboxConfig, ExitCodeSearchWritesEveryCode) {
    const std::string batch = dosrun::ExitCodeTests('Y');
    // All 256 codes are tried, since one wrong bound in the search would spoil only the codes next
    // to it.
    for (int code = 0; code <= 255; ++code)
        ASSERT_EQ(RunSearch(batch, code), std::to_string(code) + ">Y:\\EXITCODE.TXT") << code;
}

TEST(DosboxConfig, ReadsTheExitCodeFile) {
    // -1 stands for the word "none", which the batch itself writes to the file; -2 stands for
    // content that is no code from 0 to 255, an empty file included.
    const std::pair<const char*, int> cases[] = {
        {"0\r\n", 0}, {"7\r\n", 7}, {"255\r\n", 255}, {" 12\r\n", 12}, {"none\r\n", -1},
        {"", -2}, {"256\r\n", -2}, {"x\r\n", -2}, {"1234\r\n", -2},
    };
    for (const auto& [text, code] : cases) EXPECT_EQ(dosrun::ParseExitCode(text), code) << text;
}

TEST(DosboxConfig, BatchTextDoublesPercentSignsAndDropsControls) {
    EXPECT_EQ(dosrun::BatchText("100% %1"), "100%% %%1");
    // Each control character becomes one space, so "\r\n" leaves two. A line break passed through
    // would start a new batch command.
    EXPECT_EQ(dosrun::BatchText("a\r\nb\tc"), "a  b c");
}

dosrun::DosboxRun SampleRun() {
    dosrun::DosboxRun run;
    // The third value of a drive makes it a cdrom mount and the fourth a floppy mount. B has both
    // set and is expected as cdrom, so the third wins.
    run.drives = {{'A', "/tmp/run/A", false, true}, {'C', "/tmp/run/C", false, false},
                  {'D', "/tmp/run/D", true, false}, {'B', "/tmp/run/B", true, true}};
    run.otherDirs = {"D:\\X"};
    run.currentDir = "C:\\WORK";
    run.program = "D:\\X\\HELLO.COM";
    // The tail brings its own leading space, which separates it from the program name. The double
    // space inside has to survive, while the percent sign is doubled for the batch.
    run.tail = " a  100%";
    run.env = {{"PATH", "C:\\UTILS"}, {"PROMPT", "$p$g"}, {"BAD", "a>b"}};
    run.privateLetter = 'Y';
    run.privateFolder = "/tmp/run/RUN";
    return run;
}

TEST(DosboxConfig, MountsEveryDriveAsItIsAndStartsTheBatch) {
    const std::string c = dosrun::DosboxConfig(SampleRun());
    // Only the text from this section on is searched, so a matching line elsewhere in the
    // configuration would not count.
    const std::string autoexec = c.substr(c.find("[autoexec]"));
    for (const char* line : {"mount A /tmp/run/A -t floppy > NUL\n", "mount C /tmp/run/C > NUL\n",
                             "mount D /tmp/run/D -t cdrom > NUL\n", "mount B /tmp/run/B -t cdrom > NUL\n",
                             "mount Y /tmp/run/RUN > NUL\n", "Y:\\RUN.BAT\n"})
        EXPECT_NE(autoexec.find(line), std::string::npos) << line << "\n" << autoexec;
    EXPECT_EQ(c.find("nosound"), std::string::npos);
    auto silent = SampleRun();
    silent.silent = true;
    EXPECT_NE(dosrun::DosboxConfig(silent).find("nosound=true"), std::string::npos);
}

TEST(DosboxConfig, AutoexecOfTwentyFiveLongMountsStaysWithinDosboxsLimit) {
    dosrun::DosboxRun run = SampleRun();
    run.drives.clear();
    const std::string folder = "/tmp/" + std::string(40, 'x') + "/kov-dos-abcdef";
    for (char letter = 'A'; letter <= 'Y'; ++letter)
        run.drives.push_back({letter, folder + "/" + letter, letter == 'E', letter < 'C'});
    const std::string c = dosrun::DosboxConfig(run);
    EXPECT_LT(c.size() - c.find("[autoexec]"), 4096u);
}

TEST(DosboxConfig, BatchSetsTheMachineAndRunsTheProgramWithItsTail) {
    const std::string b = dosrun::DosboxBatch(SampleRun());
    // NUL exists in every directory that exists, so testing for C:\WORK\NUL is the DOS way to ask
    // whether a directory is there.
    for (const char* line : {"set PATH=C:\\UTILS\r\n", "set PROMPT=$p$g\r\n", "cd D:\\X\r\n", "if not exist C:\\WORK\\NUL goto missing\r\nC:\r\ncd \\WORK\r\n",
                             "if not exist D:\\X\\HELLO.COM goto missing\r\n", "D:\\X\\HELLO.COM a  100%%\r\n",
                             "echo none>Y:\\EXITCODE.TXT\r\n", ":done\r\nY:\r\nSCREEN.COM\r\nexit\r\n"})
        EXPECT_NE(b.find(line), std::string::npos) << line;
    // DOSBox would take the value's '>' as a redirection.
    EXPECT_EQ(b.find("BAD"), std::string::npos);
    // The program comes after the directories and before the search.
    EXPECT_LT(b.find("cd \\WORK"), b.find("D:\\X\\HELLO.COM a"));
    EXPECT_LT(b.find("D:\\X\\HELLO.COM a"), b.find(":E000255"));
}

// Assembles the source anew and compares it byte for byte with the built-in program, so a change
// to one without the other fails. Where nasm is missing the test is skipped.
TEST(DosScreen, DumpProgramIsItsAssembledSource) {
    const char* nasm = "/usr/bin/nasm";
    if (::access(nasm, X_OK) != 0) GTEST_SKIP() << "nasm is not installed";
    const std::string out = (fs::temp_directory_path() / ("kov-screen-" + std::to_string(::getpid()))).string();
    const std::string cmd = std::string(nasm) + " -f bin -o " + out + " " KOV_SOURCE_DIR "/launcher/screen_dump.asm";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream f(out, std::ios::binary);
    const std::vector<uint8_t> assembled((std::istreambuf_iterator<char>(f)), {});
    fs::remove(out);
    EXPECT_EQ(assembled, dosrun::ScreenDumpProgram());
}

// The first 256 bytes follow the BIOS data area: mode at 0x49, columns at 0x4A, the number of the
// last row at 0x84. After them come 4000 cells of two bytes, the character and then its attribute,
// all blank at first.
std::vector<uint8_t> Dump(uint8_t mode, int columns, int rows) {
    std::vector<uint8_t> d(256 + 8000, 0);
    d[0x49] = mode;
    d[0x4A] = static_cast<uint8_t>(columns);
    d[0x84] = static_cast<uint8_t>(rows - 1);
    for (size_t i = 256; i < d.size(); i += 2) d[i] = ' ', d[i + 1] = 7;
    return d;
}

void Put(std::vector<uint8_t>& d, int columns, int row, int col, const std::string& text) {
    // Columns must be the value given to Dump. Row 2, column 4 at 80 columns is cell 164, so its
    // character is at 256 + 328 = 584. Attributes are left as they are, and nothing checks the
    // bounds.
    for (size_t i = 0; i < text.size(); ++i) d[256 + (row * columns + col + i) * 2] = static_cast<uint8_t>(text[i]);
}

TEST(DosScreen, TextOfTheScreenDownToItsLastLine) {
    auto d = Dump(3, 80, 25);
    Put(d, 80, 0, 0, "Hello from DOS");
    Put(d, 80, 2, 4, "\xC9\xCD box");
    // Blanks at the end of a row and rows below the last text are dropped, but the empty row
    // between is kept. Bytes C9 and CD are box characters of code page 437 and come out as UTF-8.
    EXPECT_EQ(dosrun::ScreenText(d), "Hello from DOS\r\n\r\n    \xE2\x95\x94\xE2\x95\x90 box\r\n");
    auto wide = Dump(3, 40, 25);
    // At 40 columns row 1 starts at byte 336. Read with a fixed width of 80, the word would land
    // in the middle of row 0.
    Put(wide, 40, 1, 0, "forty");
    EXPECT_EQ(dosrun::ScreenText(wide), "\r\nforty\r\n");
    EXPECT_EQ(dosrun::ScreenText(Dump(3, 80, 25)), "");
}

TEST(DosScreen, GraphicsModesAndShortDumpsGiveNothing) {
    auto graphics = Dump(0x13, 40, 25);
    Put(graphics, 40, 0, 0, "junk");
    EXPECT_EQ(dosrun::ScreenText(graphics), "");
    auto d = Dump(3, 80, 25);
    // 356 bytes cannot hold the 4000 that 80 by 25 cells take, although the mode and size at the
    // front are valid.
    d.resize(256 + 100);
    EXPECT_EQ(dosrun::ScreenText(d), "");
    EXPECT_EQ(dosrun::ScreenText({}), "");
}

// DOSBox's private drive (the exit code, the screen dump) takes a letter
// that no drive of the machine has, wherever the mapped drives stand; with
// every letter D: to Y: mapped nothing is run.
TEST(DosRunFolder, PrivateLetterIsNoneOfTheMappedDrives) {
    testutil::DiskMachine m;
    struct Case {
        std::string mapped;  // letters mapped besides C:
        // The search goes down from Y. In the last case A, B and Z are still unmapped, yet none of
        // them is taken.
        char expected;       // 0: nothing is run
    } cases[] = {{"", 'Y'}, {"Y", 'X'}, {"XY", 'W'}, {"DEFGHIJKLMNOPQRSTUVWY", 'X'},
                 {"DEFGHIJKLMNOPQRSTUVWXY", 0}};
    for (const Case& c : cases) {
        std::string text = "drive C " + m.c + "\ncurrent C:\\\nlastdrive Z\n";
        for (char letter : c.mapped) {
            fs::create_directories(m.root + "/" + letter);
            text += std::string("drive ") + letter + " " + m.root + "/" + letter + "\n";
        }
        machine::Install(machine::ParseMachineText(text, "test"));
        dosrun::RunFolder folder;
        dosrun::DosboxRun run;
        std::string error;
        const bool made = folder.Make("C:\\X.COM", "", true, run, error);
        // The checks are EXPECT and not ASSERT, so that a failing case still reaches the reset at
        // the end of the loop and its machine does not leak into later tests.
        EXPECT_EQ(made, c.expected != 0) << c.mapped << ": " << error;
        if (c.expected) {
            EXPECT_EQ(run.privateLetter, c.expected) << c.mapped;
            for (const auto& d : run.drives) EXPECT_NE(d.letter, run.privateLetter) << c.mapped;
            // The count is C: plus the mapped letters. The private drive is not in the list.
            EXPECT_EQ(run.drives.size(), c.mapped.size() + 1) << c.mapped;
        } else {
            EXPECT_NE(error.find("a free drive letter"), std::string::npos) << error;
        }
        machine::Reset();
    }
}

}  // namespace
