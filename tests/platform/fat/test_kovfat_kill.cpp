// kovfat killed between any two of its writes: the image it leaves passes
// fsck.fat but for clusters that no entry holds. The writes are cut after
// each count in turn, as a kill would cut them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/fat/file_system.h"
#include "platform/fat/volume.h"
#include "tests/platform/fat/fat_tools.h"

namespace fs = std::filesystem;

namespace {

// What fsck.fat says of an image that is worse than lost clusters. A chain
// longer than its file's size (a file grown, killed before its entry was
// written) is lost clusters at the chain's end: fsck.fat frees them and the
// file keeps all it held.
std::string WorseThanLostClusters(const std::string& output) {
    std::string rest;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        if (line.find("cluster chain length is >") == std::string::npos && line.find("Truncating file to") == std::string::npos)
            rest += line + "\n";
        start = end + 1;
    }
    for (const char* fault : {"free cluster", "out of range", "ross-linked", "File size", "too many clusters",
                              "Duplicate", "Bad ", "bad ", "Truncat"})
        if (rest.find(fault) != std::string::npos) return fault;
    return "";
}

class KovfatKilled : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kovfat-killed-XXXXXX";
        root_ = ::mkdtemp(tmpl);
        base_ = root_ + "/base.img";
        ASSERT_EQ(fattest::Tool({"mkfs.fat", "-C", "-F", "12", "-s", "1", "-r", "64", base_, "512"}).exitCode, 0);
        // Clusters 2 to 339 taken, so that OLD.BIN ends at 341, whose entry
        // in the table crosses from its first sector into the second: a file
        // grown links on from there.
        fattest::PutText(base_, "::FILLER.BIN", std::string(338 * 512, 'f'));
        fattest::PutText(base_, "::OLD.BIN", std::string(1000, 'o'));
        // GONE.BIN takes 342 to 351: the cluster a growth takes next is 352.
        fattest::PutText(base_, "::GONE.BIN", std::string(5000, 'g'));
        ASSERT_EQ(fattest::Tool({"mmd", "-i", base_, "::SUB"}).exitCode, 0);
        ASSERT_EQ(fattest::Check(base_).exitCode, 0);
    }
    void TearDown() override { fs::remove_all(root_); }

    // Runs the command on copies of the image, its writes cut after 0, 1,
    // 2, ... up to all the writes a whole run makes; fsck.fat checks each.
    void EveryKill(const std::string& what, const std::function<void(fat::FileSystem&)>& command) {
        const std::string image = root_ + "/cut.img";
        long writes = 0;
        {
            fs::copy_file(base_, image, fs::copy_options::overwrite_existing);
            std::string error;
            auto v = fat::Volume::Open(image, false, error);
            ASSERT_TRUE(v) << error;
            v->CountWritesIn(&writes);
            fat::FileSystem fsys(std::move(v));
            command(fsys);
        }
        ASSERT_GT(writes, 0);
        for (long cut = 0; cut <= writes; ++cut) {
            SCOPED_TRACE(what + ", writes cut after " + std::to_string(cut));
            fs::copy_file(base_, image, fs::copy_options::overwrite_existing);
            {
                std::string error;
                auto v = fat::Volume::Open(image, false, error);
                ASSERT_TRUE(v) << error;
                v->DropWritesAfter(cut);
                fat::FileSystem fsys(std::move(v));
                command(fsys);
            }
            const fattest::ToolResult fsck = fattest::Check(image);
            EXPECT_EQ(WorseThanLostClusters(fsck.output), "") << fsck.output;
        }
    }
    std::string root_, base_;
};

TEST_F(KovfatKilled, AtAnyWriteTheImageHoldsAtMostLostClusters) {
    const std::string data(5000, 'n');
    size_t done = 0;
    EveryKill("a new file written in two parts", [&](fat::FileSystem& f) {
        ASSERT_EQ(f.CreateFile("/NEW.BIN"), 0);
        f.Write("/NEW.BIN", 0, 2500, data.data(), done);
        f.Write("/NEW.BIN", 2500, 2500, data.data(), done);
    });
    EveryKill("a file grown by a write past its end", [&](fat::FileSystem& f) {
        f.Write("/OLD.BIN", 4000, 1000, data.data(), done);
    });
    EveryKill("a file grown by a truncate", [&](fat::FileSystem& f) { f.Truncate("/OLD.BIN", 6000); });
    EveryKill("a file in a folder", [&](fat::FileSystem& f) {
        ASSERT_EQ(f.CreateFile("/SUB/IN.BIN"), 0);
        f.Write("/SUB/IN.BIN", 0, 3000, data.data(), done);
    });
    EveryKill("a file removed", [&](fat::FileSystem& f) { f.RemoveFile("/GONE.BIN"); });
}

}  // namespace
