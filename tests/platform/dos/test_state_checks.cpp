// What another program left in the shared state is checked before use: an
// absurd clock offset, current drive or unterminated current directory
// reads as at a fresh start instead of overflowing or indexing past the
// drive table or the directory's field.
#include <cstdint>
#include <cstring>
#include <ctime>
#include <limits>
#include <vector>
#include <algorithm>
#include <cstdlib>

#include "tests/platform/dos/dos_fixture.h"

namespace dostest {
namespace {

using StateCheckTest = DosTest;

machine::SharedState& State() { return *machine::Current().state; }

TEST_F(StateCheckTest, AbsurdClockOffsetReadsAsNone) {
    const time_t host = std::time(nullptr);
    struct tm lt {};
    ::localtime_r(&host, &lt);
    for (int64_t offset : {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(),
                           machine::kMaxClockOffsetSeconds + 1, -machine::kMaxClockOffsetSeconds - 1}) {
        SCOPED_TRACE(offset);
        State().clockOffsetSeconds = offset;
        const dos::Date d = dos::GetDate();
        EXPECT_EQ(d.year, lt.tm_year + 1900);
        EXPECT_EQ(d.month, lt.tm_mon + 1);
        dos::GetTime();
        // Setting the date starts from the host's clock again.
        ASSERT_EQ(dos::SetDate(2001, 2, 3), 0);
        const dos::Date set = dos::GetDate();
        EXPECT_EQ(set.year, 2001);
        EXPECT_EQ(set.month, 2);
        EXPECT_EQ(set.day, 3);
        EXPECT_LE(std::abs(State().clockOffsetSeconds), machine::kMaxClockOffsetSeconds);
    }
    // A sound offset still counts.
    State().clockOffsetSeconds = -int64_t{10} * 366 * 24 * 3600;
    EXPECT_LT(dos::GetDate().year, lt.tm_year + 1900);
}

TEST_F(StateCheckTest, CurrentDriveOutsideTheTableReadsAsTheFirstOne) {
    Touch(C("HERE.TXT"));
    for (uint8_t drive : {uint8_t(26), uint8_t(200), uint8_t(255), uint8_t(machine::LastDriveCount())}) {
        SCOPED_TRACE(int(drive));
        State().currentDrive = drive;
        EXPECT_EQ(dos::GetCurrentDrive(), 2);
        dos::ResolvedPath r;
        ASSERT_EQ(dos::Resolve("HERE.TXT", r), 0);
        EXPECT_EQ(r.dosPath, "C:\\HERE.TXT");
        EXPECT_GE(dos::DiskFree(0), 0);
    }
}

// A directory that fills its field without an end is no directory a DOS call
// left there: the drive is back at its root.
TEST_F(StateCheckTest, UnterminatedCurrentDirectoryReadsAsTheRoot) {
    fs::create_directories(C("SUB"));
    Touch(C("SUB/IN.TXT"));
    Touch(C("TOP.TXT"));
    char* cur = State().curDir[2];
    std::memset(cur, 'A', sizeof(State().curDir[2]));
    std::string got = "x";
    ASSERT_EQ(dos::GetDir(3, got), 0);
    EXPECT_EQ(got, "C:\\");
    dos::ResolvedPath r;
    ASSERT_EQ(dos::Resolve("TOP.TXT", r), 0);
    EXPECT_TRUE(r.exists);
    EXPECT_EQ(r.hostPath, C("TOP.TXT"));
    // One that ends inside its field still counts.
    std::memset(cur, 0, sizeof(State().curDir[2]));
    std::memcpy(cur, "SUB", 3);
    ASSERT_EQ(dos::GetDir(3, got), 0);
    EXPECT_EQ(got, "C:\\SUB");
    ASSERT_EQ(dos::Resolve("IN.TXT", r), 0);
    EXPECT_TRUE(r.exists);
}

}  // namespace
}  // namespace dostest
