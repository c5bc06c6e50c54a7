// The index by listed name of a directory read from an image: adding,
// renaming and removing entries keep it right, and mtools and fsck.fat see
// the same directory afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fat/directory.h"
#include "platform/fat/file_system.h"
#include "platform/fat/volume.h"
#include "tests/platform/fat/fat_tools.h"

namespace fs = std::filesystem;

namespace {

class KovfatNames : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kovfat-names-XXXXXX";
        root_ = ::mkdtemp(tmpl);
        image_ = root_ + "/disk.img";
        fattest::MakeDisk(image_, 32 * 1024);
        for (const char* name : {"FIRST.TXT", "Second long name.txt", "THIRD.TXT", "Fourth long name.txt", "FIFTH.TXT"})
            fattest::PutText(image_, std::string("::") + name, name);
    }
    void TearDown() override {
        if (!root_.empty()) fs::remove_all(root_);
    }
    std::string root_, image_;
};

// Every listed entry is found by its name as the entry itself, and no name
// of gone finds anything.
void ExpectFoundRight(const fat::Directory& dir, const std::vector<std::string>& gone) {
    for (const fat::Entry& e : dir.entries) {
        if (!fat::IsListed(e)) continue;
        const fat::Entry* found = fat::Named(dir, fat::ListedName(e));
        ASSERT_NE(found, nullptr) << fat::ListedName(e);
        EXPECT_EQ(found->slot, e.slot) << fat::ListedName(e);
    }
    for (const std::string& name : gone) EXPECT_EQ(fat::Named(dir, name), nullptr) << name;
}

TEST_F(KovfatNames, AddingRenamingAndRemovingKeepTheIndexRight) {
    std::string error;
    auto v = fat::Volume::Open(image_, false, error);
    ASSERT_TRUE(v) << error;
    fat::Directory dir;
    ASSERT_EQ(fat::ReadDirectory(*v, 0, dir), 0);
    fat::IndexNames(dir);
    ASSERT_TRUE(dir.named);
    ExpectFoundRight(dir, {"NEW.TXT"});
    ASSERT_NE(fat::Named(dir, "Second long name.txt"), nullptr);
    ASSERT_EQ(fat::Named(dir, "SECOND~1.TXT"), nullptr);  // only the listed name finds an entry

    fat::Entry added;
    ASSERT_TRUE(fat::StoredName("NEW.TXT", added.name));
    added.attr = fat::kArchive;
    fat::PackNow(added.date, added.time);
    ASSERT_EQ(fat::AddEntry(*v, dir, added), 0);
    ExpectFoundRight(dir, {});
    ASSERT_NE(fat::Named(dir, "NEW.TXT"), nullptr);
    EXPECT_EQ(fat::Named(dir, "NEW.TXT")->slot, added.slot);

    // A rename as the file system makes one: the new entry, then the old goes.
    const fat::Entry old = *fat::Named(dir, "Second long name.txt");
    fat::Entry moved = old;
    ASSERT_TRUE(fat::StoredName("RENAMED.TXT", moved.name));
    moved.longName = "Renamed long name.txt";
    ASSERT_EQ(fat::AddEntry(*v, dir, moved), 0);
    ASSERT_EQ(fat::RemoveEntry(*v, dir, old), 0);
    ExpectFoundRight(dir, {"Second long name.txt"});
    ASSERT_NE(fat::Named(dir, "Renamed long name.txt"), nullptr);
    EXPECT_EQ(fat::Named(dir, "Renamed long name.txt")->slot, moved.slot);

    // The first file goes: every entry after it moves down in entries.
    const fat::Entry first = *fat::Named(dir, "FIRST.TXT");
    v->FreeChain(first.cluster);
    ASSERT_EQ(fat::RemoveEntry(*v, dir, first), 0);
    ExpectFoundRight(dir, {"FIRST.TXT", "Second long name.txt"});
    EXPECT_EQ(fat::Named(dir, "FIFTH.TXT")->size, 9u);

    // A directory read anew finds the same.
    ASSERT_EQ(v->Flush(), 0);
    ASSERT_EQ(v->Sync(), 0);
    fat::Directory again;
    ASSERT_EQ(fat::ReadDirectory(*v, 0, again), 0);
    fat::IndexNames(again);
    ExpectFoundRight(again, {"FIRST.TXT", "Second long name.txt"});
    EXPECT_EQ(again.byName.size(), dir.byName.size());
    v.reset();

    const fattest::ToolResult fsck = fattest::Check(image_);
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
    const std::string lines = fattest::DirLines(image_);
    EXPECT_TRUE(fattest::Listed(lines, "RENAMED.TXT", "Renamed long name.txt")) << lines;
    EXPECT_TRUE(fattest::Listed(lines, "NEW.TXT", "")) << lines;
    EXPECT_EQ(lines.find("FIRST"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("Second long name"), std::string::npos) << lines;
}

// Through the file system, whose directories stay cached between requests:
// a lookup after each change finds the new name and not the old.
TEST_F(KovfatNames, TheFileSystemFindsNamesAfterEachChange) {
    std::string error;
    auto v = fat::Volume::Open(image_, false, error);
    ASSERT_TRUE(v) << error;
    fat::FileSystem fsys(std::move(v));
    fat::Status s;
    ASSERT_EQ(fsys.Stat("/Fourth long name.txt", s), 0);
    EXPECT_EQ(fsys.Stat("/NEW.TXT", s), -ENOENT);
    ASSERT_EQ(fsys.CreateFile("/NEW.TXT"), 0);
    EXPECT_EQ(fsys.Stat("/NEW.TXT", s), 0);
    ASSERT_EQ(fsys.Rename("/Fourth long name.txt", "/A new long name.txt", false), 0);
    EXPECT_EQ(fsys.Stat("/Fourth long name.txt", s), -ENOENT);
    ASSERT_EQ(fsys.Stat("/A new long name.txt", s), 0);
    EXPECT_EQ(s.size, 20u);
    ASSERT_EQ(fsys.RemoveFile("/FIRST.TXT"), 0);
    EXPECT_EQ(fsys.Stat("/FIRST.TXT", s), -ENOENT);
    for (const char* name : {"/Second long name.txt", "/THIRD.TXT", "/FIFTH.TXT", "/NEW.TXT"})
        EXPECT_EQ(fsys.Stat(name, s), 0) << name;
    ASSERT_EQ(fsys.Sync(), 0);
    const fattest::ToolResult fsck = fattest::Check(image_);
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
    const std::string lines = fattest::DirLines(image_);
    EXPECT_NE(lines.find("A new long name.txt"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("Fourth long name"), std::string::npos) << lines;
}

}  // namespace
