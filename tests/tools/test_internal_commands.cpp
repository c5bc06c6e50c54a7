// The interpreter's internal commands on a temporary machine.
#include <filesystem>
#include <set>

#include "platform/dos/dos.h"
#include "tests/platform/dos/unprivileged.h"
#include "tests/tools/command_fixture.h"

namespace {

namespace fs = std::filesystem;
using testutil::Lines;

// Entries are listed in the order they were written; names written in
// alphabetical order keep the listing stable even within one clock tick.
TEST_F(CommandTest, DirListsNamesSizesDatesAndTotals) {
    fs::create_directories(m.OnC("WORK"));
    File("WORK/README.TXT", std::string(1234, 'x'));
    fs::create_directories(m.OnC("WORK/SUB"));
    Stamp("WORK/SUB");
    // A directory's own time changes when something is created in it, so WORK is stamped after its
    // contents. WORK gives the date of "." and the root, stamped next, that of "..".
    Stamp("WORK");
    Stamp("");
    // Drives are counted from 0 for A, so 2 is drive C.
    ASSERT_EQ(dos::SetVolumeLabel(2, "WORKDISK"), 0);
    Run("CD WORK");
    auto out = Run("DIR");
    EXPECT_EQ(out.code, 0);
    auto lines = Lines(out.text);
    // The checks below index the lines, so a wrong number of them has to stop the test here.
    ASSERT_EQ(lines.size(), 9u) << out.text;
    EXPECT_EQ(lines[0], " Volume in drive C is WORKDISK");
    EXPECT_EQ(lines[1], " Directory of C:\\WORK");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], ".            <DIR>    12-31-95  11:59p");
    EXPECT_EQ(lines[4], "..           <DIR>    12-31-95  11:59p");
    EXPECT_EQ(lines[5], "README   TXT     1234 12-31-95  11:59p");
    EXPECT_EQ(lines[6], "SUB          <DIR>    12-31-95  11:59p");
    // The two dot entries and SUB count as files but add no bytes: 4 entries and the 1234 bytes of
    // README.TXT.
    EXPECT_EQ(lines[7], "        4 file(s)       1234 bytes");
    // The amount of free space depends on the host's disk, so the end of the line is all that can
    // be compared.
    EXPECT_TRUE(lines[8].ends_with(" bytes free")) << lines[8];
}

TEST_F(CommandTest, DirWideAndPatterns) {
    File("W/A.TXT", "a");
    File("W/B.TXT", "bb");
    File("W/C.DAT", "ccc");
    File("W/D", "");
    fs::create_directories(m.OnC("W/SUB"));
    File("W/SUB/X.TXT", "x");
    Run("CD W");
    // A wide line holds five names in columns of 16 characters, directories in brackets and the
    // last name without padding. The switch may stand before or after the pattern. A name without
    // extension, as in DIR C, also finds C.DAT.
    struct Case {
        std::string line;
        std::vector<std::string> entries;  // the lines between the header and the totals
        std::string totals;
    } cases[] = {
        {"DIR /W", {"[.]             [..]            A.TXT           B.TXT           C.DAT", "D               [SUB]"},
         "        7 file(s)          6 bytes"},
        {"dir/w *.txt", {"A.TXT           B.TXT"}, "        2 file(s)          3 bytes"},
        {"DIR *.TXT /W", {"A.TXT           B.TXT"}, "        2 file(s)          3 bytes"},
        {"DIR C", {"C        DAT        3 12-31-95  11:59p"}, "        1 file(s)          3 bytes"},
        {"DIR SUB /W", {"[.]             [..]            X.TXT"}, "        3 file(s)          1 bytes"},
    };
    for (const auto& c : cases) {
        auto lines = Lines(Run(c.line).text);
        SCOPED_TRACE(c.line);
        // Three header lines come before the entries, and the totals and the free space after
        // them. DIR /W has two lines of entries and thus seven in all.
        ASSERT_EQ(lines.size(), 3 + c.entries.size() + 2);
        for (size_t i = 0; i < c.entries.size(); ++i) EXPECT_EQ(lines[3 + i], c.entries[i]);
        EXPECT_EQ(lines[3 + c.entries.size()], c.totals);
    }
    // The second header line names the directory that is listed, not the current one.
    EXPECT_EQ(Lines(Run("DIR SUB").text)[1], " Directory of C:\\W\\SUB");
    auto none = Run("DIR NOPE.*");
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(Lines(none.text).back(), "File not found");
    EXPECT_EQ(Lines(Run("DIR /Q").text).back(), "Invalid switch - /Q");
}

// Host permissions: a directory that cannot be read is neither entered nor
// shown as empty (checked as an ordinary user, whom permissions stop).
TEST_F(CommandTest, ADirectoryThatCannotBeReadIsRefused) {
    File("LOCKED/IN.TXT", "in");
    ::chmod(m.OnC("LOCKED").c_str(), 0);
    // The results are joined into one string, which is handed back and compared outside: the text
    // of CD, the last line and the code of DIR, and the directory afterwards.
    const std::string report = testutil::AsOrdinaryUser(m.root, [&] {
        auto cd = Run("CD LOCKED");
        auto dir = Run("DIR LOCKED");
        return cd.text + "|" + Lines(dir.text).back() + "|" + std::to_string(dir.code) + "|" + Run("CD").text;
    });
    ::chmod(m.OnC("LOCKED").c_str(), 0755);
    EXPECT_EQ(report, "Access denied - LOCKED\n|Access denied|1|C:\\\n");
}

TEST_F(CommandTest, CopyWithWildcards) {
    File("A.TXT", "alpha");
    File("B.TXT", "beta");
    File("C.DAT", "gamma");
    fs::create_directories(m.OnC("SUB"));
    // The target is an existing directory, so the copies go into it under their own names.
    auto out = Run("COPY *.TXT SUB");
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(Lines(out.text).back(), "        2 file(s) copied");
    EXPECT_EQ(testutil::DiskMachine::ReadFile(m.OnC("SUB/A.TXT")), "alpha");
    EXPECT_EQ(testutil::DiskMachine::ReadFile(m.OnC("SUB/B.TXT")), "beta");
    EXPECT_FALSE(fs::exists(m.OnC("SUB/C.DAT")));
    // The copy keeps the date of its source.
    EXPECT_EQ(fs::last_write_time(m.OnC("SUB/A.TXT")), fs::last_write_time(m.OnC("A.TXT")));

    // The star in the target takes the name from the source, so A.TXT becomes A.BAK and B.TXT
    // becomes B.BAK.
    EXPECT_EQ(Run("COPY *.TXT *.BAK").code, 0);
    EXPECT_EQ(testutil::DiskMachine::ReadFile(m.OnC("A.BAK")), "alpha");
    EXPECT_EQ(testutil::DiskMachine::ReadFile(m.OnC("B.BAK")), "beta");
    EXPECT_EQ(Run("COPY C.DAT SUB\\NEW.DAT").code, 0);
    EXPECT_EQ(testutil::DiskMachine::ReadFile(m.OnC("SUB/NEW.DAT")), "gamma");

    // The current directory is the root, so the target is C:\A.TXT, the source itself. Opening it
    // for writing would empty it before it was read, which is why the content is checked as well.
    auto self = Run("COPY A.TXT C:\\");
    EXPECT_NE(self.text.find("File cannot be copied onto itself"), std::string::npos) << self.text;
    EXPECT_EQ(testutil::DiskMachine::ReadFile(m.OnC("A.TXT")), "alpha");
    auto none = Run("COPY NONE.* SUB");
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(Lines(none.text)[0], "File not found - NONE.*");
}

// A failed copy names what is at fault: the source when it cannot be read,
// the target when it cannot be made or written.
TEST_F(CommandTest, CopyErrorsNameTheFileAtFault) {
    File("A.TXT", "alpha");
    fs::create_directories(m.OnC("SUB"));
    // This file lies beside the directory of drive C, not in it, so no DOS path should lead to it.
    m.WriteFile(m.root + "/outside.txt", "outside");
    fs::create_symlink(m.root + "/outside.txt", m.OnC("OUT.TXT"));  // leads out of the drive
    // The message repeats the path as it was typed. A target that is just a drive gets the
    // source's name added, so D: is reported as D:A.TXT. The machine has no drive D, hence "Drive
    // not ready" for it on either side.
    const std::pair<std::string, std::string> cases[] = {
        {"COPY A.TXT ..\\..\\..\\..\\tmp\\x", "Path not found - ..\\..\\..\\..\\tmp\\x"},
        {"COPY A.TXT NODIR\\X.TXT", "Path not found - NODIR\\X.TXT"},
        {"COPY A.TXT OUT.TXT", "Access denied - OUT.TXT"},
        {"COPY A.TXT D:", "Drive not ready - D:A.TXT"},
        {"COPY A.TXT D:\\X.TXT", "Drive not ready - D:\\X.TXT"},
        {"COPY D:\\X.TXT SUB", "Drive not ready - D:\\X.TXT"},
        {"COPY NODIR\\A.TXT SUB", "Path not found - NODIR\\A.TXT"},
    };
    for (const auto& [line, message] : cases) {
        SCOPED_TRACE(line);
        auto out = Run(line);
        EXPECT_EQ(out.code, 1);
        // The whole output is compared, so a second message or a wrong count fails too.
        EXPECT_EQ(out.text, message + "\n        0 file(s) copied\n");
    }
    // The refused copy to OUT.TXT must not have written through the link.
    EXPECT_EQ(testutil::DiskMachine::ReadFile(m.root + "/outside.txt"), "outside");
    // A full disk is the target's fault too.
    machine::Current().faults[2].failWritesAfter = 2;
    EXPECT_EQ(Run("COPY A.TXT SUB\\B.TXT").text, "Insufficient disk space - SUB\\B.TXT\n        0 file(s) copied\n");
    // A copy that fails while writing leaves no target behind, not even a part of one.
    EXPECT_FALSE(fs::exists(m.OnC("SUB/B.TXT")));
}

// Device names are devices: nothing of such a name appears on the host.
TEST_F(CommandTest, DeviceNamesAreNoFiles) {
    File("A.TXT", "alpha");
    fs::create_directories(m.OnC("SUB"));
    // A device is known by its name alone, in either case, with an extension or behind a
    // directory: SUB\nul.txt is NUL and SUB\LPT1.DOC is LPT1. NUL takes the data and counts as a
    // copied file, while PRN, LPT1 and AUX are not ready.
    const std::pair<std::string, std::string> cases[] = {
        {"COPY A.TXT NUL", "        1 file(s) copied\n"},
        {"COPY A.TXT SUB\\nul.txt", "        1 file(s) copied\n"},
        {"COPY A.TXT PRN", "Drive not ready - PRN\n        0 file(s) copied\n"},
        {"COPY A.TXT SUB\\LPT1.DOC", "Drive not ready - SUB\\LPT1.DOC\n        0 file(s) copied\n"},
        {"COPY A.TXT AUX", "Drive not ready - AUX\n        0 file(s) copied\n"},
        {"DEL NUL", "Access denied - NUL\n"},
        {"REN A.TXT PRN", "Duplicate file name or file not found\n"},
        {"MD CON", "Unable to create directory\n"},
        {"TYPE NUL", ""},
    };
    // The cases share one machine and run in order, so A.TXT has to survive the REN for the test
    // to hold.
    for (const auto& [line, text] : cases) EXPECT_EQ(Run(line).text, text) << line;
    // Copying NUL makes an empty file, as it always did.
    EXPECT_EQ(Run("COPY NUL SUB\\EMPTY.TXT").code, 0);
    EXPECT_TRUE(fs::exists(m.OnC("SUB/EMPTY.TXT")));
    EXPECT_EQ(fs::file_size(m.OnC("SUB/EMPTY.TXT")), 0u);
    // The whole tree is compared and not just the names used above, so a stray file with a
    // device's name shows up wherever it was made. BIN comes from the fixture.
    std::set<std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(m.c)) entries.insert(fs::relative(e.path(), m.c).string());
    EXPECT_EQ(entries, (std::set<std::string>{"A.TXT", "BIN", "SUB", "SUB/EMPTY.TXT", "UTILS"}));
    EXPECT_EQ(testutil::DiskMachine::ReadFile(m.OnC("A.TXT")), "alpha");
}

// No command reads, lists, writes or removes anything outside the drive,
// whether through "..", a link or a DOS path, and no text becomes a host
// command.
TEST_F(CommandTest, NothingOutsideTheDriveIsReached) {
    const std::string outside = m.root + "/outside";
    m.WriteFile(outside + "/SECRET.TXT", "secret");
    // One link leads to a directory and the other to a file, as paths through a directory and
    // paths that end in a link are both tried below.
    fs::create_symlink(outside, m.OnC("OUT"));
    fs::create_symlink(outside + "/SECRET.TXT", m.OnC("LEAK.TXT"));
    File("A.TXT", "alpha");
    const std::string marker = m.root + "/pwned";
    // The lines read, list, copy in both directions, delete, rename, make and remove directories,
    // and change into the link. The last three would create the marker file if a host shell ever
    // saw them.
    const std::vector<std::string> lines = {
        "TYPE OUT\\SECRET.TXT", "TYPE LEAK.TXT", "TYPE ..\\..\\outside\\SECRET.TXT", "DIR OUT",
        "DIR ..\\..\\outside", "COPY OUT\\SECRET.TXT C:\\", "COPY LEAK.TXT C:\\GOT.TXT",
        "COPY A.TXT OUT\\X.TXT", "COPY A.TXT ..\\..\\..\\outside\\X.TXT", "COPY A.TXT LEAK.TXT",
        "DEL OUT\\*.*", "DEL LEAK.TXT", "DEL OUT\\SECRET.TXT", "REN LEAK.TXT X.TXT", "REN OUT\\SECRET.TXT X.TXT",
        "MD OUT\\NEW", "RD OUT", "CD OUT", "TYPE SECRET.TXT",
        "$(touch " + marker + ")", "A.TXT;touch " + marker, "`touch " + marker + "`",
    };
    std::string all;
    // Starting from the root keeps a line from depending on where the one before it ended. The "y"
    // answers the question of DEL, so that nothing is spared merely for want of an answer.
    for (const std::string& line : lines) all += Run({"CD \\", line}, "y\n").text;
    // The content is in small letters and the file name in capitals, so a message that repeats the
    // path does not count as a leak.
    EXPECT_EQ(all.find("secret"), std::string::npos) << all;
    EXPECT_EQ(testutil::DiskMachine::ReadFile(outside + "/SECRET.TXT"), "secret");
    // The listing shows files that were added, such as X.TXT or NEW, as well as a file that was
    // removed or renamed.
    std::set<std::string> there;
    for (const auto& e : fs::directory_iterator(outside)) there.insert(e.path().filename().string());
    EXPECT_EQ(there, std::set<std::string>{"SECRET.TXT"});
    EXPECT_FALSE(fs::exists(m.OnC("SECRET.TXT")));
    EXPECT_FALSE(fs::exists(m.OnC("GOT.TXT")));
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(testutil::DiskMachine::ReadFile(m.OnC("A.TXT")), "alpha");
}

TEST_F(CommandTest, CopyOntoItselfThroughALinkKeepsTheFile) {
    File("A.TXT", "alpha");
    fs::create_symlink(m.c, m.OnC("SAME"));  // C:\SAME is C:\ under another name
    // The two paths differ as text and name the same file, so comparing the names is not enough to
    // notice it.
    auto out = Run("COPY A.TXT C:\\SAME\\A.TXT");
    EXPECT_EQ(out.code, 1);
    EXPECT_NE(out.text.find("File cannot be copied onto itself"), std::string::npos) << out.text;
    EXPECT_EQ(testutil::DiskMachine::ReadFile(m.OnC("A.TXT")), "alpha");
}

TEST_F(CommandTest, DelWithWildcards) {
    File("A.TXT", "a");
    File("B.TXT", "b");
    File("C.DAT", "c");
    File("RO.TXT", "r");
    // Without the owner's write permission the file is read-only to DOS.
    fs::permissions(m.OnC("RO.TXT"), fs::perms::owner_write, fs::perm_options::remove);
    // The refused file does not stop the command: A.TXT and B.TXT are gone, RO.TXT is the one name
    // reported, and the code is 1.
    auto out = Run("DEL *.TXT");
    EXPECT_EQ(out.code, 1);
    EXPECT_EQ(out.text, "Access denied - RO.TXT\n");
    EXPECT_FALSE(fs::exists(m.OnC("A.TXT")));
    EXPECT_FALSE(fs::exists(m.OnC("B.TXT")));
    EXPECT_TRUE(fs::exists(m.OnC("C.DAT")));
    EXPECT_TRUE(fs::exists(m.OnC("RO.TXT")));
    EXPECT_EQ(Run("ERASE NONE.*").text, "File not found\n");

    fs::create_directories(m.OnC("SUB"));
    File("SUB/X.1", "x");
    File("SUB/Y.2", "y");
    // A pattern that covers the whole directory asks first, and with "n" nothing is deleted.
    auto asked = Run("DEL SUB\\*.*", "n\n");
    EXPECT_NE(asked.text.find("Are you sure (Y/N)?"), std::string::npos);
    EXPECT_TRUE(fs::exists(m.OnC("SUB/X.1")));
    // Naming a directory means the files in it. The directory itself stays.
    Run("DEL SUB", "y\n");
    EXPECT_FALSE(fs::exists(m.OnC("SUB/X.1")));
    EXPECT_FALSE(fs::exists(m.OnC("SUB/Y.2")));
    EXPECT_TRUE(fs::exists(m.OnC("SUB")));
}

TEST_F(CommandTest, CdChangesTheMachineState) {
    fs::create_directories(m.OnC("SUB/DEEP"));
    // The directory is read from the machine's shared state and not from the interpreter, which is
    // gone after each Run.
    machine::SharedState* state = machine::Current().state;
    // The cases build on each other: each starts in the directory where the one before it ended.
    // "CD NOPE" therefore expects SUB, the result of "CD .. ".
    struct Case {
        std::string line, dir;
        int code;
    } cases[] = {
        {"CD SUB", "SUB", 0},
        {"cd deep", "SUB\\DEEP", 0},
        {"CD..", "SUB", 0},
        {"CD\\", "", 0},
        {"CD \\SUB\\DEEP", "SUB\\DEEP", 0},
        {"CD .. ", "SUB", 0},
        {"CD NOPE", "SUB", 1},
        {"CHDIR\\", "", 0},
    };
    for (const auto& c : cases) {
        auto out = Run(c.line);
        EXPECT_EQ(out.code, c.code) << c.line;
        // Index 2 is drive C. The directory is kept without the drive and the leading backslash,
        // so the root is an empty string.
        EXPECT_STREQ(state->curDir[2], c.dir.c_str()) << c.line;
        if (c.code != 0) {
            EXPECT_EQ(out.text, "Invalid directory\n");
        }
    }
    Run("CD SUB");
    EXPECT_EQ(Run("CD").text, "C:\\SUB\n");
    // A drive without a path asks for that drive's directory and changes nothing.
    EXPECT_EQ(Run("CD C:").text, "C:\\SUB\n");
}

TEST_F(CommandTest, MdAndRd) {
    EXPECT_EQ(Run("MD NEW").code, 0);
    EXPECT_TRUE(fs::is_directory(m.OnC("NEW")));
    EXPECT_EQ(Run("MD NEW").text, "Unable to create directory\n");
    File("NEW/F.TXT", "f");
    // A directory with a file in it is refused. Once DEL has removed F.TXT, the same command
    // works.
    EXPECT_EQ(Run("RD NEW").text, "Invalid path, not directory,\nor directory not empty\n");
    EXPECT_EQ(Run("DEL NEW\\F.TXT").code, 0);
    EXPECT_EQ(Run("RD NEW").code, 0);
    EXPECT_FALSE(fs::exists(m.OnC("NEW")));
    EXPECT_EQ(Run("MKDIR A").code, 0);
    EXPECT_EQ(Run("RMDIR A").code, 0);
    EXPECT_FALSE(fs::exists(m.OnC("A")));
}

TEST_F(CommandTest, SmallCommands) {
    // The byte 1A ends a text file in DOS, so TYPE stops there and "hidden" is not shown.
    File("README.TXT", "one\r\ntwo\r\n\x1Ahidden");
    File("OLD.TXT", "old");
    // The length is given because the text has a zero byte in the middle, where a string made from
    // the bare literal would end. The count of 24 includes that byte and the closing CR and LF.
    File("ESC.TXT", std::string("\x1B]0;title\x07\0\x1B[2Jtab\tend\r\n", 24));
    ASSERT_EQ(dos::SetVolumeLabel(2, "KOVDISK"), 0);
    // The lines of a case share one interpreter, so ECHO OFF still holds for the ECHO after it,
    // and the next case starts with echo on again. PATH is part of the machine's environment and
    // stays cleared after "PATH ;", so cases that expect the old PATH have to stand before that
    // one.
    struct Case {
        std::vector<std::string> lines;
        std::string output;
    } cases[] = {
        {{"ECHO hello  world"}, "hello  world\n"},
        {{"ECHO."}, "\n"},
        {{"ECHO"}, "ECHO is on\n"},
        {{"ECHO OFF", "ECHO"}, "ECHO is off\n"},
        {{"SET FOO=bar baz", "ECHO %FOO%"}, "%FOO%\n"},  // no expansion outside batch files
        {{"SET"}, "COMSPEC=C:\\COMMAND.COM\nPATH=C:\\UTILS;C:\\BIN\n"},
        {{"SET foo=1", "SET"}, "COMSPEC=C:\\COMMAND.COM\nPATH=C:\\UTILS;C:\\BIN\nFOO=1\n"},
        {{"SET FOO"}, "Syntax error\n"},
        {{"PATH"}, "PATH=C:\\UTILS;C:\\BIN\n"},
        {{"PATH ;", "PATH"}, "No Path\n"},
        {{"TYPE README.TXT"}, "one\ntwo\n"},
        {{"TYPE MISSING.TXT"}, "File not found - MISSING.TXT\n"},
        // Control bytes of a file reach the terminal as the PC's symbols,
        // never as a control sequence: ESC is shown as an arrow.
        {{"TYPE ESC.TXT"}, "\xE2\x86\x90]0;title\a \xE2\x86\x90[2Jtab\tend\n"},
        {{"VOL"}, " Volume in drive C is KOVDISK\n"},
        {{"VOL Q:"}, "Invalid drive\n"},
        {{"VER"}, "\nKOV-DOS Version 2.10\n\n"},
        {{"BREAK ON", "BREAK"}, "BREAK is on\n"},
        {{"VERIFY"}, "VERIFY is off\n"},
        {{"REM DIR"}, ""},
        {{"CLS"}, ""},
        {{"Q:"}, "Invalid drive\n"},
        {{"nosuchcommand"}, "Bad command or file name\n"},
        {{"DATE 13-45-99"}, "Invalid date\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.front());
        // The environment outlives the interpreter, and a FOO left from an earlier case would
        // appear in the output of SET.
        Run("SET FOO=");  // each case starts without FOO
        EXPECT_EQ(Run(c.lines).text, c.output);
    }
    EXPECT_EQ(Run("REN OLD.TXT NEW.TXT").code, 0);
    EXPECT_EQ(testutil::DiskMachine::ReadFile(m.OnC("NEW.TXT")), "old");
    // The old name is gone after the first REN. A missing source and a target that exists give the
    // same message.
    EXPECT_EQ(Run("REN OLD.TXT X.TXT").text, "Duplicate file name or file not found\n");
    File("A.LOG", "a");
    File("B.LOG", "b");
    // As with COPY, the star in the new name stands for the old name, so A.LOG becomes A.OLD.
    EXPECT_EQ(Run("REN *.LOG *.OLD").code, 0);
    EXPECT_TRUE(fs::exists(m.OnC("A.OLD")));
    EXPECT_TRUE(fs::exists(m.OnC("B.OLD")));
}

TEST_F(CommandTest, DateIsShownAndSet) {
    // Today's date is not known to the test, so the start of the line is all that is compared.
    auto shown = Run("DATE");
    EXPECT_TRUE(shown.text.starts_with("Current date is ")) << shown.text;
    EXPECT_EQ(Run("DATE 06-15-99").code, 0);
    // Read through the DOS layer, which shows that the machine's date has changed and not just
    // what the command prints. The year 99 was taken as 1999.
    dos::Date d = dos::GetDate();
    EXPECT_EQ(d.year, 1999);
    EXPECT_EQ(d.month, 6);
    EXPECT_EQ(d.day, 15);
    // This is a new interpreter, so the date was kept by the machine. The weekday is worked out
    // from it: 15 June 1999 was a Tuesday.
    EXPECT_EQ(Run("DATE").text, "Current date is Tue 06-15-1999\n");
    // 2001 is no leap year, so the day is checked against the month and the year together.
    EXPECT_EQ(Run("DATE 02-29-2001").text, "Invalid date\n");
}

}  // namespace
