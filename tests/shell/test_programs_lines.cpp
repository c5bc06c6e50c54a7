// The command lines built for typed and clicked programs, and the search
// along PATH.

#include <gtest/gtest.h>

#include <string>

#include "platform/dos/dos.h"
#include "shell/programs/run_programs.h"
#include "tests/harness/harness.h"

namespace {

// C:\ is current. LIST.EXE and RUN.BAT on the path, TOOL.COM on the path and
// TOOL.EXE in the current directory, DIRPROG.COM a directory in C:\UTILS and
// a file in C:\BIN.
class ProgramsLines : public ::testing::Test {
protected:
    // D is mapped because D:\D.COM is among the files. The tests compare paths and lines and start
    // nothing, so one letter of content is enough.
    void SetUp() override {
        m.MapDrive('D');
        m.SetEnv("COMSPEC", "C:\\COMMAND.COM");
        m.SetEnv("PATH", "C:\\UTILS;C:\\BIN");
        for (const char* f : {"C:\\COMMAND.COM", "C:\\UTILS\\LIST.EXE", "C:\\UTILS\\RUN.BAT",
                              "C:\\UTILS\\X.BTM", "C:\\BIN\\TOOL.COM", "C:\\TOOL.EXE",
                              "C:\\GO.BAT", "C:\\BIN\\DIRPROG.COM", "C:\\PROG.COM",
                              "C:\\ROOTONLY.COM", "D:\\D.COM"})
            m.WriteFile(f, "x");
        m.MakeDir("C:\\UTILS\\DIRPROG.COM");
        m.Install();
    }
    harness::TempMachine m;
};

struct LineCase {
    const char* input;
    const char* line;  // nullptr: "File not found"
};

// The quotes keep a leading blank visible, as in the row for list with a blank before it.
void PrintTo(const LineCase& c, std::ostream* os) { *os << '"' << c.input << '"'; }

// WithParamInterface is used instead of TestWithParam, which would bring in testing::Test a second
// time beside ProgramsLines. SetUp builds a fresh machine for each row.
class ProgramsExecLine : public ProgramsLines, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ProgramsExecLine, HandsOverThisLine) {
    std::string line;
    bool found = ExecCommandLine(GetParam().input, line);
    if (GetParam().line == nullptr) {
        EXPECT_FALSE(found) << line;
    } else {
        ASSERT_TRUE(found);
        EXPECT_EQ(line, GetParam().line);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProgramsExecLine,
    ::testing::Values(
        LineCase{"dir /w", "C:\\COMMAND.COM /C DIR /w"},
        LineCase{"DIR", "C:\\COMMAND.COM /C DIR"},
        LineCase{"cd \\dos", "C:\\COMMAND.COM /C CD \\dos"},
        LineCase{"Ver  x", "C:\\COMMAND.COM /C VER  x"},
        LineCase{"cd..", nullptr},
        LineCase{"ECHO hi", nullptr},
        LineCase{"set", nullptr},
        LineCase{"md x", nullptr},
        LineCase{"cls", nullptr},
        LineCase{"list -v x", "C:\\UTILS\\LIST.EXE -v x"},
        LineCase{"tool", "C:\\BIN\\TOOL.COM"},
        LineCase{"tool.exe a", "tool.exe a"},
        LineCase{" list", nullptr},
        LineCase{"go", "C:\\COMMAND.COM /C GO.BAT"},
        LineCase{"go.bat 1 2", "C:\\COMMAND.COM /C go.bat 1 2"},
        LineCase{"run x", "C:\\COMMAND.COM /C C:\\UTILS\\RUN.BAT x"},
        LineCase{"x", "C:\\COMMAND.COM /C C:\\UTILS\\X.BTM"},
        LineCase{"C:\\UTILS\\LIST.EXE y", "C:\\UTILS\\LIST.EXE y"},
        LineCase{"list.exe", "C:\\UTILS\\list.exe"},
        LineCase{"dirprog", "C:\\BIN\\DIRPROG.COM"},
        LineCase{"nothing", nullptr},
        LineCase{"prog.com a&b $x (y) 'z' !%^;", "prog.com a&b $x (y) 'z' !%^;"}));

TEST_F(ProgramsLines, EveryInternalCommandGoesToTheInterpreter) {
    // Same order and spelling as InternalCommands. The loop runs to kInternalCommandCount, so a
    // command added there needs its name here at the same place.
    const char* expected[] = {"DEL", "BREAK", "COPY", "TYPE", "CD", "DATE", "PATH",
                              "DIR", "PROMPT", "VER", "VERIFY", "VOL", "REN"};
    for (int i = 0; i < kInternalCommandCount; i++) {
        EXPECT_STREQ(InternalCommands[i], expected[i]);
        std::string lower = expected[i];
        // Works because the names consist of the letters A to Z alone.
        for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
        std::string line;
        ASSERT_TRUE(ExecCommandLine(lower + " z", line)) << lower;
        // The command comes out in the capitals of the table, while the argument stays as typed.
        EXPECT_EQ(line, std::string("C:\\COMMAND.COM /C ") + expected[i] + " z");
    }
}

TEST_F(ProgramsLines, WithoutComspecTheProgramPathIsEmpty) {
    // An empty COMSPEC is no error. The line then starts with the blank that would follow the
    // path, which leaves the program part empty.
    dos::SetEnv("COMSPEC", "");
    std::string line;
    ASSERT_TRUE(ExecCommandLine("dir", line));
    EXPECT_EQ(line, " /C DIR");
    EXPECT_EQ(ProgramEntryLine("GO", ".BAT", false, ""), " /C GO.BAT");
}

TEST_F(ProgramsLines, EnvironmentIsReadAtEachUse) {
    std::string line;
    ASSERT_TRUE(ExecCommandLine("list", line));
    EXPECT_EQ(line, "C:\\UTILS\\LIST.EXE");
    // C:\BIN holds no LIST program, so a path remembered from the first call would show up as a
    // wrong hit.
    dos::SetEnv("PATH", "C:\\BIN");
    // The fixture has no such file: the value goes into the line as it stands, with no check that
    // the interpreter exists.
    dos::SetEnv("COMSPEC", "C:\\4DOS.COM");
    EXPECT_FALSE(ExecCommandLine("list", line));
    ASSERT_TRUE(ExecCommandLine("dir", line));
    EXPECT_EQ(line, "C:\\4DOS.COM /C DIR");
}

struct SearchCase {
    const char* name;
    const char* list;
    const char* found;
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name << " in " << c.list; }

class ProgramsSearch : public ProgramsLines, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(ProgramsSearch, FindsTheFirstCandidate) {
    EXPECT_EQ(SearchFile(GetParam().name, GetParam().list), GetParam().found);
}

// A backslash is put between directory and name unless the directory ends in a backslash or a
// colon, so D: gives D:D.COM. The current directory is searched as well, and a hit there carries
// no path, as with TOOL.EXE. A directory is no hit: DIRPROG.COM in C:\UTILS is passed over for the
// file in C:\BIN. No hit gives an empty string.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgramsSearch,
    ::testing::Values(
        SearchCase{"LIST.EXE", "C:\\UTILS;C:\\BIN", "C:\\UTILS\\LIST.EXE"},
        SearchCase{"LIST.EXE", "C:\\UTILS\\", "C:\\UTILS\\LIST.EXE"},
        SearchCase{"D.COM", "C:\\BIN;D:", "D:D.COM"},
        SearchCase{"TOOL.COM", "C:\\UTILS;C:\\BIN", "C:\\BIN\\TOOL.COM"},
        SearchCase{"TOOL.EXE", "C:\\BIN", "TOOL.EXE"},
        SearchCase{"list.exe", "C:\\UTILS", "C:\\UTILS\\list.exe"},
        SearchCase{"DIRPROG.COM", "C:\\UTILS;C:\\BIN", "C:\\BIN\\DIRPROG.COM"},
        SearchCase{"UTILS", "C:\\", ""},
        SearchCase{"LIST.EXE", ";;C:\\UTILS;", "C:\\UTILS\\LIST.EXE"},
        SearchCase{"NONE.COM", "C:\\UTILS;C:\\BIN", ""},
        SearchCase{"LIST.EXE", "", ""}));

// An empty element of the list names no directory, not the root.
TEST_F(ProgramsLines, EmptyListElementIsNotTheRoot) {
    // Leaves the root first, since the search also covers the current directory and would find
    // ROOTONLY.COM there.
    ASSERT_EQ(dos::ChDir("C:\\UTILS"), 0);
    EXPECT_EQ(SearchFile("ROOTONLY.COM", "C:\\BIN;"), "");
    EXPECT_EQ(SearchFile("ROOTONLY.COM", "C:\\BIN;C:\\"), "C:\\ROOTONLY.COM");
}

struct EntryCase {
    const char* name;
    const char* ext;
    // When true, a blank and args are appended even if args is empty, so EDIT.COM ends in a blank.
    bool withArgs;
    const char* args;
    const char* line;
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name << c.ext; }

class ProgramsEntryLine : public ProgramsLines, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(ProgramsEntryLine, BuildsTheLine) {
    const EntryCase& c = GetParam();
    EXPECT_EQ(ProgramEntryLine(c.name, c.ext, c.withArgs, c.args), c.line);
}

// The entry's name is used without a search: LIST.EXE lies in C:\UTILS, yet the line has no path.
// Only the .BAT and .BTM rows get COMSPEC and /C in front.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgramsEntryLine,
    ::testing::Values(EntryCase{"EDIT", ".COM", false, "", "EDIT.COM"},
                      EntryCase{"EDIT", ".COM", true, "", "EDIT.COM "},
                      EntryCase{"LIST", ".EXE", true, "-v a.txt", "LIST.EXE -v a.txt"},
                      EntryCase{"GO", ".BAT", false, "", "C:\\COMMAND.COM /C GO.BAT"},
                      EntryCase{"GO", ".BAT", true, "", "C:\\COMMAND.COM /C GO.BAT "},
                      EntryCase{"GO", ".BTM", true, "a b", "C:\\COMMAND.COM /C GO.BTM a b"}));

}  // namespace
