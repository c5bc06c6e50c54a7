// The file layer: untyped and text files and their I/O results.
#include "platform/dos/files.h"
#include "tests/platform/dos/dos_fixture.h"

namespace dostest {
namespace {

class FilesTest : public DosTest {
protected:
    void SetUp() override {
        DosTest::SetUp();
        // Reading the result clears it. An error left unread by an earlier test would make the
        // calls of this one do nothing.
        files::IOResult();
        // FileMode is shared by the whole program and ResultCodes changes it, so each test starts
        // again from 2.
        files::FileMode = 2;
    }
    std::vector<std::string> ReadLines(const std::string& content) {
        Touch(C("IN.TXT"), content);
        files::Text t;
        files::Assign(t, "C:\\IN.TXT");
        files::Reset(t);
        EXPECT_EQ(files::IOResult(), 0);
        std::vector<std::string> lines;
        // Eof has to turn true before a read fails: each ReadLn in the loop must give 0, where one
        // past the end would give 100.
        while (!files::Eof(t)) {
            std::string line;
            files::ReadLn(t, line);
            EXPECT_EQ(files::IOResult(), 0);
            lines.push_back(line);
        }
        files::Close(t);
        EXPECT_EQ(files::IOResult(), 0);
        return lines;
    }
};

using Lines = std::vector<std::string>;

TEST_F(FilesTest, TextLinesEndWithCrLfOrLf) {
    // The last line needs no line end to count. In the next case a line end at the very end does
    // not add an empty line.
    EXPECT_EQ(ReadLines("one\r\ntwo\nthree"), (Lines{"one", "two", "three"}));
    EXPECT_EQ(ReadLines("a\r\n\r\nb\r\n"), (Lines{"a", "", "b"}));
    EXPECT_EQ(ReadLines("\n\n"), (Lines{"", ""}));
    EXPECT_EQ(ReadLines(""), Lines{});
    // The byte 0x1A ends the text, and what follows it is not read.
    EXPECT_EQ(ReadLines("last\x1A" "garbage"), (Lines{"last"}));
    const std::string longLine(300, 'x');
    // A string takes at most 255 characters. The rest of a longer line comes with the next ReadLn,
    // here 300 = 255 + 45.
    EXPECT_EQ(ReadLines(longLine + "\r\nnext\r\n"), (Lines{std::string(255, 'x'), std::string(45, 'x'), "next"}));
    // Exactly 255 characters: the line end still belongs to this line, so no empty line comes
    // between the two.
    EXPECT_EQ(ReadLines(std::string(255, 'y') + "\r\nz"), (Lines{std::string(255, 'y'), "z"}));
    // Lines across the read-ahead chunks.
    std::string many;
    Lines want;
    // The lines take 8 to 11 bytes with their line ends, so chunk borders fall at varying places
    // within them, about 20 KB in all.
    for (int i = 0; i < 2000; ++i) {
        want.push_back("line " + std::to_string(i));
        many += want.back() + "\r\n";
    }
    EXPECT_EQ(ReadLines(many), want);
}

TEST_F(FilesTest, TextWriteAddsCrLfAndAppendGoesOnAtTheEnd) {
    files::Text t;
    files::Assign(t, "C:\\OUT.TXT");
    files::Rewrite(t);
    files::WriteLn(t, "first");
    // Write adds no line end, so this and the next call make the one line "second".
    files::Write(t, "sec");
    files::WriteLn(t, "ond");
    files::Close(t);
    EXPECT_EQ(files::IOResult(), 0);
    EXPECT_EQ(Slurp(C("OUT.TXT")), "first\r\nsecond\r\n");
    // Append drops the closing 0x1A, and "y" goes in its place. Left there, it would hide the new
    // line from a reader.
    Touch(C("OUT.TXT"), "x\r\n\x1A");
    files::Append(t);
    files::WriteLn(t, "y");
    files::Close(t);
    EXPECT_EQ(files::IOResult(), 0);
    EXPECT_EQ(Slurp(C("OUT.TXT")), "x\r\ny\r\n");
}

TEST_F(FilesTest, ReadPastEndAndErrorsHoldUntilRead) {
    files::Text t;
    files::Assign(t, "C:\\NONE.TXT");
    files::Reset(t);
    EXPECT_EQ(files::IOResult(), 2);
    EXPECT_EQ(files::IOResult(), 0);  // reading clears it
    Touch(C("ONE.TXT"), "only\r\n");
    files::Assign(t, "C:\\ONE.TXT");
    files::Reset(t);
    std::string line;
    files::ReadLn(t, line);
    EXPECT_EQ(line, "only");
    EXPECT_EQ(files::IOResult(), 0);
    files::ReadLn(t, line);
    EXPECT_EQ(files::IOResult(), 100);
    // While an error is unread, calls do nothing.
    files::File f;
    files::Assign(f, "C:\\NONE.BIN");
    // Reset fails with 2 and the result stays unread, so Rewrite is skipped: no file is made, and
    // the code read below is still that of Reset.
    files::Reset(f);
    files::Rewrite(f);
    EXPECT_EQ(files::IOResult(), 2);
    EXPECT_FALSE(f.open);
    EXPECT_FALSE(fs::exists(C("NONE.BIN")));
    files::Close(t);
    EXPECT_EQ(files::IOResult(), 0);
}

TEST_F(FilesTest, UntypedFiles) {
    files::File f;
    files::Assign(f, "C:\\DATA.BIN");
    files::Rewrite(f);
    uint32_t done = 0;
    files::BlockWrite(f, "0123456789", 10, done);
    EXPECT_EQ(done, 10u);
    EXPECT_EQ(files::FileSize(f), 10);
    files::Seek(f, 4);
    EXPECT_EQ(files::FilePos(f), 4);
    char buf[16] = {};
    // Six bytes are left from position 4, so 16 asked for give done = 6. A short read is no error.
    files::BlockRead(f, buf, 16, done);
    EXPECT_EQ(std::string(buf, done), "456789");
    files::Seek(f, 5);
    // The file is cut at the current position, which Seek has just put at 5.
    files::Truncate(f);
    EXPECT_EQ(files::FileSize(f), 5);
    files::SetFTime(f, dos::PackTime(2001, 9, 8, 7, 6, 4));
    uint32_t t = 0;
    files::GetFTime(f, t);
    EXPECT_EQ(t, dos::PackTime(2001, 9, 8, 7, 6, 4));
    files::Close(f);
    // One check is enough for all calls since Rewrite: the first error would have stayed, and the
    // calls after it would have done nothing.
    EXPECT_EQ(files::IOResult(), 0);
    // Rename works on the closed file and also changes f.name, so the Erase below finds the file
    // under its new name.
    files::Rename(f, "C:\\MOVED.BIN");
    EXPECT_EQ(files::IOResult(), 0);
    EXPECT_EQ(f.name, "C:\\MOVED.BIN");
    EXPECT_EQ(Slurp(C("MOVED.BIN")), "01234");
    files::Erase(f);
    EXPECT_EQ(files::IOResult(), 0);
    EXPECT_FALSE(fs::exists(C("MOVED.BIN")));
}

TEST_F(FilesTest, ResultCodes) {
    Touch(C("RO.TXT"), "ro");
    ASSERT_EQ(dos::SetFAttr("C:\\RO.TXT", dos::faReadOnly), 0);
    Touch(D("D.TXT"), "d");
    files::File f;
    uint32_t done = 0;
    char buf[4];

    files::Assign(f, "C:\\RO.TXT");
    files::Reset(f);  // FileMode 2: read and write
    EXPECT_EQ(files::IOResult(), 5);
    files::FileMode = 0;
    files::Reset(f);
    EXPECT_EQ(files::IOResult(), 0);
    files::Close(f);
    files::FileMode = 2;

    files::Assign(f, "C:\\CLOSED.BIN");
    // f has a name but was not opened. Reading and closing both give 103.
    files::BlockRead(f, buf, 1, done);
    EXPECT_EQ(files::IOResult(), 103);
    files::Close(f);
    EXPECT_EQ(files::IOResult(), 103);

    files::Assign(f, "C:\\NODIR\\X.BIN");
    files::Rewrite(f);
    EXPECT_EQ(files::IOResult(), 3);

    // Disk full: fewer bytes placed -> 101, and again on the next write.
    machine::DriveFaults& cf = machine::Current().faults[2];
    files::Assign(f, "C:\\FULL.BIN");
    files::Rewrite(f);
    // The limit counts bytes over several writes: "abcd" uses 4 of the 6, "efgh" places 2, and
    // "ijkl" places none. -1 lifts the limit.
    cf.failWritesAfter = 6;
    files::BlockWrite(f, "abcd", 4, done);
    EXPECT_EQ(files::IOResult(), 0);
    files::BlockWrite(f, "efgh", 4, done);
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(files::IOResult(), 101);
    files::BlockWrite(f, "ijkl", 4, done);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(files::IOResult(), 101);
    files::Close(f);
    EXPECT_EQ(files::IOResult(), 0);
    cf.failWritesAfter = -1;

    // A text file on a full disk reports it when its buffer goes out.
    files::Text t;
    files::Assign(t, "C:\\FULL.TXT");
    files::Rewrite(t);
    cf.failWritesAfter = 3;
    // Ten bytes with the line end, more than the 3 allowed, but they wait in the buffer, so the
    // error comes up at Close.
    files::WriteLn(t, "too long");
    files::Close(t);
    EXPECT_EQ(files::IOResult(), 101);
    cf.failWritesAfter = -1;

    // Critical errors: 150 + (n - 19).
    machine::Current().config.drives[3].readonly = true;
    files::Assign(f, "D:\\NEW.BIN");
    files::Rewrite(f);
    EXPECT_EQ(files::IOResult(), 150);
    files::Assign(f, "D:\\D.TXT");
    // Unlike a file with the read-only attribute, a file on a read-only drive opens under FileMode
    // 2. Only the write fails, with 19 -> 150.
    files::Reset(f);
    EXPECT_EQ(files::IOResult(), 0);
    files::BlockWrite(f, "x", 1, done);
    EXPECT_EQ(files::IOResult(), 150);
    machine::Current().faults[3].failReads = true;
    files::BlockRead(f, buf, 1, done);
    // Error 30 gives 150 + 11 = 161. A drive that is not ready is error 21, hence 152 below.
    EXPECT_EQ(files::IOResult(), 161);
    machine::Current().faults[3].failReads = false;
    machine::Current().faults[3].notReady = true;
    files::BlockRead(f, buf, 1, done);
    EXPECT_EQ(files::IOResult(), 152);
    files::Assign(t, "D:\\D.TXT");
    files::Reset(t);
    EXPECT_EQ(files::IOResult(), 152);
    machine::Current().faults[3].notReady = false;
    files::Close(f);
    EXPECT_EQ(files::IOResult(), 0);
}

TEST_F(FilesTest, ReadingNumbers) {
    Touch(C("NUM.TXT"), "  12 -7\r\n\r\n  $10\r\nx1 5");
    files::Text t;
    files::Assign(t, "C:\\NUM.TXT");
    files::Reset(t);
    long v = 0;
    const long want[] = {12, -7, 16};
    // Blanks, line ends and the empty line before a number are skipped, and $ marks a hexadecimal
    // one: $10 is 16.
    for (long w : want) {
        files::Read(t, v);
        EXPECT_EQ(files::IOResult(), 0);
        EXPECT_EQ(v, w);
    }
    // The bad word "x1" is used up whole and sets v to 0, so the next Read goes on at 5 and not at
    // the 1.
    files::Read(t, v);
    EXPECT_EQ(files::IOResult(), 106);
    EXPECT_EQ(v, 0);
    files::Read(t, v);
    EXPECT_EQ(files::IOResult(), 0);
    EXPECT_EQ(v, 5);
    files::Close(t);
    EXPECT_EQ(files::IOResult(), 0);
}

TEST(FilesVal, NumbersAsVal) {
    // The code is 0 or the position, from 1, where the text stops being a number. Text that ends
    // too soon gives the position after its end: "" gives 1 and "-" gives 2. 2147483648 fails at
    // its tenth digit, the one that leaves the 32-bit range.
    const struct { const char* text; long value; int code; } cases[] = {
        {"123", 123, 0}, {"-42", -42, 0}, {"+7", 7, 0}, {"  9", 9, 0}, {"$1F", 31, 0},
        {"", 0, 1}, {"12a", 0, 3}, {"1 ", 0, 2}, {"-", 0, 2}, {"2147483647", 2147483647, 0},
        {"-2147483648", -2147483648L, 0}, {"2147483648", 0, 10}, {"99999999999", 0, 10},
    };
    for (const auto& c : cases) {
        // Both start at -1, a value no case expects, so a result that Val did not set is noticed.
        long v = -1;
        int code = -1;
        files::Val(c.text, v, code);
        EXPECT_EQ(code, c.code) << c.text;
        if (c.code == 0) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

}  // namespace
}  // namespace dostest
