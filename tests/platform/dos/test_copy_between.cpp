// A copy step between two open files: the bytes arrive whole, inside the
// kernel or through the buffer, and a failure is told to the side it lies on.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <vector>

#include "platform/dos/host_files.h"
#include "tests/platform/dos/dos_fixture.h"

namespace dostest {
namespace {

// CopyAll makes the source and target handles and repeats dos::CopyBetween until a step moves
// nothing or fails. The tests compare the final CopyStep and the host bytes, and set faults on the
// machine to tell read failures from write failures.
class CopyBetweenTest : public DosTest {
protected:
    std::string Content(size_t size) {
        std::string s(size, '\0');
        // Bits 11 to 18 of the product make the byte, so offsets 0, 1 and 2 give 0x00, 0xEF and
        // 0xDE. The pattern repeats only after 524288 bytes, so a 64 KB block lost or written out
        // of place shows in the comparison.
        for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(i * 2654435761u >> 11);
        return s;
    }
    // Copies from to to in steps of count; the last step's result.
    dos::CopyStep CopyAll(const std::string& from, const std::string& to, uint32_t count, std::string& error) {
        // error is written only when an open fails, so callers must pass it in empty. The source
        // is opened first, and a missing source leaves an old target alone.
        int in = -1, out = -1;
        dos::CopyStep step;
        if (dos::Open(from, dos::omRead, in) != dos::errOk || dos::Create(to, dos::faArchive, out) != dos::errOk) {
            error = "open";
            return step;
        }
        std::vector<char> buffer(65536);
        do {
            // count may be far larger than the buffer, and a step may move less than count, so the
            // loop relies on done alone. A step of 0 bytes without a failure means the end of the
            // source.
            step = dos::CopyBetween(in, out, count, buffer.data(), static_cast<uint32_t>(buffer.size()));
        } while (step.done > 0 && step.readError == 0 && !step.writeFailed);
        dos::Close(in);
        dos::Close(out);
        return step;
    }
};

TEST_F(CopyBetweenTest, TheBytesArriveWholeInStepsOfAnySize) {
    // An empty file, a single byte, exactly one buffer, and a size that is no multiple of either
    // step.
    for (const size_t size : {size_t{0}, size_t{1}, size_t{65536}, size_t{3'000'001}}) {
        SCOPED_TRACE(size);
        const std::string data = Content(size);
        Touch(C("SRC.BIN"), data);
        // The second round creates the target over the copy left by the first.
        for (const uint32_t count : {4096u, 1u << 23}) {
            std::string error;
            const dos::CopyStep last = CopyAll("C:\\SRC.BIN", "D:\\DST.BIN", count, error);
            EXPECT_EQ(error, "");
            EXPECT_EQ(last.readError, 0);
            EXPECT_FALSE(last.writeFailed);
            EXPECT_EQ(last.done, 0u);
            EXPECT_EQ(Slurp(D("DST.BIN")), data);
            uint8_t attr = 0;
            ASSERT_EQ(dos::GetFAttr("D:\\DST.BIN", attr), dos::errOk);
            EXPECT_EQ(attr & dos::faArchive, dos::faArchive);
        }
    }
}

TEST_F(CopyBetweenTest, AFullDiskIsAWriteFailureAndABadDriveAReadFailure) {
    Touch(C("SRC.BIN"), Content(300000));
    std::string error;
    // Index 3 is D:, counted from A: as 0. The first 1000 bytes still land, which the file size
    // below confirms.
    machine::Current().faults[3].failWritesAfter = 1000;
    dos::CopyStep last = CopyAll("C:\\SRC.BIN", "D:\\DST.BIN", 1u << 20, error);
    EXPECT_TRUE(last.writeFailed);
    EXPECT_EQ(last.readError, 0);
    EXPECT_EQ(fs::file_size(D("DST.BIN")), 1000u);
    machine::Current().faults[3].failWritesAfter = -1;

    machine::Current().faults[2].failReads = true;
    last = CopyAll("C:\\SRC.BIN", "D:\\DST.BIN", 1u << 20, error);
    EXPECT_EQ(last.readError, dos::errReadFault);
    EXPECT_FALSE(last.writeFailed);
    machine::Current().faults[2].failReads = false;

    // A write-protected target drive takes nothing.
    int in = -1, out = -1;
    // Both files are opened while D: is still writable, so the refusal comes from the copy step
    // and not from Create. The handles have to outlive the new Install.
    ASSERT_EQ(dos::Open("C:\\SRC.BIN", dos::omRead, in), dos::errOk);
    ASSERT_EQ(dos::Create("D:\\DST.BIN", dos::faArchive, out), dos::errOk);
    config_.drives[3].readonly = true;
    machine::Install(config_);
    std::vector<char> buffer(4096);
    last = dos::CopyBetween(in, out, 1u << 20, buffer.data(), 4096);
    EXPECT_TRUE(last.writeFailed);
    EXPECT_EQ(last.done, 0u);
    dos::Close(in);
    dos::Close(out);
}

// The host's limit on the size of a file this process writes, with the
// signal that would end it ignored: a write past it fails with EFBIG, on
// the kernel's own copy as on a plain write.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        const rlimit limit{bytes, old_.rlim_max};
        set_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, oldHandler_);
    }
    bool Set() const { return set_; }

private:
    rlimit old_{};
    sighandler_t oldHandler_ = SIG_DFL;
    bool set_ = false;
};

// Between two plain drives the kernel copies: a file that grows past what
// the host lets it hold is a write failure there too, never the end of the
// source.
TEST_F(CopyBetweenTest, AFileTooLargeForTheHostIsAWriteFailureInTheKernelsCopy) {
    const std::string data = Content(300000);
    Touch(C("SRC.BIN"), data);
    for (const uint32_t count : {1u << 20, 65536u}) {
        SCOPED_TRACE(count);
        std::string error;
        dos::CopyStep last;
        {
            const FileSizeLimit limit(100000);
            ASSERT_TRUE(limit.Set());
            last = CopyAll("C:\\SRC.BIN", "D:\\DST.BIN", count, error);
        }
        EXPECT_EQ(error, "");
        EXPECT_TRUE(last.writeFailed);
        EXPECT_EQ(last.readError, 0);
        EXPECT_EQ(fs::file_size(D("DST.BIN")), 100000u);
    }
}

// Between two host file systems the copy still arrives whole.
TEST_F(CopyBetweenTest, AcrossHostFileSystems) {
    char tmpl[] = "/dev/shm/kov-copy-XXXXXX";
    if (!::mkdtemp(tmpl)) GTEST_SKIP() << "no /dev/shm";
    // Slot 4 is E:, and mkdtemp has already put the real folder name into tmpl.
    config_.drives[4] = {true, tmpl, false, false};
    machine::Install(config_);
    const std::string data = Content(1'000'000);
    Touch(C("SRC.BIN"), data);
    std::string error;
    const dos::CopyStep last = CopyAll("C:\\SRC.BIN", "E:\\DST.BIN", 1u << 20, error);
    EXPECT_FALSE(last.writeFailed);
    EXPECT_EQ(Slurp(std::string(tmpl) + "/DST.BIN"), data);
    // TearDown clears only base_, so this folder has to go here.
    fs::remove_all(tmpl);
}

}  // namespace
}  // namespace dostest
