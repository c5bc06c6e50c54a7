// Running programs end to end: the "Arguments to" dialog of a clicked entry
// and the Exec prompt, through to the line in the launcher block.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/launcher_block.h"
#include "platform/graphics/graph.h"
#include "platform/input/input.h"
#include "shell/core/globals.h"
#include "shell/core/shell_main.h"
#include "shell/panel/entry_table.h"
#include "shell/programs/run_programs.h"
#include "tests/harness/harness.h"

namespace {

std::vector<uint8_t> Frame() {
    const uint8_t* fb = gfx::Framebuffer();
    return std::vector<uint8_t>(fb, fb + gfx::kWidth * gfx::kHeight);
}

void DrawBackdrop() {
    for (int y = 0; y < gfx::kHeight; y++)
        for (int x = 0; x < gfx::kWidth; x++) gfx::PutPixel(x, y, (x / 5 + y * 3) % 16);
}

class ProgramsRun : public ::testing::Test {
protected:
    void SetUp() override {
        m.SetEnv("COMSPEC", "C:\\COMMAND.COM");
        m.SetEnv("PATH", "C:\\UTILS");
        m.WriteFile("C:\\UTILS\\LIST.EXE", "x");
        m.WriteFile("C:\\PROG.COM", "x");
        m.Install();
        ResetShellState();
        segment.fill(0xEE);
    }

    // Runs body in a shell whose launcher block is `segment`; returns the
    // exit code.
    int Run(const std::function<void()>& body, const std::string& script) {
        return harness::RunProgram(
            [&] {
                int driver = gfx::Detect, mode = 0;
                gfx::InitGraph(driver, mode, "");
                DrawBackdrop();
                LauncherSeg = segment.data();
                LauncherPresent = true;
                before = Frame();
                body();
                after = Frame();
                return 0;
            },
            script);
    }

    int ClickEntry(const std::string& name, const std::string& ext, const std::string& script) {
        return Run(
            [&] {
                Entries[1].Name = name;
                Entries[1].Ext = ext;
                Count = 1;
                ClickedIndex = 1;
                RunProgramEntry();
            },
            script);
    }

    int Exec(const std::string& script) {
        return Run([] { ExecCommand(""); }, script);
    }

    std::string ProgPath() const {
        return reinterpret_cast<const char*>(segment.data() + lblock::kProgPath);
    }
    // The tail as its length byte counts it; checks the closing CR.
    std::string CmdTail() const {
        int n = segment[lblock::kCmdTail];
        EXPECT_EQ(segment[lblock::kCmdTail + 1 + n], 0x0D);
        return std::string(reinterpret_cast<const char*>(segment.data() + lblock::kCmdTail + 1), n);
    }
    bool NothingHandedOver() const {
        return segment[lblock::kProgPath] == 0xEE && segment[lblock::kCmdTail] == 0xEE;
    }

    harness::TempMachine m;
    std::array<uint8_t, 65536> segment{};
    std::vector<uint8_t> before, after;
};

// Yes (165,230)-(233,290), No (243,230)-(311,290), Cancel (321,230)-(389,290).
// A key that comes while the button is still being released goes to the
// keyboard commands, so the scripts wait a poll before they type.
struct EntryCase {
    const char* what;
    const char* name;
    const char* ext;
    std::string script;
    const char* path;
    const char* tail;
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.what; }

class ProgramsRunEntry : public ProgramsRun, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(ProgramsRunEntry, HandsOverTheLine) {
    const EntryCase& c = GetParam();
    // The hand-over reads the mouse once more.
    ASSERT_EQ(ClickEntry(c.name, c.ext, c.script + "wait 1\n"), lblock::kExitProgram);
    EXPECT_EQ(ProgPath(), c.path);
    EXPECT_EQ(CmdTail(), c.tail);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProgramsRunEntry,
    ::testing::Values(
        EntryCase{"no on a batch file", "GO", ".BAT", "click 270 260\n", "C:\\COMMAND.COM", " /C GO.BAT"},
        EntryCase{"no on a program", "EDIT", ".COM", "click 270 260\n", "EDIT.COM", ""},
        EntryCase{"yes with arguments", "LIST", ".EXE", "click 200 260\nwait 1\ntype -v x\nkey Enter\n",
                  "LIST.EXE", " -v x"},
        EntryCase{"yes on a 4DOS batch file", "GO", ".BTM", "click 165 230\nwait 1\ntype a\nkey Enter\n",
                  "C:\\COMMAND.COM", " /C GO.BTM a"},
        EntryCase{"yes with an empty line", "EDIT", ".COM", "click 233 290\nwait 1\nkey Enter\n", "EDIT.COM", " "},
        EntryCase{"yes then esc", "EDIT", ".COM", "click 200 260\nwait 1\ntype abc\nkey Esc\n", "EDIT.COM", " "},
        EntryCase{"esc while waiting does not end the wait", "EDIT", ".COM",
                  "key Esc\nclick 270 260\n", "EDIT.COM", ""},
        EntryCase{"host-shell characters are plain text", "PROG", ".COM",
                  "click 200 260\nwait 1\ntype a&b $x (y) 'z' !%^; >o |p\nkey Enter\n", "PROG.COM",
                  " a&b $x (y) 'z' !%^; >o |p"}));

TEST_F(ProgramsRun, DialogNamesTheEntry) {
    ASSERT_EQ(ClickEntry("EDIT", ".COM", "wait 1\n"), 3);
    EXPECT_EQ(harness::TextAt(165, 215), "Arguments to EDIT.COM ?");
    EXPECT_TRUE(NothingHandedOver());
}

TEST_F(ProgramsRun, MouseJumpsIntoTheDialog) {
    for (bool jumps : {false, true}) {
        ASSERT_EQ(Run(
                      [&] {
                          MouseJumps = jumps;
                          input::MouseShow();  // as the main loop has it
                          input::MouseSetPos(20, 30);
                          Entries[1].Name = "EDIT";
                          Entries[1].Ext = ".COM";
                          ClickedIndex = 1;
                          RunProgramEntry();
                      },
                      "wait 2\n"),
                  3);
        display::CursorImage cursor = input::CurrentCursor();
        EXPECT_TRUE(cursor.visible);
        EXPECT_EQ(cursor.x, jumps ? 272 : 20);
        EXPECT_EQ(cursor.y, jumps ? 260 : 30);
    }
}

// A press outside the three buttons counts as Cancel: nothing is handed
// over and the screen is put back.
TEST_F(ProgramsRun, PressOutsideTheButtonsCancels) {
    for (const char* click : {"click 350 260\n", "click 10 10\n", "click 240 260\n",
                              "click 200 295\n", "click 390 260\n"}) {
        segment.fill(0xEE);
        ASSERT_EQ(ClickEntry("GO", ".BAT", click), 0) << click;
        EXPECT_TRUE(NothingHandedOver()) << click;
        EXPECT_TRUE(after == before) << click;
    }
}

TEST_F(ProgramsRun, EscHitIsClearedAfterThePress) {
    ASSERT_EQ(ClickEntry("GO", ".BAT", "key Esc\nclick 350 260\n"), 0);
    EXPECT_FALSE(EscHit);
}

struct ExecCase {
    const char* input;
    const char* path;
    const char* tail;
};

void PrintTo(const ExecCase& c, std::ostream* os) { *os << '"' << c.input << '"'; }

class ProgramsRunExec : public ProgramsRun, public ::testing::WithParamInterface<ExecCase> {};

TEST_P(ProgramsRunExec, HandsOverTheLine) {
    const ExecCase& c = GetParam();
    ASSERT_EQ(Exec(std::string("type ") + c.input + "\nkey Enter\nwait 1\n"), lblock::kExitProgram);
    EXPECT_EQ(ProgPath(), c.path);
    EXPECT_EQ(CmdTail(), c.tail);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProgramsRunExec,
    ::testing::Values(ExecCase{"dir /w", "C:\\COMMAND.COM", " /C DIR /w"},
                      ExecCase{"cd \\dos", "C:\\COMMAND.COM", " /C CD \\dos"},
                      ExecCase{"list -v x", "C:\\UTILS\\LIST.EXE", " -v x"},
                      ExecCase{"prog.com a&b $x (y) 'z' !%^;", "prog.com", " a&b $x (y) 'z' !%^;"}));

// Not found: the message box, then back with nothing handed over and the
// screen as it was. The box is read while it waits for its click, in a child
// process: a run that ends inside the box leaves the box's saved image behind.
TEST_F(ProgramsRun, ExecNotFoundShowsTheMessage) {
    const struct {
        const char* input;
        std::string message;  // centred on x = 300
    } cases[] = {{"cd..", "File not found: cd.."}, {"ECHO hi", "File not found: ECHO"}, {" list", "File not found"}};
    for (const auto& c : cases) {
        const char* input = c.input;
        EXPECT_EXIT(
            {
                bool shown = Exec(std::string("type ") + input + "\nkey Enter\nwait 1\n") == 3 &&
                             harness::TextAt(300 - 4 * static_cast<int>(c.message.size()), 215) == c.message &&
                             NothingHandedOver();
                std::_Exit(shown ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << input;

        segment.fill(0xEE);
        ASSERT_EQ(Exec(std::string("type ") + input + "\nkey Enter\nclick 300 225\n"), 0) << input;
        EXPECT_TRUE(NothingHandedOver()) << input;
        EXPECT_TRUE(after == before) << input;
    }
}

// A name that is no DOS program or batch file on the DOS PATH names the
// host program of the host PATH, handed over as typed; the host PATH's
// folders inside a drive, and relative ones, which name the current
// directory, are passed over.
TEST_F(ProgramsRun, ExecRunsAHostProgramOfTheHostPathOnly) {
    const std::string bin = m.root + "/hostbin";
    auto executable = [](const std::string& path) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "#!/bin/sh\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    };
    executable(bin + "/kovhostprobe");
    executable(m.HostPath("C:\\UTILS") + "/kovinside");
    executable(m.HostPath("C:\\") + "/kovhere");
    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    ::setenv("PATH", (m.HostPath("C:\\UTILS") + ":.::" + bin).c_str(), 1);
    const int found = Exec("type kovhostprobe -s C:\\UTILS\nkey Enter\nwait 1\n");
    const std::string path = ProgPath(), tail = found == lblock::kExitProgram ? CmdTail() : "";
    std::vector<int> passedOver;
    for (const char* name : {"kovinside", "kovhere"}) {
        segment.fill(0xEE);
        passedOver.push_back(Exec(std::string("type ") + name + "\nkey Enter\nclick 300 225\n"));
        EXPECT_TRUE(NothingHandedOver()) << name;
    }
    ::setenv("PATH", saved.c_str(), 1);
    ASSERT_EQ(found, lblock::kExitProgram);
    EXPECT_EQ(path, "kovhostprobe");
    EXPECT_EQ(tail, " -s C:\\UTILS");
    EXPECT_EQ(passedOver, (std::vector<int>{0, 0}));
}

TEST_F(ProgramsRun, EmptyLineRunsNothing) {
    ASSERT_EQ(Exec("key Enter\n"), 0);
    EXPECT_TRUE(NothingHandedOver());
    EXPECT_TRUE(after == before);
    ASSERT_EQ(Exec("type dir\nkey Esc\n"), 0);
    EXPECT_TRUE(NothingHandedOver());
}

}  // namespace
