// The patch block: the shipped contents, the archiver slots, the install
// directory, and the block inside the built KOV.PRG where the configuration
// program and the installer look for it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/patch_block.h"
#include "shell/core/globals.h"
#include "shell/core/patch_block_use.h"
#include "shell/core/shell_main.h"
#include "shell/panel/entry_table.h"

namespace {

// Archiver slots and the install directory are read from the shipped patch block, from altered
// copies of it, and from the block found by scanning the built program file. This helper makes
// such a copy: it frees the 20 three-letter slots behind the leading "~~" with '~' and lays the
// given ones over them from slot 0. The text must hold three characters a slot and at most 60 in
// all, or it would run past the slots. The shipped block itself is never changed here.
patch::PatchBlock BlockWithSlots(const std::string& slots) {
    patch::PatchBlock b = ThePatchBlock();
    std::memset(b.extList + 2, '~', 60);
    std::memcpy(b.extList + 2, slots.data(), slots.size());
    return b;
}

TEST(CorePatch, ShippedBlock) {
    const patch::PatchBlock& b = ThePatchBlock();
    // The length counts the two leading '~' and 20 slots of three characters: 2 + 60 = 62. Six
    // slots are taken, so 42 characters of filler remain.
    EXPECT_EQ(b.extListLen, 62);
    EXPECT_EQ(std::string(b.extList, 20), "~~ARJZIPLZHPAKARCZOO");
    EXPECT_EQ(std::string(b.extList + 20, 42), std::string(42, '~'));
    EXPECT_EQ(b.extList[62], 0);
    EXPECT_EQ(b.dirFieldLen, 45);
    EXPECT_EQ(std::string(b.dirField, 45), "%%C:\\UTILS\\" + std::string(34, '%'));
    EXPECT_EQ(b.speed, 10);
    EXPECT_EQ(SPEED(), 10);
    EXPECT_EQ(ReadInstallDir(b), "C:\\UTILS\\");
}

TEST(CorePatch, ArchiverSlotsOfTheShippedBlock) {
    // A match needs the whole extension in the same case: "ZI" and "zip" both miss ZIP. "~~~" is
    // what a free slot holds and must not be found as an archiver.
    const struct { const char* ext; bool found; int slot; } cases[] = {
        {"ARJ", true, 0}, {"ZIP", true, 1}, {"LZH", true, 2}, {"PAK", true, 3},
        {"ARC", true, 4}, {"ZOO", true, 5}, {"TXT", false, 0}, {"ZI", false, 0},
        {"zip", false, 0}, {"~~~", false, 0},
    };
    for (const auto& c : cases) {
        // 99 is no valid slot, so a search that reports success without setting the slot is
        // noticed.
        uint16_t slot = 99;
        EXPECT_EQ(FindArchiverSlotIn(ThePatchBlock(), c.ext, slot), c.found) << c.ext;
        if (c.found) {
            EXPECT_EQ(slot, c.slot) << c.ext;
        }
    }
}

TEST(CorePatch, AllTwentySlotsInUse) {
    std::string slots;
    // Builds XAZ to XTZ, 60 characters in all. No filler is left to end the search, so XUZ, which
    // would be a 21st slot, must fail by the slot count.
    for (int k = 0; k < 20; ++k) slots += std::string("X") + char('A' + k) + "Z";
    const patch::PatchBlock b = BlockWithSlots(slots);
    uint16_t slot = 0;
    ASSERT_TRUE(FindArchiverSlotIn(b, "XTZ", slot));
    EXPECT_EQ(slot, 19);
    EXPECT_FALSE(FindArchiverSlotIn(b, "XUZ", slot));
}

TEST(CorePatch, ShortExtensionsAreComparedWithoutTheirBlanks) {
    // KOVCFG stores one and two letters filled up with blanks.
    const patch::PatchBlock shortOnes = BlockWithSlots("Z  7Z GZ ZIP");
    // Blanks are dropped from the stored slot but not from the extension asked for: "Z" finds slot
    // 0 while "Z  " finds nothing. An empty extension must not match a free slot.
    const struct { const char* ext; bool found; int slot; } cases[] = {
        {"Z", true, 0}, {"7Z", true, 1}, {"GZ", true, 2}, {"ZIP", true, 3},
        {"Z  ", false, 0}, {"7Z ", false, 0}, {"", false, 0}, {"ZI", false, 0}, {"G", false, 0},
    };
    for (const auto& c : cases) {
        uint16_t slot = 99;
        EXPECT_EQ(FindArchiverSlotIn(shortOnes, c.ext, slot), c.found) << "[" << c.ext << "]";
        if (c.found) {
            EXPECT_EQ(slot, c.slot) << c.ext;
        }
    }
}

TEST(CorePatch, SlotOfTheClickedEntry) {
    ResetShellState();
    Count = 3;
    Entries[1].Ext = ".ZOO";
    Entries[2].Ext = ".TXT";
    Entries[3].Ext = "";
    // Entries keep the dot in Ext, so ".ZOO" has to be looked up as "ZOO" to give slot 5. Index 0
    // and index 4, one beyond Count, name no entry and find nothing.
    const struct { int index; bool found; int slot; } cases[] = {
        {1, true, 5}, {2, false, 0}, {3, false, 0}, {4, false, 0}, {0, false, 0},
    };
    for (const auto& c : cases) {
        ClickedIndex = c.index;
        uint16_t slot = 99;
        EXPECT_EQ(FindArchiverSlot(slot), c.found) << c.index;
        if (c.found) {
            EXPECT_EQ(slot, c.slot);
        }
    }
    ResetShellState();
}

TEST(CorePatch, InstallDirOfPatchedFields) {
    // The directory ends at the first '%', so "C:\A%B\" is cut to "C:\A". A field without any '%'
    // has no end mark and gives an empty directory, not its 43 characters.
    const struct { std::string field; std::string dir; } cases[] = {
        {"D:\\KOV\\" + std::string(36, '%'), "D:\\KOV\\"},
        {std::string(43, 'X'), ""},  // no '%' at all
        {std::string(43, '%'), ""},
        {"C:\\A%B\\" + std::string(36, '%'), "C:\\A"},
    };
    for (const auto& c : cases) {
        patch::PatchBlock b = ThePatchBlock();
        // Copies behind the leading "%%", which stays in place; 45 - 2 = 43, so each field in the
        // table has to be exactly that long.
        std::memcpy(b.dirField + 2, c.field.data(), 43);
        EXPECT_EQ(ReadInstallDir(b), c.dir);
    }
}

// ---- The built file --------------------------------------------------------

std::vector<char> ReadShellFile() {
    // Binary mode keeps file offsets equal to vector indexes. A file that cannot be opened yields
    // an empty vector, which the size check of the caller catches.
    std::ifstream in(std::string(KOV_DIST_DIR) + "/KOV.PRG", std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// ARJOFS as the configuration program and the installer find it: the first
// "~~" in count bytes from start, plus 2; -1 when there is none.
long ScanForBlock(const std::vector<char>& file, long start, long count) {
    // The window is cut at the end of the file, so a start beyond it finds nothing. Both
    // characters of the pair must lie inside the window.
    const long end = std::min<long>(start + count, static_cast<long>(file.size()));
    for (long i = start; i + 1 < end; ++i)
        if (file[i] == '~' && file[i + 1] == '~') return i + 2;
    return -1;
}

TEST(CorePatch, BlockOfTheShellFileWhereBothScansFindIt) {
    const std::vector<char> file = ReadShellFile();
    ASSERT_GT(file.size(), 125000u) << "KOV.PRG missing or too small in " KOV_DIST_DIR;
    const long cfg = ScanForBlock(file, patch::kCfgScanStart, patch::kCfgScanSize);
    const long inst = ScanForBlock(file, patch::kInstallScanStart, patch::kInstallScanSize);
    // Fatal, because the reads below use cfg as an offset and -1 would reach in front of the
    // buffer.
    ASSERT_NE(cfg, -1);
    EXPECT_EQ(cfg, inst);
    EXPECT_GE(cfg - 2, patch::kWindowStart);
    EXPECT_LE(cfg + patch::kSpeedOfs, patch::kWindowEnd);

    patch::PatchBlock b;
    // cfg points behind the "~~", so the block begins three bytes earlier, at the length byte of
    // the list.
    std::memcpy(&b, file.data() + cfg - 3, sizeof b);
    EXPECT_EQ(b.extListLen, 62);
    EXPECT_EQ(b.dirFieldLen, 45);
    EXPECT_EQ(std::string(file.data() + cfg, 18), "ARJZIPLZHPAKARCZOO");
    // From cfg the slots take 60 bytes, then come the closing zero and the length byte of the
    // directory field, so its "%%" stands at cfg + 62.
    EXPECT_EQ(std::string(file.data() + cfg + 62, 2), "%%");
    EXPECT_EQ(ReadInstallDir(b), "C:\\UTILS\\");
    EXPECT_EQ(static_cast<uint8_t>(file[cfg + patch::kSpeedOfs]), 10);
}

}  // namespace
