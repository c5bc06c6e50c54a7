// Bringing the default machine's programs up to date keeps the settings
// that the user made in them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/patch_block.h"
#include "launcher/default_machine.h"
#include "launcher/kov_com.h"
#include "tests/launcher/process_util.h"

namespace {

namespace fs = std::filesystem;
using testutil::DiskMachine;

// Checks what survives an update: first the two functions that merge an old program with a new one
// in memory, then UpdateDefaultMachine, which settles file by file what to copy, keep or remove.
// ShellFile makes the input for the in-memory block test: marker is the offset of the first '~',
// the block starts one byte before it and is clipped at the end of the file, and marker 0 gives a
// file with no block. The update tests work on a dist folder beside the drive and compare the
// returned number with the files that should have been written.
std::vector<uint8_t> ShellFile(size_t size, size_t marker, uint8_t fill, uint8_t blockFill) {
    std::vector<uint8_t> file(size, fill);
    if (marker == 0) return file;
    file[marker - 1] = 62;  // length byte of ExtList
    file[marker] = file[marker + 1] = '~';
    for (size_t i = marker + 2; i < marker - 1 + patch::kBlockSize && i < size; ++i) file[i] = blockFill;
    return file;
}

// The markers stand at different offsets, 96000 and 98000, and the files differ in size, so a copy
// made at the same offset in both files would fail here.
TEST(KeepSettings, ThePatchBlockMovesIntoTheNewShellFile) {
    const auto fresh = ShellFile(130000, 96000, 0x11, 0x22);
    const auto old = ShellFile(120000, 98000, 0x33, 0x44);
    const auto out = launcher::KeepPatchBlock(fresh, old);
    ASSERT_EQ(out.size(), fresh.size());
    const size_t first = 96000 - 1, last = first + patch::kBlockSize;
    for (size_t i = 0; i < out.size(); ++i) {
        // The block begins at the length byte, one before the marker: out[95999] must equal
        // old[97999], and so on for kBlockSize bytes. All bytes around it must stay those of the
        // new file.
        const uint8_t want = i >= first && i < last ? old[i - first + 98000 - 1] : fresh[i];
        ASSERT_EQ(out[i], want) << i;
    }
    // Without a block in either file the new file is taken as it is.
    EXPECT_EQ(launcher::KeepPatchBlock(fresh, ShellFile(120000, 0, 0x33, 0)), fresh);
    EXPECT_EQ(launcher::KeepPatchBlock(ShellFile(130000, 0, 0x11, 0), old), ShellFile(130000, 0, 0x11, 0));
    // A block cut off by the end of the file is not copied.
    EXPECT_EQ(launcher::KeepPatchBlock(fresh, ShellFile(98050, 98000, 0x33, 0x44)), fresh);
}

// The images differ in both option bytes, at offsets 3 and 4, and in the shell path. Byte 100 is
// set only in the new image, so it shows that the settings are carried into the new image and not
// the other way round.
TEST(KeepSettings, TheLauncherImageKeepsOptionBytesAndShellPath) {
    auto fresh = kovcom::MakeImage(0x11, 0x01, "C:\\UTILS\\KOV.PRG");
    fresh[100] = 0x5A;  // something new in the image
    const auto old = kovcom::MakeImage(0x2B, 0x03, "D:\\KOV\\KOV.PRG");
    const auto out = launcher::KeepLauncherSettings(fresh, old);
    ASSERT_EQ(out.size(), fresh.size());
    EXPECT_EQ(out[3], 0x2B);
    EXPECT_EQ(out[4], 0x03);
    EXPECT_EQ(out[100], 0x5A);
    EXPECT_EQ(kovcom::ShellPath(out), "D:\\KOV\\KOV.PRG");
    auto broken = old;
    // With its first byte changed the old image is no longer recognised, and none of its settings
    // may be taken over: the result is the new image byte for byte.
    broken[0] = 0;
    EXPECT_EQ(launcher::KeepLauncherSettings(fresh, broken), fresh);
}

TEST(UpdateDefaultMachine, NewerProgramsReplaceOlderOnesAndDataStays) {
    DiskMachine m;
    const std::string dist = m.root + "/dist", utils = m.OnC("UTILS");
    const auto now = fs::file_time_type::clock::now();
    // Age is in seconds before one fixed moment, so a smaller number is a newer file. The time is
    // set after the write, because writing stamps the file with the current time.
    auto put = [&](const std::string& path, const std::string& text, int age) {
        m.WriteFile(path, text);
        fs::last_write_time(path, now - std::chrono::seconds(age));
    };
    // Installed a while ago, then the user changed the data files.
    put(utils + "/V.COM", "old viewer", 100);
    put(utils + "/KOV_ARCH.DAT", "user archivers", 100);
    put(utils + "/KOV_UTIL.DAT", "user utilities", 100);
    put(utils + "/VIEW.CFG", "user view", 100);
    // Age 1 against 10 for the distribution's copy: the installed file is the newer one and must
    // not be overwritten.
    put(utils + "/TOOL.EXE", "newer than the build", 1);
    put(m.OnC("COMMAND.COM"), "old interpreter", 100);
    // The rebuilt distribution.
    for (const char* name : {"V.COM", "KOV_ARCH.DAT", "KOV_UTIL.DAT", "VIEW.CFG", "TOOL.EXE", "COMMAND.COM",
                             "WHATS.NEW"})
        put(dist + "/" + name, std::string("new ") + name, 10);
    std::string error;
    // The four are V.COM, WHATS.NEW and COMMAND.COM in UTILS, and COMMAND.COM in the root of C:,
    // which counts as a copy of its own. The three data files stay although the distribution's are
    // newer, 10 against 100 seconds.
    EXPECT_EQ(launcher::UpdateDefaultMachine(dist, utils, m.c, error), 4) << error;
    EXPECT_EQ(DiskMachine::ReadFile(utils + "/V.COM"), "new V.COM");
    EXPECT_EQ(DiskMachine::ReadFile(utils + "/WHATS.NEW"), "new WHATS.NEW");
    EXPECT_EQ(DiskMachine::ReadFile(utils + "/COMMAND.COM"), "new COMMAND.COM");
    EXPECT_EQ(DiskMachine::ReadFile(m.OnC("COMMAND.COM")), "new COMMAND.COM");
    EXPECT_EQ(DiskMachine::ReadFile(utils + "/KOV_ARCH.DAT"), "user archivers");
    EXPECT_EQ(DiskMachine::ReadFile(utils + "/KOV_UTIL.DAT"), "user utilities");
    EXPECT_EQ(DiskMachine::ReadFile(utils + "/VIEW.CFG"), "user view");
    EXPECT_EQ(DiskMachine::ReadFile(utils + "/TOOL.EXE"), "newer than the build");
    // No entry with .kov-new in its name may be left behind once the update has returned.
    for (const auto& e : fs::directory_iterator(utils))
        EXPECT_EQ(e.path().string().find(".kov-new"), std::string::npos) << e.path();
    // Up to date now: nothing more to do, and nothing when kov runs from C:\UTILS.
    EXPECT_EQ(launcher::UpdateDefaultMachine(dist, utils, m.c, error), 0) << error;
    EXPECT_EQ(launcher::UpdateDefaultMachine(utils, utils, m.c, error), 0) << error;
    // Missing data files are put in.
    fs::remove(utils + "/KOV_UTIL.DAT");
    // Only the file that was just removed counts. The data files that are present are still left
    // alone.
    EXPECT_EQ(launcher::UpdateDefaultMachine(dist, utils, m.c, error), 1) << error;
    EXPECT_EQ(DiskMachine::ReadFile(utils + "/KOV_UTIL.DAT"), "new KOV_UTIL.DAT");
}

TEST(UpdateDefaultMachine, HostProgramsStayOutOfUtilsAndOurOldCopiesGo) {
    DiskMachine m;
    const std::string dist = m.root + "/dist", utils = m.OnC("UTILS");
    // The literal is split after \x7f because a hex escape takes in every hex digit that follows,
    // and the E of ELF is one.
    const std::string elf("\x7f" "ELF", 4);
    m.WriteFile(dist + "/kov", elf + "launcher names no shell at offset 207");
    m.WriteFile(dist + "/libkovsdl.so", elf + "kov_sdl_create");
    m.WriteFile(dist + "/kovfat", elf + "fsname=kovfat,subtype=kovfat,default_permissions");
    m.WriteFile(dist + "/kovdosview", elf + "fsname=kovdosview,subtype=kovdosview");
    m.WriteFile(dist + "/V.COM", "viewer");
    // An old copy goes only if it both starts as an ELF file and holds the text that marks the
    // program of that name. The cases that are kept lack one of the two, or are a link.
    struct Case {
        const char* name;
        std::string content;  // empty: a link
        bool removed;
    } cases[] = {
        {"kov", elf + "...names no shell at offset 207...", true},
        {"libkovsdl.so", elf + "...kov_sdl_create...", true},
        {"kov", "@echo off\r\nrem names no shell at offset 207\r\n", false},  // no program
        {"kov", elf + "someone else's program", false},
        {"libkovsdl.so", elf + "another module", false},
        {"kovfat", elf + "...subtype=kovfat...", true},
        {"kovfat", elf + "someone else's image server", false},
        {"kovdosview", elf + "...subtype=kovdosview...", true},
        {"kovdosview", elf + "someone else's server", false},
        {"kov", "", false},  // a link of the user's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.content);
        const std::string copy = utils + "/" + c.name;
        std::error_code ec;
        // Each pass starts without the files of the one before. V.COM has to go too, or it would
        // be up to date from the second pass on and the count below would be 0.
        for (const char* name : {"kov", "libkovsdl.so", "kovfat", "kovdosview", "V.COM"}) fs::remove(utils + "/" + name, ec);
        if (c.content.empty()) {
            fs::create_directories(utils);
            // The link leads to a file that has both the ELF start and the marker text, so a check
            // that looked through the link would wrongly take it for an old copy.
            fs::create_symlink(dist + "/kov", copy);
        } else {
            m.WriteFile(copy, c.content);
        }
        std::string error;
        // Removing an old copy does not add to the count, so the result is 1 in every case.
        EXPECT_EQ(launcher::UpdateDefaultMachine(dist, utils, m.c, error), 1) << error;  // V.COM alone
        // symlink_status looks at the entry itself, so the link is what is tested and not the file
        // it leads to.
        EXPECT_EQ(fs::exists(fs::symlink_status(copy)), !c.removed);
        if (!c.removed && !c.content.empty()) {
            EXPECT_EQ(DiskMachine::ReadFile(copy), c.content);
        }
        // The host programs of the distribution are never copied in.
        for (const char* other : {"kov", "libkovsdl.so", "kovfat", "kovdosview"})
            if (std::string(other) != c.name) {
                EXPECT_FALSE(fs::exists(utils + "/" + other)) << other;
            }
    }
    // Run from C:\UTILS itself, kov leaves its own folder alone.
    m.WriteFile(utils + "/kov", elf + "names no shell at offset 207");
    std::string error;
    // This content is of the kind removed above; it stays here because the source and UTILS are
    // the same folder.
    EXPECT_EQ(launcher::UpdateDefaultMachine(utils, utils, m.c, error), 0) << error;
    EXPECT_TRUE(fs::exists(utils + "/kov"));
}

}  // namespace
