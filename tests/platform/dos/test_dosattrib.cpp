// The stored attributes in every form other DOS layers and file servers
// write: the short "0x.." text and the long records, versions 1 to 5. The
// records are built here byte by byte, as a file server lays them out.
#include <sys/xattr.h>

#include <cstdio>
#include <vector>

#include "platform/dos/dosattrib.h"
#include "tests/platform/dos/dos_fixture.h"

namespace dostest {
namespace {

using dos::detail::ParseDosAttrib;
using dos::detail::UpdateDosAttrib;

// Little-endian pieces of a record.
struct Bytes {
    // Each method appends to this string and returns the object, so a record reads as one chain in
    // the order of its bytes.
    std::string s;
    // The NUL is added even to an empty text, which therefore takes one byte.
    Bytes& Text(const std::string& t) { s += t; s.push_back('\0'); return *this; }
    // Adds zeros up to the next multiple of to, and nothing when the size is one already.
    Bytes& Pad(size_t to) { while (s.size() % to) s.push_back('\0'); return *this; }
    Bytes& U16(uint16_t x) { s.push_back(char(x & 0xFF)); s.push_back(char(x >> 8)); return *this; }
    // The low half goes first: 0x2021 is stored as 21 20 00 00.
    Bytes& U32(uint32_t x) { U16(uint16_t(x & 0xFFFF)); return U16(uint16_t(x >> 16)); }
    Bytes& U64(uint64_t x) { U32(uint32_t(x)); return U32(uint32_t(x >> 32)); }
    // The text, then the version twice, the second on its own 2-byte place,
    // then the version's fields from the next 4-byte boundary.
    Bytes& Head(const std::string& hex, uint16_t version) {
        // The text length moves everything after it. An empty text or 0x1 puts the fields at
        // offset 8; 0x20 takes 5 bytes with its NUL, so the versions start at 6 and the fields at
        // 12.
        return Text(hex).Pad(2).U16(version).U16(version).Pad(4);
    }
};

constexpr uint64_t kCreate = 0x01D91DE2A1B2C3D4ull;  // a create time, 2023
// Differs from kCreate, so a record with the two times swapped would not compare equal.
constexpr uint64_t kChange = 0x01DA0203F5E6D7C8ull;

// flags is a parameter because its lowest bit marks the word as valid, and the cases need records
// with and without it.
std::string V5(const std::string& hex, uint32_t flags, uint32_t word) {
    return Bytes{}.Head(hex, 5).U32(flags).U32(word).U64(kCreate).s;
}
// The change time comes before the create time here, the reverse of version 3.
std::string V4(uint32_t word) {
    return Bytes{}.Head("", 4).U32(0x51).U32(word).U64(kChange).U64(kCreate).s;
}
// Text and word are passed separately, so that a case can make them disagree.
std::string V3(const std::string& hex, uint32_t word) {
    return Bytes{}.Head(hex, 3).U32(0x31).U32(word).U32(0).U64(4096).U64(8192).U64(kCreate).U64(kChange).s;
}
// Lower case and no leading zeros, as in 0x1 or 0x27. The longest result takes 11 bytes with its
// NUL.
std::string Hex(uint32_t word) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%x", word);
    return text;
}
// The text is made from the word, so the two agree. The record ends in a text of its own, which
// the test of a long record replaces with a longer one.
std::string V2(uint32_t word) {
    return Bytes{}.Head(Hex(word), 2)
        .U32(0).U32(word).U32(0).U64(10).U64(4096).U64(kCreate).U64(kChange).U64(0).Text("x").s;
}
// This version has no flags; the word is the first field.
std::string V1(const std::string& hex, uint32_t word) {
    return Bytes{}.Head(hex, 1).U32(word).U32(0).U64(10).U64(4096).U64(kCreate).U64(kChange).s;
}

// word counts only where has is true.
struct Form {
    const char* what;
    std::string value;
    bool has;
    uint32_t word;
};

std::vector<Form> Forms() {
    // A complete record of a known version wins over its text; otherwise the text counts. The
    // record cut to 18 bytes shows this: flags and word end at 16 and are whole, but the create
    // time is broken off, so the result is 0x2 from the text and not 0x26. Where the versions
    // disagree and the text is empty, there is no value.
    return {
        {"text as other layers write it", "0x22", true, 0x22},
        {"text with its NUL", std::string("0x7\0", 4), true, 0x7},
        {"text in capitals", "0X2A", true, 0x2A},
        {"text with more after a NUL", std::string("0x26") + std::string(40, '\0') + "extra", true, 0x26},
        {"text that is no number", "hidden", false, 0},
        {"nothing", "", false, 0},
        {"version 5, empty text", V5("", 0x11, 0x26), true, 0x26},
        {"version 5, word not marked valid", V5("", 0x10, 0x02), true, 0x02},
        {"version 5, high bits kept", V5("", 0x11, 0x2021), true, 0x2021},
        {"version 4", V4(0x23), true, 0x23},
        {"version 3, odd text", V3("0x27", 0x27), true, 0x27},
        {"version 3, even text", V3("0x1", 0x1), true, 0x1},
        {"version 3, text disagrees: the record counts", V3("0x20", 0x06), true, 0x06},
        {"version 2", V2(0x12), true, 0x12},
        {"version 1", V1("0x20", 0x20), true, 0x20},
        {"version 5 cut short: the text counts", V5("0x2", 0x11, 0x26).substr(0, 18), true, 0x2},
        {"versions that disagree", Bytes{}.Text("").Pad(2).U16(5).U16(4).Pad(4).s + std::string(16, '\0'), false, 0},
        {"unknown version", Bytes{}.Head("0x4", 9).U32(1).U32(0x1).U64(0).s, true, 0x4},
    };
}

TEST(DosAttribForms, EveryFormReadsItsWord) {
    for (const Form& f : Forms()) {
        SCOPED_TRACE(f.what);
        // No case expects 0xDEAD, so a parser that reports success without storing a word is
        // caught.
        uint32_t word = 0xDEAD;
        EXPECT_EQ(ParseDosAttrib(f.value, word), f.has);
        if (f.has) {
            EXPECT_EQ(word, f.word);
        }
    }
}

// Writing back changes the DOS bits and nothing else the writer put there.
TEST(DosAttribForms, WritingKeepsWhatIsNotOurs) {
    struct Case {
        const char* what;
        std::string old;
        uint8_t attr;
        std::string expected;
    };
    // The DOS bits are replaced, not added to: 0x2022 with 0x04 gives 0x2004, where 0x2000 is
    // foreign and stays. The version 3 cases change the length of the text, so the fields move
    // between offsets 8 and 12 and the record cannot be patched in place.
    const Case cases[] = {
        {"none yet", "", 0x21, "0x21"},
        {"text", "0x22", 0x01, "0x1"},
        {"text with foreign bits", "0x2022", 0x04, "0x2004"},
        {"version 5 in place", V5("", 0x11, 0x20), 0x07, V5("", 0x11, 0x07)},
        {"version 5 keeps foreign bits", V5("", 0x11, 0x2020), 0x02, V5("", 0x11, 0x2002)},
        {"version 5 marks the word valid", V5("", 0x10, 0x20), 0x02, V5("", 0x11, 0x02)},
        {"version 5 normal goes with other bits", V5("", 0x11, 0x80), 0x02, V5("", 0x11, 0x02)},
        {"version 4", V4(0x20), 0x03, V4(0x03)},
        {"version 3, text shorter", V3("0x27", 0x27), 0x01, V3("0x1", 0x01)},
        {"version 3, text longer", V3("0x1", 0x01), 0x27, V3("0x27", 0x27)},
        {"version 1", V1("0x20", 0x20), 0x22, V1("0x22", 0x22)},
        {"version 2", V2(0x12), 0x13, V2(0x13)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = UpdateDosAttrib(c.old, c.attr);
        EXPECT_EQ(out, c.expected);
        uint32_t word = 0;
        ASSERT_TRUE(ParseDosAttrib(out, word));
        // The mask takes read-only, hidden, system, directory and archive, and leaves out foreign
        // bits that the update has kept.
        EXPECT_EQ(word & 0x37, c.attr & 0x37u);
    }
}

using DosAttribTest = DosTest;

std::string Stored(const std::string& path) {
    char buf[256];
    // The length comes from getxattr, so the NULs inside a record survive. A missing attribute and
    // one longer than the buffer both give an empty string.
    const ssize_t n = ::getxattr(path.c_str(), "user.DOSATTRIB", buf, sizeof(buf));
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

// A file a file server marked hidden and system reads so, stays out of a
// plain listing, and keeps its record (create time) when DOS changes it.
TEST_F(DosAttribTest, FileServerRecordThroughTheLayer) {
    Touch(C("SHARED.TXT"), "x");
    Touch(C("PLAIN.TXT"), "y");
    // 0x26 is hidden 0x02, system 0x04 and archive 0x20.
    const std::string blob = V5("", 0x11, 0x26);
    ASSERT_EQ(::setxattr(C("SHARED.TXT").c_str(), "user.DOSATTRIB", blob.data(), blob.size(), 0), 0);
    uint8_t attr = 0;
    ASSERT_EQ(dos::GetFAttr("C:\\SHARED.TXT", attr), 0);
    EXPECT_EQ(attr, dos::faHidden | dos::faSysFile | dos::faArchive);

    std::vector<std::string> plain, all;
    dos::SearchRec rec;
    for (uint16_t err = dos::FindFirst("C:\\*.*", 0, rec); err == 0; err = dos::FindNext(rec))
        plain.push_back(rec.name);
    // The search attributes add to the normal files and do not filter them out, so both files are
    // found.
    for (uint16_t err = dos::FindFirst("C:\\*.*", dos::faHidden | dos::faSysFile, rec); err == 0;
         err = dos::FindNext(rec))
        all.push_back(rec.name);
    EXPECT_EQ(plain, std::vector<std::string>{"PLAIN.TXT"});
    EXPECT_EQ(all.size(), 2u);

    ASSERT_EQ(dos::SetFAttr("C:\\SHARED.TXT", dos::faReadOnly | dos::faArchive), 0);
    // Only the word differs from the blob; flags and create time are the same bytes.
    EXPECT_EQ(Stored(C("SHARED.TXT")), V5("", 0x11, 0x21));
    ASSERT_EQ(dos::GetFAttr("C:\\SHARED.TXT", attr), 0);
    EXPECT_EQ(attr, dos::faReadOnly | dos::faArchive);

    // A record longer than the first read's buffer still reads.
    const std::string longer = V2(0x02).substr(0, V2(0x02).size() - 2) + std::string(400, 'n') + '\0';
    // Dropping the last two bytes removes the old closing text and its NUL, and 400 letters with a
    // new NUL take their place. The fields before it are unchanged, so the word is still 0x02.
    ASSERT_EQ(::setxattr(C("PLAIN.TXT").c_str(), "user.DOSATTRIB", longer.data(), longer.size(), 0), 0);
    ASSERT_EQ(dos::GetFAttr("C:\\PLAIN.TXT", attr), 0);
    EXPECT_EQ(attr, dos::faHidden);
}

// A file server marks a file read-only in its record and leaves the host
// mode writable: the file is read-only all the same, in every form of the
// record, and stays so until it is changed through DOS.
TEST_F(DosAttribTest, AReadOnlyMarkInTheRecordHoldsWhileTheModeIsWritable) {
    const struct {
        const char* what;
        std::string value;
    } forms[] = {
        {"version 5 with its text", V5("0x21", 0x11, 0x21)},
        {"version 5 without text", V5("", 0x11, 0x21)},
        {"version 3", V3("0x21", 0x21)},
        {"short text", "0x21"},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.what);
        Touch(C("MARKED.TXT"), "m");
        ASSERT_EQ(::chmod(C("MARKED.TXT").c_str(), 0644), 0);
        ASSERT_EQ(::setxattr(C("MARKED.TXT").c_str(), "user.DOSATTRIB", f.value.data(), f.value.size(), 0), 0);
        uint8_t attr = 0;
        ASSERT_EQ(dos::GetFAttr("C:\\MARKED.TXT", attr), 0);
        EXPECT_EQ(attr, dos::faReadOnly | dos::faArchive);
        dos::SearchRec rec;
        ASSERT_EQ(dos::FindFirst("C:\\MARKED.TXT", dos::faAnyFile & ~dos::faVolumeID, rec), 0);
        EXPECT_EQ(rec.attr, dos::faReadOnly | dos::faArchive);

        // Kept while another bit changes; gone when the user clears it.
        ASSERT_EQ(dos::SetFAttr("C:\\MARKED.TXT", dos::faReadOnly | dos::faHidden | dos::faArchive), 0);
        uint32_t word = 0;
        ASSERT_TRUE(dos::detail::ParseDosAttrib(Stored(C("MARKED.TXT")), word));
        EXPECT_EQ(word & 0x37u, 0x23u);
        ASSERT_EQ(dos::SetFAttr("C:\\MARKED.TXT", dos::faArchive), 0);
        ASSERT_EQ(dos::GetFAttr("C:\\MARKED.TXT", attr), 0);
        EXPECT_EQ(attr, dos::faArchive);
        ASSERT_TRUE(dos::detail::ParseDosAttrib(Stored(C("MARKED.TXT")), word));
        EXPECT_EQ(word & 0x37u, 0x20u);
        struct stat st;
        ASSERT_EQ(::stat(C("MARKED.TXT").c_str(), &st), 0);
        EXPECT_NE(st.st_mode & S_IWUSR, 0u);
        ::removexattr(C("MARKED.TXT").c_str(), "user.DOSATTRIB");
    }
}

// The layer's own calls keep to a file server's read-only mark as to the
// host mode: the file is not erased, opened for writing or created anew,
// and a change of its other attributes leaves its host mode as it was.
TEST_F(DosAttribTest, AFileServersReadOnlyMarkHoldsForEveryWrite) {
    const std::string record = V5("0x21", 0x11, 0x21);
    Touch(C("MARKED.TXT"), "kept");
    ASSERT_EQ(::chmod(C("MARKED.TXT").c_str(), 0644), 0);
    ASSERT_EQ(::setxattr(C("MARKED.TXT").c_str(), "user.DOSATTRIB", record.data(), record.size(), 0), 0);

    EXPECT_EQ(dos::Erase("C:\\MARKED.TXT"), dos::errAccessDenied);
    int handle = -1;
    EXPECT_EQ(dos::Open("C:\\MARKED.TXT", dos::omWrite, handle), dos::errAccessDenied);
    EXPECT_EQ(dos::Open("C:\\MARKED.TXT", dos::omReadWrite, handle), dos::errAccessDenied);
    EXPECT_EQ(dos::Create("C:\\MARKED.TXT", 0, handle), dos::errAccessDenied);
    ASSERT_EQ(dos::Open("C:\\MARKED.TXT", dos::omRead, handle), 0);
    dos::Close(handle);
    EXPECT_EQ(Slurp(C("MARKED.TXT")), "kept");

    ASSERT_EQ(dos::SetFAttr("C:\\MARKED.TXT", dos::faReadOnly | dos::faHidden | dos::faArchive), 0);
    struct stat st;
    ASSERT_EQ(::stat(C("MARKED.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// A write through DOS marks the file for backup inside the record too.
TEST_F(DosAttribTest, WrittenFileKeepsItsRecord) {
    Touch(C("DOC.TXT"), "old");
    // The text says 0x1 and the record 0x2001. The record counts, so the foreign bit 0x2000 must
    // survive both changes below.
    const std::string blob = V3("0x1", 0x01 | 0x2000);
    ASSERT_EQ(::setxattr(C("DOC.TXT").c_str(), "user.DOSATTRIB", blob.data(), blob.size(), 0), 0);
    ::chmod(C("DOC.TXT").c_str(), 0644);
    // Clears read-only, which would stand in the way of opening the file for writing.
    ASSERT_EQ(dos::SetFAttr("C:\\DOC.TXT", 0), 0);
    int h = -1;
    ASSERT_EQ(dos::Open("C:\\DOC.TXT", dos::omReadWrite, h), 0);
    uint32_t done = 0;
    ASSERT_EQ(dos::Write(h, "new", 3, done), 0);
    dos::Close(h);
    // The kept 0x2000 and the archive bit 0x20 set by the write give 0x2020, in the text as well
    // as in the record.
    EXPECT_EQ(Stored(C("DOC.TXT")), V3("0x2020", 0x2020));
}

}  // namespace
}  // namespace dostest
